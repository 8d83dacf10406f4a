"""steptest-sim --travel and --feed: every data port write of the run read
back from --vcd, step for step (out by exactly the span and back by exactly
the span, round after round, the last pattern the first's, no write that
drives both motors, the coils off at the end), the roller's steps of a feed,
half steps; the sweep's rounds and the step time it recommends, and the
measured moves' commands, with the answers typed on a terminal; a key or
Ctrl-C during a round (back to the start) and a second one (stopped at
once); the live line only on a terminal; the runs refused with status 2.

The runs without keys go on the simulated PC's virtual clock
(--virtual-time), whose step intervals are the same on a loaded machine as
on an idle one; the runs that a key interrupts go in real time.

usage: travel_test.py [STEPTEST-SIM]"""

import os
import re
import signal
import subprocess
import time
import unittest

from rolltest import motion, motor, record, run
from rolltest.motion import CARRIAGE, ROLLER
from rolltest.terminal import TIMEOUT, Pty, crlf

SIM, = run.take_args("STEPTEST-SIM")
FINAL = motor.SIM_FINAL_STATE
FINAL_CLOCK = b"simpc: data=0x00 portb=0x00 timer2 mode=3\n"  # timer 2 never touched

START = ("The carriage starts where it stands: on its mark at the baseline.\n"
         "%s brings it back there and ends the test; a second one stops it at once.\n")
ON_PIPE, ON_TERMINAL = START % "Ctrl-C", START % "A key or Ctrl-C"
BACK = "The carriage has come back to where it started.\n"
LOOK = ("Look at it: on its mark, it lost no step at this step time.\n"
        "Off its mark, it lost steps: try a longer one, such as ")


def roll(folder, name="roll.ini", **fields):
    """A record in folder with the given fields (the step times 2000 and
    3000 us unless given); its path."""
    values = dict(carriagesteptime=2000, rollersteptime=3000)
    values.update(fields)
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(record.record(**values))
    return path


class Case(unittest.TestCase):
    def setUp(self):
        self.tmp = run.scratch_dir(self)
        self.vcd = os.path.join(self.tmp, "run.vcd")

    def sim(self, *args, answers=b"", cwd=None):
        """steptest-sim with args and --vcd on pipes; (status, stdout,
        stderr)."""
        r = subprocess.run([SIM, "--vcd", self.vcd, *args], input=answers,
                           capture_output=True, timeout=TIMEOUT, cwd=cwd)
        return r.returncode, r.stdout, r.stderr

    def moves(self):
        return motion.plain(motion.moves_of(motion.steps_of(motion.writes_of(self.vcd))))

    def intervals(self):
        """The step intervals of each move's steps, in ticks."""
        steps = motion.steps_of(motion.writes_of(self.vcd))
        out = []
        for m in motion.moves_of(steps):
            ts = [s.t for s in steps[m.first.index - 1:m.last.index]]
            out.append([(b - a) * 1193182 / 1e9 for a, b in zip(ts, ts[1:])])
        return out


