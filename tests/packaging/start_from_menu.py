# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts the installed ククリナ the way the desktop menu does: the Exec line
of the installed .desktop file, run from the home folder, which holds the
data file. The main window must show the dishes of that file.

Usage (under scripts/kuku-session): start_from_menu.py BUILD_DIR SAMPLE_DATA
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
from kukudrive import Kukurina, wait_for  # noqa: E402


def main(build, sample):
    dest = tempfile.mkdtemp(prefix="kukurina-dest-")
    home = tempfile.mkdtemp(prefix="kukurina-home-")
    try:
        subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], check=True,
                       stdout=subprocess.DEVNULL, env=dict(os.environ, DESTDIR=dest))
        desktop = os.path.join(dest, "usr/share/applications/org.kukurina.Kukurina.desktop")
        exec_line = next(line[5:].strip() for line in open(desktop, encoding="utf-8")
                         if line.startswith("Exec="))
        program = shutil.which(exec_line.split()[0], path=os.path.join(dest, "usr/bin"))
        assert program, f"Exec={exec_line} is not an installed program"
        shutil.copyfile(sample, os.path.join(home, "kukudat2.txt"))
        with Kukurina(program, home) as k:
            main_window = k.window("ククリナ")
            box = k.find(main_window, "list", "料理名の一覧")
            lines = open(sample, "rb").read().decode("cp932").split("\r\n")
            dishes = sum(1 for i, line in enumerate(lines[:-1])
                         if line == "料理名" and lines[i + 1] != "ジャンル")
            wait_for(lambda: box.childCount == dishes, f"the {dishes} sample dishes")
        print(f"Exec={exec_line} from the home folder shows the main window with the dishes")
    finally:
        shutil.rmtree(dest, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
