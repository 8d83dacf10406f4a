"""Speed ramps, read back from steptest-sim --vcd on the virtual clock.

Ramped: every step's end, from its move's first step, against a schedule
worked out here from the formulas of constant acceleration (the n-th step
from rest at sqrt(2n/a), started where a step lasts the start step time),
each end rounded to the tick: within a tick over 10,000 steps, the top
reached and held, the triangle of a short move, on the roller and with half
steps, on the clock timer (whose deadlines the virtual clock keeps to the
tick) and on timer 2 (whose relative waits add their port accesses); the
first lines of a ramped travel; the dry run against the plan's estimate;
the sweeps in a pty, the acceleration's and the step time's with the ramp
in place.

Unramped: with no start step time set, every run's dump is byte for byte
the one the programs wrote before the ramps came (tests/steptest/unramped/,
written by this script's --write DIR from that build), whatever else the
sizes file holds.

usage: ramp_test.py [STEPTEST-SIM [SOURCEDIR]]
       ramp_test.py --write DIR [STEPTEST-SIM [SOURCEDIR]]"""

import gzip
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from rolltest import motion, motor, record, run
from rolltest.motion import CARRIAGE, ROLLER
from rolltest.terminal import TIMEOUT, Pty

WRITE = None
if len(sys.argv) > 2 and sys.argv[1] == "--write":
    WRITE = sys.argv[2]
    del sys.argv[1:3]
SIM, TOP = run.take_args("STEPTEST-SIM", "SOURCEDIR")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "unramped")

# The record of the travel and feed runs, and the example record, made
# smaller, of the song's.
ROLL = dict(carriagesteptime=2000, rollersteptime=3000, baseline=240, carriagelimit=477,
            rollersteps=7)
SONG = ["--song", "odetojoy.mid", "--record", "ex.ini"]

# The runs: a name, the arguments (in the run's folder, which holds
# roll.ini, ex.ini and the example song) and what is typed on standard
# input.
RUNS = (
    ("travel", ["--travel", "2", "--record", "roll.ini"], b""),
    ("travel-half-clock", ["--travel=3", "--record", "roll.ini", "--steps", "13", "--half",
                           "--timer", "clock"], b""),
    ("feed", ["--feed", "3", "--record", "roll.ini"], b"5.25\n"),
    ("measure", ["--travel", "--measure", "--record", "roll.ini", "--timer", "clock"],
     b"29.75\n"),
    ("sweep", ["--travel", "--sweep", "--record", "roll.ini", "--steps", "20"],
     b"y\ny\nn\n"),
    ("song", SONG + ["--from", "200"], b""),
    ("song-half-clock", SONG + ["--from", "240", "--half", "--timer", "clock"], b""),
)


