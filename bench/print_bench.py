#!/usr/bin/env python3
"""Whole-process benchmark of the "AL" batch: every ledger of a generated
practice printed to a file.

    bench/print_bench.py [--build build-release] [--patients 100000] [--dir /tmp/kxbench]
                         [--wrap "strace -c -f -o /tmp/al.strace"] [--kxpl PATH]

Generates the practice with `kxdata generate` on a fixed working date (kept
between runs when the folder already holds one of the same shape), starts
`KXPL 1` in a pseudo-
terminal with KX_PRINTER naming a file, answers the menu and the selection
questions, and times the batch from the Enter at the ready prompt until the
main menu is back. In the same run it measures the I/O floor: reading every
input file of the practice once and writing as many bytes as were printed to
a file. Prints the time, the bytes printed, the ratio to the floor and the
SHA-256 of the printed file, compared with the checksum recorded for the
practice's shape in bench/print_checksums.txt (the output of the program
before any speed work: a faster batch must print the same bytes).
"""

import argparse
import hashlib
import os
import pty
import select
import subprocess
import sys
import time


def drain_until(fd, needle, timeout, seen):
    """Reads the terminal output until needle appears (after what was seen)."""
    drain_until_any(fd, [needle], timeout, seen)


def drain_until_any(fd, needles, timeout, seen):
    """Reads until one of the needles appears; returns it."""
    deadline = time.monotonic() + timeout
    # Output that holds no needle is cut to a short tail, so that a long batch
    # (a progress screen per patient) costs the reader linear time, not
    # quadratic; the tail is long enough for a needle split between reads.
    keep = max(300, max(len(n) for n in needles))
    while not any(n in seen[0] for n in needles):
        if len(seen[0]) > 4 * keep:
            seen[0] = seen[0][-keep:]
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError("no %r on the screen; last output: %r" % (needles, seen[0][-300:]))
        r, _, _ = select.select([fd], [], [], min(left, 1.0))
        if r:
            try:
                chunk = os.read(fd, 1 << 16)
            except OSError:
                raise TimeoutError("program ended before %r" % needles)
            if not chunk:
                raise TimeoutError("program ended before %r" % needles)
            seen[0] += chunk
    # Keep only what follows the needle, so the next wait sees new output.
    found = min((n for n in needles if n in seen[0]), key=lambda n: seen[0].index(n))
    seen[0] = seen[0][seen[0].index(found) + len(found):]
    return found


# The program answers ZIP and INSURE lookups from an index only once the file's
# times lie this far behind the clock (a change within a file system's clock
# step could leave the times as they were); before that every lookup reads the
# file. A practice written just now is timed once it has settled, as a practice
# in use is.
SETTLE_SECONDS = 3.5


def settle(practice_dir):
    """Waits until every file of the practice has settled."""
    newest = 0.0
    for name in os.listdir(practice_dir):
        path = os.path.join(practice_dir, name)
        if name.startswith(".") or name in ("ledgers.prn", "floor.tmp") or not os.path.isfile(path):
            continue  # the bench's own files and folders
        st = os.stat(path)
        newest = max(newest, st.st_mtime, st.st_ctime)
    wait = newest + SETTLE_SECONDS - time.time()
    if wait > 0:
        print("waiting %.1f s for the new practice's files to settle" % wait)
        time.sleep(wait)


def io_floor(practice_dir, skip, nbytes, scratch):
    """Seconds to read every practice file once and write nbytes to a file."""
    start = time.monotonic()
    for name in sorted(os.listdir(practice_dir)):
        path = os.path.join(practice_dir, name)
        if name in skip or not os.path.isfile(path):
            continue
        with open(path, "rb", buffering=0) as f:
            while f.read(1 << 20):
                pass
    block = b"x" * (1 << 16)
    with open(scratch, "wb", buffering=0) as out:
        left = nbytes
        while left > 0:
            out.write(block[: min(left, len(block))])
            left -= len(block)
    elapsed = time.monotonic() - start
    os.remove(scratch)
    return elapsed


