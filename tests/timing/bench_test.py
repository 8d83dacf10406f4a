"""stepbench --short --rt: runs, prints a table of the four loops for every
step time (and a second one at SCHED_FIFO, or the reason it was skipped)
and the travel test's moves on both timers, unramped and ramped, with
figures that hang together. The only bounds on the timing are those no
load can break: a relative wait never ends early, and the clock timer's
absolute deadlines never step faster than asked on the whole. And
stepbench --punch on a small song: its four runs, every punch made, the
virtual clock's runs within 1 % of the estimate.

usage: bench_test.py [STEPBENCH]"""

import os
import subprocess
import unittest

from rolltest import record, run

BENCH, = run.take_args("STEPBENCH")
STEP_TIMES = [1, 10, 100, 1000, 10000]
TICK_HZ = 1193182
TICK_NS = 10**9 / TICK_HZ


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


class Bench(unittest.TestCase):
    def test_short_run(self):
        r = subprocess.run([BENCH, "--short", "--rt"], capture_output=True, text=True,
                           timeout=120)
        print(r.stdout)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertTrue(r.stdout.startswith("stepbench: 100 carriage full steps per step time"),
                        r.stdout[:60])
        got = tables(r.stdout)
        self.assertEqual(len(got), 2, [t[0] for t in got])
        self.assertEqual(got[0][0], "scheduling: normal (SCHED_OTHER)")
        sched, rows = got[1]
        if "skipped" in sched:
            self.assertTrue(sched.startswith("scheduling: SCHED_FIFO run skipped: "), sched)
            self.assertEqual(rows, [])
        else:
            self.assertTrue(sched.startswith("scheduling: SCHED_FIFO priority "), sched)
        for sched, rows in got:
            if "skipped" not in sched:
                with self.subTest(sched=sched):
                    self.check_rows(rows)
        # The travel: 463 steps out and 463 back on each timer; neither
        # steps faster than asked on the whole (timer 2's waits each run
        # from their own start, the clock timer's deadlines lie the step
        # time apart).
        before, ramps = r.stdout.split("\nramp: ", 1)
        travel = [line.split() for line in before.splitlines()
                  if line.split()[:1] in (["pit"], ["clock"])]
        self.assertEqual([(row[0], row[1]) for row in travel], [("pit", "926"),
                                                                 ("clock", "926")])
        for row in travel:
            med_ns, p99_ns, max_ns = float(row[3]), float(row[5]), float(row[7])
            took, asked, ratio = map(float, row[8:])
            self.assertTrue(med_ns <= p99_ns <= max_ns, row)
            self.assertAlmostEqual(asked, 925 * 2386 / TICK_HZ, places=3)
            self.assertGreaterEqual(took, asked * 0.999, row)
            self.assertAlmostEqual(ratio, took / asked, places=2)
        # The same moves ramped and unramped at the start's step time: each
        # taking no less than its schedule, the ramped ones faster by the
        # schedule's ratio (3580 ticks against the ramp to 2386).
        rows = [line.split() for line in ramps.splitlines()
                if line.split()[:1] in (["pit"], ["clock"])]
        self.assertEqual([row[:2] for row in rows],
                         [[t, m] for t in ("pit", "clock")
                          for m in ("ramped", "unramped", "ratio")])
        for row in rows:
            if row[1] == "ratio":
                self.assertGreater(float(row[-1].strip("()")), 1.3, row)
                continue
            self.assertEqual(row[2], "926")
            took, scheduled, ratio = map(float, row[8:])
            self.assertGreaterEqual(took, scheduled * 0.999, row)
            self.assertAlmostEqual(ratio, took / scheduled, places=2)

    def check_rows(self, rows):
        self.assertEqual([(int(row[0]), row[2]) for row in rows],
                         [(n, loop) for n in STEP_TIMES for loop in ("bare", "pit", "clock", "sleep", "ratio")])
        for row in rows:
            n, wait_ns = int(row[0]), int(row[1])
            self.assertEqual(wait_ns, n * 10**9 // 1193182, row)
            if row[2] == "ratio":
                self.assertGreaterEqual(float(row[-4].rstrip(",").lstrip(">=")), 0, row)
                continue
            med_t, med_ns, p99_t, p99_ns, max_t, max_ns, ovh, rate = map(float, row[3:])
            self.assertTrue(med_ns <= p99_ns <= max_ns, "median <= p99 <= max: %r" % row)
            for ticks, ns in ((med_t, med_ns), (p99_t, p99_ns), (max_t, max_ns)):
                self.assertLessEqual(abs(ticks * TICK_NS - ns), TICK_NS / 100 + 1,
                                     "ticks and ns disagree: %r" % row)
            self.assertGreater(rate, 0, row)
            if row[2] == "clock":
                # The deadlines lie n ticks apart (or further, counted anew
                # after a late step), so the run as a whole never steps
                # faster than asked, however the load moves single steps: a
                # step late past its deadline makes the next one short, and
                # on a busy machine the median may fall below the wait.
                # (The rate is printed to the whole step a second.)
                self.assertLessEqual(rate, TICK_HZ / n + 0.5, "faster than asked: %r" % row)
            else:
                # Each of these waits from its own start: no timed step ends
                # more than a tick early (the simulated timer counts whole
                # ticks from the one the count was loaded in). The sleeping
                # loop never wakes early, and its sleep lies inside the
                # interval.
                self.assertGreaterEqual(med_t, -1, "timed step a tick early: %r" % row)
            if row[2] == "sleep":
                self.assertTrue(med_ns >= 0 and ovh >= 0, "sleep loop early: %r" % row)

    def test_bad_command_lines(self):
        for args in (["--steps", "0"], ["--fast"], ["--steps"]):
            with self.subTest(args=args):
                r = subprocess.run([BENCH] + args, capture_output=True, text=True)
                self.assertEqual((r.returncode, r.stdout), (2, ""))
                self.assertTrue(r.stderr.startswith("stepbench: --steps wants") or
                                r.stderr == "usage: stepbench [--short] [--steps N] [--rt]\n"
                                "       stepbench --song|--punch SONG.mid RECORD\n",
                                r.stderr)

    def test_a_punched_song(self):
        folder = run.scratch_dir(self)
        rec = os.path.join(folder, "roll.ini")
        with open(rec, "wb") as f:
            f.write(record.record(count=2, notes={1: 60, 2: 62}, distances={1: 150, 2: 250},
                                  baseline=100, carriagelimit=400, carriagesteptime=1000,
                                  rollersteps=10, rollersteptime=1000, incrementtime=50000,
                                  punchtime=5000))
        with open(os.path.join(folder, "roll.mm"), "w") as f:
            f.write("punchline = 16\nreleasetime = 3000\n")
        # C4 and D4 a beat apart, at 96 ticks a beat.
        track = b"\x00\x90\x3c\x40\x60\x3e\x40\x00\xff\x2f\x00"
        song = os.path.join(folder, "song.mid")
        with open(song, "wb") as f:
            f.write(b"MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0" + bytes([len(track)]) +
                    track)
        r = subprocess.run([BENCH, "--punch", song, rec], capture_output=True, text=True,
                           timeout=120)
        print(r.stdout)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        rows = [line.split() for line in r.stdout.splitlines()[2:]]
        self.assertEqual([row[:2] for row in rows], [["pit", "real"], ["clock", "real"],
                                                     ["pit", "virtual"], ["clock", "virtual"]])
        self.assertEqual({row[4] for row in rows}, {"2"})
        for row in rows[2:]:
            self.assertLess(abs(float(row[8]) - 1), 0.01, row)
        self.assertEqual(sorted(os.listdir(folder)), ["roll.ini", "roll.mm", "song.mid"])


if __name__ == "__main__":
    unittest.main()
