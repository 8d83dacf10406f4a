"""steptest-sim's two timers in a real terminal (a pty): the clock timer runs
the whole dialogue without touching timer 2 or port B; a dead timer 2 ends
the first test within about a second with the coils off, a message, status
1 and the terminal restored.

usage: timers_test.py [STEPTEST-SIM]"""

import time
import unittest

from rolltest import motor, run
from rolltest.terminal import Pty, crlf

PROG, = run.take_args("STEPTEST-SIM")
ANNOUNCEMENTS = motor.ANNOUNCEMENTS_OUT
DEAD = (b"steptest-sim: timer 2 does not run on this PC (a wait of at most 65536 ticks did "
        b"not end within a second); use --timer clock\n")


class Timers(unittest.TestCase):
    def start(self, *args):
        """The program on a pty with args, both questions answered, in its
        first test; the time just before the last answer was sent, which
        comes before the first wait however late the announcement is read."""
        t = Pty([PROG] + list(args))
        self.addCleanup(t.close)
        t.read_until(b"Enter carriage step time (usec)\r\n")
        t.send(b"1000\n")
        t.read_until(b"Enter roller step time (usec)\r\n")
        answered = time.monotonic()
        t.send(b"2000\n")
        t.read_until(crlf(ANNOUNCEMENTS[0]))
        return t, answered

    def test_clock_timer_whole_run(self):
        t, _ = self.start("--timer", "clock")
        for k in range(1, 6):
            t.send(b"x")
            t.read_until(crlf(ANNOUNCEMENTS[k]))
        t.send(b"z")
        status, err = t.finish()
        self.assertEqual(status, 0)
        # Timer 2 and port B as the simulated PC's reset left them.
        self.assertEqual(err, b"simpc: data=0x00 portb=0x00 timer2 mode=3\n")
        self.assertTrue(t.output.endswith(crlf(motor.FINISHED.encode())))
        self.assertEqual(t.termios(), t.before, "terminal not restored")

    def test_dead_timer(self):
        t, began = self.start("--dead-timer")
        status, err = t.finish()
        took = time.monotonic() - began
        self.assertEqual(status, 1)
        self.assertEqual(err, DEAD + motor.SIM_FINAL_STATE)
        self.assertEqual(t.output, crlf(motor.QUESTIONS.encode().replace(
            b"(usec)\n", b"(usec)\n%s\n", 2) % (b"1000", b"2000") + ANNOUNCEMENTS[0]))
        self.assertEqual(t.termios(), t.before, "terminal not restored")
        # One wait of at most 65,536 ticks is given a second; a loaded
        # machine may take longer to get there and out.
        self.assertGreaterEqual(took, 1.0)
        self.assertLess(took, 5.0)


if __name__ == "__main__":
    unittest.main()