class Travel(Case):
    def test_a_step_time_under_50_us_is_said(self):
        # rollini check's threshold: 59 ticks are 49.4 us, 60 are 50.3 us. The
        # issue's 2 ticks, 1.7 us, meant as 2 ms: 2386 ticks. Said before the
        # motor moves, and the run goes on as asked.
        for ticks in (2, 59, 60):
            with self.subTest(ticks=ticks):
                status, _, err = self.sim("--virtual-time", "--travel", "--steps", "3",
                                          "--step-time", str(ticks))
                self.assertEqual((status, err),
                                 (0, motor.steptime_slip("the step time", ticks) + FINAL))
                self.assertEqual(self.moves(), [(CARRIAGE, 2, 3), (CARRIAGE, -2, 3)])
        self.assertEqual(motor.steptime_slip("the step time", 2),
                         b"steptest-sim: warning: the step time, 2 ticks (1.7 us), is under 50 "
                         b"us, over 20000 steps a second: milliseconds typed as ticks? (2 ms is "
                         b"2386 ticks)\n")
        self.assertEqual(motor.steptime_slip("the step time", 60), b"")
        # The six tests: the answers' warnings before the first test, each
        # step time its own.
        status, out, err = self.sim("--virtual-time", answers=b"59\n2386\n")
        self.assertEqual(status, 0)
        self.assertEqual(err, motor.steptime_slip("the carriage step time", 59) + FINAL)
        self.assertTrue(out.startswith(motor.QUESTIONS_OUT), out[:200])

    def test_out_and_back(self):
        # The record's span (carriage movement limit less baseline) or
        # --steps, full or half steps, on either timer; each step's interval
        # is its step time (the virtual clock adds the few port accesses of
        # timer 2's reloading, none on the clock timer).
        rec = roll(self.tmp, baseline=240, carriagelimit=477)
        cases = (
            (["--travel", "2", "--record", rec], 2, 237, 2, 2386, "pit"),
            (["--travel=3", "--steps", "13", "--step-time", "50", "--half",
              "--timer", "clock"], 3, 13, 1, 50, "clock"),
            (["--record", rec, "--travel", "--steps", "5", "--timer", "clock"], 1, 5, 2, 2386,
             "clock"),
            (["--travel", "1", "--record", rec, "--step-time", "7", "--half"], 1, 237, 1, 7,
             "pit"),
        )
        for args, rounds, span, d, ticks, timer in cases:
            with self.subTest(args=args):
                status, out, err = self.sim("--virtual-time", *args)
                # A step time under 50 us is said first (rollini check's
                # threshold for a slip of units).
                self.assertEqual((status, err), (0, motor.steptime_slip("the step time", ticks) +
                                                 (FINAL if timer == "pit" else FINAL_CLOCK)),
                                 out)
                moves = self.moves()
                self.assertEqual(moves, [(CARRIAGE, d, span), (CARRIAGE, -d, span)] * rounds)
                # The last step's pattern is the hold pattern of the start.
                writes = motion.writes_of(self.vcd)
                self.assertEqual(writes[-2][1], writes[0][1])
                for iv in self.intervals():
                    low, high = (ticks, ticks + 8) if timer == "pit" else (ticks - 1, ticks + 1)
                    self.assertTrue(all(low <= i <= high for i in iv),
                                    (min(iv), max(iv), ticks))

    def test_text(self):
        rec = roll(self.tmp, baseline=240, carriagelimit=477)
        status, out, _ = self.sim("--virtual-time", "--travel", "2", "--record", rec)
        self.assertEqual(status, 0)
        self.assertEqual(out.decode(), (
            "Travel: 2 rounds of 237 full steps out and back at 2386 ticks (1999.7 us) a step\n"
            + ON_PIPE +
            "Travel done: 2 rounds, 948 full steps at 2386 ticks (1999.7 us) a step.\n"
            + BACK + LOOK + "2223 us: rollini set %s carriagesteptime=2223\n" % rec))
        # Without a record the step time to try is in ticks: 90 % of the
        # speed of 50 ticks is 55.6, rounded up.
        status, out, _ = self.sim("--virtual-time", "--travel", "--steps", "1",
                                  "--step-time", "50")
        self.assertEqual(status, 0)
        self.assertEqual(out.decode(), (
            "Travel: 1 round of 1 full step out and back at 50 ticks (41.9 us) a step\n"
            + ON_PIPE +
            "Travel done: 1 round, 2 full steps at 50 ticks (41.9 us) a step.\n"
            + BACK + LOOK + "--step-time 56\n"))
        # A record whose name reads as an option is named ./-x.ini in the
        # command, as the latency test names it.
        roll(self.tmp, "-x.ini", baseline=240, carriagelimit=241)
        status, out, _ = self.sim("--virtual-time", "--travel", "--record=-x.ini",
                                  cwd=self.tmp)
        self.assertEqual(status, 0)
        self.assertTrue(out.decode().endswith(
            "2223 us: rollini set ./-x.ini carriagesteptime=2223\n"), out)

    def test_feed(self):
        # The roller by the increments times the record's roller steps (or
        # --steps), then the paper's measured advance for the command that
        # stores a roller step's size (a record whose name needs quoting).
        rec = roll(self.tmp, "my roll.ini", rollersteps=7, rollersteptime=300)
        cases = (
            (["--feed", "3", "--record", rec], b"5.25\n", [(ROLLER, 2, 21)],
             "Feed: 3 increments of 7 full steps, 21 roller steps at 358 ticks (300.0 us) a "
             "step\nCtrl-C stops the roller.\n"
             "Feed done: 21 roller steps at 358 ticks (300.0 us) a step.\n"
             "Measure how far the paper moved, in millimetres (Enter skips): 5.25\n"
             "To store the size of a roller step: rollini calibrate '%s' --roller 21,5.25\n"
             % rec),
            (["--feed", "2", "--steps", "5", "--step-time", "30", "--half"], b"\n",
             [(ROLLER, 1, 10)],
             "Feed: 2 increments of 5 half steps, 10 roller steps at 30 ticks (25.1 us) a "
             "step\nCtrl-C stops the roller.\n"
             "Feed done: 10 roller steps at 30 ticks (25.1 us) a step.\n"
             "Measure how far the paper moved, in millimetres (Enter skips): \n"),
            # A figure that is no distance is asked for again; the input's end
            # skips.
            (["--feed", "1", "--steps", "1", "--step-time", "30"], b"12mm\n0.0\n",
             [(ROLLER, 2, 1)],
             "Feed: 1 increment of 1 full step, 1 roller step at 30 ticks (25.1 us) a step\n"
             "Ctrl-C stops the roller.\n"
             "Feed done: 1 roller step at 30 ticks (25.1 us) a step.\n"
             "Measure how far the paper moved, in millimetres (Enter skips): 12mm\n"
             "'12mm' is not a distance in millimetres, such as 261.5\n"
             "Measure how far the paper moved, in millimetres (Enter skips): 0.0\n"
             "'0.0' is not a distance in millimetres, such as 261.5\n"
             "Measure how far the paper moved, in millimetres (Enter skips): \n"),
        )
        for args, answers, moves, text in cases:
            with self.subTest(args=args):
                status, out, err = self.sim("--virtual-time", *args, answers=answers)
                slip = motor.steptime_slip("the step time", 30) if "30" in args else b""
                self.assertEqual((status, err), (0, slip + FINAL))
                self.assertEqual(out.decode(), text)
                self.assertEqual(self.moves(), moves)

    def test_measure_on_a_pipe(self):
        # The distance typed after the first move out; the rounds go on.
        rec = roll(self.tmp, baseline=100, carriagelimit=130)
        status, out, err = self.sim("--virtual-time", "--travel", "2", "--measure",
                                    "--record", rec, answers=b" 29.75 \n")
        self.assertEqual((status, err), (0, FINAL))
        self.assertEqual(self.moves(), [(CARRIAGE, 2, 30), (CARRIAGE, -2, 30)] * 2)
        self.assertEqual(out.decode(), (
            "Travel: 2 rounds of 30 full steps out and back at 2386 ticks (1999.7 us) a step\n"
            + ON_PIPE +
            "The carriage stands 30 full steps out from its start.\n"
            "Measure how far it moved, in millimetres (Enter skips):  29.75 \n"
            "Travel done: 2 rounds, 120 full steps at 2386 ticks (1999.7 us) a step.\n"
            + BACK + LOOK + "2223 us: rollini set %s carriagesteptime=2223\n"
            "If the carriage is back on its mark, store the size of its step:\n"
            "  rollini calibrate %s --carriage 30,29.75\n" % (rec, rec)))

    def test_refused(self):
        # Status 2, one line, nothing touched (not even the simulated PC's
        # final state is printed).
        short = os.path.join(self.tmp, "short.ini")
        with open(short, "wb") as f:
            f.write(bytes(669))
        missing = os.path.join(self.tmp, "none.ini")
        same = roll(self.tmp, "same.ini", baseline=500, carriagelimit=500)
        inside = roll(self.tmp, "inside.ini", baseline=500, carriagelimit=400)
        zero = roll(self.tmp, "zero.ini", baseline=500, carriagelimit=900,
                    carriagesteptime=0)
        noroller = roll(self.tmp, "noroller.ini", rollersteps=0)
        cases = (
            (["--travel", "--record", same],
             "%s: its carriage movement limit, 500 steps, is not beyond its baseline, 500 "
             "steps: no span to travel (--steps N gives one)" % same),
            (["--travel", "--record", inside],
             "%s: its carriage movement limit, 400 steps, is not beyond its baseline, 500 "
             "steps: no span to travel (--steps N gives one)" % inside),
            (["--travel", "--record", zero],
             "%s: its Carriage Step Time (us), 0, is outside 1 to 1,000,000,000 (rollsetup "
             "sets it)" % zero),
            (["--feed", "2", "--record", noroller],
             "%s: its Roller Steps Per Increment (steps), 0, is outside 1 to 1,000,000,000 "
             "(rollsetup sets it)" % noroller),
            (["--travel", "--record", missing],
             "cannot read the record %s: No such file or directory" % missing),
            (["--feed", "1", "--record", short],
             "%s is not a setup record: it is not 670 bytes long" % short),
        )
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = self.sim(*args)
                self.assertEqual((status, out, err),
                                 (2, b"", b"steptest-sim: " + message.encode() + b"\n"))
        # --steps gives a span where the record has none.
        status, _, _ = self.sim("--virtual-time", "--travel", "--record", same, "--steps", "3")
        self.assertEqual(status, 0)
        self.assertEqual(self.moves(), [(CARRIAGE, 2, 3), (CARRIAGE, -2, 3)])


