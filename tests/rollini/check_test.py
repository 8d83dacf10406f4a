"""Runs the real "rollini check" on the example record and on records with one
slip each.

    check_test.py [ROLLINI [SOURCEDIR]]
"""
import os
import subprocess
import unittest

from rolltest import record, run
from rolltest.record import LOAD_FAILURES

ROLLINI, SOURCE = map(os.path.abspath, run.take_args("ROLLINI", "SOURCEDIR"))
with open(os.path.join(SOURCE, "examples", "roll.ini"), "rb") as f:
    EXAMPLE = f.read()  # holes 1 to 88: notes 21 to 108 at 300 + 100 K, limit 9500

# Every hole in use: notes 0 to 127 at 100 K steps, the limit 20,000.
FULL = record.record(EXAMPLE, count=128, notes={k: k - 1 for k in range(1, 129)},
                     distances={k: 100 * k for k in range(1, 129)}, carriagelimit=20000)


class Check(unittest.TestCase):
    def setUp(self):
        self.dir = run.scratch_dir(self)

    def check(self, rec, *args, command="check"):
        path = os.path.join(self.dir, "roll.ini")
        if rec is None:
            os.remove(path)
        else:
            with open(path, "wb") as f:
                f.write(rec)
        return subprocess.run([ROLLINI, command, *args], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=self.dir, timeout=20)

    def test_clean_records(self):
        for rec, holes in [(EXAMPLE, 88), (FULL, 128)]:
            r = self.check(rec)
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            self.assertEqual(r.stdout.decode(),
                             "roll.ini: %d holes in use, no errors, no warnings\n" % holes)

    def test_one_slip_one_finding(self):
        cases = [
            ("count 0", record.record(EXAMPLE, count=0),
             "error: count 0 is outside 1 to 128"),
            ("count 129", record.record(FULL, count=129),
             "error: count 129 is outside 1 to 128"),
            ("port", record.record(EXAMPLE, port=4), "error: port 5 is outside 1 to 4"),
            ("punch time", record.record(EXAMPLE, punchtime=0),
             "error: punchtime 0 is outside 1 to 1,000,000,000"),
            # No hole is said to be past a limit that is itself wrong.
            ("limit", record.record(EXAMPLE, carriagelimit=-1),
             "error: carriagelimit -1 is outside 1 to 1,000,000,000"),
            ("note 128", record.record(EXAMPLE, notes={5: 128}),
             "error: hole 5: note 128 is outside 0 to 127"),
            ("distance 0", record.record(EXAMPLE, distances={3: 0}),
             "error: hole 3: distance 0 is outside 1 to 1,000,000,000"),
            ("negative distance", record.record(EXAMPLE, distances={88: -5}),
             "error: hole 88: distance -5 is outside 1 to 1,000,000,000"),
            ("past the limit", record.record(EXAMPLE, distances={88: 9600}),
             "error: hole 88: distance 9600 is beyond the carriage movement limit 9500"),
            ("at the limit", record.record(EXAMPLE, distances={88: 9500}), None),
            ("same distance", record.record(EXAMPLE, distances={9: 1100}),
             "error: holes 8 and 9: same distance 1100"),
            ("three at one distance", record.record(EXAMPLE, distances={5: 500, 7: 500}),
             "error: holes 2, 5 and 7: same distance 500"),
            ("hole 128's distance", record.record(FULL, distances={127: 12800}),
             "error: holes 127 and 128: same distance 12800"),
            ("same note", record.record(EXAMPLE, notes={41: 60}),
             "warning: holes 40 and 41: same note 60 (C4)"),
            ("note below", record.record(EXAMPLE, notes={10: 20}),
             "warning: hole 10: note 20 (G#0) is below hole 9's 29 (F1)"),
            ("distance below", record.record(EXAMPLE, distances={20: 2150}),
             "warning: hole 20: distance 2150 is below hole 19's 2200"),
            # Holes past the count are not in use.
            ("unused holes", record.record(EXAMPLE, count=10, notes={11: 200}), None),
        ]
        for what, rec, finding in cases:
            with self.subTest(what):
                r = self.check(rec)
                holes = record.holes_in_use(rec)
                error = finding is not None and finding.startswith("error")
                summary = "roll.ini: %s holes in use, %s, %s\n" % (
                    holes or "no", "1 error" if error else "no errors",
                    "1 warning" if finding and not error else "no warnings")
                out = ("roll.ini: %s\n" % finding if finding else "") + summary
                self.assertEqual(r.stdout.decode(), out)
                self.assertEqual((r.returncode, r.stderr), (1 if error else 0, b""))

    def test_findings_of_one_record_errors_first(self):
        rec = record.record(EXAMPLE, notes={41: 60, 3: 255}, distances={9: 1100})
        r = self.check(rec, "roll.ini")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.decode(),
                         "roll.ini: error: hole 3: note 255 is outside 0 to 127\n"
                         "roll.ini: error: holes 8 and 9: same distance 1100\n"
                         "roll.ini: warning: holes 40 and 41: same note 60 (C4)\n"
                         "roll.ini: 88 holes in use, 2 errors, 1 warning\n")

    def test_groups_of_repeats_in_hole_order(self):
        # Each group is named at its first hole: the group of the lower value
        # comes second, for distances (errors) and notes (warnings) alike.
        rec = record.record(EXAMPLE, distances={3: 5000, 30: 1000}, notes={5: 90, 50: 30})
        r = self.check(rec)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.decode(),
                         "roll.ini: error: holes 3 and 47: same distance 5000\n"
                         "roll.ini: error: holes 7 and 30: same distance 1000\n"
                         "roll.ini: warning: holes 5 and 70: same note 90 (F#6)\n"
                         "roll.ini: warning: holes 10 and 50: same note 30 (F#1)\n"
                         "roll.ini: 88 holes in use, 2 errors, 2 warnings\n")

    def test_ramps_that_do_not_work_as_set(self):
        # The sizes file's ramps against the example record (step times 2000
        # and 3000 us, a span of 9500 - 240 = 9260 steps): warnings only.
        cases = [
            ("carriagestart = 3000\n",
             "carriagestart 3000 us without carriageaccel: the carriage's moves are not "
             "ramped"),
            ("rollermm = 0.03\nrolleraccel = 30mm/s^2\n",
             "rolleraccel 30 mm/s^2 without rollerstart: the roller's moves are not ramped"),
            ("carriagestart = 1500\ncarriageaccel = 2000\n",
             "carriagestart 1500 us is shorter than carriagesteptime 2000 us, the top: the "
             "carriage's moves are not ramped"),
            ("rollerstart = 2999us\nrolleraccel = 1000\n",
             "rollerstart 2999 us is shorter than rollersteptime 3000 us, the top: the "
             "roller's moves are not ramped"),
            # From 333.3 to 500 steps/s at 5 steps/s^2: (500^2 - 333.3^2) / (2 x 5),
            # 13,889 steps up and as many down, more than the span.
            ("carriagestart = 3000\ncarriageaccel = 5\n",
             "carriageaccel 5 steps/s^2 does not reach carriagesteptime 2000 us within the "
             "carriage's span of 9260 steps: its ramps up and down take 27778 steps"),
            # A start that is the step time is no ramp, as none is; a weak
            # roller's ramp is the short increments' own.
            ("carriagestart = 2000\ncarriageaccel = 2000\nrollerstart = 4500\n"
             "rolleraccel = 1\n", None),
        ]
        for sizes, finding in cases:
            with self.subTest(sizes):
                with open(os.path.join(self.dir, "roll.mm"), "w") as f:
                    f.write(sizes)
                r = self.check(EXAMPLE)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout.decode(), (
                    "roll.ini: warning: %s\n" % finding if finding else "") +
                    "roll.ini: 88 holes in use, no errors, %s\n" % (
                        "1 warning" if finding else "no warnings"))

    def test_unreadable_records(self):
        # fit reads the record too, and says so with the same status.
        song = os.path.join(SOURCE, "examples", "odetojoy.mid")
        for data, _ in LOAD_FAILURES:
            for args in (["check"], ["fit", song]):
                with self.subTest(size=None if data is None else len(data), args=args):
                    self.check(EXAMPLE)
                    r = self.check(data, *args[1:], command=args[0])
                    self.assertEqual((r.returncode, r.stdout, r.stderr),
                                     (2, b"", record.rollini_load_message(data)))

if __name__ == "__main__":
    unittest.main()
