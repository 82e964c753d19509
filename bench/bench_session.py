#!/usr/bin/env python3
"""Figures for whole runs of the program, each beside its anchor measured in the same run.

1. A redirected run of 300 passes of 60 amounts each (hard copy declined, next pass, exit at the
   end), timed beside awk computing and printing the same running balances from the same
   amounts; then the same at 3,000 passes, and how the time per transaction grew; and the
   300 passes again in a directory on tmpfs, without the disk under the work file.
   The 300 passes again with only standard input redirected, the screen drawn on a
   pseudo-terminal, beside the same run with both redirected and started the same way (a fork
   and exec): its time and the bytes the terminal received, against one full screen of 80x25
   cells.
   The same 300 passes beside the two floors, batch_floor_printf (the job in C with stdio and
   printf) and batch_floor_hand (digits by hand, no stdio), after checking that both give the
   program's standard output and work file byte for byte; times as ratios, and user-space
   instructions per transaction (a count: perf stat, else valgrind), children included; once
   with amounts of quarters (1.25, exact in binary) and once with typed cents of every size.
2. System calls per transaction of the 300-pass run, beside awk's (needs strace; followed into
   children, though the default run starts none).
3. Peak resident memory of the run, from the child's own resource usage, beside awk's.
4. Start-up to the title screen in a pseudo-terminal, the delete command included, beside a C
   program that prints the title (title_text_baseline), median of 20 runs each.
5. Wake-ups per second while the program waits at "Press any key", counted from
   voluntary_ctxt_switches in /proc/PID/status over 5 seconds, beside cat waiting for input in
   raw mode on a pseudo-terminal of its own.

Every run is the default one, COMSPEC unset: the delete command is carried out inside the program.

Usage: bench_session.py [path/to/tallywise [path/to/title_text_baseline]]
Without arguments the programs are taken from the build folder the script was copied into
(build/bench/bench/bench_session.py finds ../tallywise and ./title_text_baseline), else from
$TALLYWISE_BINARY, else build/release/tallywise beside the sources. The peak_memory launcher is
found beside title_text_baseline.
"""
import fcntl
import os
import re
import pty
import select
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

here = os.path.dirname(os.path.abspath(__file__))
# The sources, named when the build copies the script; run from the sources, they are above it.
source_dir = "@CMAKE_SOURCE_DIR@"
if source_dir.startswith("@"):
    source_dir = os.path.join(here, "..")


def checkbook_constant(name):
    """A constant of the checkbook, read from where the program defines it."""
    with open(os.path.join(source_dir, "app", "checkbook_state.h")) as header:
        found = re.search(name + r' = ("?)([^";]*)\1;', header.read())
    if not found:
        raise SystemExit(f"no {name} in app/checkbook_state.h")
    return found.group(2)


def disk_buffer_size():
    """The bytes of a disk file's buffer, read from where the program defines it."""
    with open(os.path.join(source_dir, "io", "channels.h")) as header:
        found = re.search(r"defaultBufferSize = (\d+);", header.read())
    if not found:
        raise SystemExit("no defaultBufferSize in io/channels.h")
    return int(found.group(1))


per_pass = int(checkbook_constant("entriesPerPass"))
lines_per_pause = int(checkbook_constant("linesPerPause"))
spool_file_name = checkbook_constant("spoolFileName")
awk_program = 'BEGIN{b=100}{b+=$1; printf "%11.2f %11.2f\\n", $1, b}'
# The figures are those of the run a user gets by default, with the delete command carried out
# inside the program: a COMSPEC in the caller's environment would time its child instead.
os.environ.pop("COMSPEC", None)


def find_program(argument_index, beside_script, fallback):
    """An absolute path: the argument, else the file beside the script, else the fallback."""
    if len(sys.argv) > argument_index:
        return os.path.abspath(sys.argv[argument_index])
    if os.path.exists(os.path.join(here, beside_script)):
        return os.path.abspath(os.path.join(here, beside_script))
    return os.path.abspath(fallback)


binary = find_program(1, "../tallywise", os.environ.get(
    "TALLYWISE_BINARY", os.path.join(here, "..", "build", "release", "tallywise")))
