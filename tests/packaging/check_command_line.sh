#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The program from a terminal: --help and --version answer without a
# display, no display at all is said in one Japanese line with status 1,
# and on a display the window's WM_CLASS is the one the menu entry names.
prog=$1
desktop=$2
sample=$3
fail() { echo "FAIL: $*"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1

for opt in --help --version; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" "$opt" 2>"$dir/err") || fail "$opt: status $?"
  [ -s "$dir/err" ] && fail "$opt: wrote to stderr: $(cat "$dir/err")"
  case $opt in
    --help) echo "$out" | grep -q '使い方: kukurina' || fail "--help: $out" ;;
    --version) echo "$out" | grep -q 'ククリナ 2.0' && echo "$out" | grep -q 'GPL-3.0-or-later' || fail "--version: $out" ;;
  esac
done

# A mistake is said with the usage, status 2, before anything opens; the
# toolkit's own options pass.
for args in "--bogus" "--bogus x.txt" "x.txt" "-platform"; do
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" $args >"$dir/out" 2>"$dir/err"
  rc=$?
  [ $rc -eq 2 ] || fail "$args: status $rc"
  [ -s "$dir/out" ] && fail "$args: wrote to stdout: $(cat "$dir/out")"
  first=${args%% *}
  grep -q -- "$first" "$dir/err" && grep -q '使い方: kukurina' "$dir/err" || fail "$args: $(cat "$dir/err")"
done
for args in "-platform offscreen --version" "--style=Fusion --version" "-reverse --version"; do
  # shellcheck disable=SC2086
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" $args 2>"$dir/err") || fail "$args: status $?"
  echo "$out" | grep -q 'ククリナ 2.0' || fail "$args: $out"
done

env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" >"$dir/out" 2>"$dir/err"
rc=$?
[ $rc -eq 1 ] || fail "no display: status $rc"
[ "$(wc -l <"$dir/err")" -eq 1 ] || fail "no display: not one line: $(cat "$dir/err")"
grep -q 'ディスプレイ' "$dir/err" || fail "no display: $(cat "$dir/err")"

# On the test's display: the class that docks match to the menu entry.
[ -n "$DISPLAY" ] || { echo "no display for the WM_CLASS check"; exit 0; }
cp "$sample" "$dir/kukudat2.txt"
QT_QPA_PLATFORM=xcb "$prog" &
pid=$!
wid=$(timeout 30 xdotool search --sync --pid $pid --name '^ククリナ$' | head -n 1)
class=$(xprop -id "$wid" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"/\2/p')
kill $pid
wait $pid 2>/dev/null
wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$wanted" ] || fail "the menu entry names no StartupWMClass"
[ "$class" = "$wanted" ] || fail "WM_CLASS class '$class', menu entry '$wanted'"
echo "command line and WM_CLASS as the menu entry expects"
