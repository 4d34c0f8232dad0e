#!/usr/bin/env python3
"""Whole-process benchmark of the PDF printer: the "AL" batch of a generated
practice printed to one PDF per patient (KX_PRINTER=pdf:%p.pdf) against the
same batch printed to a text file, in one run.

    bench/pdf_bench.py [--build build] [--patients 10000] [--dir /tmp/kxpdfbench]

Generates the practice with `kxdata generate` (kept between runs when the
folder already holds one of the same size), then runs `KXPL 1` in a pseudo-
terminal once per destination, timing each batch from the Enter at the
ready prompt until the main menu is back. The two take turns for a few rounds
and the best time of each counts. Prints both times, the PDF files and bytes
written and the ratio (target: at most 5).
"""

import argparse
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from print_bench import al_batch, settle  # noqa: E402


def batch(kxpl, printer, cwd, timeout):
    """Seconds the AL batch takes with KX_PRINTER=printer, run in cwd."""
    env = dict(os.environ, KX_PRINTER=printer, TERM="xterm")
    for name in ("KX_CHARSET", "KX_PDF_FONT", "KX_PDF_PAPER"):
        env.pop(name, None)
    return al_batch([kxpl, "1"], env, cwd, timeout)[0]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--patients", type=int, default=10000)
    ap.add_argument("--transactions", type=int, default=10, help="per patient, on average")
    ap.add_argument("--dir", default="/tmp/kxpdfbench")
    ap.add_argument("--timeout", type=float, default=1800)
    ap.add_argument("--rounds", type=int, default=3, help="turns of each destination; the best counts")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    kxpl = os.path.join(build, "KXPL")
    kxdata = os.path.join(build, "tools", "kxdata", "kxdata")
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
    for path in (text_out,):
        if os.path.exists(path):
            os.remove(path)
    shutil.rmtree(pdf_dir, ignore_errors=True)
    os.makedirs(pdf_dir)

    # The two destinations take turns, and the best time of each counts, so
    # that other load on the machine weighs on both alike. The PDF files go to
    # a folder of their own; each round replaces the files of the one before.
    text_times, pdf_times = [], []
    for _ in range(args.rounds):
        if os.path.exists(text_out):
            os.remove(text_out)
        text_times.append(batch(kxpl, text_out, practice, args.timeout))
        pdf_times.append(batch(kxpl, "pdf:pdf/%p.pdf", practice, args.timeout))
    text_time, pdf_time = min(text_times), min(pdf_times)

    files = os.listdir(pdf_dir)
    pdf_bytes = sum(os.path.getsize(os.path.join(pdf_dir, n)) for n in files)
    print("patients          %d (best of %d rounds)" % (args.patients, args.rounds))
    print("text destination  %.2f s, %d bytes" % (text_time, os.path.getsize(text_out)))
    print("pdf:%%p.pdf        %.2f s, %d files, %d bytes" % (pdf_time, len(files), pdf_bytes))
    print("ratio             %.2f (target <= 5)" % (pdf_time / text_time if text_time > 0 else float("inf")))


if __name__ == "__main__":
    sys.exit(main())
