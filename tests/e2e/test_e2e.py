# SPDX-License-Identifier: GPL-3.0-or-later
"""ククリナ from outside: the built program runs as its own process in a
scratch folder holding a copy of the sample data, is driven by real X input
and read over the accessibility bus, the way a person with a screen reader
uses it. Run by CTest through scripts/kuku-session.

Usage: test_e2e.py KUKURINA_EXE SAMPLE_DATA

Besides what a person sees, it checks what a screen reader hears: the count,
the calories and the filter captions say what they are and the value they
show now, and the recipe window's boxes are labelled.
"""
import datetime
import json
import re
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
from kukudrive import Kukurina, DriveError, text_of, wait_for, walk  # noqa: E402

DATA = "kukudat2.txt"
# What screen readers could not hear, gathered so one run reports every miss.
unheard = []


def check(condition, message):
    if not condition:
        raise DriveError(message)


# The sample file, read independently of the program: the expected listings.
def records(lines):
    """(name, genre, kind, method, calories, body lines) of every record."""
    out = []
    for i, line in enumerate(lines):
        if line == "料理名" and lines[i + 1] != "ジャンル":
            end = i + 10
            while end < len(lines) and lines[end] not in ("料理名", "EOF"):
                end += 1
            out.append((lines[i + 1], lines[i + 3], lines[i + 5], lines[i + 7],
                        lines[i + 9], lines[i + 10:end]))
    return out


def read_lines(path):
    return open(path, "rb").read().decode("cp932").split("\r\n")


# What a screen reader can hear from a control: its name, its description,
# its text and its value.
def heard(acc):
    said = [acc.name or "", acc.description or ""]
    try:
        said.append(text_of(acc))
    except Exception:  # noqa: BLE001 - no text interface
        pass
    try:
        said.append(str(acc.queryValue().currentValue))
    except Exception:  # noqa: BLE001 - no value interface
        pass
    return said


def exposes(window, what, value):
    """Some control of window says both what it is (a word of `what` in its
    name or description) and the value it shows now. Buttons, menus, tabs,
    list entries and the typed fields are left out: they name a value
    without showing it, or show what the user typed."""
    for acc in walk(window):
        if acc.getRoleName() in ("push button", "menu item", "page tab", "list item", "panel", "text"):
            continue
        if not any(says_what(acc, w) for w in what):
            continue
        said = heard(acc)
        # The figure as the name (the name follows the text), inside the name
        # as a word, or as the text or value while the name says what it is.
        if value == said[0] or value in said[0].split() or value in said[2:] \
                or any(s.endswith(".0") and s[:-2] == value for s in said[2:]):
            return True
    return False


def expect_exposed(window, what, value, label):
    try:
        wait_for(lambda: exposes(window, what, value), label, timeout=3)
    except DriveError:
        unheard.append(f"{label}: no control says {what[0]!r} with the value {value!r}")


COMBOS = ("ジャンル", "種別", "調理法")
# The access keys of the 調理法(T) menu's items.
METHOD_KEYS = {"炒める": "i", "焼く": "y", "煮る": "n", "揚げる": "a", "茹でる": "d", "蒸す": "m",
               "冷製": "r", "その他": "o"}


def combo_text(k, recipe, label):
    """The text of the recipe window's combo box for label. The boxes are
    taken in their order on screen: Qt names an editable combo box after
    its current text once it holds one. Only the editable boxes count: the
    factor for the amounts, in view mode, is a fixed choice."""
    boxes = sorted((b for b in k.find_all(recipe, "combo box") if any(a.getRoleName() == "text" for a in walk(b))),
                   key=lambda b: k_extents(b).x)
    check(len(boxes) == 3, f"three combo boxes in the recipe window, not {len(boxes)}")
    box = boxes[COMBOS.index(label)]
    edit = next(a for a in walk(box) if a.getRoleName() == "text")
    if not says_what(box, label):
        unheard.append(f"recipe window: the {label} box is named {box.name!r}, "
                       "with no description or label that says what it is")
    return box, edit


def says_what(acc, what):
    """On Linux Qt names a combo box after its text and says what it is the
    way screen readers expect: by the label whose buddy it is (labelled-by)."""
    import pyatspi
    if what in (acc.name or "") or what in (acc.description or ""):
        return True
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            targets = [relation.getTarget(i) for i in range(relation.getNTargets())]
            if any(t is not None and what in (t.name or "") for t in targets):
                return True
    return False


