"""Runs the real rollini (and rollsetup) in scratch directories.

    programs_test.py [ROLLINI [ROLLSETUP [SOURCEDIR]]]
"""
import os
import random
import shutil
import subprocess
import tempfile
import unittest

from rolltest import record, run
from rolltest.record import LOAD_FAILURES

ROLLINI, ROLLSETUP, SOURCE = map(os.path.abspath,
                                 run.take_args("ROLLINI", "ROLLSETUP", "SOURCEDIR"))
SEED = 20261220


class Dir:
    """A scratch directory with helpers to run rollini in it."""

    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="rollini.")

    def close(self):
        shutil.rmtree(self.path)

    def write(self, name, data):
        with open(os.path.join(self.path, name), "wb") as f:
            f.write(data)

    def read(self, name):
        p = os.path.join(self.path, name)
        if not os.path.exists(p):
            return None
        with open(p, "rb") as f:
            return f.read()

    def names(self):
        return sorted(os.listdir(self.path))

    def run(self, *args, stdin=b"", program=ROLLINI):
        return subprocess.run([program, *args], input=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd=self.path, timeout=20)


def some_record(rnd):
    rec = bytearray(rnd.randbytes(record.SIZE))
    if rnd.random() < 0.5:
        record.setfield(rec, "count", rnd.choice([0, 1, 88, 128, 129, 255]))
    return bytes(rec)


def fixture():
    """A five-hole record with a few values the editor would refuse."""
    notes = {k: 59 + k for k in range(1, 129)}
    notes[3] = 200
    distances = {k: 300 + 100 * k for k in range(1, 128)}
    distances[4] = 0
    distances[128] = 0x01020300  # not in use
    longs = dict(zip(record.LONGS, [240, 0, 2000, 40, -1, 120000, 1000000001]))
    return record.record(port=6, channel=2, count=5, notes=notes, distances=distances,
                         **longs)  # LPT7, channel 3


FIXTURE_SHOW = b"""\
LPT Port                                       7  (outside 1 to 4)
MIDI Channel                                   3
Baseline Relative to Edge (steps)            240
Carriage Movement Limit (steps)                0  (outside 1 to 1,000,000,000)
Carriage Step Time (us)                     2000
Roller Steps Per Increment (steps)            40
Roller Step Time (us)                         -1  (outside 1 to 1,000,000,000)
Time Value of Roller Increment (us)       120000
Punch Time (us)                       1000000001  (outside 1 to 1,000,000,000)
Number of Notes                                5

Hole  MIDI note  Distance from edge (steps)
   1         60                         400
   2         61                         500
   3        200                         600  (note outside 0 to 127)
   4         63                           0  (distance outside 1 to 1,000,000,000)
   5         64                         800
"""