class OnATerminal(Case):
    def pty(self, *args):
        t = Pty([SIM, "--vcd", self.vcd, *args])
        self.addCleanup(t.close)
        return t

    def test_sweep(self):
        # Answers y, y, n, each one key (the first with the Enter of a habit
        # after it, which is dropped: it stops no move; x, which is no
        # answer, asked again): rounds at 2386 ticks (the record's 2000 us),
        # 2147 (90 % of 2386 is 2147.4) and 1932 (1932.3); the last that
        # passed, 2147 ticks, is 1799.4 us, and 90 % of its speed 1999.3 us:
        # 2000 us recommended. The clock timer's steps on the virtual clock
        # are exactly their step times apart.
        rec = roll(self.tmp, baseline=10, carriagelimit=30)
        t = self.pty("--virtual-time", "--timer", "clock", "--travel", "--sweep",
                     "--record", rec)
        for answers in ([b"y\r"], [b"x", b"y"], [b"n"]):
            for answer in answers:
                t.read_until(b"Back on the mark? [y/n] ")
                t.send(answer)
        status, err = t.finish()
        self.assertEqual((status, err), (0, FINAL_CLOCK))
        self.assertEqual(self.moves(), [(CARRIAGE, 2, 20), (CARRIAGE, -2, 20)] * 3)
        for iv, ticks in zip(self.intervals(), (2386, 2386, 2147, 2147, 1932, 1932)):
            self.assertTrue(all(abs(i - ticks) <= 1 for i in iv), (min(iv), max(iv), ticks))
        lines = [line for line in t.output.split(b"\r\n") if not line.startswith(b"\r")]
        self.assertEqual(lines[-12:], [
            b"Round 2 done at 2147 ticks (1799.4 us) a step.",
            b"Back on the mark? [y/n] x",
            b"Please answer y or n.",
            b"Back on the mark? [y/n] y",
            b"Round 3 done at 1932 ticks (1619.2 us) a step.",
            b"Back on the mark? [y/n] n",
            b"Sweep done: 3 rounds, 120 full steps from 2386 to 1932 ticks a step.",
            BACK.encode()[:-1],
            b"The last step time that passed: 2147 ticks (1799.4 us) a step.",
            b"Recommended, at 90 % of its speed: 2000 us a step; to store it:",
            b"  rollini set %s carriagesteptime=2000" % rec.encode(),
            b""])
        self.assertEqual(t.termios(), t.before, "terminal not restored")

    def test_sweep_down_to_a_tick(self):
        # From 4 ticks, a tick less each round (90 % of it rounds to itself),
        # never below 1 tick: 1 tick passes and ends the sweep; 90 % of its
        # speed is 0.93 us, 1 us rounded up. A no on the first round
        # recommends only a longer step time (here in ticks: 90 % of the
        # speed of 4 ticks is 4.4, 5 rounded up).
        for answers, times, end in (
                (b"yyyy", (4, 3, 2, 1),
                 [b"1 tick is the shortest step time.",
                  b"The last step time that passed: 1 tick (0.8 us) a step.",
                  b"Recommended, at 90 % of its speed: 1 us a step; to store it:",
                  b"  rollini set roll.ini carriagesteptime=1", b""]),
                (b"n", (4,),
                 [b"No step time passed: sweep again from a longer one, such as "
                  b"--step-time 5", b""])):
            with self.subTest(answers=answers):
                t = self.pty("--virtual-time", "--travel", "--sweep", "--steps", "3",
                             "--step-time", "4")
                for a in answers:
                    t.read_until(b"Back on the mark? [y/n] ")
                    t.send(bytes([a]))
                status, err = t.finish()
                self.assertEqual((status, err), (0, motor.steptime_slip("the step time", 4) +
                                                 FINAL))
                self.assertEqual(self.moves(), [(CARRIAGE, 2, 3), (CARRIAGE, -2, 3)] *
                                 len(times))
                lines = t.output.split(b"\r\n")
                self.assertEqual(lines[-len(end):], end)
                done = [line for line in lines if line.startswith(b"Round ")]
                self.assertEqual(done, [b"Round %d done at %d %s" % (
                    k + 1, n, b"tick (0.8 us) a step." if n == 1 else
                    b"ticks (%s us) a step." % {4: b"3.4", 3: b"2.5", 2: b"1.7"}[n])
                    for k, n in enumerate(times)])

    def test_sweep_rounds_to_the_nearest_tick(self):
        # 90 % of 15 ticks is 13.5, rounded to 14 (not cut to 13); of 14,
        # 12.6, 13. The rounds' step times as the trace has them too.
        t = self.pty("--virtual-time", "--timer", "clock", "--travel", "--sweep", "--steps",
                     "3", "--step-time", "15")
        for answer in (b"y", b"y", b"n"):
            t.read_until(b"Back on the mark? [y/n] ")
            t.send(answer + b"\n")
        status, err = t.finish()
        self.assertEqual((status, err), (0, motor.steptime_slip("the step time", 15) +
                                         FINAL_CLOCK))
        done = [line for line in t.output.split(b"\r\n") if line.startswith(b"Round ")]
        self.assertEqual(done, [b"Round 1 done at 15 ticks (12.6 us) a step.",
                                b"Round 2 done at 14 ticks (11.7 us) a step.",
                                b"Round 3 done at 13 ticks (10.9 us) a step."])
        for iv, ticks in zip(self.intervals(), (15, 15, 14, 14, 13, 13)):
            self.assertTrue(all(abs(i - ticks) <= 1 for i in iv), (min(iv), max(iv), ticks))

    def test_measure(self):
        # The question after the first move out, typed with echo; a wrong
        # figure asked again.
        t = self.pty("--virtual-time", "--travel", "--measure", "--steps", "40",
                     "--step-time", "100", "--half", "--record",
                     roll(self.tmp, baseline=10, carriagelimit=20))
        t.read_until(b"The carriage stands 40 half steps out from its start.\r\n"
                     b"Measure how far it moved, in millimetres (Enter skips): ")
        t.send(b"1,5\n")
        t.read_until(b"'1,5' is not a distance in millimetres, such as 261.5\r\n"
                     b"Measure how far it moved, in millimetres (Enter skips): ")
        t.send(b"1.5\n")
        status, err = t.finish()
        self.assertEqual((status, err), (0, FINAL))
        self.assertEqual(self.moves(), [(CARRIAGE, 1, 40), (CARRIAGE, -1, 40)])
        self.assertTrue(t.output.endswith(
            b"If the carriage is back on its mark, store the size of its step:\r\n"
            b"  rollini calibrate %s --carriage 40,1.5\r\n" %
            os.path.join(self.tmp, "roll.ini").encode()), t.output[-300:])
        self.assertEqual(t.termios(), t.before, "terminal not restored")

    def test_keys(self):
        # In real time, 0.6 ms steps: a key or Ctrl-C in the first round's
        # move out brings the carriage back to its start by the steps it
        # made and ends the run; a second one during the way back stops it
        # at once and says where it stands. The first comes once the live
        # line shows 1000 steps out, not after a time: the way back then
        # lasts 0.6 s at least, however little of the core the program had
        # on the way out.
        keys = {"key": b"k", "ctrl-c": b"\x03"}
        for first, second in (("key", None), ("ctrl-c", None), ("key", "key"),
                              ("ctrl-c", "ctrl-c"), ("key", "ctrl-c")):
            with self.subTest(first=first, second=second):
                t = self.pty("--travel", "3", "--steps", "20000", "--step-time", "716")
                t.read_until(crlf(ON_TERMINAL.encode()) + b"\rround 1 of 3: out ")
                while True:
                    t.read_until(b" of 20000 steps")
                    m = re.search(rb"out +([0-9]+) of 20000 steps$", t.output[:t.mark])
                    if m and int(m.group(1)) >= 1000:
                        break
                t.send(keys[first])
                t.read_until(b"\rround 1 of 3: back ")
                if second:
                    t.send(keys[second])
                status, err = t.finish()
                self.assertEqual((status, err), (1, FINAL))
                moves = self.moves()
                self.assertEqual(len(moves), 2, moves)
                (m1, d1, out), (m2, d2, back) = moves
                self.assertEqual((m1, d1, m2, d2), (CARRIAGE, 2, CARRIAGE, -2))
                self.assertLess(out, 20000, "the key came after the move out")
                lines = t.output.split(b"\r\n")
                if second is None:
                    self.assertEqual(back, out)
                    self.assertEqual(b"\n".join(lines[-5:]), (
                        b"Travel ended early in round 1: %d full steps at 716 ticks (600.1 us) "
                        b"a step.\n" % (2 * out) + (BACK + LOOK).encode() +
                        b"--step-time 796\n"))
                else:
                    self.assertLess(back, out, "the second key came after the way back")
                    self.assertEqual(lines[-2:], [
                        b"Stopped at once: the carriage stands %d full steps out from its "
                        b"start; the coils are off." % (out - back), b""])
                self.assertEqual(t.termios(), t.before, "terminal not restored")

    def test_live_line_only_on_a_terminal(self):
        # On a terminal the line is rewritten as the steps go, at most ten
        # times a second; on a pipe there is none.
        args = ["--travel", "2", "--steps", "300", "--step-time", "1193"]
        began = time.monotonic()
        t = self.pty(*args)
        status, _ = t.finish()
        took = time.monotonic() - began
        self.assertEqual(status, 0)
        text = t.output.split(crlf(ON_TERMINAL.encode()))[1]
        live = text.split(b"\r\n")[0].split(b"\r")[1:]
        self.assertGreater(len(live), 2, text)
        self.assertLessEqual(len(live), 10 * took + 2, "%d lines in %.2f s" % (len(live), took))
        self.assertEqual(live[-1], b"round 2 of 2: back 300 of 300 steps")
        rounds = [line.split(b":")[0] for line in live]
        self.assertEqual(rounds, sorted(rounds))
        status, out, _ = self.sim(*args)
        self.assertEqual(status, 0)
        self.assertNotIn(b"\r", out)
        self.assertNotIn(b"round 1 of 2:", out)


