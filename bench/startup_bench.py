#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-process start-up of ククリナ, timed through the X server.

For each file size, the program is started in a folder holding a generated
kukudat2.txt and timed by kukurina_startup_timer until its main window is
mapped and first painted (the splash is a window of its own and is not what
is waited for); its resident size is read then. Beside it, in the same round:
a bare Qt main window holding one list (kukurina_bare_window), timed the same
way; the same window whose list holds one item, "ククリナ" (it draws text, so it
pays for starting fontconfig and for a font, which the empty list never does); and
the floor of each file: `iconv -f CP932 -t UTF-16LE` of it as a whole process.
Every case starts a fresh process, so all are cold in memory and warm in the page
cache. Rounds interleave the cases so that a busy machine slows them alike;
medians and ranges are reported.

Run under an X server, e.g.:
  xvfb-run -a -s "-screen 0 1280x1024x24" python3 bench/startup_bench.py --build build
Files go to $TMPDIR/kukurina-startup (kept for the next run; --clean removes them).
On a desktop a D-Bus session bus is running; to time the programs that way, start the
X server inside one: dbus-run-session -- xvfb-run ...
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_timer(timer, title, cmd, cwd, settle_ms):
    out = subprocess.run([timer, "-T", title, "-w", str(settle_ms), "--"] + cmd, cwd=cwd,
                         capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise RuntimeError(f"{cmd} in {cwd}: {out.stderr.strip()}")
    fields = dict(kv.split("=") for kv in out.stdout.split())
    return float(fields["paint_ms"]), float(fields["map_ms"]), int(fields["rss_kb"])


def run_iconv(path):
    t0 = time.perf_counter()
    with open(os.devnull, "wb") as null:
        subprocess.run(["iconv", "-f", "CP932", "-t", "UTF-16LE", path], stdout=null, check=True)
    return (time.perf_counter() - t0) * 1e3


def lines_of(path):
    with open(path, "rb") as f:
        data = f.read()
    return data.count(b"\r") + (0 if not data or data.endswith(b"\r") or data.endswith(b"\r\n") else 1)


def med(xs):
    return statistics.median(xs)


def rng(xs):
    return f"{min(xs):.0f}–{max(xs):.0f}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--lines", default="0,30001,1000000,3000000")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--settle", type=int, default=300, help="ms after the first paint before reading RSS")
    ap.add_argument("--program", help="time this build of the program instead of BUILD/kukurina")
    ap.add_argument("--against", help="also time this other build on the empty file, in the same rounds "
                                      "(before/after figures on a machine whose speed drifts)")
    ap.add_argument("--clean", action="store_true", help="remove the generated files afterwards")
    args = ap.parse_args()

    b = os.path.abspath(args.build)
    program = os.path.abspath(args.program) if args.program else os.path.join(b, "kukurina")
    bare = os.path.join(b, "bench", "kukurina_bare_window")
    timer = os.path.join(b, "bench", "kukurina_startup_timer")
    make_data = os.path.join(b, "bench", "kukurina_make_data")
    root = os.path.join(tempfile.gettempdir(), "kukurina-startup")
    sizes = [int(x) for x in args.lines.split(",")]
    if 0 not in sizes:
        sizes.insert(0, 0)

    dirs, lines = {}, {}
    for n in sizes:
        d = os.path.join(root, str(n))
        path = os.path.join(d, "kukudat2.txt")
        if not os.path.exists(path):
            subprocess.run([make_data, d, str(n)], check=True, capture_output=True)
        dirs[n] = d
        lines[n] = lines_of(path)

    paint = {n: [] for n in sizes}
    rss = {n: [] for n in sizes}
    floor = {n: [] for n in sizes}
    bare_paint, bare_rss = [], []
    item_paint = []
    against = os.path.abspath(args.against) if args.against else None
    against_paint = []
    for r in range(args.rounds):
        for n in sizes:
            p, _, kb = run_timer(timer, "ククリナ", [program], dirs[n], args.settle)
            paint[n].append(p)
            rss[n].append(kb)
            floor[n].append(run_iconv(os.path.join(dirs[n], "kukudat2.txt")))
        p, _, kb = run_timer(timer, "bare list", [bare], dirs[0], args.settle)
        bare_paint.append(p)
        bare_rss.append(kb)
        item_paint.append(run_timer(timer, "bare list", [bare, "--item", "ククリナ"], dirs[0], args.settle)[0])
        if against:
            against_paint.append(run_timer(timer, "ククリナ", [against], dirs[0], args.settle)[0])
        print(f"round {r + 1}: " + " ".join(f"{n}:{paint[n][-1]:.0f}ms" for n in sizes)
              + f" bare:{bare_paint[-1]:.0f}ms one-item:{item_paint[-1]:.0f}ms" + (f" against:{against_paint[-1]:.0f}ms" if against else ""),
              file=sys.stderr)

    print(f"{args.rounds} rounds, medians (range); first paint of the main window, from the process start")
    print(f"bare Qt window with one list: {med(bare_paint):.1f} ms ({rng(bare_paint)}), RSS {med(bare_rss)/1024:.1f} MB")
    i = [x / y for x, y in zip(item_paint, bare_paint)]
    print(f"the same window, one item \"ククリナ\" in its list: {med(item_paint):.1f} ms ({rng(item_paint)}); "
          f"per round median {med(i):.2f}× bare's ({min(i):.2f}–{max(i):.2f})")
    e = paint[0]
    per_round = [x / y for x, y in zip(e, bare_paint)]
    per_round_item = [x / y for x, y in zip(e, item_paint)]
    print(f"empty file: {med(e):.1f} ms ({rng(e)}) = {med(e)/med(bare_paint):.2f}× bare's median; "
          f"per round median {med(per_round):.2f}× ({min(per_round):.2f}–{max(per_round):.2f}); "
          f"against the window with one item {med(per_round_item):.2f}× "
          f"({min(per_round_item):.2f}–{max(per_round_item):.2f}); RSS {med(rss[0])/1024:.1f} MB")
    if against:
        a = [x / y for x, y in zip(against_paint, bare_paint)]
        print(f"empty file, {args.against}: {med(against_paint):.1f} ms ({rng(against_paint)}); "
              f"per round median {med(a):.2f}× bare's ({min(a):.2f}–{max(a):.2f})")
    print("lines | start-up | − empty | iconv − iconv(empty) | ratio | ns/line | RSS − empty | B/line")
    for n in sizes:
        if n == 0:
            continue
        d = [x - y for x, y in zip(paint[n], paint[0])]
        f = [x - y for x, y in zip(floor[n], floor[0])]
        ratios = [x / y for x, y in zip(d, f) if y > 0] or [float("nan")]
        extra = [(x - y) * 1024 for x, y in zip(rss[n], rss[0])]
        print(f"{lines[n]} | {med(paint[n]):.0f} ({rng(paint[n])}) | {med(d):.0f} | {med(f):.1f} ({rng(f)}) | "
              f"{med(ratios):.2f} ({min(ratios):.2f}–{max(ratios):.2f}) | {med(d) * 1e6 / lines[n]:.0f} | "
              f"{med(extra)/1e6:.1f} MB | {med(extra)/lines[n]:.1f}")
    if args.clean:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
