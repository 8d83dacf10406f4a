"""steptest-sim in a real terminal (a pty): the dialogue, keys without echo
during the tests, the terminal restored after the run, and stop signals
(Ctrl-C, Ctrl-\\, SIGTERM, SIGHUP).

usage: terminal_test.py [STEPTEST-SIM]"""

import os
import select
import signal
import termios
import unittest

from rolltest import motor, run
from rolltest.terminal import Pty, crlf

PROG, = run.take_args("STEPTEST-SIM")
ANNOUNCEMENTS = motor.ANNOUNCEMENTS_OUT


class Terminal(unittest.TestCase):
    def asked(self):
        """The program on a pty, asking the first question."""
        t = Pty([PROG])
        self.addCleanup(t.close)
        t.read_until(b"Enter carriage step time (usec)\r\n")
        return t

    def start(self):
        """The program on a pty, both questions answered as typed (with echo),
        in its first test."""
        t = self.asked()
        t.send(b"1000\n")
        t.read_until(b"Enter roller step time (usec)\r\n")
        t.send(b"2000\n")
        t.read_until(crlf(ANNOUNCEMENTS[0]))
        return t

    def test_whole_run(self):
        t = self.start()
        mode = t.termios()
        self.assertFalse(mode[3] & termios.ICANON, "canonical mode during the tests")
        self.assertFalse(mode[3] & termios.ECHO, "echo during the tests")
        for k in range(1, 6):
            t.send(b"x")
            t.read_until(crlf(ANNOUNCEMENTS[k]))
        t.send(b"zq")  # z ends test 6 and is read; q is discarded
        status, err = t.finish()
        self.assertEqual(status, 0)
        self.assertEqual(err, motor.SIM_FINAL_STATE)
        want = crlf(motor.QUESTIONS.encode().replace(b"(usec)\n", b"(usec)\n%s\n", 2) %
                    (b"1000", b"2000") + b"".join(ANNOUNCEMENTS) + motor.FINISHED.encode())
        self.assertEqual(t.output, want)
        self.assertEqual(t.termios(), t.before, "terminal not restored")
        # Nothing typed for the tests is left for the shell: the key that
        # ended test 6 was read, the rest discarded.
        raw = t.termios()
        raw[3] &= ~termios.ICANON
        termios.tcsetattr(t.slave, termios.TCSANOW, raw)
        self.assertFalse(select.select([t.slave], [], [], 0.3)[0], "input left pending")

    def test_stop_during_tests(self):
        keys = {"ctrl-c": b"\x03", "ctrl-\\": b"\x1c"}
        for how, status_wanted in (("ctrl-c", 130), ("ctrl-\\", 128 + signal.SIGQUIT),
                                   (signal.SIGTERM, 128 + signal.SIGTERM),
                                   (signal.SIGHUP, 128 + signal.SIGHUP)):
            with self.subTest(how=how):
                t = self.start()
                t.send(b"x")
                t.read_until(crlf(ANNOUNCEMENTS[1]))
                t.send(b"x")
                t.read_until(crlf(ANNOUNCEMENTS[2]))
                if how in keys:
                    t.send(keys[how])
                else:
                    t.proc.send_signal(how)
                status, err = t.finish()
                self.assertEqual(status, status_wanted)
                self.assertEqual(err, motor.SIM_FINAL_STATE)
                self.assertTrue(t.output.endswith(crlf(ANNOUNCEMENTS[2])), t.output)
                self.assertEqual(t.termios(), t.before, "terminal not restored")

    def test_ctrl_c_during_questions(self):
        t = self.asked()
        t.send(b"12")
        t.read_until(b"12")
        t.send(b"\x03")
        status, err = t.finish()
        self.assertEqual(status, 130)
        self.assertEqual(err, motor.SIM_FINAL_STATE)
        self.assertNotIn(b"Enter roller", t.output, "went on to the second question")
        self.assertEqual(t.termios(), t.before, "terminal changed")


if __name__ == "__main__":
    unittest.main()
