"""The programs' command lines follow one rule: -h is --help and shows the
help whatever else the line holds (but a word that is no option), and an
option given again counts as given last. Each program is run for real; the
hardware steptest and rollpunch only as nobody when the test runs as root.

usage: commandline_test.py [ROLLSETUP [ROLLINI [STEPTEST-SIM [ROLLPUNCH-SIM
                           [HARDWARE...]]]]]"""

import os
import shutil
import subprocess
import unittest

from rolltest import record, run

ROLLSETUP, ROLLINI, SIM, PUNCHSIM, HARDWARE = run.take_args(
    "ROLLSETUP", "ROLLINI", "STEPTEST-SIM", "ROLLPUNCH-SIM", rest="STEPTEST", defaults=[
        run.DEFAULTS["ROLLSETUP"], run.DEFAULTS["ROLLINI"], run.DEFAULTS["STEPTEST-SIM"],
        run.DEFAULTS["ROLLPUNCH-SIM"], [run.DEFAULTS["STEPTEST"], run.DEFAULTS["ROLLPUNCH"]]])
ROLLSETUP, ROLLINI, SIM, PUNCHSIM = map(os.path.abspath, (ROLLSETUP, ROLLINI, SIM, PUNCHSIM))
HARDWARE = [os.path.abspath(p) for p in HARDWARE]


def unprivileged():
    if os.geteuid() != 0:
        return []
    return [shutil.which("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups"]


class OneRule(unittest.TestCase):
    def setUp(self):
        self.dir = run.scratch_dir(self)

    def run_program(self, argv):
        return subprocess.run(argv, cwd=self.dir, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=30)

    def test_h_is_help(self):
        # (the program's words, the help's start, its other option)
        programs = [
            ([ROLLSETUP], b"Usage: rollsetup ", "--version"),
            ([ROLLINI], b"Usage: rollini ", "--version"),
            ([ROLLINI, "plan", "song.mid"], b"Usage: rollini ", "--fold"),
            ([SIM], b"usage: steptest-sim ", "--version"),
            ([PUNCHSIM], b"usage: rollpunch-sim ", "--resume"),
        ] + [(unprivileged() + [p], b"usage: %s " % os.path.basename(p).encode(),
              "--version") for p in HARDWARE]
        for argv, start, other in programs:
            for extra in (["-h"], ["--help"], ["-h", other], [other, "x", "-h", "-h"]):
                with self.subTest(argv=argv[-1], extra=extra):
                    r = self.run_program(argv + extra)
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertTrue(r.stdout.startswith(start), r.stdout)
                    self.assertEqual(r.stdout, self.run_program(argv + ["--help"]).stdout)
                    self.assertEqual(os.listdir(self.dir), [])
            with self.subTest(argv=argv[-1], extra="-h --bogus"):
                r = self.run_program(argv + ["-h", "--bogus"])
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertIn(b"unknown option '--bogus'", r.stderr)

    def test_the_last_one_counts(self):
        # rollini new: the last scale's holes.
        r = self.run_program([ROLLINI, "new", "a.ini", "--scale", "musicbox15",
                              "--scale=musicbox20"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        with open(os.path.join(self.dir, "a.ini"), "rb") as f:
            self.assertEqual(record.field(f.read(), "count"), 20)
        # steptest-sim: only the last VCD file is written, and the last
        # record's step times are the ones asked for.
        for name, carriage in (("one.ini", 1000), ("two.ini", 3000)):
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(record.record(carriagesteptime=carriage, rollersteptime=3000))
        r = self.run_program([SIM, "--vcd", "first.vcd", "--record", "one.ini",
                              "--vcd=last.vcd", "--record", "two.ini"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"Enter carriage step time (usec)\n3580\n", r.stdout)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.ini", "last.vcd", "one.ini",
                                                        "two.ini"])
        # rollsetup has no option to repeat but these, which give one answer.
        r = self.run_program([ROLLSETUP, "--version", "--version"])
        self.assertEqual((r.returncode, r.stdout.count(b"\n")), (0, 1))


if __name__ == "__main__":
    unittest.main()
