#!/usr/bin/env python3
"""The plan's benchmark: the largest song rollini reads, planned in every
form of the report, timed and its peak memory taken.

    planbench.py ROLLINI RECORD [--size BYTES] [--runs N] [--songs NAMES]
                 [--limit KB] [--dir DIR]

Writes the songs of bigsong.py (this folder) into DIR (a temporary folder
unless given; a song already there, of the size asked, is used again):
"big" (the default mix), "bare" (no tempo, no time signature), "rep6"
(60 % repeated notes: more findings) and "offs" (each note-on followed by
its note-off: notes held to it). Then runs, each --runs times (default
2): rollini fit, rollini plan as text, --json and --svg (the picture into
DIR), and as text with --held (each note a chain of punches to its
note-off; the songs but offs have none, so each note is held until struck
again), with the reports going to /dev/null, and, with --limit, the plan's
four forms again with that much address space (RLIMIT_AS, as ulimit -v;
default 256000 kB). For each run: the wall-clock time and the peak resident
memory (the child's own ru_maxrss, from wait4). Prints a Markdown table,
then whether every plan stayed under 256 MB and 10 s (the goal for the
16,770,027-byte song on the machine of docs/benchmarks.md); exit status 1
when one did not, or a run ended otherwise than with status 0 or 1.

Python standard library only.
"""

import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bigsong  # noqa: E402

SONGS = {"big": {}, "bare": {"bare": True}, "rep6": {"repeat": 0.6}, "offs": {"offs": 1.0}}
GOAL_MB, GOAL_S = 256, 10.0


def song(folder, name, size):
    path = os.path.join(folder, "%s-%d.mid" % (name, size))
    if not (os.path.exists(path) and os.path.getsize(path) == size):
        kw = dict(SONGS[name])
        data, _ = bigsong.generate(size, 27, kw.pop("offs", 0.0), **kw)
        with open(path + ".new", "wb") as f:
            f.write(data)
        os.rename(path + ".new", path)
    return path


def measure(argv, limit_kb=None):
    """Runs argv with its output to /dev/null: (seconds, peak MB, status,
    the first line of its standard error)."""
    def limited():
        if limit_kb:
            resource.setrlimit(resource.RLIMIT_AS, (limit_kb * 1024, limit_kb * 1024))

    with open(os.devnull, "wb") as null:
        t0 = time.monotonic()
        p = subprocess.Popen(argv, stdout=null, stderr=subprocess.PIPE, preexec_fn=limited)
        err = p.stderr.read()
        _, status, usage = os.wait4(p.pid, 0)
        took = time.monotonic() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    return took, usage.ru_maxrss / 1000, p.returncode, err.decode(errors="replace").split("\n")[0]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("rollini")
    ap.add_argument("record")
    ap.add_argument("--size", type=int, default=16770027)
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--songs", default="big,bare,rep6,offs")
    ap.add_argument("--limit", type=int, default=256000,
                    help="kB of address space for the limited runs (0: none)")
    ap.add_argument("--dir")
    a = ap.parse_args()
    folder = a.dir or tempfile.mkdtemp(prefix="planbench.")
    os.makedirs(folder, exist_ok=True)
    rec = os.path.abspath(a.record)
    print("rollini: %s\nrecord: %s\nsongs in: %s\n" % (a.rollini, rec, folder))
    print("| song | command | %s | status |" % " | ".join("run %d" % (i + 1)
                                                       for i in range(a.runs)))
    print("|---|---|%s---|" % ("---|" * a.runs))
    missed, odd = [], []
    for name in a.songs.split(","):
        path = song(folder, name, a.size)
        svg = os.path.join(folder, name + ".svg")
        forms = [("fit", ["fit", path, rec], None),
                 ("plan", ["plan", path, rec], None),
                 ("plan --json", ["plan", path, rec, "--json"], None),
                 ("plan --svg", ["plan", path, rec, "--svg", svg], None),
                 ("plan --held", ["plan", path, rec, "--held"], None)]
        if a.limit:
            forms += [("ulimit -v %d; %s" % (a.limit, label), args, a.limit)
                      for label, args, _ in forms[1:]]
        for label, args, limit in forms:
            cells, statuses = [], set()
            for _ in range(a.runs):
                took, mb, status, err = measure([a.rollini] + args, limit)
                cells.append("%.2f s, %s MB" % (took, format(round(mb), ",")))
                statuses.add(status)
                if status not in (0, 1):
                    odd.append("%s %s: status %d: %s" % (name, label, status, err))
                if label != "fit" and (mb >= GOAL_MB or took >= GOAL_S):
                    missed.append("%s %s: %.2f s, %.0f MB" % (name, label, took, mb))
            print("| %s | `%s` | %s | %s |" % (name, label, " | ".join(cells),
                                               " / ".join(str(s) for s in sorted(statuses))))
        sys.stdout.flush()
    print()
    for line in odd:
        print("unexpected: " + line)
    if missed:
        print("goal missed (%d MB, %.0f s):" % (GOAL_MB, GOAL_S))
        for line in missed:
            print("  " + line)
    else:
        print("every plan under %d MB and %.0f s" % (GOAL_MB, GOAL_S))
    return 1 if missed or odd else 0


if __name__ == "__main__":
    sys.exit(main())