def k_extents(acc):
    from kukudrive import extents
    return extents(acc)


def list_of(k, main):
    return k.find(main, "list", "料理名の一覧")


def wait_list(k, main, expected, what):
    box = list_of(k, main)
    wait_for(lambda: k.list_items(box) == expected,
             f"{what}: the list to read {expected} (it reads {k.list_items(box)})")
    expect_exposed(main, ("検索料理数", "料理数"), str(len(expected)), f"{what}: the count")


def main(exe, sample):
    folder = tempfile.mkdtemp(prefix="kukurina-e2e-")
    try:
        shutil.copyfile(sample, os.path.join(folder, DATA))
        old_bytes = open(os.path.join(folder, DATA), "rb").read()
        recs = records(read_lines(sample))
        names = [r[0] for r in recs]
        by = {r[0]: r for r in recs}

        with Kukurina(exe, folder) as k:
            main_window = k.window("ククリナ")
            wait_list(k, main_window, names, "start-up")
            today = datetime.date.today().strftime("%Y/%m/%d")
            expect_exposed(main_window, ("日付",), today, "start-up: the date in the status bar")

            # A genre, then a kind within it.
            k.click(k.find(main_window, "push button", "中華"))
            wait_list(k, main_window, [r[0] for r in recs if r[1] == "中華"], "中華")
            expect_exposed(main_window, ("ジャンル", "ｼﾞｬﾝﾙ"), "中華", "中華: the genre caption")
            k.click(k.find(main_window, "push button", "肉料理"))
            wait_list(k, main_window, [r[0] for r in recs if r[1] == "中華" and r[2] == "肉料理"],
                      "中華 then 肉料理")
            expect_exposed(main_window, ("種別",), "肉料理", "中華 then 肉料理: the kind caption")
            # A cooking method from the keyboard alone: the menu's access keys.
            method = next(r[3] for r in recs if r[1] == "中華" and r[2] == "肉料理")
            k.key("alt+t")
            k.key(METHOD_KEYS[method])
            wait_list(k, main_window, [r[0] for r in recs if r[1:4] == ("中華", "肉料理", method)],
                      f"中華, 肉料理, then {method} by its access key")
            expect_exposed(main_window, ("調理法",), method, f"{method}: the method caption")

            # The calorie search: above 300, up to 400.
            k.click(k.find(main_window, "page tab", "カロリーで検索"))
            k.replace_text(k.find(main_window, "text", "カロリーの下限"), "300")
            k.replace_text(k.find(main_window, "text", "カロリーの上限"), "400")
            for label, value in (("カロリーの下限", "300"), ("カロリーの上限", "400")):
                check(text_of(k.find(main_window, "text", label)) == value, f"{label} typed")
            k.click(k.find(main_window, "push button", "検索"))
            found = [r[0] for r in recs if 300 < float(r[4]) <= 400]
            check(len(found) >= 2, "the sample has dishes between 300 and 400 kcal")
            wait_list(k, main_window, found, "calories 300 to 400")

            # A click on a dish shows its calories.
            dish = found[-1]
            box = list_of(k, main_window)
            k.click(k.find(box, "list item", dish))
            wait_for(lambda: box.getChildAtIndex(found.index(dish)).getState().contains(
                pyatspi_selected()), f"{dish} selected")
            expect_exposed(main_window, ("カロリー",), by[dish][4], f"click on {dish}: the calories")

            # A double click opens it: fields and body as stored.
            k.click(k.find(box, "list item", dish), double=True)
            recipe = k.window("レシピ画面")
            check(text_of(k.find(recipe, "text", "料理名")) == dish, "recipe window: the name")
            check(text_of(k.find(recipe, "text", "1人分のカロリー")) == by[dish][4],
                  "recipe window: the calories")
            for label, value in zip(COMBOS, by[dish][1:4]):
                check(text_of(combo_text(k, recipe, label)[1]) == value, f"recipe window: {label}")
            body = text_of(k.find(recipe, "text", "レシピ本文")).split("\n")
            stored = [line for line in by[dish][5] if line]
            shown = [line for line in body if line]
            check(shown == stored, f"recipe window: the body\n shown {shown}\n stored {stored}")
            check(not k.find_all(recipe, "push button", "保存"), "view mode offers no 保存")

            # Back: the full list again.
            k.click(k.find(recipe, "push button", "戻る"))
            k.gone("レシピ画面")
            wait_list(k, main_window, names, "戻る")

            # A new recipe, typed in Japanese.
            new = ("鶏の唐揚げ", "和食", "肉料理", "揚げる", "450")
            new_body = ["分量", "＜２人分＞", "", "材料", "鶏もも肉　３００ｇ", "片栗粉　大さじ３",
                        "", "作り方", "１．下味をつけて揚げる。", "", "メモ", "二度揚げでカリッと。"]
            check(all(new[0] != line for line in read_lines(sample)), "the new name is new")
            k.click(k.find(main_window, "push button", "新規レシピ入力"))
            recipe = k.window("レシピ画面")
            name_box = k.find(recipe, "text", "料理名")
            wait_for(lambda: name_box.getState().contains(pyatspi_focused()), "focus in the name")
            k.type_into(name_box, new[0])
            for label, value in zip(COMBOS, new[1:4]):
                k.replace_text(combo_text(k, recipe, label)[1], value)
            k.replace_text(k.find(recipe, "text", "1人分のカロリー"), new[4])
            k.replace_text(k.find(recipe, "text", "レシピ本文"), "\n".join(new_body))
            for label, value in (("料理名", new[0]), ("1人分のカロリー", new[4]),
                                 ("レシピ本文", "\n".join(new_body))):
                got = text_of(k.find(recipe, "text", label))
                check(got == value, f"typed {label}: {got!r} instead of {value!r}")
            for label, value in zip(COMBOS, new[1:4]):
                got = text_of(combo_text(k, recipe, label)[1])
                check(got == value, f"typed {label}: {got!r} instead of {value!r}")

            k.click(k.find(recipe, "push button", "保存"))
            question = k.window("保存確認")
            k.click(k.find(question, "push button", lambda n: n.startswith("はい")))
            k.gone("保存確認")
            path = os.path.join(folder, DATA)
            wait_for(lambda: open(path, "rb").read() != old_bytes, "the data file to be rewritten")

            # The bytes on disk: the old ones kept, the record before the one EOF.
            record = ["料理名", new[0], "ジャンル", new[1], "種別", new[2], "調理法", new[3],
                      "カロリー", new[4]] + new_body + ["EOF"]
            expected = old_bytes[:-len(b"EOF\r\n")] + "".join(
                line + "\r\n" for line in record).encode("cp932")
            check(old_bytes.endswith(b"\r\nEOF\r\n"), "the sample ends with EOF")
            got = open(path, "rb").read()
            check(got == expected, "the data file's bytes after the save")
            check(got.count(b"\r\nEOF\r\n") == 1 and b"\n" not in got.replace(b"\r\n", b""),
                  "one EOF line, CR LF line ends only")
            leftovers = sorted(set(os.listdir(folder)) - {DATA})
            check(not leftovers, f"no files left beside the data file: {leftovers}")

            k.click(k.find(recipe, "push button", "戻る"))
            k.gone("レシピ画面")
            wait_list(k, main_window, names + [new[0]], "戻る after the save")

            if k.retyped:
                print(f"typing: {k.retyped} Japanese texts had to be typed again")
            k.click(k.find(main_window, "push button", "終了"))
            check(k.wait_exit() == 0, "終了 ends the program cleanly")

        # Started again, the new dish is there and opens as typed.
        with Kukurina(exe, folder) as k:
            main_window = k.window("ククリナ")
            wait_list(k, main_window, names + [new[0]], "after a restart")
            k.click(k.select_item(list_of(k, main_window), new[0]), double=True)
            recipe = k.window("レシピ画面")
            check(text_of(k.find(recipe, "text", "1人分のカロリー")) == new[4], "saved calories")
            shown = [line for line in text_of(k.find(recipe, "text", "レシピ本文")).split("\n") if line]
            check(shown == [line for line in new_body if line], f"saved body: {shown}")
            k.click(k.find(recipe, "push button", "終了"))
            check(k.wait_exit() == 0, "the recipe window's 終了 ends the program")

        # The file as saved above, the new dish in it.
        print_listing_to_pdf(exe, folder, [r for r in records(read_lines(os.path.join(folder, DATA)))
                                           if r[1] == "和食"])
        import_page_and_zip(exe, folder)
        tend_from_outside(exe, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    for line in unheard:
        print("FAIL (screen reader): " + line)
    if unheard:
        return 1
    print("end-to-end run passed")
    return 0


def print_listing_to_pdf(exe, folder, expected):
    """Filter, then "一覧の印刷" through the menu and the real print dialog.
    With no print server the dialog prints to a PDF file, which it names
    after the document in the working folder when that lies in the home
    folder: the run's home is the scratch folder."""
    import subprocess
    pdf = os.path.join(folder, "ククリナ　レシピ集.pdf")
    env = dict(os.environ, HOME=folder)
    with Kukurina(exe, folder, env=env) as k:
        main_window = k.window("ククリナ")
        k.click(k.find(main_window, "push button", "和食"))
        wait_list(k, main_window, [r[0] for r in expected], "和食 before printing the list")
        k.key("alt+f")
        k.key("p")
        dialog = wait_for(lambda: next((w for w in k.windows() if w.name != "ククリナ"), None),
                          "the print dialog")
        file_box = next((a for a in walk(dialog) if a.getRoleName() == "text"
                         and text_of(a).endswith(".pdf")), None)
        check(file_box is not None and text_of(file_box) == pdf,
              f"the print dialog offers {pdf!r}: {file_box and text_of(file_box)!r}")
        k.key("Return")
        wait_for(lambda: os.path.exists(pdf) and subprocess.run(
            ["qpdf", "--check", pdf], capture_output=True).returncode == 0, "the cookbook PDF, whole")
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                              text=True, check=True).stdout
        # Blanks squeezed out: the layout spaces the words as it measures them.
        pages = [re.sub(r"[\s\u3000]", "", page) for page in text.split("\f")]
        check("ククリナレシピ集" in pages[0] and "和食・全種別・全調理法" in pages[0],
              f"the contents page names the book and the listing: {pages[0][:80]!r}")
        marks = json.loads(subprocess.run(["qpdf", "--json", "--json-key=outlines", pdf],
                                          capture_output=True, text=True, check=True).stdout)
        titles = [(o["title"], o["destpageposfrom1"]) for o in marks["outlines"]]
        check([t for t, _ in titles] == [r[0] for r in expected],
              f"one bookmark per dish in the list's order: {titles}")
        for name, page in titles:
            first = pages[page - 1]
            check(f"☆☆☆{name}☆☆☆" in first, f"{name} starts on page {page}")
            check(f"-{page}-" in first, f"page {page} is numbered")
        k.click(k.find(main_window, "push button", "終了"))
        check(k.wait_exit() == 0, "終了 ends the program after printing the list")


