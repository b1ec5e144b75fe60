# Installing ククリナ as a desktop program, and its Debian package.
#
#   cmake --install build [--prefix /usr]      (DESTDIR honoured)
#   cmake --build build --target package       (a .deb through CPack)
#
# The hicolor PNGs are drawn from the window icon's SVG at build time by a
# small tool of ours, so they never drift from the icon the window shows.
include(GNUInstallDirs)

set(KUKU_APP_ID org.kukurina.Kukurina)
set(KUKU_ICON_SVG ${PROJECT_SOURCE_DIR}/resources/images/notebook.svg)
set(KUKU_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)
set(KUKU_ICON_SIZES 16 22 24 32 48 64 128 256)

add_executable(kuku_render_icon ${KUKU_PACKAGING}/render_icon.cpp)
target_link_libraries(kuku_render_icon PRIVATE Qt6::Gui Qt6::Svg)

set(kuku_icon_outputs)
foreach(size IN LISTS KUKU_ICON_SIZES)
  set(dir ${CMAKE_BINARY_DIR}/icons/hicolor/${size}x${size}/apps)
  set(png ${dir}/${KUKU_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND kuku_render_icon ${KUKU_ICON_SVG} ${png} ${size}
    DEPENDS kuku_render_icon ${KUKU_ICON_SVG}
    COMMENT "Drawing the ${size}x${size} icon"
    VERBATIM)
  list(APPEND kuku_icon_outputs ${png})
endforeach()

# Debian wants manual pages and changelogs compressed, reproducibly (-n).
find_program(KUKU_GZIP gzip REQUIRED)
set(kuku_man_gz ${CMAKE_BINARY_DIR}/packaging/kukurina.1.gz)
set(kuku_man_ja_gz ${CMAKE_BINARY_DIR}/packaging/ja/kukurina.1.gz)
set(kuku_changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
# The package's maintainer is whoever builds and hands it out, told the way
# Debian's own tools are told (DEBFULLNAME, DEBEMAIL). The project has no
# address of its own and makes none up: without one the field holds the
# project's name alone, which lintian reports and an archive would refuse.
set(kuku_maintainer "ククリナ プロジェクト")
if(NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if("$ENV{DEBEMAIL}" MATCHES "<")
    set(kuku_maintainer "$ENV{DEBEMAIL}")
  elseif(NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(kuku_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(kuku_maintainer "$ENV{USER} <$ENV{DEBEMAIL}>")
  endif()
endif()
set(KUKU_MAINTAINER "${kuku_maintainer}" CACHE STRING
    "The package's maintainer: the name and address of whoever builds and hands out the package")
configure_file(${KUKU_PACKAGING}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${kuku_man_gz} ${kuku_man_ja_gz} ${kuku_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/ja
  COMMAND ${KUKU_GZIP} -9n -c ${KUKU_PACKAGING}/kukurina.1 > ${kuku_man_gz}
  COMMAND ${KUKU_GZIP} -9n -c ${KUKU_PACKAGING}/kukurina.ja.1 > ${kuku_man_ja_gz}
  COMMAND ${KUKU_GZIP} -9n -c ${CMAKE_BINARY_DIR}/packaging/changelog > ${kuku_changelog_gz}
  DEPENDS ${KUKU_PACKAGING}/kukurina.1 ${KUKU_PACKAGING}/kukurina.ja.1 ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the manual page and the changelog")

# The AppStream data names its screenshots by web address: whoever serves
# docs/screenshots/ gives it (KUKU_SCREENSHOTS_URL, as for the maintainer);
# without it the data has none.
set(KUKU_SCREENSHOTS_URL "$ENV{KUKU_SCREENSHOTS_URL}" CACHE STRING
    "The web address that serves docs/screenshots/, for the AppStream data")
set(kuku_metainfo ${CMAKE_BINARY_DIR}/packaging/${KUKU_APP_ID}.metainfo.xml)
add_custom_command(OUTPUT ${kuku_metainfo}
  COMMAND ${CMAKE_COMMAND} -DIN=${KUKU_PACKAGING}/${KUKU_APP_ID}.metainfo.xml -DOUT=${kuku_metainfo}
          -DURL=${KUKU_SCREENSHOTS_URL} -P ${PROJECT_SOURCE_DIR}/cmake/metainfo_screenshots.cmake
  DEPENDS ${KUKU_PACKAGING}/${KUKU_APP_ID}.metainfo.xml ${PROJECT_SOURCE_DIR}/cmake/metainfo_screenshots.cmake
  COMMENT "The AppStream data"
  VERBATIM)

add_custom_target(kukurina_desktop_files ALL DEPENDS ${kuku_icon_outputs} ${kuku_man_gz} ${kuku_man_ja_gz}
                                                    ${kuku_changelog_gz} ${kuku_metainfo})

# A relocation-read-only, immediately bound executable, as Debian builds them.
target_link_options(kukurina PRIVATE LINKER:-z,relro LINKER:-z,now)

install(TARGETS kukurina RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KUKU_PACKAGING}/${KUKU_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${kuku_metainfo}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${KUKU_ICON_SVG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${KUKU_APP_ID}.svg)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${kuku_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${kuku_man_ja_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
install(FILES ${KUKU_PACKAGING}/copyright ${kuku_changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kukurina)
# The sample recipes, which the program offers to copy when it finds no
# data file (found from the program's own folder, whatever the prefix).
install(FILES ${PROJECT_SOURCE_DIR}/examples/kukudat2.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/kukurina/examples)

# The Debian package. Its library dependencies come from dpkg-shlibdeps on
# the linked executable; the rest are what ククリナ loads at run time without
# linking it: the SVG icon engine and image plugins (libqt6svg6) that draw
# its pictures, the IPA fonts it substitutes for the Windows font names, and
# the Japanese Qt translations of the standard buttons. The xcb platform
# plugin comes with libqt6gui6 on Debian 12; qt6-qpa-plugins holds only the
# VNC and TUIO plugins, which a desktop program does not use. libzip4 and
# libxml2 (zips and saved pages read on import) are named too, though
# dpkg-shlibdeps finds them, so that the list says what the program needs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kukurina)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ククリナ プロジェクト")
set(CPACK_PACKAGE_CONTACT "${KUKU_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recipe organiser for home cooking (Japanese)")
set(CPACK_PACKAGE_INSTALL_DIRECTORY kukurina)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6svg6, qt6-translations-l10n, fonts-ipafont-gothic, fonts-ipafont-mincho, libzip4, libxml2, libuchardet0")
# Emoji in a typed or imported recipe, which the data file cannot hold, are
# shown in the message that names them instead of an empty box.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-color-emoji")
# CPack puts the summary on the Description line and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"ククリナ keeps home-cooking recipes in one plain text file and lists the
dishes by genre, kind of dish, cooking method or calories per person. It
shows a recipe with coloured headings, prints it on one page and appends
new recipes that are typed in. The interface is in Japanese.

It imports recipes from web pages and other recipe managers (schema.org
Recipe data in JSON files, saved pages and zip files) after a preview,
exports the listed recipes as a zip file or a JSON array, and prints a
cookbook of them, or makes it one PDF with contents and bookmarks.

The data file kukudat2.txt lives in the folder where the program is
started; from the desktop menu that is the home folder.")
include(CPack)
