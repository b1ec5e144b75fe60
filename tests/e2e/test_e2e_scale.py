# SPDX-License-Identifier: GPL-3.0-or-later
"""A recipe for another number of people, through the real window: opened,
its count changed from the keyboard, printed to PDF through the real print
dialog, and saved as a new recipe, the data file's bytes checked after.

Usage: test_e2e_scale.py KUKURINA_EXE
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
from kukudrive import Kukurina, DriveError, text_of, wait_for, walk  # noqa: E402

DATA = "kukudat2.txt"
# Lines whose scaled text no reasonable reading can differ on.
FIELDS = ["料理名", "豚汁", "ジャンル", "和食", "種別", "スープ類", "調理法", "煮る", "カロリー", "180"]
BODY = ["分量", "＜２人分＞", "材料", "豚肉　１００ｇ", "大根　２００ｇ", "みそ　大さじ２", "塩　少々",
        "作り方", "１．具を煮てみそを溶く。"]
# The same for 4 people; every other line as written.
FOR_FOUR = {"＜２人分＞": "＜４人分＞", "豚肉　１００ｇ": "豚肉　２００ｇ", "大根　２００ｇ": "大根　４００ｇ",
            "みそ　大さじ２": "みそ　大さじ４"}


def check(condition, message):
    if not condition:
        raise DriveError(message)


def squeeze(text):
    return re.sub(r"[\s\u3000]", "", text)


def main(exe):
    folder = tempfile.mkdtemp(prefix="kukurina-scale-")
    try:
        path = os.path.join(folder, DATA)
        old_bytes = "".join(l + "\r\n" for l in ["ククリナ　レシピデータ"] + FIELDS + BODY + ["EOF"]).encode("cp932")
        open(path, "wb").write(old_bytes)
        # The print dialog offers a PDF file in the home folder: the scratch one.
        with Kukurina(exe, folder, env=dict(os.environ, HOME=folder)) as k:
            main_window = k.window("ククリナ")
            box = k.find(main_window, "list", "料理名の一覧")
            k.click(k.select_item(box, "豚汁"), double=True)
            recipe = k.window("レシピ画面")
            body_box = k.find(recipe, "text", "レシピ本文")
            stored = text_of(body_box)

            # The count from the keyboard: its access key, then the arrows.
            k.key("alt+n")
            k.find(recipe, "spin button", "人数")
            k.key("Up", "Up")
            suffix = "（４人分）"
            expected = [FOR_FOUR.get(line, line) for line in stored.split("\n")]
            wait_for(lambda: not k.find_all(recipe, "label", "保存されている分量です"), "the body redrawn")
            shown = text_of(body_box).split("\n")
            check(shown == expected, f"the body for 4: {shown}")
            check("塩　少々" in shown, "少々 as written")
            check(k.find_all(recipe, "label", "４行を変えました"), "the sentence says 4 lines changed")

            # Printed as shown, the count beside the name.
            k.click(k.find(recipe, "push button", "印刷"))
            dialog = wait_for(lambda: next((w for w in k.windows() if w.name not in ("ククリナ", "レシピ画面")),
                                           None), "the print dialog")
            file_box = wait_for(lambda: next((a for a in walk(dialog) if a.getRoleName() == "text"
                                              and text_of(a).endswith(".pdf")), None), "the PDF file's name")
            pdf = text_of(file_box)
            k.key("Return")
            wait_for(lambda: os.path.exists(pdf) and subprocess.run(
                ["qpdf", "--check", pdf], capture_output=True).returncode == 0, "the recipe's PDF, whole")
            printed = [squeeze(l) for l in subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                                                          text=True, check=True).stdout.split("\n")]
            check(f"☆☆☆豚汁{suffix}☆☆☆" in printed, f"the title with the count: {printed[:4]}")
            body_printed = [l for l in printed if l][6:]
            check(body_printed == [squeeze(l) for l in shown if l], f"the body printed as shown: {body_printed}")

            # Saved as a new recipe: the ordinary save, its question answered.
            k.click(k.find(recipe, "push button", "この分量で新しいレシピとして保存"))
            name_box = k.find(recipe, "text", "料理名")
            wait_for(lambda: text_of(name_box) == "豚汁" + suffix, "the new name proposed")
            k.click(k.find(recipe, "push button", "保存"))
            question = k.window("保存確認")
            k.click(k.find(question, "push button", lambda n: n.startswith("はい")))
            k.gone("保存確認")
            wait_for(lambda: open(path, "rb").read() != old_bytes, "the data file to be rewritten")
            record = ["料理名", "豚汁" + suffix] + FIELDS[2:] + shown + ["EOF"]
            want = old_bytes[:-len(b"EOF\r\n")] + "".join(l + "\r\n" for l in record).encode("cp932")
            got = open(path, "rb").read()
            check(got == want, f"the data file after the save:\n{got.decode('cp932')}")
            k.click(k.find(recipe, "push button", "終了"))
            check(k.wait_exit() == 0, "終了 ends the program")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print("scaling run passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
