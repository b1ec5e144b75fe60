#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# What a user reads about the program outside it: the manual pages as man
# shows them (the English one in the C locale, the Japanese one in UTF-8),
# without a warning from troff, naming the program and what it does; the
# AppStream data and the package description naming the same; and the
# AppStream data with screenshots once an address that serves them is given.
# Usage: check_documents.sh SOURCE_DIR
src=$1
fail() { echo "FAIL: $*"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

LC_ALL=C MANWIDTH=80 man --warnings -l "$src/packaging/kukurina.1" >"$dir/en" 2>"$dir/err"
[ -s "$dir/err" ] && fail "English page: $(cat "$dir/err")"
grep -q 'kukurina - recipe organiser for home cooking (Kukurina)' "$dir/en" || fail "English page: no name: $(head -5 "$dir/en")"
grep -q 'main window of Kukurina,' "$dir/en" || fail "English page: the program unnamed"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$src/packaging/kukurina.ja.1" >"$dir/ja" 2>"$dir/err"
[ -s "$dir/err" ] && fail "Japanese page: $(cat "$dir/err")"

for what in import export cookbook; do
  grep -qi "$what" "$dir/en" || fail "the English page does not mention $what"
  grep -qi "$what" "$src/cmake/Packaging.cmake" || fail "the package description does not mention $what"
  grep -v 'xml:lang' "$src/packaging/org.kukurina.Kukurina.metainfo.xml" | grep -qi "$what" \
    || fail "the AppStream data does not mention $what"
done
for what in 取り込み 書き出し 一覧の印刷; do
  grep -q "$what" "$dir/ja" || fail "the Japanese page does not mention $what"
  grep 'xml:lang="ja"' "$src/packaging/org.kukurina.Kukurina.metainfo.xml" | grep -q "$what" \
    || fail "the AppStream data does not mention $what in Japanese"
done

cmake -DIN="$src/packaging/org.kukurina.Kukurina.metainfo.xml" -DOUT="$dir/with.xml" \
      -DURL=https://example.org/kukurina -P "$src/cmake/metainfo_screenshots.cmake" || fail "cmake"
grep -q '<image>https://example.org/kukurina/main-window.png</image>' "$dir/with.xml" || fail "no screenshots"
for shot in $(sed -n 's|.*<image>https://example.org/kukurina/\(.*\)</image>.*|\1|p' "$dir/with.xml"); do
  [ -f "$src/docs/screenshots/$shot" ] || fail "no docs/screenshots/$shot"
done
out=$(appstreamcli validate --no-net "$dir/with.xml" 2>&1) || fail "appstreamcli: $out"
echo "$out" | grep -Eq '^[EW]:' && fail "appstreamcli: $out"
echo "manual pages, AppStream data and package description as a user reads them"
