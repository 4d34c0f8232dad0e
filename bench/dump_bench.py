#!/usr/bin/env python3
"""Whole-process benchmark of `kxdata dump` on a large transaction file, side
by side in one run with `kxdata generate` writing the same practice.

    bench/dump_bench.py [--build build-release] [--patients 100000] [--dir /tmp/kxdump]
                        [--runs 3]

Generates a practice (about five TRANSREC records a patient) on a fixed
working date, then dumps its TRANSREC to /dev/null. Prints, for the fastest
of the runs, the records a second that generate writes (all record files)
and that dump shows, and the SHA-256 of the dump, which must not change when
the dump gets faster.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import time


def record_count(path, reclen):
    return os.path.getsize(path) // reclen


# Record lengths of the files generate writes (docs/file-formats.md).
RECORD_FILES = {"PMAS": 210, "RESPARTY": 39, "RESPART2": 70, "TRANSREC": 65, "TRANSRC2": 112,
                "PAYMENTS": 50, "RVS": 60, "ZIP": 30, "INSURE": 80, "PTNOTES": 100, "PMAS2": 50}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build-release")
    ap.add_argument("--patients", type=int, default=100000)
    ap.add_argument("--dir", default="/tmp/kxdump")
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    kxdata = os.path.join(a.build, "tools", "kxdata", "kxdata")
    best_gen, best_dump, digest = None, None, None
    for _ in range(a.runs):
        shutil.rmtree(a.dir, ignore_errors=True)
        t = time.perf_counter()
        subprocess.run([kxdata, "generate", "--patients", str(a.patients), "--date", "123126",
                        a.dir], check=True, stdout=subprocess.DEVNULL)
        gen = time.perf_counter() - t
        best_gen = gen if best_gen is None else min(best_gen, gen)
        t = time.perf_counter()
        out = subprocess.run([kxdata, "dump", os.path.join(a.dir, "TRANSREC")], check=True,
                             stdout=subprocess.PIPE).stdout
        took = time.perf_counter() - t
        best_dump = took if best_dump is None else min(best_dump, took)
        digest = hashlib.sha256(out).hexdigest()
    written = sum(record_count(os.path.join(a.dir, f), n) for f, n in RECORD_FILES.items()
                  if os.path.exists(os.path.join(a.dir, f)))
    dumped = record_count(os.path.join(a.dir, "TRANSREC"), 65)
    print("generate: %d records in %.3f s, %.0f records/s" % (written, best_gen, written / best_gen))
    print("dump TRANSREC: %d records in %.3f s, %.0f records/s" % (dumped, best_dump,
                                                                   dumped / best_dump))
    print("dump sha256: %s" % digest)


if __name__ == "__main__":
    main()
