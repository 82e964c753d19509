#!/usr/bin/env python3
"""Runs Tallywise in real terminals on an X display and checks their pictures.

For each terminal: a calibration picture finds the cells, then the worked example runs to the
exit, a second run ends on the error screen, and a third edits its starting balance with the
keypad, Num Lock off and on, and prints it, typed with xdotool and captured with xwd. The
checks: the colours of named cells, the cursor drawn while a line is typed, the shell's prompt
after each end on the terminal's own background with the rows below it erased, nothing black
outside the program's 80x25 screen, the cursor's shape after the end as it was before, and the
balance the keypad typed as its hard copy gives it. Every picture is kept as a PNG in the output
directory, for a person to look at.

Run by tools/screenshots.sh, which starts the X server; `--inside` is the part that runs in the
terminal itself.
"""
import argparse
import binascii
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import zlib

# The program's screen.
GRID_ROWS, GRID_COLUMNS = 25, 80
# The terminal's size: larger than the screen, so that what lies outside it shows.
ROWS, COLUMNS = 30, 100
# The calibration marks: two cells far apart, in ANSI red.
MARKS = ((1, 1), (26, 91))
MARK_RED = (0xCD, 0x00, 0x00)
# How long a step may take before the check gives up.
STEP_SECONDS = 20.0

# The PC colours the checks name, as the 16-colour palette the terminals are given shows them.
PC_COLOURS = {
    0: (0x00, 0x00, 0x00),  # black
    10: (0x00, 0xFF, 0x00),  # light green: credits, a final balance of zero or more
    11: (0x00, 0xFF, 0xFF),  # light cyan
    12: (0xFF, 0x00, 0x00),  # light red: debits, the error code
    13: (0xFF, 0x00, 0xFF),  # light magenta: balances
    15: (0xFF, 0xFF, 0xFF),  # bright white
}
WHITE, BLACK = (0xFF, 0xFF, 0xFF), (0x00, 0x00, 0x00)
FONT = "DejaVu Sans Mono"

# The keypad's run: the keys typed at the starting balance, each a typed text or a keypad key
# (its X name with Num Lock off), with Num Lock switched between them, and the balance the line
# then holds. Num Lock off: Home, Del, Right, Ins (typing inserts), End, Left (typing
# overwrites), and Up, Down, PgUp, PgDn and the keypad 5, which change nothing; Num Lock on, the
# same keys are 7, 1, the point and 0.
NUM_LOCK = "numlock"
KEYPAD_STEPS = [
    (NUM_LOCK, "off"), "12345", ["KP_Home", "KP_Delete", "KP_Right", "KP_Insert"], "0",
    ["KP_End", "KP_Left"], "9", ["KP_Up", "KP_Down", "KP_Prior", "KP_Next", "KP_Begin"],
    (NUM_LOCK, "on"), ["KP_Home", "KP_End", "KP_Delete", "KP_Insert"], (NUM_LOCK, "off"),
]
KEYPAD_BALANCE = "2034971.00"

# Terminals whose cursor cannot be seen on the program's black cells, and why: the check that the
# cursor is drawn while a line is typed is left out for them.
CURSOR_UNSEEN = {
    "mlterm": "mlterm draws its cursor in its foreground colour, black here, and has no escape "
              "that gives a changed cursor colour back, so the program leaves it as it is",
}


# ---------------------------------------------------------------------------------------------
# Inside the terminal: the calibration, the prompt before, the two runs and the prompt after each.

