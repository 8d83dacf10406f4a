"""steptest-sim --latency on the real clock: the line of figures only on a
terminal, the summary and its exit status, an early end by a key or Ctrl-C,
the CSV, the coils off throughout (no coil line ever 1 in the VCD),
a SIGSTOP of 100 ms in the middle of a run found whatever the load, and a
pause (SIGTSTP, SIGCONT) left out of the figures; and
the motor test's step times taken from a record (--record).

Where the program gets SCHED_FIFO, the test runs one real-time priority
above it (proc.above_realtime), so that its busy waits do not hold off the
keys and signals the test sends; CTest runs it alone (RUN_SERIAL), so that
they do not hold off the tests beside it either.

usage: latency_test.py [STEPTEST-SIM [SOURCEDIR]]"""

import contextlib
import csv
import os
import re
import signal
import subprocess
import time
import unittest

from rolltest import motor, run, vcdread
from rolltest.proc import above_realtime, process_state, wait_until
from rolltest.terminal import Pty, crlf

SIM, TOP = run.take_args("STEPTEST-SIM", "SOURCEDIR")
FIGURES = re.compile(rb"^(lateness|interval error) \(us\) +(-?[0-9.]+) +(-?[0-9.]+) +"
                     rb"(-?[0-9.]+) +(-?[0-9.]+) +(-?[0-9.]+)\r?$", re.M)
VERDICT = re.compile(rb"Verdict: the worst lateness, (-?[0-9.]+) us, is ([^\r\n]*)\.")
BANDS = [b"very good", b"usable", b"not for software stepping", b"unusable"]
# The line before the questions with the example record's step times.
RECORD_LINE = ("The answers shown are timer ticks converted from the record's microseconds: "
               "2386 ticks = 2000 us, the record's carriage step time; 3580 ticks = 3000 us, "
               "its roller step time.\n")


def figures(out):
    """{"lateness": [min, median, p99, p99.9, max], "interval error": ...}, in us."""
    return {m.group(1).decode(): [float(x) for x in m.groups()[1:]]
            for m in FIGURES.finditer(out)}


def band(out):
    """The verdict's band (1 to 4) and the worst lateness in us."""
    m = VERDICT.search(out)
    assert m, out
    return 1 + [m.group(2).startswith(b) for b in BANDS].index(True), float(m.group(1))


