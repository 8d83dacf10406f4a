"""Runs the real rollini (and rollsetup) in scratch directories.

    programs_test.py [ROLLINI [ROLLSETUP [SOURCEDIR]]]
"""
import os
import random
import re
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

    def findings(self, name="roll.ini"):
        """check's lines of findings about the record name (none when it is
        missing or cannot be read), without the summary."""
        if self.read(name) is None:
            return []
        out = self.run("check", name).stdout.split(b"\n")[:-2]
        return [line + b"\n" for line in out]

    def changed(self, r, before, name="roll.ini"):
        """The stderr lines of check's findings that a change of the record
        caused, those before it had taken away, and the status they give:
        (lines, 1 when there are any). A value outside what the editor
        accepts is said by import at its line, not as check says it."""
        caused = [line for line in self.findings(name) if line not in before]
        said = [b"rollini: " + line for line in caused if b" is outside " not in line]
        shown = [line + b"\n" for line in r.stderr.split(b"\n")
                 if line.startswith(b"rollini: %s: " % name.encode())]
        return shown, said, 1 if caused else 0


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

Hole  MIDI note  Name  Distance from edge (steps)
   1         60  C4                           400
   2         61  C#4                          500
   3        200                               600  (note outside 0 to 127)
   4         63  D#4                            0  (distance outside 1 to 1,000,000,000)
   5         64  E4                           800