def inside(state, binary, workdir):
    out = sys.stdout.buffer

    def send(data):
        out.write(data)
        out.flush()

    def say(name, text=""):
        with open(os.path.join(state, name + ".tmp"), "w") as f:
            f.write(text)
        os.rename(os.path.join(state, name + ".tmp"), os.path.join(state, name))

    def wait(name):
        while not os.path.exists(os.path.join(state, name)):
            time.sleep(0.02)

    def cursor_position():
        fd = sys.stdin.fileno()
        saved = termios.tcgetattr(fd)
        tty.setraw(fd)
        try:
            send(b"\x1b[6n")
            answer = b""
            end = time.time() + 5
            while not answer.endswith(b"R") and time.time() < end:
                if select.select([fd], [], [], 0.1)[0]:
                    answer += os.read(fd, 32)
        finally:
            termios.tcsetattr(fd, termios.TCSANOW, saved)
        row, column = answer[answer.rindex(b"[") + 1:-1].split(b";")
        return int(row), int(column)

    marks = b"".join(b"\x1b[%d;%dH\x1b[41m \x1b[0m" % mark for mark in MARKS)
    send(b"\x1b[?25l\x1b[0m\x1b[2J" + marks + b"\x1b[28;1H\x1b[?25h")
    say("calibration")
    wait("go-before")
    send(b"\x1b[0m\x1b[2J\x1b[Hbefore$ ")
    say("before")
    runs = (("worked", {}), ("error", {"TALLYWISE_LPT1": "|false"}),
            ("keypad", {"TALLYWISE_LPT1": os.path.join(state, "keypad-copy.txt")}))
    for name, settings in runs:
        wait("go-" + name)
        environment = dict(os.environ, **settings)
        status = subprocess.run([binary], cwd=workdir, env=environment).returncode
        send(b"after$ ")
        row, column = cursor_position()
        say(name + "-ended", "%d %d %d" % (row, column, status))
    time.sleep(600)


# ---------------------------------------------------------------------------------------------
# Pictures: xwd's format read, PNG written, with nothing beyond Python itself.

class Picture:
    def __init__(self, data):
        fields = struct.unpack(">25I", data[:100])
        header_size, ncolours = fields[0], fields[19]
        self.width, self.height = fields[4], fields[5]
        byte_order, bits_per_pixel, self.stride = fields[7], fields[11], fields[12]
        if bits_per_pixel != 32:
            raise RuntimeError("xwd picture with %d bits a pixel" % bits_per_pixel)
        masks = fields[14:17]
        self.shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
        self.order = "<" if byte_order == 0 else ">"
        self.pixels = data[header_size + 12 * ncolours:]

    def pixel(self, x, y):
        at = y * self.stride + 4 * x
        value = struct.unpack(self.order + "I", self.pixels[at:at + 4])[0]
        return tuple((value >> shift) & 0xFF for shift in self.shifts)

    def rgb_rows(self):
        # Where each channel is a whole byte of the pixel, as X servers give it, a row is taken
        # apart by slices rather than a pixel at a time: a picture is most of a run's processor
        # time otherwise.
        if all(shift % 8 == 0 for shift in self.shifts):
            channels = [shift // 8 if self.order == "<" else 3 - shift // 8
                        for shift in self.shifts]
            for y in range(self.height):
                pixels = self.pixels[y * self.stride:y * self.stride + 4 * self.width]
                row = bytearray(3 * self.width)
                for index, channel in enumerate(channels):
                    row[index::3] = pixels[channel::4]
                yield bytes(row)
            return
        for y in range(self.height):
            row = bytearray()
            for x in range(self.width):
                row += bytes(self.pixel(x, y))
            yield bytes(row)

    def save_png(self, path):
        raw = b"".join(b"\x00" + row for row in self.rgb_rows())

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", binascii.crc32(kind + body) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                    chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