def import_page_and_zip(exe, folder):
    """"ﾚｼﾋﾟの取り込み" through the menu, the real file dialog, the preview
    and the question: a Shift_JIS page and a folder zip, of which the zip's
    親子丼 is already in the file and is left out. The bytes after: the old
    ones up to their EOF, the new records, one EOF."""
    fixtures = os.path.join(os.path.dirname(__file__), "..", "data", "exchange")
    for name in ("page_sjis.html", "folders.zip"):
        shutil.copyfile(os.path.join(fixtures, name), os.path.join(folder, name))
    path = os.path.join(folder, DATA)
    old_bytes = open(path, "rb").read()
    names = [r[0] for r in records(read_lines(path))]
    with Kukurina(exe, folder) as k:
        main_window = k.window("ククリナ")
        wait_list(k, main_window, names, "before the import")
        k.click(k.find(main_window, "push button", "全表示"))
        k.key("alt+f")
        k.key("i")
        dialog = k.window("レシピの取り込み")
        box = wait_for(lambda: next((a for a in walk(dialog) if a.getRoleName() == "text"
                                     and a.getState().contains(pyatspi_focused())), None),
                       "the file name box, focused")
        k.type('"page_sjis.html" "folders.zip"')
        wait_for(lambda: "folders.zip" in text_of(box), "the file names typed")
        k.key("Return")
        preview = wait_for(lambda: next((w for w in k.windows() if w.name == "レシピの取り込み"
                                         and k.find_all(w, "table")), None), "the preview")
        cells = [a.name for a in k.find_all(preview, "table cell")]
        for shown in ("さばの味噌煮", "魚貝料理", "280", "ぬか漬け", "変な場所",
                      "同じ料理名がデータファイルにあります"):
            check(shown in cells, f"the preview shows {shown!r}: {cells}")
        if os.environ.get("KUKU_E2E_SHOTS"):
            k.screenshot(preview, os.path.join(os.environ["KUKU_E2E_SHOTS"], "preview.png"))
        k.click(k.find(preview, "push button", lambda n: (n or "").startswith("追加")))
        question = wait_for(lambda: next((w for w in k.windows() if w.name == "レシピの取り込み"
                                          and k.find_all(w, "push button", lambda n: n.startswith("はい"))),
                                         None), "the question")
        check(any("3品のレシピをデータファイルに追加します" in said
                  for a in walk(question) for said in heard(a)), "the question names 3 recipes")
        k.click(k.find(question, "push button", lambda n: n.startswith("はい")))
        wait_for(lambda: open(path, "rb").read() != old_bytes, "the data file to be rewritten")
        added = [
            ("さばの味噌煮", "和食", "魚貝料理", "煮る", "280",
             ["分量", "＜４人分＞", "", "材料", "さば　2切れ", "みそ　大さじ2", "しょうが　1かけ", "",
              "作り方", "１．鍋に煮汁を煮立てる。", "２．さばを入れて10～15分煮る。", "３．みそを溶き入れる。"]),
            ("ぬか漬け", "和食", "野菜料理", "その他", "", ["材料", "きゅうり　２本", "", "作り方", "１．漬ける。"]),
            ("変な場所", "その他", "その他", "その他", "", ["材料", "水"]),
        ]
        lines = []
        for name, genre, kind, method, calories, body in added:
            lines += ["料理名", name, "ジャンル", genre, "種別", kind, "調理法", method, "カロリー", calories] + body
        expected = old_bytes[:-len(b"EOF\r\n")] + "".join(l + "\r\n" for l in lines + ["EOF"]).encode("cp932")
        got = open(path, "rb").read()
        check(got == expected, "the data file's bytes after the import")
        done = k.window("レシピの取り込み")
        k.click(k.find(done, "push button", "OK"))
        wait_list(k, main_window, names + [a[0] for a in added], "the full list after the import")
        leftovers = sorted(set(os.listdir(folder)) - {DATA, "page_sjis.html", "folders.zip"})
        check(not [f for f in leftovers if not f.endswith(".pdf")], f"no files left beside: {leftovers}")
        k.click(k.find(main_window, "push button", "終了"))
        check(k.wait_exit() == 0, "終了 ends the program after the import")


