#!/usr/bin/env python3
"""The "AL" batch on a local folder and on a GlusterFS folder, side by side in
one run.

    sudo bench/netfolder_bench.py [--build build-release] [--patients 10000] [--runs 3]

Generates a practice on this machine's disk, sets up two scratch GlusterFS
volumes on this machine (scripts/gluster-scratch) and copies the practice to
each:
  - "guide": the volume set as docs/shared-use.md says (performance.quick-read
    off), mounted with the default options;
  - "caches off": every performance translator of the volume off, mounted with
    attribute-timeout=0,entry-timeout=0 (no client cache at all).
Then runs the batch (as bench/print_bench.py does, printing to a file on the
local disk) in each folder in turn, --runs times, and prints the best and the
median of each with its ratio to the local folder, and whether the three
printed the same bytes. Needs root (or sudo) and FUSE; takes away the volumes
and mounts it made.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from print_bench import al_batch, settle, sha256_of  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCRATCH = os.path.join(ROOT, "scripts", "gluster-scratch")

CACHES_OFF = ["performance.quick-read=off", "performance.io-cache=off",
              "performance.read-ahead=off", "performance.write-behind=off",
              "performance.stat-prefetch=off", "performance.open-behind=off",
              "performance.readdir-ahead=off", "performance.nl-cache=off"]


def scratch(*args):
    subprocess.run([SCRATCH] + list(args), check=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--patients", type=int, default=10000)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--date", default="120126")
    ap.add_argument("--wrap", default="", help="command prefix for the program, e.g. strace -c")
    args = ap.parse_args()
    why = subprocess.run([SCRATCH, "can"], capture_output=True, text=True)
    if why.returncode != 0:
        print("netfolder_bench: cannot run here: " + why.stdout.strip())
        return 77
    build = os.path.abspath(args.build)
    kxpl = os.path.join(build, "KXPL")
    kxdata = os.path.join(build, "tools", "kxdata", "kxdata")
    work = tempfile.mkdtemp(prefix="kxnetbench.")
    state = os.path.join(work, "gluster")
    folders = {"local": os.path.join(work, "local")}
    try:
        subprocess.run([kxdata, "generate", "--patients", str(args.patients), "--date", args.date,
                        folders["local"]], check=True, stdout=subprocess.DEVNULL)
        tag = str(os.getpid())
        setups = [("guide", ["performance.quick-read=off"], ""),
                  ("caches off", CACHES_OFF, "attribute-timeout=0,entry-timeout=0")]
        for k, (name, options, mount_options) in enumerate(setups):
            volume = "kxbench%s%d" % (tag, k)
            point = os.path.join(work, "mount%d" % k)
            scratch("up", state, volume, *options)
            scratch("mount", state, volume, point, *( [mount_options] if mount_options else []))
            folders[name] = os.path.join(point, "practice")
            shutil.copytree(folders["local"], folders[name])
        for folder in folders.values():
            settle(folder)
        times = {name: [] for name in folders}
        digests = {}
        for run in range(args.runs):
            for name, folder in folders.items():
                out = os.path.join(work, "ledgers-%s.prn" % name.replace(" ", "-"))
                if os.path.exists(out):
                    os.remove(out)
                env = dict(os.environ, KX_PRINTER=out, TERM="xterm")
                elapsed, _ = al_batch(args.wrap.split() + [kxpl, "1"], env, folder, 600)
                times[name].append(elapsed)
                digests[name] = sha256_of(out)
        local = min(times["local"])
        print("\"AL\" over %d patients, %d runs each (best / median, seconds)" %
              (args.patients, args.runs))
        for name, t in times.items():
            print("  %-11s %7.3f / %7.3f   %6.1fx local" %
                  (name, min(t), statistics.median(t), min(t) / local))
        same = len(set(digests.values())) == 1
        print("printed bytes: %s" % ("the same in every folder" if same else "DIFFER: %r" % digests))
        return 0 if same else 1
    finally:
        subprocess.run([SCRATCH, "down", state])
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
