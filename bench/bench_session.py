#!/usr/bin/env python3
"""Figures for whole runs of the program.

1. Transactions per second of a redirected run of 300 passes of 60 amounts each (hard copy
   declined, next pass, exit at the end), beside awk computing and printing the same running
   balances from the same amounts; the ratio; the run's peak resident memory.
2. Start-up to the title screen, with the delete command run, median of 20 runs in a
   pseudo-terminal.

Usage: bench/bench_session.py [path/to/tallywise]   (default: build/release/tallywise)
"""
import os
import pty
import resource
import select
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "build", "release", "tallywise")
passes, per_pass = 300, 60


def session_input():
    parts = ["k"]  # the title screen's key
    for n in range(passes):
        parts.append("100\n" if n == 0 else "\n")  # starting balance, then keep the carried one
        parts.append("1.25\n" * per_pass)
        parts.append("k")     # after the sixtieth amount
        parts.append("kkk")   # the listing's pauses after lines 20, 40 and 60
        parts.append("k")     # after the final balance
        parts.append("\n")    # no hard copy
        parts.append("Y\n" if n == passes - 1 else "\n")  # exit only at the end
    return "".join(parts)


def timed(command, stdin_path, cwd):
    with open(stdin_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(command, stdin=stdin, stdout=devnull, cwd=cwd, check=True)
        elapsed = time.perf_counter() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return elapsed, after.ru_maxrss


def throughput():
    with tempfile.TemporaryDirectory() as work:
        session = os.path.join(work, "session.txt")
        amounts = os.path.join(work, "amounts.txt")
        with open(session, "w") as f:
            f.write(session_input())
        with open(amounts, "w") as f:
            f.write("1.25\n" * (passes * per_pass))
        count = passes * per_pass
        ours, peak = timed([binary], session, work)
        awk, _ = timed(["awk", 'BEGIN{b=100}{b+=$1; printf "%11.2f %11.2f\\n", $1, b}', amounts],
                       amounts, work)
        print(f"redirected run: {count} transactions in {ours:.3f} s = {count / ours:,.0f} per second")
        print(f"awk, same running balances: {awk:.3f} s = {count / awk:,.0f} per second")
        print(f"ratio (tallywise time / awk time): {ours / awk:.1f}")
        print(f"peak resident memory of the run: {peak / 1024:.1f} MiB")


def startup():
    times = []
    for _ in range(20):
        with tempfile.TemporaryDirectory() as work:
            open(os.path.join(work, "TWS-PRT.246"), "w").write("left over\r\n")
            pid, master = pty.fork()
            if pid == 0:
                os.chdir(work)
                os.execv(binary, [binary])
            start = time.perf_counter()
            seen = b""
            while b"Press any key" not in seen.replace(b"\x1b", b""):
                ready, _, _ = select.select([master], [], [], 5)
                if not ready:
                    break
                try:
                    seen += os.read(master, 65536)
                except OSError:
                    break
                # answer the program's cursor-position query so it does not wait for it
                if b"\x1b[6n" in seen:
                    os.write(master, b"\x1b[1;1R")
                    seen = seen.replace(b"\x1b[6n", b"")
            times.append(time.perf_counter() - start)
            os.kill(pid, 15)
            os.waitpid(pid, 0)
            os.close(master)
    print(f"start-up to the title screen (delete command run): median {statistics.median(times) * 1000:.1f} ms of 20")


if __name__ == "__main__":
    throughput()
    startup()