class Signals(Case):
    """What keeps the coils off applies to the travel as to the motor test:
    Ctrl-Z and fg under an interactive bash, SIGTERM (stopped at once),
    SIGKILL (the guard)."""

    ARGS = ["--travel", "--steps", "2000", "--step-time", "716"]  # 1.2 s out

    def test_ctrl_z_and_fg(self):
        prompt = b"PROMPT> "
        err = os.path.join(self.tmp, "err")
        t = Pty(["env", "PS1=" + prompt.decode(), "TERM=dumb", "bash", "--norc",
                 "--noprofile", "--noediting", "-i"], stderr_on_terminal=True)
        self.addCleanup(t.close)
        t.read_until(prompt)
        t.send(b"set -b\n")
        t.read_until(prompt)
        shell_mode = t.termios()
        t.send(b"%s --vcd %s %s 2>%s\n" % (SIM.encode(), self.vcd.encode(),
                                           " ".join(self.ARGS).encode(), err.encode()))
        t.read_until(b"\rround 1 of 1: out ")
        time.sleep(0.4)
        t.send(b"\x1a")
        t.read_until(b"Stopped")
        t.read_until(prompt)
        stopped = time.monotonic()
        writes = motion.writes_of(self.vcd)  # flushed as the program stopped
        self.assertEqual(writes[-1][1], 0, "coils on while stopped")
        self.assertEqual(t.termios(), shell_mode, "terminal not restored while stopped")
        time.sleep(0.3)
        t.send(b"fg\n")
        t.read_until(b"Travel done: 1 round, 4000 full steps")
        t.read_until(prompt)
        t.send(b"echo status=$?\n")
        t.read_until(b"status=0\r\n")
        self.assertEqual(t.termios(), shell_mode, "terminal not restored")
        steps = motion.steps_of(motion.writes_of(self.vcd), pauses=True)
        self.assertEqual(motion.plain(motion.moves_of(steps)),
                         [(CARRIAGE, 2, 2000), (CARRIAGE, -2, 2000)])
        pauses = [k for k, s in enumerate(steps) if s.motor is None]
        self.assertEqual(len(pauses), 1, pauses)
        k = pauses[0]
        self.assertEqual(steps[k + 1].d, 0, "the pattern back after the pause")
        self.assertGreater((steps[k + 1].t - steps[k].t) / 1e9, 0.3, "coils back before fg")
        with open(err, "rb") as f:
            self.assertEqual(f.read(), FINAL)

    def test_sigterm(self):
        # Stopped at once, where it stands: 128 + SIGTERM.
        t = Pty([SIM, "--vcd", self.vcd, *self.ARGS])
        self.addCleanup(t.close)
        t.read_until(b"\rround 1 of 1: out ")
        time.sleep(0.3)
        t.proc.send_signal(signal.SIGTERM)
        status, err = t.finish()
        self.assertEqual((status, err), (128 + signal.SIGTERM, FINAL))
        (m, d, out), = self.moves()
        self.assertEqual((m, d), (CARRIAGE, 2))
        self.assertTrue(t.output.endswith(
            b"\r\nStopped at once: the carriage stands %d full steps out from its start; "
            b"the coils are off.\r\n" % out), t.output[-200:])
        self.assertEqual(t.termios(), t.before, "terminal not restored")

    def test_killed(self):
        # SIGKILL: the guard switches the coils off, restores the terminal
        # and says so.
        t = Pty([SIM, *self.ARGS])
        self.addCleanup(t.close)
        t.read_until(b"\rround 1 of 1: out ")
        t.proc.send_signal(signal.SIGKILL)
        status, err = t.finish()
        self.assertEqual(status, -signal.SIGKILL)
        self.assertEqual(err, b"steptest-sim: the motor test ended abnormally; "
                         b"the coils are off\n")
        self.assertEqual(t.termios(), t.before, "terminal not restored")


if __name__ == "__main__":
    unittest.main()