class Cells:
    """Where each cell of the terminal is in its pictures, found from the calibration marks."""

    def __init__(self, picture):
        found = [(x, y) for y in range(picture.height) for x in range(picture.width)
                 if picture.pixel(x, y) == MARK_RED]
        if not found:
            raise RuntimeError("no calibration marks in the picture")
        split = (min(x for x, _ in found) + max(x for x, _ in found)) / 2
        first = [(x, y) for x, y in found if x < split]
        second = [(x, y) for x, y in found if x >= split]
        x0, y0 = min(x for x, _ in first), min(y for _, y in first)
        x1, y1 = min(x for x, _ in second), min(y for _, y in second)
        self.width = max(x for x, _ in first) - x0 + 1
        self.height = max(y for _, y in first) - y0 + 1
        (r0, c0), (r1, c1) = MARKS
        step_x, step_y = (x1 - x0) / (c1 - c0), (y1 - y0) / (r1 - r0)
        if abs(step_x - self.width) > 0.01 or abs(step_y - self.height) > 0.01:
            raise RuntimeError("cells of %sx%s pixels, marks %sx%s apart" %
                               (self.width, self.height, step_x, step_y))
        self.left, self.top = x0 - (c0 - 1) * self.width, y0 - (r0 - 1) * self.height

    def box(self, row, column):
        x = self.left + (column - 1) * self.width
        y = self.top + (row - 1) * self.height
        return x, y, x + self.width, y + self.height

    def colours(self, picture, row, column):
        x0, y0, x1, y1 = self.box(row, column)
        counts = {}
        for y in range(y0, y1):
            for x in range(x0, x1):
                colour = picture.pixel(x, y)
                counts[colour] = counts.get(colour, 0) + 1
        return counts

    def background(self, picture, row, column):
        counts = self.colours(picture, row, column)
        return max(counts, key=counts.get)

    def ink(self, picture, row, column):
        """The glyph's colour: the most common colour besides the cell's background."""
        counts = self.colours(picture, row, column)
        background = max(counts, key=counts.get)
        del counts[background]
        return max(counts, key=counts.get) if counts else None

    def mark(self, picture, row, column, background):
        """The box of the pixels that differ from `background`, relative to the cell."""
        x0, y0, x1, y1 = self.box(row, column)
        points = [(x - x0, y - y0) for y in range(y0, y1) for x in range(x0, x1)
                  if picture.pixel(x, y) != background]
        if not points:
            return None
        return (min(p[0] for p in points), min(p[1] for p in points),
                max(p[0] for p in points), max(p[1] for p in points))


# ---------------------------------------------------------------------------------------------
# The terminals: how each is started, with the palette above and no blinking cursor.

def terminal_commands(home, inner):
    palette = {1: MARK_RED, 9: PC_COLOURS[12], 10: PC_COLOURS[10], 13: PC_COLOURS[13],
               14: PC_COLOURS[11], 15: PC_COLOURS[15], 0: BLACK}
    xterm_colours = []
    for index, (r, g, b) in sorted(palette.items()):
        xterm_colours += ["-xrm", "*color%d: #%02x%02x%02x" % (index, r, g, b)]
    geometry = "%dx%d" % (COLUMNS, ROWS)
    xterm = ["xterm", "-geometry", geometry, "-fa", FONT, "-fs", "10", "-xrm",
             "*allowWindowOps: true"] + xterm_colours
    urxvt_colours = []
    for index, (r, g, b) in sorted(palette.items()):
        urxvt_colours += ["-color%d" % index, "#%02x%02x%02x" % (r, g, b)]
    lx = os.path.join(home, ".config", "lxterminal")
    os.makedirs(lx, exist_ok=True)
    lines = ["[general]", "fontname=%s 10" % FONT, "bgcolor=rgb(255,255,255)",
             "fgcolor=rgb(0,0,0)", "cursorblinks=false", "cursorunderline=false",
             "hidescrollbar=true", "hidemenubar=true", "hideclosebutton=true",
             "disallowbold=false", "boldbright=false", "color_preset=Custom"]
    lx_palette = {0: BLACK, 1: MARK_RED, 2: (0, 0xCD, 0), 3: (0xCD, 0xCD, 0), 4: (0, 0, 0xEE),
                  5: (0xCD, 0, 0xCD), 6: (0, 0xCD, 0xCD), 7: (0xE5, 0xE5, 0xE5),
                  8: (0x7F, 0x7F, 0x7F), 9: PC_COLOURS[12], 10: PC_COLOURS[10],
                  11: (0xFF, 0xFF, 0), 12: (0x5C, 0x5C, 0xFF), 13: PC_COLOURS[13],
                  14: PC_COLOURS[11], 15: PC_COLOURS[15]}
    for index, (r, g, b) in sorted(lx_palette.items()):
        lines.append("palette_color_%d=rgb(%d,%d,%d)" % (index, r, g, b))
    with open(os.path.join(lx, "lxterminal.conf"), "w") as f:
        f.write("\n".join(lines) + "\n")
    # mlterm: its settings, its fonts through Xft, and the palette by its colours' names (the
    # bright ones are the "hl_" names).
    ml = os.path.join(home, ".mlterm")
    os.makedirs(ml, exist_ok=True)
    with open(os.path.join(ml, "main"), "w") as f:
        f.write("type_engine = xft\nfontsize = 13\nuse_scrollbar = false\nblink_cursor = false\n"
                "fg_color = #000000\nbg_color = #ffffff\n")
    with open(os.path.join(ml, "aafont"), "w") as f:
        f.write("DEFAULT = %s\nISO10646_UCS4_1 = %s\n" % (FONT, FONT))
    ml_names = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"]
    with open(os.path.join(ml, "color"), "w") as f:
        for index, (r, g, b) in sorted(lx_palette.items()):
            name = ("hl_" if index >= 8 else "") + ml_names[index % 8]
            f.write("%s = #%02x%02x%02x\n" % (name, r, g, b))
    # Each: name, the terminal's own background, the command without the program to run.
    return [
        ("xterm-white", WHITE, xterm + ["-bg", "white", "-fg", "black", "-T"]),
        ("xterm-dark", BLACK, xterm + ["-bg", "black", "-fg", "white", "-T"]),
        ("urxvt", WHITE, ["urxvt", "-geometry", geometry, "+sb", "-fn",
                          "xft:%s:pixelsize=13" % FONT] + urxvt_colours + ["-title"]),
        ("st", BLACK, ["stterm", "-g", geometry, "-f", "%s:pixelsize=13" % FONT, "-t"]),
        ("lxterminal", WHITE, ["lxterminal", "--no-remote", "--geometry=%s" % geometry,
                               "-t"]),
        ("mlterm", WHITE, ["mlterm", "-g", geometry, "-T"]),
    ], inner