baseline = find_program(2, "title_text_baseline",
                        os.path.join(here, "..", "build", "bench", "bench", "title_text_baseline"))
launcher = os.path.join(os.path.dirname(baseline), "peak_memory")
floor_printf = os.path.join(os.path.dirname(baseline), "batch_floor_printf")
floor_hand = os.path.join(os.path.dirname(baseline), "batch_floor_hand")


def quarter_amounts(count):
    """Amounts of quarters, whose binary digits end early: 1.25 every time."""
    return ["1.25"] * count


def typed_amounts(count):
    """Amounts as a user types them, in whole cents from $0.01 to $1,000.00, none of them exact
    in binary; each a debit while the running balance stands above its start and a credit
    otherwise, so that the balance stays within its field. The same every run."""
    amounts, state, balance = [], 12345, 100.0
    for _ in range(count):
        state = (state * 1103515245 + 12345) % 2 ** 31
        cents = state % 100000 + 1
        sign = -1 if balance > 100 else 1
        balance += sign * cents / 100
        amounts.append(f"{'-' if sign < 0 else ''}{cents // 100}.{cents % 100:02d}")
    return amounts


def session_input(passes, amounts):
    """The keys of a whole session: the title key, then each pass with its share of `amounts`."""
    parts = ["k"]
    for n in range(passes):
        parts.append("100\n" if n == 0 else "\n")  # starting balance, then keep the carried one
        parts.extend(amount + "\n" for amount in amounts[n * per_pass:(n + 1) * per_pass])
        parts.append("k")  # after the last amount of a full pass
        # The listing's pauses: every lines_per_pause lines while more follow, and the last line.
        parts.append("k" * (len(range(lines_per_pause, per_pass, lines_per_pause)) + 1))
        parts.append("k")  # after the final balance
        parts.append("\n")  # no hard copy
        parts.append("Y\n" if n == passes - 1 else "\n")  # exit only at the end
    return "".join(parts)


def run_measured(command, stdin_path, cwd):
    """Runs a command with its input redirected; gives its seconds."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdin=stdin, stdout=devnull, cwd=cwd)
        _, status, _ = os.wait4(child.pid, 0)
        elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{command[0]} ended with status {os.waitstatus_to_exitcode(status)}")
    return elapsed


def terminal_run(session_path, cwd):
    """Runs the program with standard input from the session and its screen on a pseudo-terminal
    of 25x80; gives its seconds and the bytes the terminal received."""
    start = time.perf_counter()
    pid, master = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        fcntl.ioctl(1, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        session = os.open(session_path, os.O_RDONLY)
        os.dup2(session, 0)
        os.environ["TERM"] = "xterm-256color"
        os.execv(binary, [binary])
    received = 0
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        if b"\x1b[6n" in chunk:
            os.write(master, b"\x1b[1;1R")
        received += len(chunk)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    os.close(master)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{binary} ended with status {os.waitstatus_to_exitcode(status)}")
    return elapsed, received


def forked_run(session_path, cwd):
    """The run with both redirected, started as terminal_run starts its own (a fork of this
    Python process, then exec), so that the two differ only in where the screen goes: a fork
    of Python costs a few milliseconds more than subprocess's start."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.chdir(cwd)
        os.dup2(os.open(session_path, os.O_RDONLY), 0)
        os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
        os.execv(binary, [binary])
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{binary} ended with status {os.waitstatus_to_exitcode(status)}")
    return elapsed