def folder(into):
    """The runs' folder: roll.ini, ex.ini (the example record) and the
    example song in into."""
    with open(os.path.join(into, "roll.ini"), "wb") as f:
        f.write(record.record(**ROLL))
    with open(os.path.join(TOP, "examples", "roll.ini"), "rb") as f:
        ex = bytearray(f.read())
    # The example's holes a tenth as far apart, and a tenth of its roller
    # steps: a short dump.
    for name in ("baseline", "carriagelimit", "rollersteps"):
        record.setfield(ex, name, record.field(ex, name) // 10)
    for k in range(1, record.holes_in_use(ex) + 1):
        record.setfield(ex, "distance", record.field(ex, "distance", k) // 10, k)
    with open(os.path.join(into, "ex.ini"), "wb") as f:
        f.write(ex)
    shutil.copy(os.path.join(TOP, "examples", "odetojoy.mid"), into)


def dump(cwd, args, answers):
    """The --vcd dump of steptest-sim --virtual-time with args in cwd."""
    vcd = os.path.join(cwd, "run.vcd")
    r = subprocess.run([SIM, "--virtual-time", "--vcd", vcd, *args], input=answers, cwd=cwd,
                       capture_output=True, timeout=TIMEOUT)
    if r.returncode != 0:
        raise AssertionError("%s: status %d: %r" % (args, r.returncode, r.stderr))
    with open(vcd, "rb") as f:
        return f.read()


def write(into):
    os.makedirs(into, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        folder(tmp)
        for name, args, answers in RUNS:
            with gzip.GzipFile(os.path.join(into, name + ".vcd.gz"), "wb", mtime=0) as f:
                f.write(dump(tmp, args, answers))


if WRITE is not None:
    write(WRITE)
    sys.exit(0)


def first_difference(a, b):
    """The first line where two dumps differ, for the message."""
    for k, (x, y) in enumerate(zip(a.split(b"\n"), b.split(b"\n"))):
        if x != y:
            return "line %d: %r, before %r" % (k + 1, x, y)
    return "one is longer: %d lines, before %d" % (a.count(b"\n"), b.count(b"\n"))


# Sizes files that set no ramp: none, an acceleration alone, a start that is
# the record's step time or shorter (both motors; the example record's step
# times are those of ROLL), a start without an acceleration. A start that
# is the record's step time ramps the sweep's rounds at shorter step times,
# which the sweep's run leaves out.
NORAMP = (
    (None, ()),
    ("carriageaccel = 5000steps/s^2\nrolleraccel = 5000\n", ()),
    ("carriagestart = 2000us\nrollerstart = 3000\ncarriageaccel = 5000\nrolleraccel = 5000\n",
     ("sweep",)),
    ("carriagestart = 1500\nrollerstart = 2999us\ncarriageaccel = 1000\n", ()),
    ("carriagestart = 3000us\nrollerstart = 4500us\n", ()),
)


class Unramped(unittest.TestCase):
    def test_runs_as_before(self):
        # Every run's dump as the build before the ramps wrote it, byte for
        # byte, whatever the sizes beside the records say when they set no
        # ramp.
        with tempfile.TemporaryDirectory() as tmp:
            folder(tmp)
            for sizes, left in NORAMP:
                for name in ("roll.mm", "ex.mm"):
                    path = os.path.join(tmp, name)
                    if sizes is None:
                        if os.path.exists(path):
                            os.unlink(path)
                    else:
                        with open(path, "w") as f:
                            f.write(sizes)
                for name, args, answers in RUNS:
                    if name in left:
                        continue
                    with self.subTest(sizes=sizes, run=name):
                        with gzip.open(os.path.join(FIXTURES, name + ".vcd.gz")) as f:
                            before = f.read()
                        now = dump(tmp, args, answers)
                        self.assertTrue(now == before, first_difference(now, before))


HZ = 1193182
FINAL_CLOCK = b"simpc: data=0x00 portb=0x00 timer2 mode=3\n"  # timer 2 never touched


def ticks(us):
    """Microseconds to the nearest tick, halves up, as the record's are."""
    return (us * HZ + 500000) // 1000000


def ramp_start(start, a):
    """The point x0 of the schedule from rest, t(x) = sqrt(2x / a), whose
    next step lasts start (ticks, a in steps per tick^2), by halving."""
    def t(x):
        return math.sqrt(2 * x / a)

    lo, hi = 0.0, 1.0
    while t(hi + 1) - t(hi) > start:
        hi *= 2
    for _ in range(200):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if t(mid + 1) - t(mid) > start else (lo, mid)
    return lo


def ramp_up(top, start, accel, most):
    """The ends of the ramp up's steps from the move's start, unrounded,
    after a 0: those of the steps longer than top, at most most."""
    a = accel / HZ ** 2  # steps per tick^2
    x0 = ramp_start(start, a)
    up = [0.0]
    while len(up) <= most:
        e = math.sqrt(2 * (x0 + len(up)) / a) - math.sqrt(2 * x0 / a)
        if e - up[-1] <= top:
            break
        up.append(e)
    return up


def schedule(n, top, start, accel):
    """The end of each step of a move of n steps (ticks from the move's
    start), from the formulas: the ramp up (ramp_up) as far as the middle
    of the move, the top in between, and down, the ramp up backwards; each
    end rounded to the nearest tick."""
    up = ramp_up(top, start, accel, (n + 1) // 2)
    steps = len(up) - 1
    u, d = min(steps, (n + 1) // 2), min(steps, n // 2)
    c = n - u - d
    ends = []
    for i in range(1, n + 1):
        if i <= u:
            e = up[i]
        elif i <= u + c:
            e = up[u] + (i - u) * top
        else:
            e = up[u] + c * top + up[d] - up[n - i]
        ends.append(math.floor(e + 0.5))
    return ends


def ramp_steps(top, start, accel):
    """The steps of the ramp up (those longer than top)."""
    return len(ramp_up(top, start, accel, 10 ** 7)) - 1


def move_ends(vcd):
    """Each move's steps as the ends of their waits, ticks from the move's
    first write: a step's wait ends with the next write (a step of the
    same move, of the next, or the coils off)."""
    writes = motion.writes_of(vcd)
    steps = motion.steps_of(writes)
    out = []
    for m in motion.moves_of(steps):
        first = m.first.index
        times = [w[0] for w in writes[first:m.last.index + 2]]
        out.append((m.motor, m.d, [round((t - times[0]) * HZ / 1e9) for t in times[1:]]))
    return out


def sizes_file(path, text):
    with open(path, "w") as f:
        f.write(text)


class Case(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="ramp-test.")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.vcd = os.path.join(self.tmp, "run.vcd")
        folder(self.tmp)

    def sim(self, *args, answers=b""):
        r = subprocess.run([SIM, "--virtual-time", "--vcd", self.vcd, *args], input=answers,
                           cwd=self.tmp, capture_output=True, timeout=TIMEOUT)
        return r.returncode, r.stdout.decode(), r.stderr

    def assertOnSchedule(self, ends, top, start, accel, slack=1):
        """Every end within a tick of the schedule (within slack ticks of
        each step's time, for timer 2: its waits' own accesses)."""
        want = schedule(len(ends), top, start, accel)
        if slack <= 1:
            off = [e - w for e, w in zip(ends, want)]
            self.assertLessEqual(max(map(abs, off)), 1, (off[:10], off[-10:]))
        got = [b - a for a, b in zip([0] + ends, ends)]
        iv = [b - a for a, b in zip([0] + want, want)]
        off = [g - i for g, i in zip(got, iv)]
        self.assertTrue(all(-1 <= o <= slack for o in off), (min(off), max(off)))


class Ramped(Case):
    TOP, START, ACCEL = ticks(2000), ticks(3000), 2000
    SIZES = "carriagestart = 3000us\ncarriageaccel = 2000steps/s^2\n"

    def test_carriage_over_10000_steps(self):
        # Out and back by 10,000 steps on the clock timer: each end within a
        # tick of the schedule, the top reached after the ramp's steps and
        # held, the first and last step at the start's step time.
        sizes_file(os.path.join(self.tmp, "roll.mm"), self.SIZES)
        status, _, err = self.sim("--timer", "clock", "--travel", "--steps", "10000",
                                  "--record", "roll.ini")
        self.assertEqual((status, err), (0, FINAL_CLOCK))
        moves = move_ends(self.vcd)
        self.assertEqual([(m, d, len(e)) for m, d, e in moves],
                         [(CARRIAGE, 2, 10000), (CARRIAGE, -2, 10000)])
        k = ramp_steps(self.TOP, self.START, self.ACCEL)
        self.assertGreater(k, 20)
        for _, _, ends in moves:
            self.assertOnSchedule(ends, self.TOP, self.START, self.ACCEL)
            iv = [b - a for a, b in zip([0] + ends, ends)]
            self.assertTrue(all(abs(i - self.TOP) <= 1 for i in iv[k:-k]), "top not held")
            self.assertTrue(all(i > self.TOP + 1 for i in iv[:k - 1] + iv[1 - k:]))
            self.assertLessEqual(abs(iv[0] - self.START), 1)
            self.assertLessEqual(abs(iv[-1] - self.START), 1)

    def test_short_moves_half_steps_and_the_roller(self):
        # A triangle: a move too short for the top goes up to its middle and
        # down again; half steps ramp alike; the roller by its own ramp, its
        # acceleration in mm/s^2 (30 mm/s^2 at 0.03 mm a step: 1000
        # steps/s^2); timer 2 as well, each step's time within its few
        # accesses of the schedule's.
        sizes_file(os.path.join(self.tmp, "roll.mm"), self.SIZES + (
            "rollermm = 0.03\nrollerstart = 4500\nrolleraccel = 30mm/s^2\n"))
        k = ramp_steps(self.TOP, self.START, self.ACCEL)
        cases = (
            (["--travel", "--steps", "30", "--timer", "clock"], CARRIAGE, 2, 30,
             (self.TOP, self.START, self.ACCEL), 1),
            (["--travel", "--steps", "500", "--half", "--timer", "clock"], CARRIAGE, 1, 500,
             (self.TOP, self.START, self.ACCEL), 1),
            (["--feed", "2", "--steps", "1500", "--timer", "clock"], ROLLER, 2, 3000,
             (ticks(3000), ticks(4500), 1000), 1),
            (["--travel", "--steps", "2000"], CARRIAGE, 2, 2000,
             (self.TOP, self.START, self.ACCEL), 8),
        )
        self.assertLess(30, 2 * k)
        for args, m, d, n, ramp, slack in cases:
            with self.subTest(args=args):
                status, _, _ = self.sim(*args, "--record", "roll.ini")
                self.assertEqual(status, 0)
                moves = move_ends(self.vcd)
                self.assertEqual((moves[0][0], moves[0][1], len(moves[0][2])), (m, d, n))
                self.assertOnSchedule(moves[0][2], *ramp, slack=slack)
                if n == 30:
                    iv = [b - a for a, b in zip([0] + moves[0][2], moves[0][2])]
                    self.assertTrue(all(i > self.TOP + 1 for i in iv), iv)
                    self.assertEqual(iv.index(min(iv)), 14, iv)

    def test_the_travel_says_its_ramp(self):
        # The ramp, the steps to the top and a move's time, as the
        # schedule makes them.
        sizes_file(os.path.join(self.tmp, "roll.mm"),
                   "carriagemm = 0.0282\ncarriagestart = 3000\ncarriageaccel = 56.4mm/s^2\n")
        status, out, _ = self.sim("--travel", "--steps", "237", "--record", "roll.ini")
        self.assertEqual(status, 0)
        ends = schedule(237, self.TOP, self.START, self.ACCEL)
        self.assertEqual(out.split("\n")[:3], [
            "Travel: 1 round of 237 full steps out and back at 2386 ticks (1999.7 us) a step",
            "Ramped from 3580 ticks (3000.4 us) a step at 56.4 mm/s^2 (2000 steps/s^2),",
            "the top after %d full steps: 237 full steps in %.3f s, %.2f x as fast as at the "
            "start" % (ramp_steps(self.TOP, self.START, self.ACCEL), ends[-1] / HZ,
                       237 * self.START / ends[-1])])


class DryRun(Case):
    def test_the_estimate_sums_the_ramps(self):
        # The example song's dry run with both motors ramped, the leader and
        # the trailer fed too (a move each), on both timers: the time taken
        # within 0.5 % of the plan's estimate, which is longer than the
        # unramped one by what the ramps add.
        def run(timer, *more):
            status, out, _ = self.sim("--timer", timer, *SONG, *more)
            self.assertEqual(status, 0, out)
            took, planned, ratio = re.search(
                r"^Time taken: ([0-9.]+) s against the plan's ([0-9.]+) s: ratio ([0-9.]+)\.$",
                out, re.M).groups()
            return float(took), float(planned), float(ratio), out

        paper = "rollermm = 0.03\nleader = 30mm\ntrailer = 15mm\n"
        sizes_file(os.path.join(self.tmp, "ex.mm"), paper)
        _, unramped, _, _ = run("clock")
        sizes_file(os.path.join(self.tmp, "ex.mm"), paper + (
            "carriagestart = 3000\ncarriageaccel = 2000\nrollerstart = 4500\n"
            "rolleraccel = 1000\n"))
        for timer in ("clock", "pit"):
            with self.subTest(timer=timer):
                took, planned, ratio, out = run(timer)
                self.assertLess(abs(ratio - 1), 0.005, out)
                self.assertGreater(planned, unramped * 1.05)
                self.assertIn("Ramped: the carriage from 3580 ticks (3000.4 us) a step at "
                              "2000 steps/s^2\nRamped: the roller from 5369 ticks (4499.7 us) "
                              "a step at 1000 steps/s^2\n", out)
        # Held notes the same: every punch of their chains in the estimate,
        # which the run's stops for the punch count.
        def stops(out):
            return int(re.search(r" ([0-9]+) stops for the punch", out).group(1))

        took, planned, ratio, held = run("clock", "--held", "--chain", "2")
        self.assertLess(abs(ratio - 1), 0.005, held)
        self.assertGreater(stops(held), stops(out) * 2)


class Sweeps(Case):
    def pty(self, *args):
        t = Pty([SIM, "--virtual-time", "--timer", "clock", "--vcd", self.vcd, *args],
                cwd=self.tmp)
        self.addCleanup(t.close)
        return t

    def answer(self, t, answers):
        for a in answers:
            t.read_until(b"Back on the mark? [y/n] ")
            t.send(a + b"\n")
        status, err = t.finish()
        self.assertEqual((status, err), (0, FINAL_CLOCK))
        return [line.split(b"\r")[-1].decode() for line in t.output.split(b"\r\n")]

    def test_accel_sweep(self):
        # From the sizes' acceleration, 125 % of it a round (halves up):
        # 2000, 2500 and 3125 steps/s^2, each round's moves on its schedule;
        # the highest that passed less 10 % to store.
        TOP, START = ticks(2000), ticks(3000)
        sizes_file(os.path.join(self.tmp, "roll.mm"),
                   "carriagestart = 3000\ncarriageaccel = 2000\n")
        lines = self.answer(self.pty("--travel", "--sweep", "--accel", "--record", "roll.ini"),
                            [b"y", b"y", b"n"])
        self.assertEqual(lines[:4], [
            "Sweep: rounds of 237 full steps out and back at 2386 ticks (1999.7 us) a step, "
            "ramped",
            "from 3580 ticks (3000.4 us), the first at 2000 steps/s^2, each next one at 125 % of",
            "the acceleration before",
            "The carriage starts where it stands: on its mark at the baseline."])
        self.assertEqual([x for x in lines if x.startswith("Round ")],
                         ["Round 1 done at 2000 steps/s^2.", "Round 2 done at 2500 steps/s^2.",
                          "Round 3 done at 3125 steps/s^2."])
        self.assertEqual(lines[-6:], [
            "Sweep done: 3 rounds, 1422 full steps from 2000 to 3125 steps/s^2.",
            "The carriage has come back to where it started.",
            "The highest acceleration that passed: 2500 steps/s^2.",
            "Recommended, at 90 % of it: 2250 steps/s^2; to store it:",
            "  rollini set roll.ini carriageaccel=2250", ""])
        moves = move_ends(self.vcd)
        self.assertEqual([len(e) for _, _, e in moves], [237] * 6)
        for (_, _, ends), accel in zip(moves, (2000, 2000, 2500, 2500, 3125, 3125)):
            self.assertOnSchedule(ends, TOP, START, accel)

    def test_accel_sweep_from_the_lowest(self):
        # No acceleration in the sizes: the first round at the lowest with
        # which a move of the span reaches the top; a no to it advises a
        # longer start (90 % of its speed).
        TOP, START = ticks(2000), ticks(3000)
        sizes_file(os.path.join(self.tmp, "roll.mm"), "carriagestart = 3000\n")
        lines = self.answer(self.pty("--travel", "--sweep", "--accel", "--record", "roll.ini"),
                            [b"n"])
        first = int(re.match(r"Round 1 done at ([0-9]+) steps/s\^2\.$",
                             [x for x in lines if x.startswith("Round ")][0]).group(1))
        self.assertLessEqual(2 * ramp_steps(TOP, START, first), 237)
        self.assertGreater(2 * ramp_steps(TOP, START, first - 1), 237)
        self.assertEqual(lines[-3:], [
            "No acceleration passed, not even the lowest with which a move of the span "
            "reaches",
            "the top: try a longer start step time, such as 3334 us: rollini set roll.ini "
            "carriagestart=3334", ""])
        for _, _, ends in move_ends(self.vcd):
            self.assertOnSchedule(ends, TOP, START, first)

    def test_step_time_sweep_with_the_ramp(self):
        # --sweep alone: the top at 90 % a round, each round ramped from the
        # same start at the same acceleration.
        sizes_file(os.path.join(self.tmp, "roll.mm"),
                   "carriagestart = 3000\ncarriageaccel = 2000\n")
        lines = self.answer(self.pty("--travel", "--sweep", "--record", "roll.ini"),
                            [b"y", b"n"])
        self.assertIn("Ramped from 3580 ticks (3000.4 us) a step at 2000 steps/s^2 in every "
                      "round", lines)
        moves = move_ends(self.vcd)
        for (_, _, ends), top in zip(moves, (2386, 2386, 2147, 2147)):
            self.assertOnSchedule(ends, top, ticks(3000), 2000)

    def test_refused(self):
        sizes_file(os.path.join(self.tmp, "roll.mm"), "carriagestart = 2000\n")
        cases = (
            (["--travel", "--accel", "--record", "roll.ini"],
             "--accel goes with --travel --sweep\nTry 'steptest-sim --help' for more "
             "information."),
            (["--travel", "--sweep", "--accel", "--steps", "5", "--step-time", "9"],
             "--accel needs --record FILE, whose sizes file gives the carriage's ramp\n"
             "Try 'steptest-sim --help' for more information."),
            (["--travel", "--sweep", "--accel", "--record", "roll.ini"],
             "--accel: no ramp to sweep: roll.mm's carriagestart, 2386 ticks (1999.7 us), is "
             "not longer than the step time, 2386 ticks (1999.7 us) (rollini set roll.ini "
             "carriagestart=US)"),
            (["--travel", "--sweep", "--accel", "--record", "ex.ini"],
             "--accel: no ramp to sweep: ex.mm gives no carriagestart, the step time the "
             "carriage starts at (rollini set ex.ini carriagestart=US)"),
        )
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = self.sim(*args)
                self.assertEqual((status, out, err.decode()),
                                 (2, "", "steptest-sim: " + message + "\n"))


if __name__ == "__main__":
    unittest.main()