def al_batch(argv, env, cwd, timeout):
    """Runs argv (KXPL 1, perhaps wrapped) in a pseudo-terminal in cwd, answers
    the menu and the selection questions of the "AL" batch and times it from
    the Enter at the ready prompt until the main menu is back. Returns the
    seconds and the program's resource usage (None when it did not end)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(cwd)
        os.execvpe(argv[0], argv, env)
    seen = [b""]
    try:
        drain_until(fd, b"Please enter your choice: ", 30, seen)
        os.write(fd, b"AL\r")
        drain_until(fd, b"Do you wish to print charges by date? ", 60, seen)
        os.write(fd, b"\r")
        # A practice of one doctor is not asked about doctors.
        ready = b"(X to Exit):  "
        if drain_until_any(fd, [b"Do you wish to print by Doctor? ", ready], 60, seen) != ready:
            os.write(fd, b"\r")
            drain_until(fd, ready, 60, seen)
        start = time.monotonic()
        os.write(fd, b"\r")
        drain_until(fd, b"Please enter your choice: ", timeout, seen)
        elapsed = time.monotonic() - start
        os.write(fd, b"\r")
    finally:
        usage = _ended(pid)
        if usage is None:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
        os.close(fd)
    return elapsed, usage


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--patients", type=int, default=100000)
    ap.add_argument("--transactions", type=int, default=10, help="per patient, on average")
    ap.add_argument("--zip-size", type=int, default=None,
                    help="ZIP records (kxdata's default when not given); the ZIP lookup scans them")
    ap.add_argument("--dir", default="/tmp/kxbench")
    ap.add_argument("--date", default="120126", help="working date of the generated practice")
    ap.add_argument("--timeout", type=float, default=1800)
    ap.add_argument("--floor-runs", type=int, default=3, help="passes of the I/O floor (best taken)")
    ap.add_argument("--kxpl", default=None, help="the program to time (default: BUILD/KXPL)")
    ap.add_argument("--wrap", default="", help="command prefix for the program, e.g. strace -c")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    kxpl = os.path.abspath(args.kxpl) if args.kxpl else os.path.join(build, "KXPL")
    kxdata = os.path.join(build, "tools", "kxdata", "kxdata")
    practice = os.path.abspath(args.dir)
    stamp = os.path.join(practice, ".patients")
    shape = "%d %d %s %s" % (args.patients, args.transactions, args.zip_size, args.date)
    if not (os.path.exists(stamp) and open(stamp).read() == shape):
        subprocess.run(["rm", "-rf", practice], check=True)
        os.makedirs(practice)
        t = time.monotonic()
        extra = ["--zip-size", str(args.zip_size)] if args.zip_size is not None else []
        subprocess.run([kxdata, "generate", "--patients", str(args.patients), "--transactions",
                        str(args.transactions), "--date", args.date] + extra + [practice], check=True)
        print("generated %d patients in %.1f s" % (args.patients, time.monotonic() - t))
        with open(stamp, "w") as f:
            f.write(shape)
    settle(practice)

    out = os.path.join(practice, "ledgers.prn")
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ, KX_PRINTER=out, TERM="xterm")
    elapsed, usage = al_batch(args.wrap.split() + [kxpl, "1"], env, practice, args.timeout)

    printed = os.path.getsize(out)
    # The floor is the best of a few passes: one pass alone varies with what
    # else the machine is doing.
    floor = min(io_floor(practice, {"ledgers.prn", ".patients"}, printed,
                         os.path.join(practice, "floor.tmp")) for _ in range(args.floor_runs))
    inputs = sum(os.path.getsize(os.path.join(practice, n)) for n in os.listdir(practice)
                 if n not in ("ledgers.prn", ".patients") and
                 os.path.isfile(os.path.join(practice, n)))
    print("patients          %d" % args.patients)
    print("input bytes       %d" % inputs)
    print("bytes printed     %d" % printed)
    print("AL batch          %.2f s" % elapsed)
    if usage is not None:
        # On a machine shared with other work the wall time varies; the
        # program's own CPU time (its whole run, start-up included) less so.
        print("KXPL CPU time     %.2f s (user %.2f, system %.2f)" %
              (usage.ru_utime + usage.ru_stime, usage.ru_utime, usage.ru_stime))
    print("I/O floor         %.2f s" % floor)
    print("ratio             %.2f" % (elapsed / floor if floor > 0 else float("inf")))
    digest = sha256_of(out)
    expected = recorded_checksum(shape)
    verdict = "no recorded checksum" if expected is None else (
        "same as recorded" if digest == expected else "DIFFERS from recorded " + expected)
    print("sha256            %s (%s)" % (digest, verdict))
    return 0 if expected is None or digest == expected else 1


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def recorded_checksum(shape):
    """The checksum bench/print_checksums.txt records for a practice shape."""
    table = os.path.join(os.path.dirname(os.path.abspath(__file__)), "print_checksums.txt")
    if not os.path.exists(table):
        return None
    for line in open(table):
        fields = line.split("#")[0].split()
        if len(fields) == 5 and " ".join(fields[:4]) == shape:
            return fields[4]
    return None


def _ended(pid):
    """Waits up to 5 s for the program to end after the last Enter; its
    resource usage, or None when it did not end."""
    for _ in range(50):
        done, _, usage = os.wait4(pid, os.WNOHANG)
        if done:
            return usage
        time.sleep(0.1)
    return None


if __name__ == "__main__":
    sys.exit(main())
