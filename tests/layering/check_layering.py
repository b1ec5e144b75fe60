#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Each folder is one library and may include only the folders below it.

Fails, naming the file and line, when a header reaches upward: the store or
the core including a GUI module of Qt or a folder above them, the controls
including the store or a window, the recipe window including the main window.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1])
QT_CORE = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else None

# folder -> folders of ours it may include (itself always)
ALLOWED = {
    "store": set(),
    "core": {"store"},
    "amounts": {"store"},
    "plan": {"store", "amounts"},
    "shopping": {"store", "amounts"},
    "exchange": {"store", "core"},
    "book": {"store", "core"},
    "cli": {"store", "core", "exchange", "book"},
    "controls": set(),
    "app": {"store", "core", "book"},
    "recipe_window": {"store", "core", "amounts", "book", "controls", "app"},
    "cookbook": {"store", "core", "amounts", "book", "controls", "app", "recipe_window"},
    "shopping_window": {"store", "core", "amounts", "plan", "shopping", "book", "controls", "app", "recipe_window"},
    "plan_window": {"store", "core", "amounts", "plan", "book", "controls", "app", "recipe_window"},
    "main_window": {"store", "core", "amounts", "plan", "shopping", "exchange", "book", "controls", "app", "recipe_window", "cookbook", "plan_window", "shopping_window"},
}
QT_CORE_ONLY = {"store", "core", "amounts", "plan", "shopping", "exchange", "book", "cli"}
OURS = set(ALLOWED) | {"resources"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def qt_core_headers():
    if QT_CORE and QT_CORE.is_dir():
        return {p.name for p in QT_CORE.iterdir()}
    return None


def main():
    core_headers = qt_core_headers()
    problems = []
    for folder, allowed in ALLOWED.items():
        for path in sorted((ROOT / folder).glob("*")):
            if path.suffix not in {".h", ".cpp"}:
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, name = m.groups()
                where = f"{path.relative_to(ROOT)}:{number}: {line.strip()}"
                top = name.split("/", 1)[0] if "/" in name else None
                if kind == '"' and top in OURS and top != folder and top not in allowed:
                    problems.append(f"{where}  ({folder}/ may not include {top}/)")
                if folder in QT_CORE_ONLY and kind == "<":
                    if name.startswith(("QtGui", "QtWidgets", "QtPrintSupport", "QtSvg")):
                        problems.append(f"{where}  ({folder}/ is QtCore only)")
                    elif core_headers is not None and re.match(r"Q[A-Z]\w*$", name) and name not in core_headers:
                        problems.append(f"{where}  ({folder}/ is QtCore only: {name} is not a QtCore header)")
                if folder in QT_CORE_ONLY and kind == '"' and name.startswith("ui_"):
                    problems.append(f"{where}  ({folder}/ has no window layouts)")
    for p in problems:
        print(p)
    print(f"{len(problems)} layering problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
