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

# Every hole in use: notes 0 to 127 at 100 K steps, the baseline at hole 1,
# the limit 20,000.
FULL = record.record(EXAMPLE, count=128, notes={k: k - 1 for k in range(1, 129)},
                     distances={k: 100 * k for k in range(1, 129)}, baseline=100,
                     carriagelimit=20000)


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

    def test_the_reach_of_the_holes(self):
        """A hole inside the baseline, or whose punch (with the sizes known)
        reaches past the paper's edge or past the carriage limit: one error
        for all the holes of each kind, at their limits; a limit below every
        hole says so once."""
        # 0.01 mm a carriage step, a hole of 0.8 mm: 40 steps to its edge.
        sizes = b"carriagemm = 0.01\nrollermm = 0.1\nholemm = 0.8\n"
        cases = [
            (record.record(EXAMPLE, distances={1: 239}), None,
             "hole 1: distance 239 is inside the baseline 240"),
            (record.record(EXAMPLE, distances={1: 240}), None, None),
            (record.record(EXAMPLE, distances={1: 100, 2: 200}), None,
             "holes 1 and 2: distances 100 to 200 are inside the baseline 240"),
            (record.record(EXAMPLE, baseline=1, distances={1: 39}), sizes,
             "hole 1: distance 39 (0.39 mm) puts its 0.8 mm punch past the paper's edge"),
            (record.record(EXAMPLE, baseline=1, distances={1: 40}), sizes, None),
            (record.record(EXAMPLE, baseline=1, distances={1: 39}), None, None),
            (record.record(EXAMPLE, distances={88: 9461}), sizes,
             "hole 88: distance 9461 (94.61 mm) puts its 0.8 mm punch past the carriage "
             "movement limit 9500 (95 mm)"),
            (record.record(EXAMPLE, distances={88: 9460}), sizes, None),
            # Holes in error take no part in the later checks: 87 and 88,
            # 0.15 mm apart, are no pair of overlapping punches.
            (record.record(EXAMPLE, distances={87: 9465, 88: 9480}), sizes,
             "holes 87 and 88: distances 9465 to 9480 (94.65 to 94.8 mm) put their 0.8 mm "
             "punches past the carriage movement limit 9500 (95 mm)"),
            # A hole takes the first bound it breaks: beyond the limit, not
            # its punch past it too.
            (record.record(EXAMPLE, distances={86: 9465, 87: 9600, 88: 9700}), sizes,
             "holes 87 and 88: distances 9600 to 9700 are beyond the carriage movement "
             "limit 9500\nroll.ini: error: hole 86: distance 9465 (94.65 mm) puts its 0.8 mm "
             "punch past the carriage movement limit 9500 (95 mm)"),
            # Millimetres typed as steps: one line, not one for each hole and
            # the baseline.
            (record.record(EXAMPLE, carriagelimit=41), None,
             "carriage movement limit 41 is below the baseline 240 and every hole (1 to 88, "
             "at 400 to 9100 steps)"),
            (record.record(EXAMPLE, carriagelimit=41, baseline=1), sizes,
             "carriage movement limit 41 is below every hole (1 to 88, at 400 to 9100 "
             "steps)"),
            (record.record(EXAMPLE, count=3, carriagelimit=41, distances={2: 0}), None,
             "carriage movement limit 41 is below the baseline 240 and every hole (1 and "
             "3, at 400 to 600 steps)\nroll.ini: error: hole 2: distance 0 is outside 1 to "
             "1,000,000,000"),
        ]
        for rec, mm, finding in cases:
            with self.subTest(finding=finding, sizes=mm is not None):
                mmpath = os.path.join(self.dir, "roll.mm")
                if mm is None and os.path.exists(mmpath):
                    os.remove(mmpath)
                elif mm is not None:
                    with open(mmpath, "wb") as f:
                        f.write(mm)
                r = self.check(rec)
                errors = finding.count("\n") + 1 if finding else 0
                out = ("roll.ini: error: %s\n" % finding if finding else "") + (
                    "roll.ini: %d holes in use, %s, no warnings\n" % (
                        record.holes_in_use(rec),
                        "%d error%s" % (errors, "s"[:errors - 1]) if errors else "no errors"))
                self.assertEqual(r.stdout.decode(), out)
                self.assertEqual((r.returncode, r.stderr), (1 if finding else 0, b""))

    def test_one_slip_in_order_one_warning(self):
        # Holes out of order say so once, with the count of the others.
        rec = record.record(EXAMPLE, distances={20: 2150, 30: 3150}, notes={10: 20, 40: 1,
                                                                             60: 2})
        r = self.check(rec)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(r.stdout.decode(),
                         "roll.ini: warning: hole 10: note 20 (G#0) is below hole 9's 29 "
                         "(F1) (and 2 more holes below the hole before)\n"
                         "roll.ini: warning: hole 20: distance 2150 is below hole 19's 2200 "
                         "(and 1 more hole below the hole before)\n"
                         "roll.ini: 88 holes in use, no errors, 2 warnings\n")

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

