# SPDX-License-Identifier: GPL-3.0-or-later
"""Drive a running ククリナ from outside, as a person and a screen reader do.

Input is real X input through xdotool; everything read comes over the
accessibility bus (AT-SPI). Run under scripts/kuku-session, which gives the
program and this process a display and a session bus of their own:

    scripts/kuku-session /usr/bin/python3 your_script.py

    from kukudrive import Kukurina
    with Kukurina(exe, folder) as k:
        main = k.window("ククリナ")
        k.click(k.find(main, "push button", "和食"))
        print(k.list_items(k.find(main, "list")))
"""
import os
import subprocess
import time

import pyatspi


class DriveError(AssertionError):
    pass


def wait_for(condition, what, timeout=15.0, step=0.05):
    """Polls condition() until it gives a true value, and returns that value.
    Objects on the bus may vanish while they are read (a window closing), so
    a failed read counts as "not yet"."""
    end = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            result = condition()
            if result:
                return result
        except DriveError:
            raise
        except Exception as error:  # noqa: BLE001 - stale bus objects
            last_error = error
        if time.monotonic() > end:
            detail = f" (last error: {last_error})" if last_error else ""
            raise DriveError(f"timed out waiting for {what}{detail}")
        time.sleep(step)


def _xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def showing(acc):
    return acc.getState().contains(pyatspi.STATE_SHOWING)


def walk(root, showing_only=True):
    """Every accessible under root, depth first; hidden subtrees (the other
    tab page, a closed menu) are left out unless showing_only is False."""
    stack = [root]
    while stack:
        acc = stack.pop()
        if acc is None:
            continue
        if showing_only and acc is not root and not showing(acc):
            continue
        yield acc
        stack.extend(reversed([acc.getChildAtIndex(i) for i in range(acc.childCount)]))


def matches(acc, role=None, name=None):
    if role is not None and acc.getRoleName() != role:
        return False
    if name is None:
        return True
    if callable(name):
        return name(acc.name)
    return acc.name == name


def text_of(acc):
    """The text a screen reader reads from an editable or text control."""
    text = acc.queryText()
    return text.getText(0, text.characterCount)


def extents(acc):
    return acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