def instructions(command, stdin_path, cwd):
    """User-space instructions of a run, its children included: perf stat where the kernel
    allows it, else valgrind's count (its children not followed); None without either."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        if shutil.which("perf"):
            done = subprocess.run(["perf", "stat", "-x", ",", "-e", "instructions:u"] + command,
                                  stdin=stdin, stdout=devnull, stderr=subprocess.PIPE, cwd=cwd)
            for line in done.stderr.decode(errors="replace").splitlines():
                fields = line.split(",")
                if len(fields) > 2 and fields[2].startswith("instructions") and fields[0].isdigit():
                    return int(fields[0])
            stdin.seek(0)
        if shutil.which("valgrind"):
            with tempfile.NamedTemporaryFile("r", suffix=".callgrind") as out:
                subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out.name}"]
                               + command, stdin=stdin, stdout=devnull, stderr=subprocess.DEVNULL,
                               cwd=cwd)
                for line in out.read().splitlines():
                    if line.startswith("summary:"):
                        return int(line.split()[1])
    return None


def output_and_work_file(command, workload, directory):
    """What a run prints for the whole session, and the work file a run leaves when its input
    ends at the last wait of the last pass (before the exit question deletes it)."""
    os.makedirs(directory)
    with open(workload.session, "rb") as stdin:
        printed = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, cwd=directory,
                                 check=True).stdout
    with open(workload.cut_session, "rb") as stdin:
        subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, cwd=directory, check=True)
    with open(os.path.join(directory, spool_file_name), "rb") as work_file:
        return printed, work_file.read()


def floors(work, small):
    """The 300 passes beside the C floors: the same bytes first, then times and counts. The
    workload's name says which amounts it types."""
    # C-hand once more with the work file written a buffer at a time, as the program writes it
    # (one call per disk buffer), where C-hand writes it in one call a pass.
    written_as_ours = f"C-hand, work file in {disk_buffer_size()}-byte writes"
    programs = {"tallywise": [binary], "C-printf": [floor_printf], "C-hand": [floor_hand],
                written_as_ours: [floor_hand, str(disk_buffer_size())]}
    results = {name: output_and_work_file(command, small,
                                          os.path.join(work, f"same-{small.kind}-{name}"))
               for name, command in programs.items()}
    same = all(results[name] == results["tallywise"] for name in programs)
    print(f"amounts of {small.kind}:")
    print(f"C floors: standard output and work file identical to the program's: "
          f"{'yes' if same else 'NO - the ratios below compare different jobs'}")
    times = {name: [] for name in programs}
    for _ in range(9):
        for name, command in programs.items():
            times[name].append(run_measured(command, small.session, small.directory))
    ours = statistics.median(times["tallywise"])
    for name in ("C-printf", "C-hand", written_as_ours):
        theirs = statistics.median(times[name])
        print(f"redirected run, {small.count} transactions (a time): {ours * 1000:.1f} ms; "
              f"{name} {theirs * 1000:.1f} ms; ratio {ours / theirs:.2f}")
    counts = {name: instructions(command, small.session, small.directory)
              for name, command in programs.items()}
    if counts["tallywise"] is None:
        print("instructions per transaction: neither perf nor valgrind can count here")
        return
    per = {name: count / small.count for name, count in counts.items() if count}
    print(f"instructions per transaction (a count, start-up included): tallywise "
          f"{per['tallywise']:.0f}; C-printf {per['C-printf']:.0f}, ratio "
          f"{per['tallywise'] / per['C-printf']:.2f}; C-hand {per['C-hand']:.0f}, ratio "
          f"{per['tallywise'] / per['C-hand']:.2f}")


def peak_memory(command, stdin_path, cwd):
    """The run's own peak resident memory in KiB, from the rusage that wait4 gives the small
    launcher: wait4 on a child of this Python process would count Python's pages as well."""
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        done = subprocess.run([launcher] + command, stdin=stdin, stdout=devnull,
                              stderr=subprocess.PIPE, cwd=cwd, check=True)
    return int(done.stderr.split()[-1])


def system_calls(command, stdin_path, cwd):
    """The system calls a run makes, its children's included, as strace -c -f counts them."""
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as counts:
        with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
            subprocess.run(["strace", "-f", "-c", "-o", counts.name] + command, stdin=stdin,
                           stdout=devnull, cwd=cwd, check=True)
        for line in counts.read().splitlines():
            fields = line.split()
            if fields and fields[-1] == "total":
                return int(fields[3])
    return None