class WhereTyped(unittest.TestCase):
    """set, import and calibrate say the findings of check that their change
    makes, only those, as check words them after "rollini: ", and end with
    status 1 with the change saved (new: programs_test and the README)."""

    def setUp(self):
        self.dir = run.scratch_dir(self)

    def rollini(self, rec, *args, stdin=None):
        path = os.path.join(self.dir, "roll.ini")
        if rec is not None:
            with open(path, "wb") as f:
                f.write(rec)
        r = subprocess.run([ROLLINI, *args], input=stdin, capture_output=True, cwd=self.dir,
                           timeout=20)
        with open(path, "rb") as f:
            return r, f.read()

    def test_set_says_each_slip_it_makes(self):
        slip = "rollini: roll.ini: warning: "
        cases = [
            # The slips of units of the times, each side of each threshold.
            ({"punchtime": "20"}, {"punchtime": 20},
             slip + "punchtime 20 us is under 100 us, too short for a punch's stroke: "
             "milliseconds typed as microseconds? (20 ms is 20000 us)"),
            ({"punchtime": "1.5s"}, {"punchtime": 1500000},
             slip + "punchtime 1500000 us is over 1 s a punch: a slip of units or of zeros?"),
            ({"incrementtime": "62.8"}, {"incrementtime": 63},
             slip + "incrementtime 63 us is under 10 ms, over 100 increments a second of "
             "song: milliseconds typed as microseconds? (63 ms is 63000 us)"),
            ({"incrementtime": "10.5s"}, {"incrementtime": 10500000},
             slip + "incrementtime 10500000 us is over 10 s of song an increment: a slip of "
             "units or of zeros?"),
            ({"carriagesteptime": "2"}, {"carriagesteptime": 2},
             slip + "carriagesteptime 2 us is under 50 us, over 20000 steps a second: "
             "milliseconds typed as microseconds? (2 ms is 2000 us)"),
            ({"rollersteptime": "2s"}, {"rollersteptime": 2000000},
             slip + "rollersteptime 2000000 us is over 1 s a step: a slip of units or of "
             "zeros?"),
            # Where the holes lie, and their order.
            ({"carriagelimit": "41"}, {"carriagelimit": 41},
             "rollini: roll.ini: error: carriage movement limit 41 is below the baseline "
             "240 and every hole (1 to 88, at 400 to 9100 steps)"),
            ({"distance.1": "12"}, {"distances": {1: 12}},
             "rollini: roll.ini: error: hole 1: distance 12 is inside the baseline 240"),
            ({"distance.3": "500"}, {"distances": {3: 500}},
             "rollini: roll.ini: error: holes 2 and 3: same distance 500"),
            ({"distance.2": "402"}, {"distances": {2: 402}},
             slip + "holes 1 and 2 are 2 steps apart, under 5: millimetres typed as steps?"),
            ({"note.2": "20"}, {"notes": {2: 20}},
             slip + "hole 2: note 20 (G#0) is below hole 1's 21 (A0)"),
            # Nothing to say, and status 0.
            ({"punchtime": "20ms", "port": "2"}, {"punchtime": 20000, "port": 1}, None),
        ]
        for given, fields, said in cases:
            with self.subTest(given=given):
                r, saved = self.rollini(EXAMPLE, "set",
                                        *("%s=%s" % kv for kv in given.items()))
                self.assertEqual(saved, record.record(EXAMPLE, **fields))
                self.assertEqual(r.stderr.decode(), said + "\n" if said else "")
                self.assertEqual(r.returncode, 1 if said else 0)
                self.assertEqual(r.stdout.count(b"\n"), len(given))
        # Only what this change makes: the punch time said before is not
        # said again, nor when it is set to what it was.
        had = record.record(EXAMPLE, punchtime=20)
        r, saved = self.rollini(had, "set", "incrementtime=62.8")
        self.assertEqual(saved, record.record(had, incrementtime=63))
        self.assertEqual((r.returncode, r.stderr.decode()), (1, slip + (
            "incrementtime 63 us is under 10 ms, over 100 increments a second of song: "
            "milliseconds typed as microseconds? (63 ms is 63000 us)\n")))
        r, saved = self.rollini(had, "set", "punchtime=20")
        self.assertEqual((r.returncode, r.stderr, saved), (0, b"", had))

    def test_import_and_calibrate_say_theirs(self):
        r, saved = self.rollini(EXAMPLE, "import", "-", stdin=b"punchtime = 20\nport = 2\n")
        self.assertEqual(saved, record.record(EXAMPLE, punchtime=20, port=1))
        self.assertEqual((r.returncode, r.stdout), (1, b""))
        self.assertEqual(r.stderr, b"rollini: roll.ini: warning: punchtime 20 us is under "
                         b"100 us, too short for a punch's stroke: milliseconds typed as "
                         b"microseconds? (20 ms is 20000 us)\n")
        # A value outside the editor's range is said once, at its line.
        r, saved = self.rollini(EXAMPLE, "import", "-", stdin=b"count = 0\n")
        self.assertEqual(saved, record.record(EXAMPLE, count=0))
        self.assertEqual((r.returncode, r.stderr), (1, b"rollini: stdin:1: warning: count 0 "
                                                       b"is outside 1 to 128, which the "
                                                       b"editor accepts; stored anyway\n"))
        # Steps of 0.01 mm put the holes 1 mm apart, under the 1.8 mm hole.
        r, saved = self.rollini(EXAMPLE, "calibrate", "--carriage", "100,1", "--hole", "1.8")
        self.assertEqual(saved, EXAMPLE)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"rollini: roll.ini: error: holes 1 and 2: centres 1 mm "
                         b"apart (100 steps), under the hole's 1.8 mm across (and 86 more "
                         b"pairs of neighbouring holes): the punches overlap\n")
        self.assertEqual(r.stdout.count(b"\n"), 2)
        # Calibrated again, the same: nothing new.
        r, _ = self.rollini(None, "calibrate", "--hole", "1.8")
        self.assertEqual((r.returncode, r.stderr), (0, b""))


if __name__ == "__main__":
    unittest.main()
