"""steptest-sim with standard input on a pipe or a file: no terminal
settings, keys read from the pipe, its end counting as a key.

usage: pipe_test.py [STEPTEST-SIM]"""

import select
import signal
import statistics
import subprocess
import tempfile
import time
import unittest

from rolltest import motor, run
from rolltest.terminal import TIMEOUT

PROG, = run.take_args("STEPTEST-SIM")
QUESTIONS, ANNOUNCEMENTS, ALL = motor.QUESTIONS_OUT, motor.ANNOUNCEMENTS_OUT, motor.WHOLE_RUN_OUT


class Pipe(unittest.TestCase):
    def start_first_test(self, answers):
        """The program on pipes, answered and waiting in its first test;
        returns it, what it printed so far and the deadline of the test."""
        p = subprocess.Popen([PROG], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.addCleanup(p.kill)
        p.stdin.write(answers)
        p.stdin.flush()
        out = b""
        want = QUESTIONS + ANNOUNCEMENTS[0]
        deadline = time.monotonic() + TIMEOUT
        while out != want and time.monotonic() < deadline:
            if select.select([p.stdout], [], [], 0.1)[0]:
                out += p.stdout.read1(4096)
        self.assertEqual(out, want)
        return p, out, deadline

    def test_input_ends(self):
        for given in [b"1000\n2000\n", b"", b"1000 2000 abc", b"x\n"]:
            with self.subTest(given=given):
                r = subprocess.run([PROG], input=given, capture_output=True,
                                   timeout=TIMEOUT)
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stdout, ALL)
                self.assertEqual(r.stderr, motor.SIM_FINAL_STATE)

    def test_stop_during_a_long_answer(self):
        """SIGTERM while an answer of 5 MB of digits, all there already, is
        read (a wait for input that finds it at once lets no signal in): the
        program ends within 100 ms (the median of three runs), coils off."""
        took = []
        with tempfile.TemporaryFile() as answer:
            answer.write(b"1" * (5 << 20))
            for _ in range(3):
                answer.seek(0)
                p = subprocess.Popen([PROG], stdin=answer, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                self.addCleanup(p.kill)
                out = p.stdout.read(len(motor.QUESTIONS.split("\n")[0]))
                self.assertTrue(motor.QUESTIONS.startswith(out.decode()), out)
                time.sleep(0.05)
                t0 = time.monotonic()
                p.send_signal(signal.SIGTERM)
                _, err = p.communicate(timeout=TIMEOUT)
                took.append(time.monotonic() - t0)
                self.assertEqual((p.returncode, err), (128 + signal.SIGTERM,
                                                       motor.SIM_FINAL_STATE))
        self.assertLess(statistics.median(took), 0.1, took)

    def test_keys_on_pipe(self):
        p, out, deadline = self.start_first_test(b"1000\n2000\n")
        time.sleep(0.2)
        self.assertIsNone(p.poll(), "test 1 did not wait for a key")
        p.stdin.write(b"k")
        p.stdin.flush()
        out += p.stdout.read1(4096)
        while not out.endswith(ANNOUNCEMENTS[1]) and time.monotonic() < deadline:
            out += p.stdout.read1(4096)
        time.sleep(0.2)
        self.assertIsNone(p.poll(), "test 2 did not wait for a key")
        p.stdin.close()  # the end of input ends the remaining tests
        p.stdin = None
        rest, err = p.communicate(timeout=TIMEOUT)
        self.assertEqual(out + rest, ALL)
        self.assertEqual(err, motor.SIM_FINAL_STATE)
        self.assertEqual(p.returncode, 0)

    def test_signal_with_input_waiting(self):
        # SIGTERM during a long wait, after a key came or the input ended in
        # that wait: the signal ends the wait, and at the key test that
        # follows it must win over the input (no second test).
        for what in ("key", "end"):
            with self.subTest(what=what):
                p, out, _ = self.start_first_test(b"3000000\n2000\n")  # steps of 2.5 s
                time.sleep(0.3)  # in the first wait
                if what == "key":
                    p.stdin.write(b"k")
                    p.stdin.flush()
                else:
                    p.stdin.close()
                    p.stdin = None
                time.sleep(0.2)
                p.send_signal(signal.SIGTERM)
                rest, err = p.communicate(timeout=TIMEOUT)
                self.assertEqual(p.returncode, 128 + signal.SIGTERM)
                self.assertEqual(out + rest, QUESTIONS + ANNOUNCEMENTS[0])
                self.assertEqual(err, motor.SIM_FINAL_STATE)

if __name__ == "__main__":
    unittest.main()