class Kukurina:
    """One run of the program in a folder of the caller's choice."""

    def __init__(self, exe, folder, timeout=20.0, env=None):
        self.exe = os.path.abspath(exe)
        self.folder = folder
        self.proc = subprocess.Popen([self.exe], cwd=folder, env=env)
        self.retyped = 0  # texts that type_into had to type again
        self.app = wait_for(self._app_on_bus, "ククリナ on the accessibility bus", timeout)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def _app_on_bus(self):
        if self.proc.poll() is not None:
            raise DriveError(f"the program ended at start-up with code {self.proc.returncode}")
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == self.proc.pid:
                return app
        return None

    # Finding things
    def windows(self):
        return [w for w in (self.app.getChildAtIndex(i) for i in range(self.app.childCount))
                if w is not None and showing(w)]

    def window(self, name, timeout=15.0):
        """A top-level window (or message box) of the program, once it shows."""
        def find():
            return next((w for w in self.windows() if matches(w, name=name)), None)
        try:
            return wait_for(find, f"the window {name!r}", timeout)
        except DriveError as error:
            # What stood instead, and where the pointer was, for the log.
            try:
                shown = [(w.name, w.getRoleName()) for w in self.windows()]
            except Exception as e:  # noqa: BLE001 - the bus itself gone
                shown = f"unreadable ({e})"
            pointer = subprocess.run(["xdotool", "getmouselocation"], capture_output=True, text=True).stdout.strip()
            raise DriveError(f"{error}; showing: {shown}; pointer: {pointer}") from None

    def gone(self, name, timeout=15.0):
        wait_for(lambda: not any(matches(w, name=name) for w in self.windows()),
                 f"the window {name!r} to close", timeout)

    def find_all(self, root, role=None, name=None):
        return [a for a in walk(root) if matches(a, role, name)]

    def find(self, root, role=None, name=None, timeout=10.0):
        """The first showing accessible under root with this role and name
        (a text, or a test on the name)."""
        return wait_for(lambda: next(iter(self.find_all(root, role, name)), None),
                        f"{role or 'an object'} named {name!r}", timeout)

    def list_items(self, list_acc):
        return [list_acc.getChildAtIndex(i).name for i in range(list_acc.childCount)]

    def select_item(self, list_acc, name):
        """Selects the entry name of a list as a person does: a click on an
        entry in view, then the arrow keys until name is selected (the list
        scrolls it into view). Returns the entry."""
        items = [list_acc.getChildAtIndex(i) for i in range(list_acc.childCount)]
        names = [item.name for item in items]
        if name not in names:
            raise DriveError(f"{name!r} is not in the list {names}")
        target = names.index(name)
        start = next(i for i, item in enumerate(items) if showing(item))
        self.click(items[start])
        step = "Down" if target > start else "Up"
        for _ in range(abs(target - start)):
            self.key(step)
        item = items[target]
        wait_for(lambda: item.getState().contains(pyatspi.STATE_SELECTED) and showing(item),
                 f"{name!r} selected and in view")
        return item

    # Input, as a person gives it
    def point_at(self, acc):
        box = extents(acc)
        if box.width <= 0 or box.height <= 0:
            raise DriveError(f"{acc.getRoleName()} {acc.name!r} is not on screen")
        _xdotool("mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2))

    def click(self, acc, double=False):
        self.point_at(acc)
        if double:
            _xdotool("click", "--repeat", "2", "--delay", "80", "1")
        else:
            _xdotool("click", "1")

    def key(self, *keys):
        _xdotool("key", "--delay", "30", *keys)

    def type(self, text, delay=30):
        """Types text at the keyboard focus. Line breaks are pressed as the
        Return key. Characters the keyboard lacks (Japanese) are typed by
        xdotool through a spare key that it maps to the character for the
        moment; type_into checks that they arrived."""
        for i, line in enumerate(text.split("\n")):
            if i:
                self.key("Return")
            if line:
                _xdotool("type", "--delay", str(delay), line)

    def type_into(self, acc, text):
        """Types text into the focused, empty text control acc and reads it
        back. A program reads the keyboard map afresh when xdotool remaps its
        spare key; when it reads it late it sees the mapping of a later
        character. So when the text arrived wrong, the field is emptied and
        the text typed again one character at a time, each read back before
        the next, more slowly on every try. A text that the control completes
        as it is typed (an editable combo box) counts as right while it
        starts with what was typed."""
        self.type(text, delay=60)
        if self._reads(acc, text):
            return
        for attempt in range(1, 4):
            self.retyped += 1
            self.key("ctrl+a", "BackSpace")
            wait_for(lambda: text_of(acc) == "", f"{acc.name!r} emptied to type again")
            done = ""
            for ch in text:
                want = done + ch
                if ch == "\n":
                    self.key("Return")
                else:
                    _xdotool("type", "--delay", str(60 * attempt), ch)
                    time.sleep(0.05 * attempt)
                if not self._reads(acc, want, prefix=True):
                    break
                done = want
            if done == text and self._reads(acc, text):
                return
        raise DriveError(f"typing into {acc.name!r}: it reads {text_of(acc)!r}, not {text!r}")

    @staticmethod
    def _reads(acc, text, prefix=False):
        test = (lambda: text_of(acc).startswith(text)) if prefix else (lambda: text_of(acc) == text)
        try:
            wait_for(test, f"{text!r} in {acc.name!r}", timeout=2.0)
            return True
        except DriveError:
            return False

    def replace_text(self, acc, text):
        """Clicks into a text field, selects all of it and types text over it."""
        self.click(acc)
        wait_for(lambda: acc.getState().contains(pyatspi.STATE_FOCUSED), f"focus in {acc.name!r}")
        self.key("ctrl+a")
        if text and not text.isascii():
            self.key("BackSpace")
            wait_for(lambda: text_of(acc) == "", f"{acc.name!r} emptied")
            self.type_into(acc, text)
        else:
            self.type(text)

    # Pictures
    def screenshot(self, acc, path):
        """A PNG of what the screen shows inside acc's box (a window, say)."""
        box = extents(acc)
        subprocess.run(["import", "-window", "root",
                        "-crop", f"{box.width}x{box.height}+{box.x}+{box.y}", "+repage", path],
                       check=True)

    def wait_exit(self, timeout=15.0):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired as error:
            raise DriveError("the program did not end") from error
