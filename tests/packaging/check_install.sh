#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch DESTDIR and checks what a desktop sees:
# the menu entry and the AppStream data validate cleanly, every icon size is
# there at its size, and the manual page and Debian docs are in place.
# Usage: check_install.sh BUILD_DIR
set -eu
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"
id=org.kukurina.Kukurina

[ -x "$root/bin/kukurina" ] || fail "no executable"

desktop="$root/share/applications/$id.desktop"
[ -f "$desktop" ] || fail "no desktop file"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
echo "$out" | grep -Eiq 'error|warning' && fail "desktop-file-validate: $out"
grep -qx 'Name=ククリナ' "$desktop" || fail "desktop Name is not ククリナ"
grep -q '^Comment\[ja\]=' "$desktop" || fail "no Japanese Comment"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ -x "$root/bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not the installed program"
icon=$(sed -n 's/^Icon=//p' "$desktop")

metainfo="$root/share/metainfo/$id.metainfo.xml"
[ -f "$metainfo" ] || fail "no metainfo"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $out"
echo "$out" | grep -Eq '^[EW]:' && fail "appstreamcli: $out"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
  || fail "metainfo does not launch $id.desktop"

[ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  png="$root/share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  # The PNG header holds width and height as big-endian words at bytes 16..23.
  dims=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
  word="0 0 $((size / 256)) $((size % 256))"
  [ "$dims" = "$word $word" ] || fail "${size}x${size} icon is $dims"
done

gzip -t "$root/share/man/man1/kukurina.1.gz" || fail "manual page"
# The Japanese manual page names the samples and the keyword search.
ja="$root/share/man/ja/man1/kukurina.1.gz"
gzip -t "$ja" || fail "Japanese manual page"
zcat "$ja" | grep -q 'share/kukurina/examples/kukudat2.txt' || fail "Japanese manual page: no samples"
zcat "$ja" | grep -q 'ｷｰﾜｰﾄﾞで検索' || fail "Japanese manual page: no keyword search"
[ -f "$root/share/doc/kukurina/copyright" ] || fail "no copyright file"
gzip -t "$root/share/doc/kukurina/changelog.gz" || fail "changelog"
cmp -s "$root/share/kukurina/examples/kukudat2.txt" "$(dirname "$0")/../../examples/kukudat2.txt" \
  || fail "no sample data"
echo "installed files are complete and valid"
