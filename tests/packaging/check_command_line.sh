#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The program from a terminal: --help and --version answer without a
# display, --import and --export work without one, mistakes are said with
# the usage and status 2, no display at all is said in one Japanese line
# with status 1,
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

# --import and --export, without a display: one line a recipe, the same
# checks and one save as the window, status 0, 1 or 2.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" "$@" >"$dir/out" 2>"$dir/err"; echo $?; }
cp "$sample" "$dir/kukudat2.txt"
before=$(sha1sum <"$dir/kukudat2.txt")
cat >"$dir/new.json" <<'JSON'
[{"@type": "Recipe", "name": "肉じゃが", "recipeIngredient": ["牛肉"]},
 {"@type": "Recipe", "name": "春雨サラダ", "recipeCategory": "サラダ", "recipeIngredient": ["春雨"],
  "recipeInstructions": ["ゆでる。"], "nutrition": {"calories": "180 kcal"}},
 {"@type": "Recipe", "name": "ほっけ焼き🐟", "recipeIngredient": ["ほっけ"]}]
JSON
[ "$(run --import --dry-run new.json)" -eq 1 ] || fail "dry run: $(cat "$dir/out" "$dir/err")"
[ "$(sha1sum <"$dir/kukudat2.txt")" = "$before" ] || fail "the dry run saved"
grep -qx '追加します：春雨サラダ（new.json）' "$dir/out" || fail "dry run: $(cat "$dir/out")"
grep -q '^追加しません：肉じゃが（new.json）：同じ料理名' "$dir/out" || fail "dry run: $(cat "$dir/out")"
grep -q '^追加しません：ほっけ焼き🐟（new.json）：保存できない文字' "$dir/out" || fail "dry run: $(cat "$dir/out")"
[ "$(run --import --replace-unencodable new.json)" -eq 1 ] || fail "import: $(cat "$dir/out" "$dir/err")"
grep -qx '追加しました：ほっけ焼き🐟（new.json）' "$dir/out" || fail "import: $(cat "$dir/out")"
grep -qx '2品のレシピを追加しました。' "$dir/out" || fail "import: $(cat "$dir/out")"
iconv -f CP932 -t UTF-8 "$dir/kukudat2.txt" | grep -qx '春雨サラダ.' || fail "春雨サラダ not in the file"
iconv -f CP932 -t UTF-8 "$dir/kukudat2.txt" | grep -qx 'ほっけ焼き〓.' || fail "ほっけ焼き〓 not in the file"
[ "$(run --import new.json)" -eq 1 ] || fail "again: $(cat "$dir/out" "$dir/err")"
# --replace: the stored recipes of those names replaced, the old versions
# in the history; what the file cannot hold is still refused.
before=$(sha1sum <"$dir/kukudat2.txt")
[ "$(run --import --replace --dry-run new.json)" -eq 1 ] || fail "replace, dry run: $(cat "$dir/out" "$dir/err")"
[ "$(sha1sum <"$dir/kukudat2.txt")" = "$before" ] || fail "the dry run replaced"
grep -qx '置き換えます：肉じゃが（new.json）' "$dir/out" || fail "replace, dry run: $(cat "$dir/out")"
[ "$(run --import --replace new.json)" -eq 1 ] || fail "replace: $(cat "$dir/out" "$dir/err")"
grep -qx '置き換えました：春雨サラダ（new.json）' "$dir/out" || fail "replace: $(cat "$dir/out")"
grep -q '^2品のレシピを置き換えました。' "$dir/out" || fail "replace: $(cat "$dir/out")"
grep -q '^追加しません：ほっけ焼き🐟（new.json）：保存できない文字' "$dir/out" || fail "replace: $(cat "$dir/out")"
iconv -f CP932 -t UTF-8 "$dir/kukudat2.history.txt" | grep -qx '春雨サラダ.' || fail "no 春雨サラダ in the history"
[ "$(run --import missing.json)" -eq 2 ] || fail "a missing file: $(cat "$dir/err")"
grep -q 'ファイルがありません' "$dir/err" || fail "a missing file: $(cat "$dir/err")"
[ "$(run --export all.zip)" -eq 0 ] || fail "export: $(cat "$dir/err")"
grep -q 'のレシピを「all.zip」に書き出しました。' "$dir/out" || fail "export: $(cat "$dir/out")"
unzip -l "$dir/all.zip" | grep -q '春雨サラダ/recipe.json' || fail "export: no 春雨サラダ"
[ "$(run --export all.json)" -eq 0 ] || fail "export json: $(cat "$dir/err")"
rm "$dir/kukudat2.txt"
[ "$(run --import all.json)" -eq 0 ] || fail "all back into a new file: $(cat "$dir/out" "$dir/err")"
[ "$(run --export all.txt)" -eq 2 ] || fail "export to .txt"
for args in "--import" "--export" "--export a.zip b.zip" "--import a.json --export b.zip" "--dry-run" "--replace"; do
  # shellcheck disable=SC2086
  [ "$(run $args)" -eq 2 ] || fail "$args: not a mistake"
  grep -q '使い方: kukurina' "$dir/err" || fail "$args: no usage"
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