class Test(unittest.TestCase):
    def setUp(self):
        self.d = Dir()

    def tearDown(self):
        self.d.close()

    def test_export_then_import_gives_back_every_record(self):
        rnd = random.Random(SEED)
        for run in range(150):
            rec, target = some_record(rnd), some_record(rnd)
            self.d.write("a.ini", rec)
            self.d.write("roll.ini", target)
            exp = self.d.run("export", "a.ini")
            self.assertEqual(exp.returncode, 0, exp.stderr)
            self.assertEqual(exp.stderr, b"")
            # Alternately through a file and through standard input.
            if run % 2:
                self.d.write("roll.txt", exp.stdout)
                imp = self.d.run("import", "roll.txt")
            else:
                imp = self.d.run("import", "-", stdin=exp.stdout)
            self.assertEqual(imp.returncode, 0, imp.stderr)
            self.assertEqual(self.d.read("roll.ini"), rec, exp.stdout)
            self.assertEqual(self.d.names(), ["a.ini", "roll.ini", "roll.txt"][:2 + run % 2])
            if run % 2:
                os.remove(os.path.join(self.d.path, "roll.txt"))

    def test_a_complete_text_creates_a_missing_file(self):
        rec = some_record(random.Random(SEED))
        self.d.write("a.ini", rec)
        text = self.d.run("export", "a.ini").stdout
        r = self.d.run("import", "-", "b.ini", stdin=text)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.d.read("b.ini"), rec)
        # One key short, and nothing is created.
        short = b"\n".join(l for l in text.split(b"\n") if not l.startswith(b"note.7 "))
        r = self.d.run("import", "-", "c.ini", stdin=short)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, record.load_message(None, b"c.ini") +
                         b"stdin sets 265 of the 266 keys; a new c.ini needs them all\n")
        self.assertEqual(self.d.names(), ["a.ini", "b.ini"])

    def test_a_partial_text_changes_only_its_fields(self):
        rec = some_record(random.Random(SEED))
        self.d.write("roll.ini", rec)
        r = self.d.run("import", "-", stdin=b"# new punch\npunchtime = 12000\nport=5\n")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stderr, b"stdin:3: warning: port 5 is outside 1 to 4, "
                         b"which the editor accepts; stored anyway\n")
        self.assertEqual(self.d.read("roll.ini"),
                         record.record(rec, punchtime=12000, port=4))

    def test_refused_imports_leave_the_target_byte_identical(self):
        cases = [
            (b"port = 2\nspeed = 4\n", b't:2: unknown key "speed"\n'),
            (b"port = 2\n\nport = 3\n", b"t:3: port is already set on line 1\n"),
            (b"baseline = 12x\n", b't:1: bad number "12x" for baseline\n'),
            (b"note.3 = 256\n",
             b"t:1: note.3 256 does not fit the record, which holds 0 to 255\n"),
            (b"distance.128 = 1000\n",
             b"t:1: distance.128 1000: the record keeps only the upper three bytes of "
             b"this distance, so its lowest byte must be 0 (a multiple of 256, such as "
             b"768 or 1024)\n"),
            (b"count = 3\nport\n", b't:2: expected "key = value", found "port"\n'),
        ]
        rec = some_record(random.Random(SEED))
        for text, message in cases:
            with self.subTest(text=text):
                self.d.write("roll.ini", rec)
                os.chmod(os.path.join(self.d.path, "roll.ini"), 0o640)
                self.d.write("t", text)
                r = self.d.run("import", "t")
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(r.stderr, message + b"roll.ini not updated\n")
                self.assertEqual(self.d.read("roll.ini"), rec)
                self.assertEqual(self.d.names(), ["roll.ini", "t"])
                st = os.stat(os.path.join(self.d.path, "roll.ini"))
                self.assertEqual(st.st_mode & 0o777, 0o640)

    def test_files_of_the_wrong_size_get_the_editors_messages(self):
        for data, message in LOAD_FAILURES:
            for args in (["show"], ["export"], ["import", "-"]):
                with self.subTest(size=None if data is None else len(data), args=args):
                    p = os.path.join(self.d.path, "roll.ini")
                    if os.path.exists(p):
                        os.remove(p)
                    if data is not None:
                        self.d.write("roll.ini", data)
                    r = self.d.run(*args, stdin=b"port = 1\n")
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stdout, b"")
                    extra = b""
                    if data is None and args[0] == "import":
                        extra = b"stdin sets 1 of the 266 keys; a new roll.ini needs them all\n"
                    self.assertEqual(r.stderr, message + extra)
                    self.assertEqual(self.d.read("roll.ini"), data)

    def test_show_marks_what_the_editor_would_refuse(self):
        self.d.write("roll.ini", fixture())
        r = self.d.run("show")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(r.stdout, FIXTURE_SHOW)

    def test_show_on_the_example_record(self):
        example = os.path.join(SOURCE, "examples", "roll.ini")
        r = self.d.run("show", example)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        with open(os.path.join(SOURCE, "tests", "rollini", "example.show"), "rb") as f:
            self.assertEqual(r.stdout, f.read())
        # Its unused holes are zero, which is no reason for a warning.
        text = self.d.run("export", example).stdout
        r = self.d.run("import", "-", "copy.ini", stdin=text)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        with open(example, "rb") as f:
            self.assertEqual(self.d.read("copy.ini"), f.read())

    def test_new_then_rollsetup_with_every_answer_empty_keeps_the_bytes(self):
        r = self.d.run("new")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        made = self.d.read("roll.ini")
        self.assertEqual(len(made), record.SIZE)
        with open(os.path.join(SOURCE, "examples", "roll.ini"), "rb") as f:
            self.assertEqual(made, f.read(), "rollini new writes examples/roll.ini")
        self.assertNotIn(b"outside", self.d.run("show").stdout)
        prompts = 2 + len(record.LONGS) + 1 + 2 * record.holes_in_use(made)
        r = self.d.run(stdin=b"\n" * prompts, program=ROLLSETUP)
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(r.stdout.count(b"] : ") + r.stdout.count(b"]: "), prompts)
        self.assertEqual(self.d.read("roll.ini"), made)
        self.assertEqual(self.d.names(), ["roll.ini"])

        # A second new refuses and leaves the file alone, edited or not.
        self.d.write("roll.ini", fixture())
        r = self.d.run("new")
        self.assertEqual((r.returncode, r.stderr), (1, b"roll.ini already exists\n"))
        self.assertEqual(self.d.read("roll.ini"), fixture())

    def test_command_line(self):
        r = self.d.run("--help")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertTrue(r.stdout.startswith(b"Usage: rollini show [FILE]\n"))
        for args in ([], ["bogus"], ["show", "a", "b"], ["import"], ["import", "a", "b", "c"]):
            with self.subTest(args=args):
                r = self.d.run(*args)
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stdout, b"")
                self.assertTrue(r.stderr.startswith(b"Usage: "))
        self.assertEqual(self.d.names(), [])


if __name__ == "__main__":
    unittest.main()
