"""rollsetup in a real terminal (a pty): the screen is cleared first, each
prompt is on the screen before the answer is typed, answers echo, and the
saved bytes are right.

usage: terminal_test.py [ROLLSETUP]"""
import os
import shutil
import tempfile
import unittest

from harness import PROGRAM
from rolltest import record
from rolltest.editor import BANNER
from rolltest.terminal import Pty, crlf

CLEAR = b"\x1b[2J\x1b[H"


class Terminal(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rollsetup-tty.")
        self.rec = record.record(count=1, baseline=7)
        with open(os.path.join(self.dir, "roll.ini"), "wb") as f:
            f.write(self.rec)
        self.t = Pty([PROGRAM], cwd=self.dir, stderr_on_terminal=True)

    def tearDown(self):
        self.t.close()
        shutil.rmtree(self.dir)

    def answer(self, prompt, typed):
        t = self.t
        t.read_until(prompt)
        # Nothing may follow the prompt yet: the program waits for the answer.
        self.assertEqual(t.unmatched(), b"", t.output[-100:])
        t.send(typed + b"\r")  # Enter on a terminal sends CR
        start = t.mark
        t.read_until(typed + b"\r\n")  # the echo, right after the prompt
        self.assertEqual(t.output[start:t.mark], typed + b"\r\n")

    def test_dialogue_on_a_terminal(self):
        self.answer(b"LPT Port [1] : ", b"2")
        self.answer(b"MIDI Channel [1] : ", b"")
        self.answer(b"Baseline Relative to Edge (steps) [7] : ", b"0")
        self.t.read_until(b"Valid range : 1 to 1,000,000,000 inclusive\r\n")
        self.answer(b"Baseline Relative to Edge (steps) [7] : ", b"1234")
        for label in (b"Carriage Movement Limit (steps) [0] : ",
                      b"Carriage Step Time (us) [0] : ",
                      b"Roller Steps Per Increment (steps) [0] : ",
                      b"Roller Step Time (us) [0] : ",
                      b"Time Value of Roller Increment (us) [0] : ",
                      b"Punch Time (us) [0] : ",
                      b"Number of Notes [1] : "):
            self.answer(label, b"")
        self.answer(b"Hole #1 MIDI note [0]: ", b"61")
        self.answer(b"  Distance from edge (steps) [0] : ", b"777")
        self.assertEqual(self.t.proc.wait(timeout=10), 0)

        self.assertTrue(self.t.output.startswith(CLEAR + crlf(BANNER)), self.t.output[:80])
        self.assertEqual(self.t.output.count(b"\x1b"), 2)
        with open(os.path.join(self.dir, "roll.ini"), "rb") as f:
            saved = f.read()
        self.assertEqual(saved, record.record(self.rec, port=1, baseline=1234,
                                              notes={1: 61}, distances={1: 777}))


if __name__ == "__main__":
    unittest.main()
