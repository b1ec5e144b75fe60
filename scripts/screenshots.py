# SPDX-License-Identifier: GPL-3.0-or-later
"""Pictures of ククリナ for the README, taken from the real program.

Usage (through make screenshots):
    scripts/kuku-session /usr/bin/python3 scripts/screenshots.py KUKURINA_EXE OUT_DIR

Writes OUT_DIR/screenshots/main-window.png and recipe-window.png, with the
sample recipes, the genre 和食 chosen and 肉じゃが selected and opened, and
recipe-scaled.png: the same recipe shown for 4 people (twice the amounts
where the recipe states no number of people).
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from kukudrive import Kukurina, wait_for  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def main(exe, out_dir):
    shots = os.path.join(out_dir, "screenshots")
    os.makedirs(shots, exist_ok=True)
    folder = tempfile.mkdtemp(prefix="kukurina-shots-")
    try:
        shutil.copyfile(os.path.join(HERE, "..", "examples", "kukudat2.txt"),
                        os.path.join(folder, "kukudat2.txt"))
        with Kukurina(exe, folder) as k:
            main_window = k.window("ククリナ")
            k.click(k.find(main_window, "push button", "和食"))
            box = k.find(main_window, "list", "料理名の一覧")
            wait_for(lambda: "ハンバーグ" not in k.list_items(box), "the 和食 listing")
            dish = k.select_item(box, "肉じゃが")
            k.point_at(k.find(main_window, "push button", "レシピ表示"))  # its hint in the status bar
            k.screenshot(main_window, os.path.join(shots, "main-window.png"))
            k.click(dish, double=True)
            recipe = k.window("レシピ画面")
            k.find(recipe, "text", "1人分のカロリー")
            k.screenshot(recipe, os.path.join(shots, "recipe-window.png"))
            # The number of people through its access key, as a keyboard user would.
            k.key("alt+n")
            people = k.find_all(recipe, "spin button", "人数")
            k.key(*(["Up", "Up"] if people else ["Down"]))
            wait_for(lambda: not k.find_all(recipe, "label", "保存されている分量です"), "the body scaled")
            k.screenshot(recipe, os.path.join(shots, "recipe-scaled.png"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"screenshots written to {shots}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
