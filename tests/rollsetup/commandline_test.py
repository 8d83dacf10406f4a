"""The real rollsetup's command line: --help (or -h, which comes before any
other word) and --version, a FILE to edit instead of ./roll.ini, and every
other argument refused (one line, status 2) before anything is shown or
touched.

usage: commandline_test.py [ROLLSETUP]"""
import os
import subprocess
import unittest

import model
from rolltest import record, run
from rolltest.editor import BANNER

PROGRAM = os.path.abspath(run.take_args("ROLLSETUP")[0])
TRY = b"Try 'rollsetup --help' for more information.\n"
REFUSED = [
    (["--bogus"], b"unknown option '--bogus'"),
    (["-x"], b"unknown option '-x'"),
    (["other.ini", "b.ini"], b"extra operand 'b.ini'"),
    (["-"], b"the record cannot come from standard input, which gives the answers"),
    (["--help", "--bogus"], b"unknown option '--bogus'"),
    (["--version=2"], b"option '--version' takes no value"),
]


def sample():
    """A record of three holes, every value in the editor's ranges."""
    return record.record(port=1, channel=2, baseline=240, carriagelimit=9500,
                         carriagesteptime=2000, rollersteps=40, rollersteptime=3000,
                         incrementtime=120000, punchtime=15000, count=3,
                         notes={1: 60, 2: 62, 3: 64}, distances={1: 400, 2: 500, 3: 600})


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.dir = run.scratch_dir(self)
        self.write("roll.ini", sample())

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def names(self):
        out = []
        for top, dirs, files in os.walk(self.dir):
            out += [os.path.relpath(os.path.join(top, n), self.dir) for n in dirs + files]
        return sorted(out)

    def run_program(self, *args, stdin=b""):
        return subprocess.run([PROGRAM, *args], input=stdin, capture_output=True,
                              cwd=self.dir, timeout=20)

    def test_help_and_version(self):
        r = self.run_program("--version")
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (0, b"rollsetup (rollpunch) %s\n" % run.project_version().encode(),
                          b""))
        # -h is --help, and either shows the help whatever else comes with it
        # (--version too): no record is touched.
        for args in (["--help"], ["-h"], ["--help", "other.ini"], ["--version", "-h"],
                     ["roll.ini", "-h", "-h"]):
            r = self.run_program(*args)
            self.assertEqual((r.returncode, r.stderr), (0, b""), args)
            self.assertTrue(r.stdout.startswith(b"Usage: rollsetup [FILE]\n"), r.stdout)
        self.assertEqual(self.names(), ["roll.ini"])

    def test_refused_before_anything_is_touched(self):
        for args, message in REFUSED:
            with self.subTest(args=args):
                r = self.run_program(*args, stdin=b"\n" * 20)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (2, b"", b"rollsetup: " + message + b"\n" + TRY))
                self.assertEqual(self.read("roll.ini"), sample())
                self.assertEqual(self.names(), ["roll.ini"])

    def test_a_file_given_is_the_one_edited(self):
        os.mkdir(os.path.join(self.dir, "sub"))
        answers = b"\n3\n" + b"\n" * 7 + b"2\n61\n\n\n700\n"
        for name in ("other.ini", "sub/machine.ini", "-odd.ini"):
            with self.subTest(name=name):
                self.write(name, sample())
                args = ["--", name] if name.startswith("-") else [name]
                r = self.run_program(*args, stdin=answers)
                out, status, after = model.run(sample(), answers)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, out, b""))
                self.assertEqual(self.read(name), after)
                self.assertEqual(after, record.record(sample(), channel=2, count=2,
                                                      notes={1: 61}, distances={2: 700}))
                self.assertEqual(self.read("roll.ini"), sample())
                os.remove(os.path.join(self.dir, name))
        self.assertEqual(self.names(), ["roll.ini", "sub"])

    def test_the_dialogue_names_the_file_given(self):
        # The editor's texts, with the file's name for roll.ini.
        cases = [
            (None, b"", b"Cannot read other.ini\n"),
            (bytes(record.SIZE - 1), b"", b"Error in other.ini : not enough data\n"),
            (bytes(record.SIZE + 1), b"", b"Error in other.ini : too much data\n"),
            (sample(), b"\n\n", model.INTRO + b"LPT Port [2] : MIDI Channel [3] : "
             b"Baseline Relative to Edge (steps) [240] : "
             b"\nEnd of input : other.ini not updated\n"),
        ]
        for data, answers, said in cases:
            with self.subTest(said=said):
                path = os.path.join(self.dir, "other.ini")
                if data is not None:
                    self.write("other.ini", data)
                r = self.run_program("other.ini", stdin=answers)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, BANNER + said, b""))
                if data is not None:
                    self.assertEqual(self.read("other.ini"), data)
                    os.remove(path)
                self.assertEqual(self.read("roll.ini"), sample())
                self.assertEqual(self.names(), ["roll.ini"])


if __name__ == "__main__":
    unittest.main()
