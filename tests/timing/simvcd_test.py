"""steptest-sim --vcd: the dump read back must be exactly the data port
writes of the six tests (the hold pattern, every step of each test in the
phase order, all coils off), with the timer gate open around them, the
speaker off, and step intervals no shorter than their waits. Also after a
stop signal, and the refusals of a bad argument or an unwritable file.

usage: simvcd_test.py [STEPTEST-SIM]"""

import os
import resource
import select
import signal
import subprocess
import time
import unittest

from rolltest import motor, run, vcdread

SIM, = run.take_args("STEPTEST-SIM")
TICK_NS = 1e9 / 1193182
LINES = vcdread.LINES
CARRIAGE, ROLLER = 20000, 12000


def read_until(p, seen, text, timeout=60):
    """Reads p's standard output onto seen until text is in it; returns seen."""
    deadline = time.monotonic() + timeout
    while text not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([p.stdout], [], [], left)[0]:
            raise AssertionError("waited for %r, saw %r" % (text, seen[-200:]))
        chunk = os.read(p.stdout.fileno(), 4096)
        if not chunk:
            raise AssertionError("ended before %r, saw %r" % (text, seen[-200:]))
        seen += chunk
    return seen


def run_sim(vcd, key_pause, stop_after=None):
    """Runs steptest-sim with the answers on a pipe; key_pause seconds after
    each test's announcement comes a key (or, stop_after seconds after the
    first, a SIGTERM), so that a loaded machine slow to schedule the program
    still sees each test step."""
    p = subprocess.Popen([SIM, "--vcd", vcd], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    p.stdin.write(b"%d\n%d\n" % (CARRIAGE, ROLLER))
    p.stdin.flush()
    seen = b""
    if stop_after is not None:
        seen = read_until(p, seen, motor.ANNOUNCEMENTS[0].encode())
        time.sleep(stop_after)
        p.send_signal(signal.SIGTERM)
        p.wait(timeout=60)  # stdin stays open: no end of input races the signal
    else:
        for test in motor.ANNOUNCEMENTS:
            seen = read_until(p, seen, test.encode())
            time.sleep(key_pause)
            p.stdin.write(b"k")
            p.stdin.flush()
    out, err = p.communicate(timeout=60)
    return p.returncode, seen + out, err


class SimVcd(unittest.TestCase):
    def setUp(self):
        self.tmp = run.scratch_dir(self)
        self.vcd = os.path.join(self.tmp, "run.vcd")

    def check_run(self, tests_expected):
        with open(self.vcd) as f:
            timescale, names, initial, steps = vcdread.parse(f.read())
        self.assertEqual(timescale, "1ns")
        self.assertEqual(names, LINES)
        # The control register unknown (the motor test never writes it), the
        # punch never fired.
        self.assertEqual(initial, {n: "x" if n in vcdread.CONTROL_LINES else "0"
                                   for n in LINES})
        states = vcdread.replay(initial, steps)
        # Port B: the gate opens before the hold pattern and closes after
        # the coils are off; the speaker stays off.
        self.assertTrue(all(s[3] == "0" for s in states), "speaker not always 0")
        gate_changes = [s[2] for k, s in enumerate(states)
                        if k == 0 or s[2] != states[k - 1][2]]
        self.assertEqual(gate_changes, ["1", "0"])
        # Every data write changes the byte (no step repeats the pattern
        # before it), so the data writes are the time steps where the byte
        # changed; all of them come while the gate is open.
        data = vcdread.data_writes(states, 0)
        self.assertTrue(all(g == "1" for t, b, g, _ in states if (t, b) in data),
                        "a data write with the gate closed")
        self.assertEqual((states[0][1], states[-1][1], states[-1][2]), (0, 0, "0"))
        values = [b for _, b in data]
        self.assertEqual(values[:1], [motor.HOLD])
        per_test, end = motor.split_tests(values[1:])
        self.assertEqual(values[1 + end:], [0], "after the steps (of %r)" % values)
        self.assertEqual(sum(1 for s in per_test if s), tests_expected,
                         [len(s) for s in per_test])
        # No step comes before its wait is over (a busy wait cannot end
        # early; the simulated timer may end up to one tick before the full
        # count). The last write, all coils off, is no step: after a stop
        # signal it comes at once.
        for test, idx in zip(motor.TESTS, per_test):
            wait = motor.wait_ticks(test, CARRIAGE, ROLLER) - 1
            for k in idx:
                if 1 + k + 1 < len(data) - 1:
                    dt = data[1 + k + 1][0] - data[1 + k][0]
                    self.assertGreaterEqual(dt, wait * TICK_NS, "interval after step %d" % k)
        return per_test

    def test_six_tests(self):
        # A few steps each: a key on the pipe 0.2 s after each announcement.
        status, out, err = run_sim(self.vcd, 0.2)
        self.assertEqual(status, 0, err)
        self.assertTrue(out.endswith(b"\nTests finished\n"), out[-80:])
        per_test = self.check_run(6)
        print("steps per test:", [len(s) for s in per_test])

    def test_stop_signal(self):
        # During test 1: the dump is complete, coils off, gate closed.
        status, _, _ = run_sim(self.vcd, None, stop_after=0.2)
        self.assertEqual(status, 128 + signal.SIGTERM)
        self.check_run(1)

    def test_refusals(self):
        r = subprocess.run([SIM, "--vcd"], stdin=subprocess.DEVNULL, capture_output=True)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (2, b"", b"steptest-sim: option '--vcd' needs a value\n"
                          b"Try 'steptest-sim --help' for more information.\n"))
        # Refused before anything else (outputs_test.py has every kind).
        nowhere = os.path.join(self.tmp, "no", "x.vcd")
        r = subprocess.run([SIM, "--vcd", nowhere], stdin=subprocess.DEVNULL,
                           capture_output=True)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (2, b"", b"steptest-sim: cannot write %s: No such file or directory\n"
                          % nowhere.encode()))
        # A write that fails (here at a file size limit): said once the test
        # is over; the dump is live, so what was written stays.
        vcd = os.path.join(self.tmp, "limited.vcd")

        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (200, 200))

        r = subprocess.run([SIM, "--vcd", vcd], input=b"1\n1\n", capture_output=True,
                           preexec_fn=limited, timeout=60)
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stdout.endswith(b"Tests finished\n"), r.stdout[-100:])
        self.assertEqual(r.stderr, motor.steptime_slip("the carriage step time", 1) +
                         motor.steptime_slip("the roller step time", 1) +
                         motor.SIM_FINAL_STATE + b"steptest-sim: cannot write %s: "
                         b"File too large\n" % vcd.encode())
        self.assertEqual(os.listdir(self.tmp), ["limited.vcd"])
        self.assertEqual(os.path.getsize(vcd), 200)


if __name__ == "__main__":
    unittest.main()
