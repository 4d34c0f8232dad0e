#!/usr/bin/env python3
"""Whole-process benchmark of the PDF printer: the "AL" batch of a generated
practice printed to one PDF per patient (KX_PRINTER=pdf:pdf/%p.pdf), side by
side in one run with its floor: the same files' bytes written again the same
safe way (a temporary name in the folder, then a rename), by bench/pdf_floor.

    bench/pdf_bench.py [--build build-release] [--patients 10000] [--dir /tmp/kxpdfbench]
                       [--wrap "perf record -g -o pdf.perf"]

Generates the practice with `kxdata generate` (kept between runs when the
folder already holds one of the same size), then runs `KXPL 1` in a pseudo-
terminal, timing the batch from the Enter at the ready prompt until the main
menu is back, and after it the floor over the files the batch wrote. The text
destination's batch is timed too, for comparison. They take turns for a few
rounds and the best time of each counts. Prints the times, per file, and the
ratio of the PDF batch to the floor (target: at most 15).
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from print_bench import al_batch, settle  # noqa: E402


def batch(kxpl, printer, cwd, timeout, wrap=""):
    """Seconds the AL batch takes with KX_PRINTER=printer, run in cwd (under
    the wrapping command, when one is given)."""
    env = dict(os.environ, KX_PRINTER=printer, TERM="xterm")
    for name in ("KX_CHARSET", "KX_PDF_FONT", "KX_PDF_PAPER"):
        env.pop(name, None)
    return al_batch(shlex.split(wrap) + [kxpl, "1"], env, cwd, timeout)[0]


def floor(pdf_floor, source, target):
    """Seconds bench/pdf_floor takes to write source's files into target."""
    out = subprocess.run([pdf_floor, source, target], check=True, capture_output=True, text=True)
    return float(out.stdout)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--patients", type=int, default=10000)
    ap.add_argument("--transactions", type=int, default=10, help="per patient, on average")
    ap.add_argument("--dir", default="/tmp/kxpdfbench")
    ap.add_argument("--timeout", type=float, default=1800)
    ap.add_argument("--rounds", type=int, default=3, help="turns of each; the best counts")
    ap.add_argument("--wrap", default="", help="a command the PDF batch runs under (perf, strace)")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    kxpl = os.path.join(build, "KXPL")
    kxdata = os.path.join(build, "tools", "kxdata", "kxdata")
    pdf_floor = os.path.join(build, "bench", "pdf_floor")
    practice = os.path.abspath(args.dir)
    stamp = os.path.join(practice, ".patients")
    shape = "%d %d" % (args.patients, args.transactions)
    if not (os.path.exists(stamp) and open(stamp).read() == shape):
        subprocess.run(["rm", "-rf", practice], check=True)
        os.makedirs(practice)
        subprocess.run([kxdata, "generate", "--patients", str(args.patients), "--transactions",
                        str(args.transactions), practice], check=True)
        with open(stamp, "w") as f:
            f.write(shape)
    settle(practice)

    text_out = os.path.join(practice, "ledgers.prn")
    pdf_dir = os.path.join(practice, "pdf")
    floor_dir = os.path.join(practice, "floor")
    if os.path.exists(text_out):
        os.remove(text_out)
    for folder in (pdf_dir, floor_dir):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)

    # The three take turns, and the best time of each counts, so that other
    # load on the machine weighs on all alike. Each round replaces the files
    # of the one before, the floor's as the batch's.
    text_times, pdf_times, floor_times = [], [], []
    for _ in range(args.rounds):
        if os.path.exists(text_out):
            os.remove(text_out)
        text_times.append(batch(kxpl, text_out, practice, args.timeout))
        pdf_times.append(batch(kxpl, "pdf:pdf/%p.pdf", practice, args.timeout, args.wrap))
        floor_times.append(floor(pdf_floor, pdf_dir, floor_dir))
    text_time, pdf_time, floor_time = min(text_times), min(pdf_times), min(floor_times)

    files = os.listdir(pdf_dir)
    n = max(len(files), 1)
    pdf_bytes = sum(os.path.getsize(os.path.join(pdf_dir, name)) for name in files)
    print("patients          %d (best of %d rounds)" % (args.patients, args.rounds))
    print("text destination  %.2f s, %d bytes" % (text_time, os.path.getsize(text_out)))
    print("pdf:%%p.pdf        %.2f s, %d files, %d bytes, %.3f ms a file"
          % (pdf_time, len(files), pdf_bytes, 1000 * pdf_time / n))
    print("floor             %.2f s, the same files written the same way, %.3f ms a file"
          % (floor_time, 1000 * floor_time / n))
    print("ratio to floor    %.2f (target <= 15)" % (pdf_time / floor_time if floor_time > 0 else float("inf")))
    print("ratio to text     %.2f" % (pdf_time / text_time if text_time > 0 else float("inf")))


if __name__ == "__main__":
    sys.exit(main())