# ---------------------------------------------------------------------------------------------
# The checks of one terminal.

class Failure(Exception):
    pass


class TerminalRun:
    def __init__(self, name, background, command, inner, binary, out, home):
        self.name, self.background, self.out = name, background, out
        self.state = tempfile.mkdtemp(prefix="tw-shots-")
        self.workdir = tempfile.mkdtemp(prefix="tw-shots-c-")
        self.failures = []
        self.pictures = 0
        title = "tallywise-shot-" + name
        environment = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        for variable in ("TERM", "COLORTERM", "COLORFGBG", "VTE_VERSION"):
            environment.pop(variable, None)
        self.log = open(os.path.join(out, name + ".log"), "w")
        # A terminal that cannot reach the display at its first try gets two more.
        for attempt in range(3):
            self.process = subprocess.Popen(
                command + [title, "-e"] + inner + [self.state, binary, self.workdir],
                env=environment, stdout=subprocess.DEVNULL, stderr=self.log)
            try:
                self.window = self.find_window(title)
                break
            except Failure:
                self.process.kill()
                self.process.wait()
                if attempt == 2:
                    raise
                time.sleep(0.5)
        self.focus()

    def focus(self):
        # There is no window manager: the keyboard's focus is set directly.
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        inside_log = os.path.join(self.state, "inside.log")
        if os.path.exists(inside_log):
            with open(inside_log) as f:
                self.log.write(f.read())
        self.process.kill()
        self.process.wait()
        self.log.close()
        shutil.rmtree(self.state, ignore_errors=True)
        shutil.rmtree(self.workdir, ignore_errors=True)

    def find_window(self, title):
        end = time.time() + STEP_SECONDS
        while time.time() < end:
            found = subprocess.run(["xdotool", "search", "--name", "^%s$" % title],
                                   capture_output=True, text=True).stdout.split()
            if found:
                return found[-1]
            if self.process.poll() is not None:
                raise Failure("the terminal ended at once")
            time.sleep(0.1)
        raise Failure("no window")

    def capture(self, label=None):
        taken = subprocess.run(["xwd", "-silent", "-id", self.window], capture_output=True)
        if taken.returncode != 0:
            raise Failure("xwd: " + taken.stderr.decode(errors="replace").strip())
        data = taken.stdout
        picture = Picture(data)
        if label:
            self.pictures += 1
            picture.save_png(os.path.join(self.out, "%s-%02d-%s.png" %
                                          (self.name, self.pictures, label)))
        return picture

    def wait_file(self, name):
        path = os.path.join(self.state, name)
        end = time.time() + STEP_SECONDS
        while not os.path.exists(path):
            if time.time() > end:
                self.capture("stuck")
                raise Failure("waited in vain for " + name)
            time.sleep(0.05)
        with open(path) as f:
            return f.read()

    def go(self, name):
        open(os.path.join(self.state, "go-" + name), "w").close()

    def keys(self, *steps):
        """Each step a text to type, Enter, a list of X key names to press, or Num Lock set."""
        for step in steps:
            if step == "\r":
                subprocess.run(["xdotool", "key", "Return"], check=True)
            elif isinstance(step, list):
                subprocess.run(["xdotool", "key", "--delay", "15"] + step, check=True)
            elif isinstance(step, tuple) and step[0] == NUM_LOCK:
                subprocess.run(["numlockx", step[1]], check=True)
            else:
                subprocess.run(["xdotool", "type", "--delay", "15", "--", step], check=True)

    def wait_ink(self, row, column, label):
        end = time.time() + STEP_SECONDS
        while True:
            picture = self.capture()
            if self.cells.ink(picture, row, column) is not None:
                return picture
            if time.time() > end:
                self.capture("stuck-" + label)
                raise Failure("nothing appeared at row %d, column %d (%s)" % (row, column, label))
            time.sleep(0.05)

    def check(self, condition, message):
        if not condition:
            self.failures.append(message)

    def expect_ink(self, picture, row, column, pc, what):
        shown = self.cells.ink(picture, row, column)
        self.check(shown == PC_COLOURS[pc], "%s at row %d, column %d is %s, not %s" %
                   (what, row, column, shown, PC_COLOURS[pc]))
        shown = self.cells.background(picture, row, column)
        self.check(shown == BLACK, "%s at row %d, column %d stands on %s, not black" %
                   (what, row, column, shown))

    def expect_outside_untouched(self, picture, what, skip_row=None):
        """Every pixel of the cells outside the 80x25 screen has the terminal's background."""
        for row in range(1, ROWS + 1):
            if row == skip_row:
                continue
            first = GRID_COLUMNS + 1 if row <= GRID_ROWS else 1
            x0, y0, _, _ = self.cells.box(row, first)
            _, _, x1, y1 = self.cells.box(row, COLUMNS)
            for y in range(y0, y1):
                for x in range(x0, x1):
                    if picture.pixel(x, y) != self.background:
                        self.check(False, "%s: row %d is painted %s at x %d, outside the "
                                   "screen" % (what, row, picture.pixel(x, y), x))
                        return

    def cursor_drawn(self, row, column, blank_column):
        """The cursor's cell differs from a blank cell of the same row in one of a few pictures
        (a blinking cursor is off in some)."""
        for attempt in range(6):
            picture = self.capture("cursor" if attempt == 0 else None)
            at = self.cells.colours(picture, row, column)
            blank = self.cells.colours(picture, row, blank_column)
            if at != blank:
                return True
            time.sleep(0.25)
        return False

    def settled(self, label):
        """A picture once the terminal has finished drawing: two in a row alike."""
        last = self.capture()
        end = time.time() + 3
        while time.time() < end:
            time.sleep(0.1)
            picture = self.capture()
            if picture.pixels == last.pixels:
                break
            last = picture
        self.pictures += 1
        last.save_png(os.path.join(self.out, "%s-%02d-%s.png" % (self.name, self.pictures, label)))
        return last

    def expect_prompt_after_end(self, ended, what):
        row, column, status = (int(n) for n in ended.split())
        self.check(status == 0, "%s: exit status %d" % (what, status))
        # The shell's prompt may be drawn a moment after the terminal has taken it.
        self.wait_ink(row, 1, what + " prompt")
        picture = self.settled(what + "-after")
        for c in range(1, column - 1):
            shown = self.cells.background(picture, row, c)
            self.check(shown == self.background, "%s: the prompt's cell %d stands on %s, not "
                       "the terminal's %s" % (what, c, shown, self.background))
        self.check(self.cells.ink(picture, row, 1) is not None, what + ": no prompt drawn")
        for r in range(row + 1, GRID_ROWS + 1):
            shown = self.cells.background(picture, r, 1)
            if shown != self.background:
                self.check(False, "%s: row %d below the prompt is %s" % (what, r, shown))
                break
        self.expect_outside_untouched(picture, what + " after the end", skip_row=row)
        mark = self.cells.mark(picture, row, column, self.background)
        self.check(mark == self.cursor_before, "%s: the cursor after the end covers %s of its "
                   "cell, before the program %s" % (what, mark, self.cursor_before))

    def run(self):
        self.wait_file("calibration")
        # A terminal may draw a moment after it has read the bytes.
        end = time.time() + STEP_SECONDS
        while True:
            try:
                self.cells = Cells(self.capture())
                break
            except RuntimeError:
                if time.time() > end:
                    self.capture("calibration")
                    raise
                time.sleep(0.1)
        self.capture("calibration")
        self.focus()
        self.go("before")
        self.wait_file("before")
        self.wait_ink(1, 1, "prompt before")
        before = self.settled("before")
        self.cursor_before = self.cells.mark(before, 1, 9, self.background)
        self.check(self.cursor_before is not None, "no cursor before the program")

        # The worked example, to the exit.
        self.go("worked")
        self.wait_ink(18, 25, "title")
        title = self.settled("title")
        self.expect_outside_untouched(title, "the title")
        self.keys("x")
        self.wait_ink(1, 1, "balance prompt")
        cursor_seen = self.name not in CURSOR_UNSEEN
        self.check(not cursor_seen or self.cursor_drawn(1, 44, 70),
                   "no cursor drawn at the balance prompt")
        self.keys("100", "\r")
        self.wait_ink(8, 2, "first amount")
        self.check(not cursor_seen or self.cursor_drawn(8, 34, 70),
                   "no cursor drawn at the first amount")
        self.keys("50", "\r")
        self.wait_ink(9, 2, "second amount")
        self.keys("-20.5", "\r")
        self.wait_ink(10, 2, "third amount")
        self.keys("\r")
        self.wait_ink(17, 1, "listing")
        listing = self.settled("listing")
        self.expect_ink(listing, 12, 3, 10, "the credit")
        self.expect_ink(listing, 12, 76, 13, "its balance")
        self.expect_ink(listing, 13, 3, 12, "the debit")
        self.expect_ink(listing, 13, 76, 13, "its balance")
        self.expect_ink(listing, 16, 53, 10, "the final balance")
        self.check(self.cells.background(listing, 14, 40) == BLACK, "a blank row is not black")
        self.expect_outside_untouched(listing, "the listing")
        self.keys(" ")
        self.wait_ink(20, 1, "hard copy question")
        self.keys("\r")
        self.wait_ink(21, 1, "exit question")
        self.keys("y", "\r")
        self.expect_prompt_after_end(self.wait_file("worked-ended"), "exit")

        # A hard copy on a printer that fails: the error screen, then the end.
        self.go("error")
        self.wait_ink(18, 25, "title again")
        self.keys("x")
        self.wait_ink(1, 1, "balance prompt again")
        self.keys("100", "\r")
        self.wait_ink(8, 2, "first amount again")
        self.keys("\r")
        self.wait_ink(13, 1, "the empty listing's wait")
        self.keys(" ")
        self.wait_ink(16, 1, "hard copy question again")
        self.keys("y", "\r")
        self.wait_ink(17, 1, "printer question")
        self.keys("\r")
        self.wait_ink(2, 1, "error screen")
        self.wait_ink(5, 1, "error screen's line number")
        error = self.settled("error-screen")
        self.expect_ink(error, 2, 1, 15, "the error message")
        self.expect_ink(error, 4, 1, 12, "the error code")
        self.expect_ink(error, 5, 1, 11, "the line number")
        self.expect_outside_untouched(error, "the error screen")
        # The error screen ends the program by itself.
        self.expect_prompt_after_end(self.wait_file("error-ended"), "error")

        # The keypad edits the starting balance, which a hard copy then gives back. The keys
        # after the line are typed ahead: each wait takes its own in turn.
        self.go("keypad")
        self.wait_ink(18, 25, "title for the keypad")
        self.keys("x")
        self.wait_ink(1, 1, "balance prompt for the keypad")
        self.keys(*KEYPAD_STEPS)
        self.settled("keypad-line")
        # The empty listing, its wait, the hard copy on LPT1; the next pass keeps the balance,
        # lists nothing and exits.
        self.keys("\r", "\r", " ", "y", "\r", "\r", "\r", "\r", " ", "\r", "y", "\r")
        self.expect_prompt_after_end(self.wait_file("keypad-ended"), "keypad")
        copy = os.path.join(self.state, "keypad-copy.txt")
        printed = open(copy, errors="replace").read() if os.path.exists(copy) else ""
        self.check(re.search(r"FINAL BALANCE: +\$" + re.escape(KEYPAD_BALANCE), printed) is not None,
                   "the keypad typed another balance than %s; the hard copy says:\n%s" %
                   (KEYPAD_BALANCE, printed))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--inside", nargs=3, metavar=("STATE", "BINARY", "WORKDIR"))
    parser.add_argument("--binary")
    parser.add_argument("--out")
    parser.add_argument("--only", action="append", help="a terminal's name; all by default")
    arguments = parser.parse_args()
    if arguments.inside:
        # What goes wrong in the terminal is kept for the picture's reader.
        sys.stderr = open(os.path.join(arguments.inside[0], "inside.log"), "w")
        try:
            inside(*arguments.inside)
        except Exception:
            import traceback
            traceback.print_exc()
            raise
        return 0
    os.makedirs(arguments.out, exist_ok=True)
    for old in os.listdir(arguments.out):
        if old.endswith(".png"):
            os.remove(os.path.join(arguments.out, old))
    home = tempfile.mkdtemp(prefix="tw-shots-home-")
    # Glyphs without anti-aliasing, so that a glyph's pixels have its colour exactly.
    fontconfig = os.path.join(home, ".config", "fontconfig")
    os.makedirs(fontconfig)
    with open(os.path.join(fontconfig, "fonts.conf"), "w") as f:
        f.write('<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
                '<match target="font"><edit name="antialias" mode="assign"><bool>false</bool>'
                '</edit><edit name="hinting" mode="assign"><bool>true</bool></edit></match>'
                '</fontconfig>\n')
    terminals, inner = terminal_commands(home, [sys.executable, os.path.abspath(__file__),
                                                "--inside"])
    failed = 0
    for name, background, command in terminals:
        if arguments.only and name not in arguments.only:
            continue
        started = time.time()
        run = None
        try:
            run = TerminalRun(name, background, command, inner, os.path.abspath(arguments.binary),
                              arguments.out, home)
            run.run()
            failures = run.failures
        except (Failure, RuntimeError, subprocess.CalledProcessError) as problem:
            failures = (run.failures if run else []) + ["stopped: %s" % problem]
        finally:
            if run:
                run.close()
        seconds = time.time() - started
        if failures:
            failed += 1
            print("%s: FAILED (%.1f s)" % (name, seconds))
            for failure in failures:
                print("  " + failure)
        else:
            print("%s: passed (%.1f s)" % (name, seconds))
    shutil.rmtree(home, ignore_errors=True)
    print("Pictures in " + arguments.out)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
