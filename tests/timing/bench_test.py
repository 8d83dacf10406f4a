"""stepbench --short --rt: runs, prints a table of the four loops for every
step time (and a second one at SCHED_FIFO, or the reason it was skipped),
with figures that hang together. No timing thresholds: CI machines are
noisy.

usage: bench_test.py STEPBENCH"""

import subprocess
import sys

BENCH = sys.argv[1]
STEP_TIMES = [1, 10, 100, 1000, 10000]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def tables(text):
    """The tables of the output: a list of (scheduling line, rows), rows a
    list of the whitespace-split data lines."""
    out = []
    for line in text.splitlines():
        if line.startswith("scheduling: "):
            out.append((line, []))
        elif out and line[:1] == " " and line.split()[0].isdigit():
            out[-1][1].append(line.split())
    return out


r = subprocess.run([BENCH, "--short", "--rt"], capture_output=True, text=True,
                   timeout=120)
print(r.stdout)
check(r.returncode == 0 and r.stderr == "", "status %d, stderr %r" % (r.returncode, r.stderr))
check(r.stdout.startswith("stepbench: 100 carriage full steps per step time"),
      "first line %r" % r.stdout[:60])
got = tables(r.stdout)
check(len(got) == 2, "tables: %r" % [t[0] for t in got])
if got:
    check(got[0][0] == "scheduling: normal (SCHED_OTHER)", got[0][0])
for sched, rows in got[1:]:
    if "skipped" in sched:
        check(sched.startswith("scheduling: SCHED_FIFO run skipped: ") and not rows,
              "skipped: %r %r" % (sched, rows))
    else:
        check(sched.startswith("scheduling: SCHED_FIFO priority "), sched)
for sched, rows in got:
    if "skipped" in sched:
        continue
    check([(int(row[0]), row[2]) for row in rows] ==
          [(n, loop) for n in STEP_TIMES for loop in ("bare", "pit", "clock", "sleep", "ratio")],
          "%s: rows %r" % (sched, [row[:3] for row in rows]))
    for row in rows:
        n, wait_ns = int(row[0]), int(row[1])
        check(wait_ns == n * 10**9 // 1193182, "wait ns of %d ticks: %d" % (n, wait_ns))
        if row[2] == "ratio":
            ratio = row[-4].rstrip(",").lstrip(">=")
            check(float(ratio) >= 0, "ratio %r" % row)
            continue
        med_t, med_ns, p99_t, p99_ns, max_t, max_ns, ovh, rate = map(float, row[3:])
        check(med_ns <= p99_ns <= max_ns, "median <= p99 <= max: %r" % row)
        for ticks, ns in ((med_t, med_ns), (p99_t, p99_ns), (max_t, max_ns)):
            check(abs(ticks * 10**9 / 1193182 - ns) <= 10**9 / 1193182 / 100 + 1,
                  "ticks and ns disagree: %r" % row)
        check(rate > 0, "rate %r" % row)
        # No timed step ends more than a tick early (the simulated timer counts
        # whole ticks from the one the count was loaded in). The sleeping
        # loop never wakes early, and its sleep lies inside the interval.
        check(med_t >= -1, "busy step a tick early: %r" % row)
        if row[2] == "sleep":
            check(med_ns >= 0 and ovh >= 0, "sleep loop early: %r" % row)

for args in (["--steps", "0"], ["--fast"], ["--steps"]):
    r = subprocess.run([BENCH] + args, capture_output=True, text=True)
    check(r.returncode == 2 and r.stdout == "" and
          (r.stderr.startswith("stepbench: --steps wants") or
           r.stderr == "usage: stepbench [--short] [--steps N] [--rt]\n"),
          "%r: %r" % (args, r))

if failures:
    sys.exit(1)
print("ok")