class Workload:
    """The session and amounts files of one size, in a directory of their own."""

    def __init__(self, work, passes, kind="quarters", make_amounts=quarter_amounts):
        self.passes = passes
        self.kind = kind
        self.count = passes * per_pass
        self.directory = os.path.join(work, f"passes-{passes}-{kind}")
        os.mkdir(self.directory)
        self.session = os.path.join(self.directory, "session.txt")
        self.amounts = os.path.join(self.directory, "amounts.txt")
        amounts = make_amounts(self.count)
        with open(self.session, "w") as f:
            f.write(session_input(passes, amounts))
        with open(self.amounts, "w") as f:
            f.write("".join(amount + "\n" for amount in amounts))
        # The same session with its input ending at the final balance's wait of the last pass,
        # so that the work file stays behind to be compared.
        self.cut_session = os.path.join(self.directory, "session-cut.txt")
        with open(self.cut_session, "w") as f:
            f.write(session_input(passes, amounts)[:-len("k\nY\n")])

    def ours(self):
        return run_measured([binary], self.session, self.directory)

    def awk(self):
        return run_measured(["awk", awk_program, self.amounts], self.amounts, self.directory)


def timed_runs(workload, repeats):
    """Median seconds of the program and of awk, run in turn."""
    ours, theirs = [], []
    for _ in range(repeats):
        ours.append(workload.ours())
        theirs.append(workload.awk())
    return statistics.median(ours), statistics.median(theirs)


def throughput():
    with tempfile.TemporaryDirectory() as work:
        small, large = Workload(work, 300), Workload(work, 3000)
        ours, awk = timed_runs(small, 7)
        print(f"redirected run, {small.count} transactions: {ours * 1000:.1f} ms; "
              f"awk {awk * 1000:.1f} ms; ratio {ours / awk:.2f}")
        on_terminal = []
        both = []
        for _ in range(7):
            on_terminal.append(terminal_run(small.session, small.directory))
            both.append(forked_run(small.session, small.directory))
        terminal_seconds = statistics.median(seconds for seconds, _ in on_terminal)
        terminal_bytes = statistics.median(received for _, received in on_terminal)
        both_seconds = statistics.median(both)
        full_screen = 25 * 80
        print(f"only standard input redirected, {small.count} transactions: "
              f"{terminal_seconds * 1000:.1f} ms; both redirected, started the same way, "
              f"{both_seconds * 1000:.1f} ms; ratio {terminal_seconds / both_seconds:.2f}")
        print(f"  bytes to the terminal (a count): {terminal_bytes:.0f}, "
              f"{terminal_bytes / full_screen:.1f} full screens of {full_screen} cells")
        floors(work, small)
        floors(work, Workload(work, small.passes, "typed cents", typed_amounts))
        ours_large, awk_large = timed_runs(large, 3)
        print(f"redirected run, {large.count} transactions: {ours_large * 1000:.1f} ms; "
              f"awk {awk_large * 1000:.1f} ms; ratio {ours_large / awk_large:.2f}")
        growth = (ours_large / large.count) / (ours / small.count)
        print(f"time per transaction at {large.passes} passes against {small.passes} passes: "
              f"ratio {growth:.2f} (1.0 is linear)")
        # The work file is rewritten every pass; on ext4 a file cut to length 0 and closed is
        # written back at the close, so the same run on tmpfs shows what the disk costs.
        if os.path.isdir("/dev/shm"):
            with tempfile.TemporaryDirectory(dir="/dev/shm") as memory:
                in_memory = Workload(memory, 300)
                ours_memory, awk_memory = timed_runs(in_memory, 7)
            print(f"the same with the work file on tmpfs: {ours_memory * 1000:.1f} ms; "
                  f"awk {awk_memory * 1000:.1f} ms; ratio {ours_memory / awk_memory:.2f}")
        if shutil.which("strace"):
            calls = system_calls([binary], small.session, small.directory)
            awk_calls = system_calls(["awk", awk_program, small.amounts], small.amounts,
                                     small.directory)
            print(f"system calls per transaction (strace -f, so a child would count too): "
                  f"{calls / small.count:.3f}; awk {awk_calls / small.count:.3f}; "
                  f"ratio {calls / awk_calls:.1f}")
        else:
            print("system calls per transaction: strace is not installed")
        peak = peak_memory([binary], small.session, small.directory)
        awk_peak = peak_memory(["awk", awk_program, small.amounts], small.amounts,
                               small.directory)
        print(f"peak resident memory of the run: {peak / 1024:.1f} MiB; "
              f"awk {awk_peak / 1024:.1f} MiB; ratio {peak / awk_peak:.2f}")


