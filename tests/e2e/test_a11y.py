# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader gets from ククリナ over the accessibility bus: every
window a frame or a dialog with its title, value displays named what they
are with the value they show, the recipe window's combo boxes named by
their labels, help text without stray characters, the import preview's
table and tick cells reached from the keyboard, and the saving notice's text
while a save waits for another copy's lock.

Usage: test_a11y.py KUKURINA_EXE SAMPLE_DATA (under scripts/kuku-session)
"""
import fcntl
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
import pyatspi  # noqa: E402
from kukudrive import Kukurina, DriveError, text_of, wait_for, walk  # noqa: E402

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "exchange")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def role_and_name(k, name, role):
    window = k.window(name)
    check(window.getRoleName() == role, f"window {name!r} is a {window.getRoleName()!r}, not a {role!r}")
    return window


def named(k, root, name):
    return wait_for(lambda: next((a for a in walk(root) if a.name == name), None),
                    f"something named {name!r}", timeout=5)


def records(path):
    lines = open(path, "rb").read().decode("cp932").split("\r\n")
    return {lines[i + 1]: lines[i + 1:i + 10] for i in range(len(lines) - 9)
            if lines[i] == "料理名" and lines[i + 2] == "ジャンル"}


def main(exe, sample):
    folder = tempfile.mkdtemp(prefix="kukurina-a11y-")
    try:
        shutil.copyfile(sample, os.path.join(folder, "kukudat2.txt"))
        recs = records(sample)
        with Kukurina(exe, folder) as k:
            main_window = role_and_name(k, "ククリナ", "frame")

            # Value displays: what they are, then the value.
            k.click(k.find(main_window, "push button", "中華"))
            chinese = [n for n, r in recs.items() if r[2] == "中華"]
            named(k, main_window, f"検索料理数 {len(chinese)}")
            named(k, main_window, "ジャンル 中華")
            dish = chinese[0]
            k.click(k.select_item(k.find(main_window, "list", "料理名の一覧"), dish))
            named(k, main_window, f"１人分のカロリー {recs[dish][8]} Kcal")

            # The recipe window and its combo boxes.
            k.click(k.find(main_window, "push button", "レシピ表示"))
            recipe = role_and_name(k, "レシピ画面", "frame")
            for label, value in (("ジャンル", recs[dish][2]), ("種別", recs[dish][4]), ("調理法", recs[dish][6])):
                boxes = [a for a in walk(recipe) if a.getRoleName() == "combo box"]
                box = next((b for b in boxes if b.name == label), None)
                check(box is not None, f"no combo box named {label!r}: {[b.name for b in boxes]}")
                if box is not None:
                    texts = [text_of(a) for a in walk(box) if a.getRoleName() == "text"]
                    check(texts == [value], f"{label}: the box holds {texts}, not {value!r}")
            k.click(k.find(recipe, "push button", "戻る"))
            k.gone("レシピ画面")

            # The keyword window, the version box and help.
            k.key("ctrl+f")
            keyword = role_and_name(k, "キーワード検索", "dialog")
            k.key("Escape")
            k.gone("キーワード検索")
            k.click(k.find(main_window, None, lambda n: (n or "").startswith("ﾍﾙﾌﾟ")))
            k.click(wait_for(lambda: next((a for w in k.windows() for a in walk(w) if a.getRoleName() == "menu item"
                                           and "情報" in (a.name or "")), None), "the version menu item"))
            role_and_name(k, "ﾊﾞｰｼﾞｮﾝ情報", "dialog")
            k.key("Escape")
            k.gone("ﾊﾞｰｼﾞｮﾝ情報")
            # No window manager here gives the focus back: a click does.
            k.click(k.find(main_window, "list", "料理名の一覧"))
            k.key("F1")
            help_window = role_and_name(k, "ククリナ ヘルプ", "frame")
            body = k.find(help_window, None, "ヘルプの本文")
            text = text_of(body)
            check("目次" in text and "サンプル" in text, f"help text: {text[:80]!r}")
            check("\ufdd0" not in text and "\ufdd1" not in text, "help text holds U+FDD0/U+FDD1")
            k.key("Escape")
            k.gone("ククリナ ヘルプ")
            del keyword

            # The import preview from the keyboard: the table and its tick
            # cells named, Tab out of the table to the tick box.
            k.click(k.find(main_window, "list", "料理名の一覧"))
            k.key("alt+f")
            k.key("i")
            k.window("レシピの取り込み")
            k.type(os.path.join(DATA, "recipes_array.json"))
            k.key("Return")
            preview = wait_for(lambda: next((w for w in k.windows() if w.name == "レシピの取り込み"
                                             and any(a.getRoleName() == "table" for a in walk(w))), None),
                               "the import preview")
            table = k.find(preview, "table", "取り込むレシピ")
            check("3品のうち、2品を追加" in (table.description or ""), f"the table says {table.description!r}")
            ticks = [a.name for a in walk(table) if a.getRoleName() == "table cell" and (a.name or "").startswith("「")]
            check(ticks == ["「パンケーキ」を追加する", "「トマトスープ🍅」を追加する", "「12345」を追加する"],
                  f"tick cells: {ticks}")
            box = k.find(preview, "check box", lambda n: (n or "").startswith("保存できない文字"))
            wait_for(lambda: table.getState().contains(pyatspi.STATE_FOCUSED), "the focus in the table")
            k.key("Tab")
            wait_for(lambda: box.getState().contains(pyatspi.STATE_FOCUSED), "Tab to the tick box")
            k.key("alt+c")
            wait_for(lambda: not any(w.name == "レシピの取り込み" for w in k.windows()), "the preview to close")

            # The saving notice, held up by another copy's lock on the folder.
            k.click(k.find(main_window, "push button", "新規レシピ入力"))
            recipe = k.window("レシピ画面")
            k.type_into(k.find(recipe, "text", "料理名"), "あいうえお煮")
            k.replace_text(k.find(recipe, "text", "1人分のカロリー"), "350")
            for label, value in (("ジャンル", "和食"), ("種別", "肉料理"), ("調理法", "煮る")):
                box = next(a for a in walk(recipe) if a.getRoleName() == "combo box" and a.name == label)
                k.replace_text(next(a for a in walk(box) if a.getRoleName() == "text"), value)
            # Another copy's save holds the data file's write lock.
            lock = os.open(os.path.join(folder, "kukudat2.txt"), os.O_WRONLY)
            fcntl.lockf(lock, fcntl.LOCK_EX)
            try:
                k.click(k.find(recipe, "push button", "保存"))
                question = k.window("保存確認")
                k.click(k.find(question, "push button", lambda n: n.startswith("はい")))
                notice = wait_for(lambda: next((w for w in k.windows() if (w.name or "").startswith("Data Saving")
                                                and "待って" in w.name), None),
                                  "the saving notice, saying it waits")
                check(notice.getRoleName() == "dialog", f"the notice is a {notice.getRoleName()!r}")
                said = [text_of(a) for a in walk(notice) if a.getRoleName() == "text"]
                check(any("Now Data Saving" in s for s in said), f"the notice says {said}")
            finally:
                fcntl.lockf(lock, fcntl.LOCK_UN)
                os.close(lock)
            wait_for(lambda: not any((w.name or "").startswith("Data Saving") for w in k.windows()),
                     "the notice to close")
            check("あいうえお煮" in open(os.path.join(folder, "kukudat2.txt"), "rb").read().decode("cp932"),
                  "saved once the lock was free")
            k.click(k.find(recipe, "push button", "終了"))
            k.wait_exit()
    except DriveError as e:
        failures.append(str(e))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    if failures:
        return 1
    print("accessibility run passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