class Latency(unittest.TestCase):
    def setUp(self):
        stack = contextlib.ExitStack()
        stack.enter_context(above_realtime())
        self.addCleanup(stack.close)

    def scratch(self, name):
        return os.path.join(run.scratch_dir(self), name)

    def test_on_a_pipe(self):
        """No terminal: no line of figures, no key (input that ends is none),
        the summary after the seconds asked for, the CSV, the status of the
        band, and no coil on."""
        vcd, hist = self.scratch("run.vcd"), self.scratch("h.csv")
        t0 = time.monotonic()
        r = subprocess.run([SIM, "--latency", "2", "--vcd", vcd, "--histogram", hist,
                            "--period", "500"], stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=30)
        took = time.monotonic() - t0
        self.assertGreaterEqual(took, 2.0)
        self.assertNotIn(b"\r", r.stdout)
        m = re.match(rb"Latency test: ([0-9.]+) s, ([0-9]+) waits of 500 ticks \(419\.0 us\) "
                     rb"on timer 2\n", r.stdout)
        self.assertTrue(m, r.stdout[:200])
        self.assertGreaterEqual(float(m.group(1)), 2.0)
        waits = int(m.group(2))
        f = figures(r.stdout)
        self.assertEqual(set(f), {"lateness", "interval error"}, r.stdout)
        for row in f.values():
            self.assertEqual(row[:4], sorted(row[:4]), r.stdout)
        b, worst = band(r.stdout)
        self.assertEqual(worst, f["lateness"][4])
        self.assertEqual(r.returncode, 0 if b <= 2 else 1)
        self.assertEqual(r.stderr, motor.SIM_FINAL_STATE)
        with open(hist) as h:
            rows = list(csv.reader(h))
        self.assertEqual(rows[0], ["lateness_us", "count"])
        self.assertEqual(rows[-1][0], ">=10000")
        self.assertEqual(sum(int(n) for _, n in rows[1:]), waits)
        with open(vcd) as v:
            _, _, initial, steps = vcdread.parse(v.read())
        self.assertEqual(vcdread.byte_of(initial), 0)
        self.assertEqual([b for _, b, _, _ in vcdread.replay(initial, steps)
                          if b != 0], [], "a coil switched on")

    def latency_on_pty(self, *args):
        t = Pty([SIM, "--latency"] + list(args))
        self.addCleanup(t.close)
        return t

    def test_key_on_a_terminal(self):
        """On a terminal: the line of figures rewritten in place, a key ends
        the run early, the summary follows; the terminal as it was."""
        t = self.latency_on_pty("60", "--timer", "clock")
        t.read_until(b"\r")
        t.read_until(b" waits   lateness us: min ")
        time.sleep(1.2)  # two more lines at least
        t.send(b"q")
        status, err = t.finish()
        lines = t.output.split(b"\r\n")
        self.assertGreaterEqual(lines[0].count(b"\r"), 3, lines[0])
        self.assertTrue(lines[1].startswith(b"Latency test: "), t.output)
        self.assertIn(b"on the clock timer, ended early by a key\r\n", t.output)
        self.assertEqual(status, 0 if band(t.output)[0] <= 2 else 1)
        self.assertEqual(err, b"simpc: data=0x00 portb=0x00 timer2 mode=3\n")
        self.assertEqual(t.termios(), t.before, "terminal not restored")

    def test_ctrl_c(self):
        """Ctrl-C ends the run early; the summary of what it measured still
        comes, and the status is the band's."""
        t = self.latency_on_pty()
        t.read_until(b" waits   lateness us: min ")
        t.send(b"\x03")
        status, err = t.finish()
        self.assertIn(b", ended early by SIGINT (Ctrl-C)\r\n", t.output)
        self.assertEqual(status, 0 if band(t.output)[0] <= 2 else 1)
        self.assertEqual(err, motor.SIM_FINAL_STATE)

    def test_stopped_for_100_ms(self):
        """SIGSTOP for 100 ms in the middle of a run: a wait at least 100 ms
        late, the last band, status 1, whatever else the machine does. (The
        stop begins somewhere in a wait of 1 ms, so it lasts that much more.)"""
        t = self.latency_on_pty("3")
        t.read_until(b" waits   lateness us: min ")
        t.proc.send_signal(signal.SIGSTOP)
        time.sleep(0.102)
        t.proc.send_signal(signal.SIGCONT)
        status, _ = t.finish()
        b, worst = band(t.output)
        self.assertGreaterEqual(worst, 100000.0)
        self.assertEqual((b, status), (4, 1))

    def test_paused_on_a_pipe(self):
        """SIGTSTP and SIGCONT a second later with standard input a pipe (in
        a process group of its own, not orphaned, so that it does stop), on
        both timers: the time stopped is left out of every figure. The run
        measures its 2 s as without the pause, and so lasts the stop longer;
        no wait and no interval is late by anything near the stop. The stop
        is timed from when it is seen to when SIGCONT is sent, which it lasts
        at least: the time the kill() itself takes is not the stop's (the
        program that SIGCONT wakes may have the core before kill() returns)."""
        for timer, final in (("pit", motor.SIM_FINAL_STATE),
                             ("clock", b"simpc: data=0x00 portb=0x00 timer2 mode=3\n")):
            with self.subTest(timer=timer):
                t0 = time.monotonic()
                p = subprocess.Popen([SIM, "--latency", "2", "--timer", timer],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=os.setpgrp)
                self.addCleanup(p.kill)
                time.sleep(0.5)
                p.send_signal(signal.SIGTSTP)
                wait_until(lambda: process_state(p.pid) == "T", "the stop")
                t_stopped = time.monotonic()
                time.sleep(1.0)
                stopped = time.monotonic() - t_stopped
                p.send_signal(signal.SIGCONT)
                out, err = p.communicate(timeout=30)
                took = time.monotonic() - t0
                self.assertEqual(err, final)
                m = re.match(rb"Latency test: ([0-9.]+) s, ", out)
                self.assertTrue(m, out[:200])
                f = figures(out)
                self.assertLess(f["lateness"][4], 500000.0, out)
                self.assertLess(f["interval error"][4], 500000.0, out)
                self.assertEqual(band(out)[1], f["lateness"][4])
                self.assertGreaterEqual(float(m.group(1)), 2.0)
                self.assertLess(float(m.group(1)), 2.5)
                self.assertGreaterEqual(took, 2.0 + stopped)


class Record(unittest.TestCase):
    def test_step_times_from_the_example_record(self):
        """--record: the example's 2000 and 3000 us become 2386 and 3580
        ticks, printed at their questions after the line that says so;
        nothing is read for them."""
        p = subprocess.run([SIM, "--record", os.path.join(TOP, "examples", "roll.ini")],
                           input=b"", capture_output=True, timeout=30)
        want = motor.QUESTIONS.replace("(usec)\n", "(usec)\n%d\n", 2) % (2386, 3580)
        want = want.replace(motor.ASK_CARRIAGE, RECORD_LINE + motor.ASK_CARRIAGE)
        self.assertEqual(p.stdout.decode(),
                         want + "".join(motor.ANNOUNCEMENTS) + motor.FINISHED)
        self.assertEqual((p.returncode, p.stderr), (0, motor.SIM_FINAL_STATE))

    def test_refused_before_any_port(self):
        """A record that cannot be read, or that is no record: one line,
        status 1, nothing printed, no port touched."""
        empty = os.path.join(run.scratch_dir(self), "roll.ini")
        open(empty, "wb").close()
        for path, why in ((empty, b"is not a setup record: it is not 670 bytes long"),
                          ("/nonexistent/roll.ini", b"No such file or directory")):
            with self.subTest(path=path):
                vcd = os.path.join(run.scratch_dir(self), "run.vcd")
                r = subprocess.run([SIM, "--record", path, "--vcd", vcd], input=b"",
                                   capture_output=True, timeout=30)
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertTrue(r.stderr.startswith(b"steptest-sim: "), r.stderr)
                self.assertTrue(r.stderr.endswith(why + b"\n"), r.stderr)
                self.assertFalse(os.path.exists(vcd))


if __name__ == "__main__":
    unittest.main()