class PtyProgram:
    """A program on a pseudo-terminal of its own, answered as a terminal at the top-left."""

    def __init__(self, argv, cwd, raw=False):
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            if raw:
                tty.setraw(0)
            os.environ.setdefault("TERM", "xterm-256color")
            os.execv(argv[0], argv)
        self.seen = b""

    def read_until(self, text, seconds):
        """Reads until `text` has come; False when `seconds` pass first or the program ends."""
        deadline = time.perf_counter() + seconds
        while text not in self.seen.replace(b"\x1b[6n", b""):
            left = deadline - time.perf_counter()
            ready, _, _ = select.select([self.master], [], [], max(left, 0))
            if not ready:
                return False
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return False
            if b"\x1b[6n" in chunk:
                os.write(self.master, b"\x1b[1;1R")
            self.seen += chunk
        return True

    def voluntary_switches(self):
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
        return 0

    def finish(self):
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        deadline = time.perf_counter() + 2
        while os.waitpid(self.pid, os.WNOHANG) == (0, 0):
            if time.perf_counter() > deadline:
                os.kill(self.pid, signal.SIGKILL)
            select.select([self.master], [], [], 0.01)
            try:
                os.read(self.master, 65536)
            except OSError:
                pass
        os.close(self.master)


def startup_seconds(argv, work, ends_by_itself):
    """Seconds from the start of a program to "Press any key" on its terminal."""
    open(os.path.join(work, spool_file_name), "w").write("left over\r\n")
    start = time.perf_counter()
    program = PtyProgram(argv, work)
    shown = program.read_until(b"Press any key to continue...", 10)
    seconds = time.perf_counter() - start
    if ends_by_itself:
        os.waitpid(program.pid, 0)
        os.close(program.master)
    else:
        program.finish()
    if not shown:
        raise SystemExit(f"{argv[0]} did not show the title")
    return seconds


def startup():
    ours, theirs = [], []
    with tempfile.TemporaryDirectory() as work:
        for _ in range(20):
            ours.append(startup_seconds([binary], work, False))
            theirs.append(startup_seconds([baseline], work, True))
    ours, theirs = statistics.median(ours), statistics.median(theirs)
    print(f"start-up to the title screen, delete command included, median of 20: "
          f"{ours * 1000:.2f} ms; C program printing the title {theirs * 1000:.2f} ms; "
          f"ratio {ours / theirs:.2f}")


def wakeups_while_waiting(argv, cwd, ready_text, raw):
    """Voluntary context switches per second over 5 seconds of a program waiting for a key."""
    program = PtyProgram(argv, cwd, raw=raw)
    try:
        if ready_text and not program.read_until(ready_text, 10):
            raise SystemExit(f"{argv[0]} did not reach its wait")
        time.sleep(0.3)
        before = program.voluntary_switches()
        time.sleep(5)
        return (program.voluntary_switches() - before) / 5
    finally:
        program.finish()


def wakeups():
    with tempfile.TemporaryDirectory() as work:
        ours = wakeups_while_waiting([binary], work, b"Press any key to continue...", False)
        cat = wakeups_while_waiting([shutil.which("cat")], work, None, True)
    ratio = "none (both 0)" if ours == cat == 0 else (
        f"{ours / cat:.1f}" if cat else "cat has none")
    print(f"wake-ups per second while waiting at \"Press any key\": {ours:.1f}; "
          f"cat in raw mode {cat:.1f}; ratio {ratio}")


if __name__ == "__main__":
    for path in (binary, baseline, launcher, floor_printf, floor_hand):
        if not os.access(path, os.X_OK):
            raise SystemExit(f"{path} not found: build the benchmarks first (see the README)")
    throughput()
    startup()
    wakeups()