def encoded(lines):
    return "".join(line + "\r\n" for line in lines).encode("cp932")


def span_of(lines, name):
    """The lines of name's record: its label up to the next label or EOF."""
    start = next(i for i in range(len(lines) - 1) if lines[i] == "料理名" and lines[i + 1] == name)
    end = start + 1
    while lines[end] not in ("料理名", "EOF"):
        end += 1
    return start, end


def answer(k, title, button):
    """Presses button in the message titled title, once it stands."""
    try:
        box = wait_for(lambda: next((w for w in k.windows() if w.name == title
                                     and k.find_all(w, "push button", button)), None), f"the message {title!r}")
    except DriveError as e:
        raise DriveError(f"{e}; the windows: {[w.name for w in k.windows()]}") from None
    k.click(k.find(box, "push button", button))
    return box


def tend_from_outside(exe, folder):
    """Ctrl+E corrects a dish in place, Delete removes another, Ctrl+Z twice
    takes both back; the bytes after each step, the history file beside,
    and the history window listing what happened."""
    path = os.path.join(folder, DATA)
    history = os.path.join(folder, "kukudat2.history.txt")
    lines = read_lines(path)[:-1]  # the last CR LF ends the EOF line
    names = [r[0] for r in records(lines)]
    fixed, gone = names[1], names[2]
    a, b = span_of(lines, fixed), span_of(lines, gone)
    check(a[1] <= b[0], "the corrected dish stands before the deleted one")
    corrected = lines[:a[0] + 9] + ["333"] + lines[a[0] + 10:]
    with Kukurina(exe, folder) as k:
        main_window = k.window("ククリナ")
        wait_list(k, main_window, names, "before the correction")

        # Correct: the calories of the second dish, by the keyboard.
        k.select_item(list_of(k, main_window), fixed)
        k.key("ctrl+e")
        recipe = k.window("レシピ画面（修正）")
        check(text_of(k.find(recipe, "text", "料理名")) == fixed, "correction: the name shown")
        k.replace_text(k.find(recipe, "text", "1人分のカロリー"), "333")
        k.click(k.find(recipe, "push button", "修正保存"))
        answer(k, "保存確認", lambda n: (n or "").startswith("はい"))
        answer(k, "修正", "OK")
        check(open(path, "rb").read() == encoded(corrected), "the data file after the correction")
        check(encoded(lines[a[0]:a[1]]) in open(history, "rb").read(), "the old version in the history file")
        k.click(k.find(recipe, "push button", "戻る"))
        k.gone("レシピ画面（修正）")

        # Delete: the third dish, with the Delete key.
        wait_list(k, main_window, names, "after the correction")
        k.select_item(list_of(k, main_window), gone)
        k.key("Delete")
        answer(k, "削除確認", lambda n: (n or "").startswith("はい"))
        answer(k, "削除", "OK")
        deleted = corrected[:b[0]] + corrected[b[1]:]
        check(open(path, "rb").read() == encoded(deleted), "the data file after the deletion")
        check(encoded(lines[b[0]:b[1]]) in open(history, "rb").read(), "the deleted record in the history file")
        wait_list(k, main_window, [n for n in names if n != gone], "after the deletion")

        # Undo twice: the deleted dish comes back at the end, the corrected
        # one gets its old text in place. Without a window manager the
        # keyboard goes nowhere once a message closes, so there the mouse
        # takes 「元に戻す」 from the 編集 menu; with one, Ctrl+Z.
        def from_edit_menu(key, words):
            if os.environ.get("KUKU_WM"):
                k.key(key)
                return
            k.click(k.find(main_window, "menu item", lambda n: (n or "").startswith("編集")))
            k.click(wait_for(lambda: next((a for w in k.windows() for a in walk(w) if a.getRoleName() == "menu item"
                                           and words in (a.name or "")), None), f"the menu item {words}"))

        def undo():
            from_edit_menu("ctrl+z", "を元に戻す")
        undo()
        answer(k, "元に戻す", "OK")
        back = deleted[:-1] + lines[b[0]:b[1]] + ["EOF"]
        check(open(path, "rb").read() == encoded(back), "the data file after undoing the deletion")
        undo()
        answer(k, "元に戻す", "OK")
        undone = back[:a[0] + 9] + [lines[a[0] + 9]] + back[a[0] + 10:]
        check(open(path, "rb").read() == encoded(undone), "the data file after undoing the correction")
        wait_list(k, main_window, [n for n in names if n != gone] + [gone], "after both undos")

        # The history window lists what the changes replaced.
        from_edit_menu("ctrl+h", "履歴とごみ箱")
        window = k.window("履歴とごみ箱")
        versions = k.find(window, "list", "前の版")
        rows = wait_for(lambda: k.list_items(versions) if len(k.list_items(versions)) >= 3 else None,
                        "three earlier versions listed")
        for word in ("修正", "削除", "復元"):
            check(any(word in (row or "") for row in rows), f"the history lists a {word}: {rows}")
        # The newest (the correction taken back) differs from the record now
        # in its calories, the tenth line: said, not only coloured.
        said = k.find(window, "text", "この版").description
        check(said == "今の内容と違う行：10行目", f"the version box says {said!r}")
        k.key("Escape")
        k.gone("履歴とごみ箱")
        leftovers = sorted(set(os.listdir(folder)) - {DATA, "kukudat2.history.txt"})
        check(not [f for f in leftovers if not f.endswith((".pdf", ".html", ".zip"))],
              f"no files left beside: {leftovers}")
        k.click(k.find(main_window, "push button", "終了"))
        check(k.wait_exit() == 0, "終了 ends the program after the changes")


def pyatspi_selected():
    import pyatspi
    return pyatspi.STATE_SELECTED


def pyatspi_focused():
    import pyatspi
    return pyatspi.STATE_FOCUSED


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
