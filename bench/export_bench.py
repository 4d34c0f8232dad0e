#!/usr/bin/env python3
"""Whole-process benchmark of the ledger as data and of the aging, each side
by side with the text "AL" batch in one run:

    bench/export_bench.py [--build build-release] [--patients 100000] [--transactions 10]
                          [--dir /tmp/kxexportbench] [--rounds 3]

Generates the practice with `kxdata generate` (kept between runs when the
folder already holds one of the same shape), then, for a few rounds taking
turns:
  - the "AL" batch printed to a text file (KX_PRINTER=FILE), timed as
    bench/print_bench.py times it (from the Enter at the ready prompt until
    the main menu is back);
  - the same batch to one CSV file (KX_PRINTER=csv:ledgers.csv);
  - `kxdata aging --csv DIR` of the same practice, the whole process timed.
The best time of each counts. Prints the three, the CSV's rows and the
ratios with their targets: CSV at most the text batch, aging at most half.
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from print_bench import al_batch, settle  # noqa: E402


def batch(kxpl, printer, cwd, timeout):
    """Seconds the AL batch takes with KX_PRINTER=printer, run in cwd."""
    env = dict(os.environ, KX_PRINTER=printer, TERM="xterm")
    for name in ("KX_CHARSET", "KX_CENTURY_PIVOT", "KX_PRINTER_CHARSET"):
        env.pop(name, None)
    return al_batch([kxpl, "1"], env, cwd, timeout)[0]


def aging(kxdata, practice, out):
    """Seconds of the whole `kxdata aging --csv` process, its output to a file."""
    start = time.monotonic()
    with open(out, "wb") as f:
        subprocess.run([kxdata, "aging", "--csv", practice], stdout=f, check=True)
    return time.monotonic() - start


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build-release")
    ap.add_argument("--patients", type=int, default=100000)
    ap.add_argument("--transactions", type=int, default=10, help="per patient, on average")
    ap.add_argument("--dir", default="/tmp/kxexportbench")
    ap.add_argument("--date", default="120126", help="working date of the generated practice")
    ap.add_argument("--timeout", type=float, default=1800)
    ap.add_argument("--rounds", type=int, default=3, help="turns of each; the best counts")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    kxpl = os.path.join(build, "KXPL")
    kxdata = os.path.join(build, "tools", "kxdata", "kxdata")
    practice = os.path.abspath(args.dir)
    stamp = os.path.join(practice, ".patients")
    shape = "%d %d %s" % (args.patients, args.transactions, args.date)
    if not (os.path.exists(stamp) and open(stamp).read() == shape):
        subprocess.run(["rm", "-rf", practice], check=True)
        os.makedirs(practice)
        subprocess.run([kxdata, "generate", "--patients", str(args.patients), "--transactions",
                        str(args.transactions), "--date", args.date, practice], check=True)
        with open(stamp, "w") as f:
            f.write(shape)
    settle(practice)

    text_out = os.path.join(practice, "ledgers.prn")
    csv_out = os.path.join(practice, "ledgers.csv")
    aging_out = os.path.join(os.path.dirname(practice), "aging.csv")
    text_times, csv_times, aging_times = [], [], []
    for _ in range(args.rounds):
        if os.path.exists(text_out):
            os.remove(text_out)  # a text file destination is appended to
        text_times.append(batch(kxpl, text_out, practice, args.timeout))
        csv_times.append(batch(kxpl, "csv:ledgers.csv", practice, args.timeout))
        aging_times.append(aging(kxdata, practice, aging_out))
    text_time, csv_time, aging_time = min(text_times), min(csv_times), min(aging_times)

    transactions = sum(os.path.getsize(os.path.join(practice, n)) // reclen
                       for n, reclen in (("TRANSREC", 65), ("TRANSRC2", 112), ("PAYMENTS", 50))
                       if os.path.exists(os.path.join(practice, n)))
    with open(csv_out, "rb") as f:
        rows = sum(1 for _ in f)
    with open(aging_out, "rb") as f:
        accounts = sum(1 for line in f if line.startswith(b"account,"))
    print("patients          %d, about %d transaction records (best of %d rounds)" %
          (args.patients, transactions, args.rounds))
    print("text AL batch     %.2f s, %d bytes" % (text_time, os.path.getsize(text_out)))
    print("csv: AL batch     %.2f s, %d rows, %d bytes" % (csv_time, rows, os.path.getsize(csv_out)))
    print("kxdata aging      %.2f s, %d accounts listed" % (aging_time, accounts))
    print("csv / text        %.2f (target <= 1)" % (csv_time / text_time))
    print("aging / text      %.2f (target <= 0.5)" % (aging_time / text_time))


if __name__ == "__main__":
    sys.exit(main())