"""


DISTANCES = (b"new: --distances takes FIRST,PITCH, each a number of steps from 1 or a "
             b"length such as 6mm, as 400,100 or 6mm,2mm; ")
# Command lines refused before anything is read or written, with the line
# that says why.
REFUSED = [
    ([], b"no command given"),
    (["bogus"], b"unknown command 'bogus'"),
    (["--bogus"], b"unknown option '--bogus'"),
    (["--version", "x"], b"extra operand 'x'"),
    (["show", "a", "b"], b"show: extra operand 'b'"),
    (["show", "--scale", "x"], b"show: unknown option '--scale'"),
    (["check", "--help=yes"], b"check: option '--help' takes no value"),
    (["import"], b"import: missing TEXT operand"),
    (["import", "-", "a", "b"], b"import: extra operand 'b'"),
    (["import", "-x"], b"import: unknown option '-x'"),
    (["show", "-"], b"show: the record must be a file, not standard input or output ('-'); "
     b"./- names a file called -"),
    (["new", "--scale", "musicbox15", "-"], b"new: the record must be a file, not standard "
     b"input or output ('-'); ./- names a file called -"),
    (["import", "-", "-"], b"import: the record must be a file, not standard input or "
     b"output ('-'); ./- names a file called -"),
    (["new", "--scale=musicbox20", "--notes", "C4"],
     b"new: --scale and --notes exclude each other"),
    (["new", "--scale", "musicbox21"], b"new: --scale: no scale 'musicbox21' (piano88, "
     b"musicbox15, musicbox20 or musicbox30)"),
    (["new", "--scale"], b"new: option '--scale' needs a value"),
    (["new", "--notes", "C4,H4"], b"new: --notes: bad note 'H4' (a number 0 to 127, a name "
     b"from C-1 to G9 such as F#4 or Bb3, or a run such as F4..B5)"),
    (["new", "--notes="], b"new: --notes: bad note '' (a number 0 to 127, a name from C-1 "
     b"to G9 such as F#4 or Bb3, or a run such as F4..B5)"),
    (["new", "--notes", "128"], b"new: --notes: bad note '128' (a number 0 to 127, a name "
     b"from C-1 to G9 such as F#4 or Bb3, or a run such as F4..B5)"),
    (["new", "--notes", "C5..C4"], b"new: --notes: the run 'C5..C4' goes down"),
    (["new", "--notes", "0..127,C4"], b"new: --notes: more than the 128 holes of a record"),
    (["new", "--distances", "400"], DISTANCES + b"not '400'"),
    (["new", "--distances", "0,100"], DISTANCES + b"not '0,100'"),
    (["new", "--distances=400,-1"], DISTANCES + b"not '400,-1'"),
    (["new", "--distances=400,1s"], DISTANCES + b"not '400,1s'"),
    (["new", "--scale", "musicbox20", "--distances", "999999000,100"],
     b"new: --distances 999999000,100: hole 20 would lie at 1000000900 and the carriage "
     b"limit at 1000001000, past 1 to 1,000,000,000"),
    (["new", "--notes", "0..127"], b"new: --distances 400,100: hole 128 would lie at "
     b"13100, but the record keeps only the upper three bytes of its distance, so it must "
     b"be a multiple of 256"),
]


def man_page():
    with open(os.path.join(SOURCE, "rollini", "rollini.1")) as f:
        return f.read()


def section(page, name):
    return page.split("\n.SH %s\n" % name, 1)[1].split("\n.SH ", 1)[0]


NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def note_number(name):
    """A note's MIDI number from its name as the man page writes it: middle
    C (60) is C4."""
    return NAMES.index(name[:-1]) + 12 * (int(name[-1]) + 1)


def man_scales():
    """The built-in scales as rollini(1) lists them, {name: [MIDI note of
    hole 1, 2, ...]}: each entry's "Notes:" line, "X to Y" standing for every
    note from X to Y."""
    scales = {}
    for entry in section(man_page(), "SCALES").split("\n.TP\n")[1:]:
        name = re.match(r"\.B (\S+)\n", entry).group(1)
        words = re.search(r"\nNotes: (.*?)(\n\.|$)", entry, re.S).group(1).split()
        notes = []
        for i, w in enumerate(words):
            if w == "to":
                continue
            if i > 0 and words[i - 1] == "to":
                notes += range(notes[-1] + 1, note_number(w) + 1)
            else:
                notes.append(note_number(w))
        scales[name] = notes
    return scales


def man_defaults():
    """The settings rollini(1)'s DEFAULTS lists, as stored: port and channel
    one below what the text form shows."""
    items = section(man_page(), "DEFAULTS").split("\n.PD 0\n", 1)[1].split("\n.PD\n")[0]
    values = dict(re.findall(r"\.B (\w+)\n(\d+)\n", items + "\n"))
    return {k: int(v) - (1 if k in ("port", "channel") else 0) for k, v in values.items()}


def differing(rec, want):
    """The fields (by key, as the text form names them) in which rec and want
    differ, each with both values."""
    out = []
    for name in record.SETTINGS:
        if record.field(rec, name) != record.field(want, name):
            out.append((name, record.field(rec, name), record.field(want, name)))
    for hole in range(1, record.HOLES + 1):
        for name in record.HOLE_FIELDS:
            if record.field(rec, name, hole) != record.field(want, name, hole):
                out.append(("%s.%d" % (name, hole), record.field(rec, name, hole),
                            record.field(want, name, hole)))
    return out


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
            before = self.d.findings()
            exp = self.d.run("export", "a.ini")
            self.assertEqual(exp.returncode, 0, exp.stderr)
            self.assertEqual(exp.stderr, b"")
            # Alternately through a file and through standard input.
            if run % 2:
                self.d.write("roll.txt", exp.stdout)
                imp = self.d.run("import", "roll.txt")
            else:
                imp = self.d.run("import", "-", stdin=exp.stdout)
            self.assertEqual(self.d.read("roll.ini"), rec, exp.stdout)
            # What check finds in it now and did not before is said, only
            # that, and is status 1.
            shown, said, status = self.d.changed(imp, before)
            self.assertEqual(shown, said)
            self.assertEqual(imp.returncode, status, imp.stderr)
            self.assertEqual(self.d.names(), ["a.ini", "roll.ini", "roll.txt"][:2 + run % 2])
            if run % 2:
                os.remove(os.path.join(self.d.path, "roll.txt"))

    def test_a_complete_text_creates_a_missing_file(self):
        rec = some_record(random.Random(SEED))
        self.d.write("a.ini", rec)
        text = self.d.run("export", "a.ini").stdout
        r = self.d.run("import", "-", "b.ini", stdin=text)
        self.assertEqual(self.d.read("b.ini"), rec)
        # A new record: all that check finds in it.
        shown, said, status = self.d.changed(r, [], "b.ini")
        self.assertEqual((r.returncode, shown), (status, said), r.stderr)
        # One key short, and nothing is created.
        short = b"\n".join(l for l in text.split(b"\n") if not l.startswith(b"note.7 "))
        r = self.d.run("import", "-", "c.ini", stdin=short)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, record.rollini_load_message(None, b"c.ini") +
                         b"rollini: stdin sets 265 of the 266 keys; a new c.ini needs "
                         b"them all\n")
        self.assertEqual(self.d.names(), ["a.ini", "b.ini"])

    def test_a_partial_text_changes_only_its_fields(self):
        rec = some_record(random.Random(SEED))
        self.d.write("roll.ini", rec)
        before = self.d.findings()
        r = self.d.run("import", "-", stdin=b"# new punch\npunchtime = 12000\nport=5\n")
        shown, said, status = self.d.changed(r, before)
        self.assertEqual((r.returncode, shown), (status, said))
        self.assertEqual(r.stderr, b"rollini: stdin:3: warning: port 5 is outside 1 to 4, "
                         b"which the editor accepts; stored anyway\n" + b"".join(said))
        self.assertEqual(self.d.read("roll.ini"),
                         record.record(rec, punchtime=12000, port=4))

    def test_refused_imports_leave_the_target_byte_identical(self):
        cases = [
            (b"port = 2\nspeed = 4\n", b't:2: unknown key "speed"\n'),
            (b"port = 2\n\nport = 3\n", b"t:3: port is already set on line 1\n"),
            (b"baseline = x12\n", b't:1: bad number "x12" for baseline\n'),
            (b"baseline = 12x\n",
             b't:1: baseline "12x": unknown unit "x" (steps, mm or in; none is steps)\n'),
            (b"note.3 = 256\n",
             b"t:1: note.3 256 does not fit the record, which holds 0 to 255\n"),
            # Held at 2^40, the conversion is not quoted as the value.
            (b"punchtime = 2147483.648s\n",
             b"t:1: punchtime 2147483.648s (more than 1099511627776) does not fit the record, "
             b"which holds -2147483648 to 2147483647\n"),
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
                self.assertEqual(r.stderr, b"rollini: " + message +
                                 b"rollini: roll.ini not updated\n")
                self.assertEqual(self.d.read("roll.ini"), rec)
                self.assertEqual(self.d.names(), ["roll.ini", "t"])
                st = os.stat(os.path.join(self.d.path, "roll.ini"))
                self.assertEqual(st.st_mode & 0o777, 0o640)

    def test_files_of_the_wrong_size_get_the_editors_messages(self):
        for data, _ in LOAD_FAILURES:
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
                        extra = (b"rollini: stdin sets 1 of the 266 keys; a new roll.ini "
                                 b"needs them all\n")
                    self.assertEqual(r.stderr, record.rollini_load_message(data) + extra)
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
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (0, b"roll.ini: 88 holes, notes A0 to C8, at 400 to 9100 steps from "
                          b"the edge, carriage movement limit 9500 steps\n", b""))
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
        self.assertEqual((r.returncode, r.stderr), (1, b"rollini: roll.ini already exists\n"))
        self.assertEqual(self.d.read("roll.ini"), fixture())
        # Nor does it make a file where a dangling link points.
        os.remove(os.path.join(self.d.path, "roll.ini"))
        os.symlink("elsewhere.ini", os.path.join(self.d.path, "roll.ini"))
        r = self.d.run("new")
        self.assertEqual((r.returncode, r.stderr), (1, b"rollini: roll.ini already exists, "
                                                       b"as a symbolic link to a missing file\n"))
        self.assertEqual(self.d.names(), ["roll.ini"])
        # Nor an import of a whole record, which says what the name is.
        whole = self.d.run("export", os.path.join(SOURCE, "examples", "roll.ini")).stdout
        r = self.d.run("import", "-", stdin=whole)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, b"", b"rollini: Cannot update roll.ini\nrollini: roll.ini is a "
                          b"symbolic link to a missing file\n"))
        self.assertEqual(self.d.names(), ["roll.ini"])

    def test_command_line(self):
        version = b"rollini (rollpunch) %s\n" % run.project_version().encode()
        for args, start in ((["--version"], version), (["--help"], b"Usage: rollini show "),
                            (["-h"], b"Usage: rollini show "),
                            (["show", "--help"], b"Usage: rollini show "),
                            (["new", "x.ini", "--help"], b"Usage: rollini new ")):
            with self.subTest(args=args):
                r = self.d.run(*args)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertTrue(r.stdout.startswith(start), r.stdout)
        for args, message in REFUSED:
            with self.subTest(args=args):
                r = self.d.run(*args, stdin=b"port = 2\n")
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (2, b"", b"rollini: " + message + b"\n" +
                                  record.rollini_try(message)))
        self.assertEqual(self.d.names(), [])
        # After "--" a word that looks like an option is a file's name.
        r = self.d.run("show", "--", "--scale")
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, b"", record.rollini_load_message(None, b"--scale")))

    def test_each_commands_help(self):
        # rollini COMMAND --help: the command's lines of the whole usage (its
        # synopsis, its paragraph), a line for each option its synopsis
        # names and --help, no other command, and rollini(1).
        whole = self.d.run("--help").stdout.decode()
        synopses = re.findall(r"^(?:Usage:|      ) rollini (\w+)( .*\n(?: {8,}.*\n)*)",
                              whole, re.M)
        paragraphs = dict(re.findall(r"^  (\w+)(\s+\S.*\n(?: {10}.*\n)*)", whole, re.M))
        self.assertEqual([n for n, _ in synopses],
                         ["show", "export", "import", "new", "set", "calibrate", "fit",
                          "plan", "arrange", "check"])
        for name, synopsis in synopses:
            with self.subTest(command=name):
                r = self.d.run(name, "--help")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                out = r.stdout.decode()
                self.assertTrue(out.startswith("Usage: rollini " + name + synopsis + "\n  " +
                                               name + paragraphs[name] + "\n"), out)
                listed = re.findall(r"^  (--[a-z-]+)", out, re.M)
                self.assertEqual(sorted(listed),
                                 sorted(set(re.findall(r"(--[a-z-]+)", synopsis)) |
                                        {"--help"}))
                others = set(paragraphs) - {name}
                self.assertFalse([o for o in others if re.search(r"^  %s " % o, out, re.M)])
                self.assertTrue(out.endswith("rollini(1).\n"), out)
        self.assertEqual(self.d.names(), [])

    def test_note_names_in_a_text(self):
        self.d.write("roll.ini", fixture())
        # Sharps and flats, octaves -1 to 9, either case, and a number.
        text = (b"note.1 = C-1\nnote.2 = C#-1\nnote.3=Db0\nnote.4 = B#3\n"
                b"note.5 = F#4\nnote.6 = Bb3\nnote.7 = G9\nnote.8 = gb9\n"
                b"note.9 = e4\nnote.10 = 60\nnote.11 = Cb5\n")
        r = self.d.run("import", "-", stdin=text)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        notes = {1: 0, 2: 1, 3: 13, 4: 60, 5: 66, 6: 58, 7: 127, 8: 126, 9: 64, 10: 60, 11: 71}
        self.assertEqual(self.d.read("roll.ini"), record.record(fixture(), notes=notes))
        # export keeps numbers, show names them.
        self.assertIn(b"\nnote.3 = 13\n", self.d.run("export").stdout)
        self.assertIn(b"\n   3         13  C#0                          600\n",
                      self.d.run("show").stdout)

        bad = (b"port = 2\nnote.4 = H4\nnote.5 = G#9\n\nnote.6 = Cb-1\nnote.7 = C10\n"
               b"note.8 = C#\nnote.9 = C 4\nnote.10 = 61\n")
        r = self.d.run("import", "-", stdin=bad)
        rule = b" (a number, or a name from C-1 to G9 such as F#4 or Bb3)\n"
        self.assertEqual((r.returncode, r.stdout), (1, b""))
        self.assertEqual(r.stderr, b"".join(
            b"rollini: stdin:%d: bad note \"%s\" for note.%d" % (line, name, hole) + rule
            for line, name, hole in [(2, b"H4", 4), (3, b"G#9", 5), (5, b"Cb-1", 6),
                                     (6, b"C10", 7), (7, b"C#", 8), (8, b"C 4", 9)]) +
            b"rollini: roll.ini not updated\n")
        self.assertEqual(self.d.read("roll.ini"), record.record(fixture(), notes=notes))
        self.assertEqual(self.d.names(), ["roll.ini"])

    def test_new_with_each_scale_is_the_man_pages(self):
        scales = man_scales()
        self.assertEqual(sorted(len(n) for n in scales.values()), [15, 20, 30, 88])
        for name, notes in scales.items():
            for args, first, pitch in ((["--scale", name], 400, 100),
                                       (["--scale=%s" % name, "--distances=250,37"], 250, 37)):
                with self.subTest(args=args):
                    self.new_is(args, notes, first, pitch)

    def test_new_with_notes_and_distances(self):
        cases = [
            (["--notes", "C4,D#4,F4,G9"], [60, 63, 65, 127], 400, 100),
            (["--notes=0,60,61,127"], [0, 60, 61, 127], 400, 100),
            (["--notes", "Bb3,48..52,c-1"], [58, 48, 49, 50, 51, 52, 0], 400, 100),
            (["--distances", "385,1", "--notes", "0..127"], list(range(128)), 385, 1),
            (["--notes", "0..127", "--distances", "256,256"], list(range(128)), 256, 256),
            (["--distances", "999999800,100", "--notes", "A4"], [69], 999999800, 100),
        ]
        for args, notes, first, pitch in cases:
            with self.subTest(args=args):
                self.new_is(args, notes, first, pitch)

    def new_is(self, args, notes, first, pitch):
        """rollini new with args writes a record of these notes from hole 1
        at first + (K - 1) pitch steps, the limit one pitch past the last, the
        settings of rollini(1)'s DEFAULTS and every other byte 0, and says so;
        check finds no error in it, and no warning when the notes rise; new
        said what it finds, with status 1 when it finds anything."""
        path = os.path.join(self.d.path, "roll.ini")
        if os.path.exists(path):
            os.remove(path)
        r = self.d.run("new", *args)
        n = len(notes)
        last = first + (n - 1) * pitch
        self.assertEqual(r.stdout, b"roll.ini: %d hole%s, note%s %s, at %d%s steps from the "
                         b"edge, carriage movement limit %d steps\n" % (
                             n, b"s"[:n - 1], b"s"[:n - 1],
                             (NAMES[notes[0] % 12] + str(notes[0] // 12 - 1) +
                              ("" if n == 1 else " to " + NAMES[notes[-1] % 12] +
                               str(notes[-1] // 12 - 1))).encode(),
                             first, b"" if n == 1 else b" to %d" % last, last + pitch))
        shown, said, status = self.d.changed(r, [])
        self.assertEqual((r.returncode, r.stderr), (status, b"".join(said)))
        want = record.record(count=n, carriagelimit=first + n * pitch,
                             notes=dict(enumerate(notes, 1)),
                             distances={k: first + (k - 1) * pitch for k in range(1, n + 1)},
                             **man_defaults())
        made = self.d.read("roll.ini")
        self.assertEqual(differing(made, want), [])
        r = self.d.run("check")
        rising = notes == sorted(set(notes))
        self.assertEqual(r.returncode, 0, r.stdout)
        if rising and pitch >= 5:
            self.assertEqual(r.stdout, b"roll.ini: %d hole%s in use, no errors, no warnings\n"
                             % (n, b"s" if n > 1 else b""))
        elif rising:
            # Closer than 5 steps, most often millimetres typed as steps.
            self.assertEqual(r.stdout, b"roll.ini: warning: holes 1 and 2 are %d step%s "
                             b"apart, under 5 (and %d more pairs of neighbouring holes): "
                             b"millimetres typed as steps?\nroll.ini: %d holes in use, no "
                             b"errors, 1 warning\n" % (pitch, b"s"[:pitch - 1], n - 2, n))


if __name__ == "__main__":
    unittest.main()
