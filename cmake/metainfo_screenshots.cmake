# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DIN=<metainfo> -DOUT=<file> -DURL=<address or empty> -P metainfo_screenshots.cmake
# The AppStream data as installed: with the README's screenshots where
# whoever publishes the program gives the web address they are served from
# (AppStream takes screenshots only from the web), without them otherwise.
file(READ "${IN}" text)
if(NOT "${URL}" STREQUAL "")
  set(base "${URL}")
  if(NOT base MATCHES "/$")
    string(APPEND base "/")
  endif()
  set(shots "  <screenshots>
    <screenshot type=\"default\">
      <caption>The main window: the dishes, narrowed by genre, kind and cooking method</caption>
      <caption xml:lang=\"ja\">メイン画面：ジャンル・種別・調理法で絞り込んだ料理の一覧</caption>
      <image>${base}main-window.png</image>
    </screenshot>
    <screenshot>
      <caption>A recipe with its coloured headings</caption>
      <caption xml:lang=\"ja\">見出しに色の付いたレシピ</caption>
      <image>${base}recipe-window.png</image>
    </screenshot>
  </screenshots>

")
  string(REPLACE "  <content_rating" "${shots}  <content_rating" text "${text}")
endif()
file(WRITE "${OUT}.new" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.new" "${OUT}")
file(REMOVE "${OUT}.new")
