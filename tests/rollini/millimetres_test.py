"""Runs the real rollini on a machine measured in millimetres: the sizes file
that calibrate writes and every other command reads, values typed with their
units (set, new, import), show's lengths and speed, the slips of units that
check and plan catch, and the bad input refused with the record untouched.
Every figure below is worked out by hand in its comment.

    millimetres_test.py [ROLLINI [SOURCEDIR]]
"""
import os
import subprocess
import unittest

from rolltest import record, run

ROLLINI, SOURCE = map(os.path.abspath, run.take_args("ROLLINI", "SOURCEDIR"))
with open(os.path.join(SOURCE, "examples", "roll.ini"), "rb") as f:
    EXAMPLE = f.read()  # 88 holes at 300 + 100 K steps, limit 9500, 40 roller steps
ODE = os.path.join(SOURCE, "examples", "odetojoy.mid")
TRY_SET = b"Try 'rollini set --help' for more information.\n"
# 9 tracks an inch at 100 steps a track, and 0.03 mm a roller step.
SIZES = (b"# The sizes of the machine of roll.ini, in millimetres (rollini calibrate)\n"
         b"carriagemm = 0.0282\nrollermm = 0.03\nholemm = 1.8\n")


class Millimetres(unittest.TestCase):
    def setUp(self):
        self.dir = run.scratch_dir(self)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def rollini(self, *args, stdin=b"", nobody=False):
        """rollini in the folder; with nobody, as nobody when the test is
        root (the folder and its files then nobody's)."""
        prefix = []
        if nobody and os.geteuid() == 0:
            for name in [""] + os.listdir(self.dir):
                os.lchown(self.path(name), 65534, 65534)
            prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        return subprocess.run(prefix + [ROLLINI, *args], input=stdin, capture_output=True,
                              cwd=self.dir, timeout=20)

    def ok(self, *args, stdin=b""):
        r = self.rollini(*args, stdin=stdin)
        self.assertEqual((r.returncode, r.stderr), (0, b""), args)
        return r.stdout.decode()

    def unchanged(self, *args, status=2, stdin=b"", nobody=False):
        """Runs rollini, which must fail with status; every file in the
        folder is as it was. Returns standard error."""
        before = {n: self.read(n) for n in os.listdir(self.dir)
                  if os.path.isfile(self.path(n)) and not os.path.islink(self.path(n))}
        r = self.rollini(*args, stdin=stdin, nobody=nobody)
        self.assertEqual((r.returncode, r.stdout), (status, b""), (args, r.stderr))
        after = {n: self.read(n) for n in os.listdir(self.dir)
                 if os.path.isfile(self.path(n)) and not os.path.islink(self.path(n))}
        self.assertEqual(after, before, args)
        return r.stderr

    def test_calibrate_writes_the_sizes_from_measured_moves(self):
        # Measured in inches: 1000 steps 1.11 in, 28.194 mm; a hole of 1/16
        # in, 1.5875 mm; a piano roll 11 1/4 in wide, 285.75 mm.
        out = self.ok("calibrate", "inch.ini", "--carriage", "1000,1.11in", "--hole",
                      "0.0625in", "--paper-width", "11.25in")
        self.assertEqual(out, "inch.mm: carriagemm unknown -> 0.028194, 28.194 mm in 1000 "
                              "steps\ninch.mm: holemm unknown -> 1.5875\n"
                              "inch.mm: paperwidth unknown -> 285.75mm\n")
        os.remove(self.path("inch.mm"))
        # 100 carriage steps moved 2.82 mm: 0.0282 mm a step; 1000 roller
        # steps 30 mm: 0.03. No record is needed yet.
        out = self.ok("calibrate", "--carriage", "100,2.82", "--roller=1000,30",
                      "--hole", "1.8")
        self.assertEqual(out, "roll.mm: carriagemm unknown -> 0.0282, 2.82 mm in 100 steps\n"
                              "roll.mm: rollermm unknown -> 0.03, 30 mm in 1000 steps\n"
                              "roll.mm: holemm unknown -> 1.8\n")
        self.assertEqual(self.read("roll.mm"), SIZES)
        self.assertEqual(sorted(os.listdir(self.dir)), ["roll.mm"])
        # 3 steps moved 1 mm: 0.333333333 mm (1/3 to the picometre), the
        # others kept.
        out = self.ok("calibrate", "--roller", "3,1")
        self.assertEqual(out, "roll.mm: rollermm 0.03 -> 0.333333333, 1 mm in 3 steps\n")
        self.assertEqual(self.read("roll.mm"), SIZES.replace(b"0.03", b"0.333333333"))
        # 1000 steps moved 0.0000155 mm: 15.5 pm a step, 16 is 3.2 % more.
        r = self.rollini("calibrate", "m.ini", "--carriage", "1000,0.0000155")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stderr, b"rollini: calibrate: warning: --carriage 1000,0.0000155: "
                         b"0.0000155 mm in 1000 steps is 0.000000015500 mm a step, rounded "
                         b"to 0.000000016 (3.2 % more)\n")
        self.assertEqual(r.stdout, b"m.mm: carriagemm unknown -> 0.000000016, 0.0000155 mm "
                         b"in 1000 steps\n")
        # The paper: its width, and the blank paper before and after the
        # song, with or without their unit; a leader of 0 is none.
        out = self.ok("calibrate", "--paper-width", "285.75mm", "--leader", "300",
                      "--trailer=100 mm")
        self.assertEqual(out, "roll.mm: paperwidth unknown -> 285.75mm\n"
                              "roll.mm: leader 0mm -> 300mm\n"
                              "roll.mm: trailer 0mm -> 100mm\n")
        paper = b"paperwidth = 285.75mm\nleader = 300mm\ntrailer = 100mm\n"
        self.assertEqual(self.read("roll.mm"),
                         SIZES.replace(b"0.03", b"0.333333333") + paper)
        self.write("roll.ini", EXAMPLE)
        self.assertIn("\nSizes (roll.mm): a carriage step 0.0282 mm, a roller step 0.333333333 "
                      "mm, the hole 1.8 mm\nPaper (roll.mm): 285.75 mm wide, a leader of 300 "
                      "mm and a trailer of 100 mm\n\n", self.ok("show"))
        os.remove(self.path("roll.ini"))
        out = self.ok("calibrate", "--leader", "0", "--hole", "1.8")
        self.assertEqual(out, "roll.mm: holemm 1.8 (unchanged)\n"
                              "roll.mm: leader 300mm -> 0mm\n")
        self.assertEqual(self.read("roll.mm"), SIZES.replace(b"0.03", b"0.333333333") +
                         paper.replace(b"leader = 300mm\n", b""))
        # A record named otherwise gets ".mm" after its whole name.
        self.ok("calibrate", "machine2", "--hole", "2.4")
        self.assertIn(b"\nholemm = 2.4\n", self.read("machine2.mm"))

    def test_nine_decimals_and_no_more(self):
        # Every reader of millimetres and of values with units takes nine
        # decimals and refuses ten: calibrate's measured millimetres and
        # --hole, set's lengths and times, --mm, a sizes file, plan's
        # --min-repeat in millimetres.
        self.write("roll.ini", EXAMPLE)
        self.assertEqual(self.ok("calibrate", "--carriage", "1000,28.200000001", "--hole",
                                 "1.800000001"),
                         "roll.mm: carriagemm unknown -> 0.0282, 28.200000001 mm in 1000 steps\n"
                         "roll.mm: holemm unknown -> 1.800000001\n")
        self.assertEqual(self.read("roll.mm").splitlines()[1:],
                         [b"carriagemm = 0.0282", b"holemm = 1.800000001"])
        self.assertEqual(self.ok("set", "punchtime=15.000000001ms", "baseline=6.000000001mm"),
                         "roll.ini: punchtime 15000 us, unchanged (15.000000001ms)\n"
                         "roll.ini: baseline 240 -> 213 steps (6.000000001mm)\n")
        self.assertIn("Sizes (--mm and roll.mm): a carriage step 0.028200001 mm, a roller "
                      "step 0.03 mm, the hole 1.800000001 mm\n",
                      self.ok("show", "--mm", "0.028200001,0.03"))
        r = self.rollini("plan", ODE, "--transpose", "-12", "--fold", "--mm", "0.0282,0.03",
                         "--min-repeat", "2.800000001mm")
        self.assertEqual(r.stderr, b"")
        self.assertIn(b"a bridge under 2.800000001 mm", r.stdout)
        for args in (["calibrate", "--roller", "1000,30.0000000001"],
                     ["calibrate", "--hole", "1.8000000001"],
                     ["set", "punchtime=15.0000000001ms"],
                     ["set", "baseline=6.0000000001mm"],
                     ["show", "--mm", "0.0282000001,0.03"],
                     ["plan", ODE, "--min-repeat", "2.8000000001mm"]):
            with self.subTest(args=args):
                value = args[-1].split("=")[-1].split(",")[-1] if args[0] != "show" else args[-1]
                self.assertIn(value.encode(), self.unchanged(*args), args)
        self.write("roll.mm", b"rollermm = 0.0300000001\n")
        self.assertIn(b"at most nine decimals", self.unchanged("show"))

    def test_set_with_each_unit(self):
        self.write("roll.ini", EXAMPLE)
        self.write("roll.mm", SIZES)
        r = self.rollini("set", "baseline=6mm", "distance.3=11.28mm", "rollersteps=1.2mm",
                         "punchtime=15ms", "carriagesteptime=0.0025s",
                         "rollersteptime=2500us", "incrementtime=35.56mm/s", "port=2",
                         "note.3=F#4", "count=88", "carriagelimit=9000steps")
        out = r.stdout.decode()
        # 6 / 0.0282 = 212.77 steps; 11.28 / 0.0282 = 400; 1.2 / 0.03 = 40;
        # 40 x 0.03 mm = 1.2 mm at 35.56 mm/s: 33745.78 us. Saved, with what
        # check finds that the change made: hole 88 past the limit, hole
        # 87's punch at it, hole 3 on hole 1 and on hole 46's note.
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"rollini: roll.ini: error: hole 88: distance 9100 is "
                         b"beyond the carriage movement limit 9000\n"
                         b"rollini: roll.ini: error: hole 87: distance 9000 (253.8 mm) puts "
                         b"its 1.8 mm punch past the carriage movement limit 9000 (253.8 mm)\n"
                         b"rollini: roll.ini: error: holes 1 and 3: same distance 400\n"
                         b"rollini: roll.ini: warning: holes 3 and 46: same note 66 (F#4)\n")
        self.assertEqual(out, "roll.ini: baseline 240 -> 213 steps (6mm)\n"
                              "roll.ini: distance.3 600 -> 400 steps (11.28mm)\n"
                              "roll.ini: rollersteps 40 steps, unchanged (1.2mm)\n"
                              "roll.ini: punchtime 15000 us, unchanged (15ms)\n"
                              "roll.ini: carriagesteptime 2000 -> 2500 us (0.0025s)\n"
                              "roll.ini: rollersteptime 3000 -> 2500 us (2500us)\n"
                              "roll.ini: incrementtime 120000 -> 33746 us (35.56mm/s)\n"
                              "roll.ini: port 1 -> 2\n"
                              "roll.ini: note.3 23 (B0) -> 66 (F#4)\n"
                              "roll.ini: count 88, unchanged\n"
                              "roll.ini: carriagelimit 9500 -> 9000 steps (9000steps)\n")
        want = record.record(EXAMPLE, baseline=213, carriagesteptime=2500,
                             rollersteptime=2500, incrementtime=33746, port=1,
                             carriagelimit=9000, notes={3: 66}, distances={3: 400})
        self.assertEqual(self.read("roll.ini"), want)
        # The speed by the roller steps set in the same command, wherever
        # they come: 20 x 0.03 mm = 0.6 mm at 35.56 mm/s is 16872.89 us.
        self.ok("set", "incrementtime=35.56mm/s", "rollersteps=20")
        self.assertEqual(record.field(self.read("roll.ini"), "incrementtime"), 16873)
        # Inches and a player piano's tempo, as an owner of one reads them:
        # 0.75 in is 19.05 mm, 675.53 steps of 0.0282 mm; tempo 70 is 35.56
        # mm/s, at which 20 x 0.03 mm take 16872.89 us.
        out = self.ok("set", "distance.4=0.75in", "incrementtime=tempo70")
        self.assertEqual(out, "roll.ini: distance.4 700 -> 676 steps (0.75in)\n"
                              "roll.ini: incrementtime 16873 us, unchanged (tempo70)\n")
        # --mm in place of the file's steps for one run: 6 mm of 0.1 mm.
        self.ok("set", "baseline=6mm", "--mm", "0.1,0.2")
        self.assertEqual(record.field(self.read("roll.ini"), "baseline"), 60)
        self.assertEqual(self.read("roll.mm"), SIZES)
        # A rounding of more than 1 %: 0.05 / 0.0282 = 1.773 steps, 2 is 12.8 % more;
        # then check's words on what it makes: hole 1 2 steps from the edge,
        # and hole 3, no longer beside hole 1 at 400, below hole 2.
        r = self.rollini("set", "distance.1=0.05mm")
        self.assertEqual((r.returncode, r.stdout), (1, b"roll.ini: distance.1 400 -> 2 steps "
                                                       b"(0.05mm)\n"))
        self.assertEqual(r.stderr, b"rollini: set: warning: distance.1 0.05mm is 1.773 "
                         b"carriage steps, rounded to 2 (12.8 % more)\n"
                         b"rollini: roll.ini: error: hole 1: distance 2 is inside the "
                         b"baseline 60\n"
                         b"rollini: roll.ini: warning: hole 3: distance 400 is below hole 2's "
                         b"500\n")

    def test_set_the_ramps(self):
        # The motors' ramps go into the sizes file, the record's settings of
        # the same command into the record; a ramp alone leaves the record
        # unsaved.
        self.write("roll.ini", EXAMPLE)
        self.write("roll.mm", SIZES)
        out = self.ok("set", "carriagestart=3ms", "carriageaccel=28.2mm/s^2",
                      "carriagesteptime=1.5ms", "rollerstart=4500", "rolleraccel=1000")
        self.assertEqual(out, "roll.ini: carriagesteptime 2000 -> 1500 us (1.5ms)\n"
                              "roll.mm: carriagestart none -> 3000 us (3ms)\n"
                              "roll.mm: carriageaccel none -> 28.2 mm/s^2\n"
                              "roll.mm: rollerstart none -> 4500 us\n"
                              "roll.mm: rolleraccel none -> 1000 steps/s^2\n")
        ramps = (b"# The motors' ramps (rollini set)\ncarriagestart = 3000us\n"
                 b"rollerstart = 4500us\ncarriageaccel = 28.2mm/s^2\nrolleraccel = "
                 b"1000steps/s^2\n")
        self.assertEqual(self.read("roll.mm"), SIZES + ramps)
        self.assertEqual(self.read("roll.ini"), record.record(EXAMPLE, carriagesteptime=1500))
        self.assertIn("the hole 1.8 mm\nCarriage ramp (roll.mm): from 3000 us a step at 28.2 "
                      "mm/s^2\nRoller ramp (roll.mm): from 4500 us a step at 1000 steps/s^2\n\n",
                      self.ok("show"))
        made = os.stat(self.path("roll.ini"))
        # The roller's acceleration left without its start: check's warning
        # that the change made, status 1, the change saved.
        r = self.rollini("set", "rollerstart=0", "carriageaccel=1000.5steps/s2",
                         "carriagestart=3000")
        self.assertEqual((r.returncode, r.stdout.decode(), r.stderr),
                         (1, "roll.mm: rollerstart 4500 us -> none\n"
                             "roll.mm: carriageaccel 28.2 mm/s^2 -> 1000.5 steps/s^2\n"
                             "roll.mm: carriagestart 3000 us, unchanged\n",
                          b"rollini: roll.ini: warning: rolleraccel 1000 steps/s^2 without "
                          b"rollerstart: the roller's moves are not ramped\n"))
        self.assertEqual(self.read("roll.mm"), SIZES + ramps.replace(
            b"rollerstart = 4500us\n", b"").replace(b"28.2mm/s^2", b"1000.5steps/s^2"))
        self.assertEqual(os.stat(self.path("roll.ini")).st_ino, made.st_ino, "record saved")
        # Refused, nothing written: a start past the record's longest, or
        # below 0; mm/s^2 without the step's size in the file (--mm is for
        # one run, the file keeps the ramp); a record's value refused.
        self.write("roll.mm", b"rollermm = 0.03\n")
        cases = [
            (["carriagestart=2000s"], b"rollini: set: carriagestart 2000s (2000000000 us): "
             b"at most 1000000000 us (0 for none)\n"),
            (["rollerstart=-1ms"], b"rollini: set: rollerstart -1ms (-1000 us): a step time "
             b"must be 0 or above\n"),
            (["carriageaccel=30mm/s^2", "--mm", "0.1,0.2"],
             b"rollini: set: carriageaccel 30mm/s^2 needs carriagemm, the size of a carriage "
             b"step, in roll.mm (rollini calibrate), or give it in steps/s^2\n"),
            (["rolleraccel=30mm/s^2", "port=9"],
             b"rollini: set: port 9: Valid range : 1 to 4 inclusive\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(self.unchanged("set", *args), message)
        for args, message in [
                (["set", "carriageaccel=5m/s2"], b"set: carriageaccel \"5m/s2\": not an "
                 b"acceleration (such as 1000steps/s^2 or 28.2mm/s^2, with at most nine "
                 b"decimals)"),
                (["set", "rollerstart=1", "rollerstart=2"], b"set: rollerstart is given twice"),
                (["set", "carriagestart=3min"], b"set: carriagestart \"3min\": unknown unit "
                 b"\"min\" (us, ms or s; none is us)")]:
            with self.subTest(args=args):
                self.assertEqual(self.unchanged(*args),
                                 b"rollini: " + message + b"\n" + TRY_SET)

    def test_refused_values_leave_the_record_byte_for_byte(self):
        self.write("roll.ini", EXAMPLE)
        self.write("roll.mm", SIZES)
        os.chmod(self.path("roll.ini"), 0o640)
        cases = [
            (["port=5"], b"rollini: set: port 5: Valid range : 1 to 4 inclusive\n"),
            (["count=129"], b"rollini: set: count 129: Valid range : 1 to 128 inclusive\n"),
            (["note.2=128"], b"rollini: set: note.2 128: Valid range : 0 to 127 inclusive\n"),
            # 0.01 / 0.0282 = 0.35: 0 steps, which the editor refuses.
            (["baseline=0.01mm"], b"rollini: set: baseline 0.01mm (0 steps): Valid range : "
             b"1 to 1,000,000,000 inclusive\n"),
            # 100 km of 0.0282 mm steps: 3,546,099,291 steps, past any long.
            (["baseline=100000000mm"], b"rollini: set: baseline 100000000mm (3546099291 "
             b"steps): Valid range : 1 to 1,000,000,000 inclusive\n"),
            (["punchtime=2000s"], b"rollini: set: punchtime 2000s (2000000000 us): Valid "
             b"range : 1 to 1,000,000,000 inclusive\n"),
            # Past 2^40 the conversion is held there: not quoted as the value.
            (["punchtime=2147483.648s"], b"rollini: set: punchtime 2147483.648s (more than "
             b"1099511627776 us): Valid range : 1 to 1,000,000,000 inclusive\n"),
            (["baseline=-99999999999999999mm"],
             b"rollini: set: baseline -99999999999999999mm (less than -1099511627776 steps): "
             b"Valid range : 1 to 1,000,000,000 inclusive\n"),
            (["distance.128=1000"], b"rollini: set: distance.128 1000: the record keeps "
             b"only the upper three bytes of this distance, so its lowest byte must be 0 "
             b"(a multiple of 256, such as 768 or 1024)\n"),
            # Every refusal is said; the good values are not saved either.
            (["punchtime=12000", "port=0", "channel=17"],
             b"rollini: set: port 0: Valid range : 1 to 4 inclusive\n"
             b"rollini: set: channel 17: Valid range : 1 to 16 inclusive\n"),
            (["incrementtime=0mm/s"],
             b"rollini: set: incrementtime 0mm/s: a paper speed must be above 0\n"),
            # A refused rollersteps is the one fault said.
            (["incrementtime=35mm/s", "--mm", "0.1,0.2", "rollersteps=0"],
             b"rollini: set: rollersteps 0: Valid range : 1 to 1,000,000,000 inclusive\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assertEqual(self.unchanged("set", *args), message)
                self.assertEqual(self.read("roll.ini"), EXAMPLE)
                self.assertEqual(os.stat(self.path("roll.ini")).st_mode & 0o777, 0o640)
        # --mm alone, without a sizes file.
        os.remove(self.path("roll.mm"))
        self.assertIn("\nSizes (--mm): a carriage step 0.1 mm, a roller step 0.2 mm, the "
                      "hole unknown\n", self.ok("show", "--mm", "0.1,0.2"))
        self.write("roll.mm", SIZES)
        # Without the sizes file a length has no steps.
        os.remove(self.path("roll.mm"))
        self.assertEqual(self.unchanged("set", "baseline=6mm"),
                         b"rollini: set: baseline 6mm needs carriagemm, the millimetres of a "
                         b"carriage step, which roll.mm does not give (rollini calibrate "
                         b"--carriage STEPS,MM, or --mm C,R for one run)\n")
        self.assertEqual(self.unchanged("set", "rollersteps=2mm", "--mm", "0.1,0"),
                         b"rollini: set: --mm takes the millimetres of a carriage step and "
                         b"of a roller step, C,R, each above 0 and at most 1000 (e.g. "
                         b"0.05,0.1), not '0.1,0'\n" + record.rollini_try(b"set:"))
        # Wrong command lines, before anything is read.
        usage = [
            (["set"], b"set: missing KEY=VALUE operand"),
            (["set", "roll.ini"], b"set: missing KEY=VALUE operand"),
            (["set", "roll.ini", "x.ini"], b"set: 'x.ini' is no KEY=VALUE (only the first "
             b"operand may be FILE)"),
            (["set", "speed=4"], b"set: unknown key 'speed' (rollini(1) lists them, "
             b"section KEYS)"),
            (["set", "port=2", "port=3"], b"set: port is given twice"),
            (["set", "punchtime=15min"], b"set: punchtime \"15min\": unknown unit \"min\" "
             b"(us, ms or s; none is us)"),
            (["set", "baseline=6ft"], b"set: baseline \"6ft\": unknown unit \"ft\" (steps, "
             b"mm or in; none is steps)"),
            (["set", "incrementtime=tempo"], b"set: bad number \"tempo\" for incrementtime"),
            (["set", "port=two"], b"set: bad number \"two\" for port"),
            (["set", "note.1=H4"], b"set: bad note 'H4' for note.1 (a number, or a name "
             b"from C-1 to G9 such as F#4 or Bb3)"),
            (["set", "-", "port=2"], b"set: the record must be a file, not standard input "
             b"or output ('-'); ./- names a file called -"),
        ]
        for args, message in usage:
            with self.subTest(args=args):
                self.assertEqual(self.unchanged(*args), b"rollini: " + message + b"\n" +
                                 record.rollini_try(message))
        self.assertEqual(sorted(os.listdir(self.dir)), ["roll.ini"])

    def test_the_sizes_file_written_read_and_overridden(self):
        # new in millimetres: --mm and --hole are the machine's sizes, and
        # the distances are rounded to the nearest step: 6 / 0.02 = 300,
        # 2 / 0.02 = 100; the limit one pitch past hole 30, 3300.
        self.ok("new", "strip.ini", "--scale", "musicbox30", "--distances", "6mm,2mm",
                "--mm", "0.02,0.2", "--hole", "1.8")
        self.assertEqual(self.read("strip.mm"), b"# The sizes of the machine of strip.ini, "
                         b"in millimetres (rollini calibrate)\ncarriagemm = 0.02\n"
                         b"rollermm = 0.2\nholemm = 1.8\n")
        rec = self.read("strip.ini")
        self.assertEqual([record.field(rec, "distance", k) for k in (1, 2, 30)],
                         [300, 400, 3200])
        self.assertEqual(record.field(rec, "carriagelimit"), 3300)
        # show reads the file: 300 steps of 0.02 mm are 6.00 mm; 40 roller
        # steps of 0.2 mm 8.00 mm, in 120 ms: 66.67 mm/s, tempo 131.2.
        out = self.ok("show", "strip.ini")
        self.assertIn("Baseline Relative to Edge (steps)            240  (4.80 mm)\n", out)
        self.assertIn("Roller Steps Per Increment (steps)            40  (8.00 mm an "
                      "increment)\n", out)
        self.assertIn("Time Value of Roller Increment (us)       120000  (66.67 mm/s, "
                      "tempo 131.2)\n", out)
        self.assertIn("\nSizes (strip.mm): a carriage step 0.02 mm, a roller step 0.2 mm, "
                      "the hole 1.8 mm\n", out)
        self.assertIn("\n   1         48  C3                           300       6.00\n", out)
        # --mm for one run, the hole still the file's; nothing written.
        out = self.ok("show", "strip.ini", "--mm", "0.1,0.01")
        self.assertIn("\nSizes (--mm and strip.mm): a carriage step 0.1 mm, a roller step "
                      "0.01 mm, the hole 1.8 mm\n", out)
        self.assertIn("\n   1         48  C3                           300      30.00\n", out)
        self.assertEqual(self.read("strip.mm")[-13:], b"holemm = 1.8\n")
        # check with the hole known: 2 mm apart is no overlap of 1.8 mm
        # holes; with --mm 0.005 across, 100 steps are 0.5 mm and they do;
        # hole 30 then lies at 16 mm, 0.5 mm inside the limit at 16.5 mm,
        # and its punch reaches 0.4 mm past it (in error, it takes no part
        # in the pairs).
        self.assertEqual(self.ok("check", "strip.ini"),
                         "strip.ini: 30 holes in use, no errors, no warnings\n")
        r = self.rollini("check", "strip.ini", "--mm", "0.005,0.2")
        self.assertEqual((r.returncode, r.stderr), (1, b""))
        self.assertEqual(r.stdout, b"strip.ini: error: hole 30: distance 3200 (16 mm) puts "
                         b"its 1.8 mm punch past the carriage movement limit 3300 (16.5 mm)\n"
                         b"strip.ini: error: holes 1 and 2: centres 0.5 mm apart "
                         b"(100 steps), under the hole's 1.8 mm across (and 27 more pairs "
                         b"of neighbouring holes): the punches overlap\n"
                         b"strip.ini: 30 holes in use, 2 errors, no warnings\n")
        # A punch past the paper's own width, 62.5 mm: holes 29 and 30 at 62
        # and 64 mm, 0.9 mm each way; plan refuses the record for it.
        sizes = self.read("strip.mm")
        self.write("strip.mm", sizes + b"paperwidth = 62.5\n")
        r = self.rollini("check", "strip.ini")
        self.assertEqual((r.returncode, r.stderr), (1, b""))
        self.assertEqual(r.stdout, b"strip.ini: error: holes 29 and 30: distances 3100 to 3200 "
                         b"(62 to 64 mm) put their 1.8 mm punches past the paper's width of "
                         b"62.5 mm (paperwidth)\nstrip.ini: 30 holes in use, 1 error, no "
                         b"warnings\n")
        p = self.rollini("plan", ODE, "strip.ini")
        self.assertEqual((p.returncode, p.stdout, p.stderr), (2, b"", r.stdout))
        self.write("strip.mm", sizes + b"paperwidth = 64.9mm\n")
        self.assertEqual(self.ok("check", "strip.ini"),
                         "strip.ini: 30 holes in use, no errors, no warnings\n")
        self.write("strip.mm", sizes)
        # import's text with units, by the file's sizes: 4 mm is 200 steps,
        # 50 mm/s of 40 x 0.2 mm 160000 us.
        r = self.rollini("import", "-", "strip.ini",
                         stdin=b"baseline = 4mm\nincrementtime = 50mm/s\npunchtime=0.02s\n")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        rec = self.read("strip.ini")
        self.assertEqual([record.field(rec, k) for k in ("baseline", "incrementtime",
                                                         "punchtime")],
                         [200, 160000, 20000])
        # Each hole at its own nearest step, not the rounded pitch added up:
        # at 0.0203 mm a step hole 2 lies at 8 / 0.0203 = 394.09, hole 3 at
        # 492.61, hole 30 at 64 / 0.0203 = 3152.71, the limit at 3251.23;
        # 2 mm itself would be 98.52 steps.
        self.ok("new", "fine.ini", "--scale", "musicbox30", "--distances", "6mm,2mm",
                "--mm", "0.0203,0.2")
        rec = self.read("fine.ini")
        self.assertEqual([record.field(rec, "distance", k) for k in (1, 2, 3, 30)],
                         [296, 394, 493, 3153])
        self.assertEqual(record.field(rec, "carriagelimit"), 3251)
        # An existing sizes file keeps what new is not given.
        self.ok("new", "strip2.ini", "--hole", "2.4")
        self.assertEqual(self.read("strip2.mm"), b"# The sizes of the machine of strip2.ini, "
                         b"in millimetres (rollini calibrate)\nholemm = 2.4\n")

    def test_show_figures_of_the_example_record(self):
        self.write("roll.ini", EXAMPLE)
        self.write("roll.mm", SIZES)
        out = self.ok("show").split("\n")
        # 240 x 0.0282 = 6.768; 9500 x 0.0282 = 267.9; 40 x 0.03 = 1.2 mm in
        # 120 ms: 10 mm/s, tempo 10 / 0.508 = 19.69; hole 88 at 9100 steps,
        # 256.62 mm.
        self.assertEqual(out[:14] + out[-3:], [
            "LPT Port                                       1",
            "MIDI Channel                                   1",
            "Baseline Relative to Edge (steps)            240  (6.77 mm)",
            "Carriage Movement Limit (steps)             9500  (267.90 mm)",
            "Carriage Step Time (us)                     2000",
            "Roller Steps Per Increment (steps)            40  (1.20 mm an increment)",
            "Roller Step Time (us)                       3000",
            "Time Value of Roller Increment (us)       120000  (10.00 mm/s, tempo 19.7)",
            "Punch Time (us)                            15000",
            "Number of Notes                               88",
            "",
            "Sizes (roll.mm): a carriage step 0.0282 mm, a roller step 0.03 mm, the hole "
            "1.8 mm",
            "",
            "Hole  MIDI note  Name  Distance from edge (steps)         mm",
            "  87        107  B7                          9000     253.80",
            "  88        108  C8                          9100     256.62",
            ""])
        # Tempo 70 is 35.56 mm/s: the increment of 40 x 0.03 mm at 33746 us.
        self.ok("set", "incrementtime=35.56mm/s")
        self.assertIn("  33746  (35.56 mm/s, tempo 70.0)\n", self.ok("show"))

    def test_the_two_slips_are_caught(self):
        # Millimetres typed as steps: 30 holes 2 steps apart from 6, the
        # limit 66 below the baseline of 240; new says so as check does.
        r = self.rollini("new", "mm.ini", "--scale", "musicbox30", "--distances", "6,2")
        self.assertEqual(r.returncode, 1)
        made = self.read("mm.ini")
        findings = (b"mm.ini: error: baseline 240 is beyond the carriage movement limit 66\n"
                    b"mm.ini: warning: holes 1 and 2 are 2 steps apart, under 5 (and 28 "
                    b"more pairs of neighbouring holes): millimetres typed as steps?\n")
        self.assertEqual(r.stderr, b"".join(b"rollini: " + line + b"\n"
                                            for line in findings.split(b"\n")[:-1]))
        r = self.rollini("check", "mm.ini")
        self.assertEqual((r.returncode, r.stderr), (1, b""))
        self.assertEqual(r.stdout, findings + b"mm.ini: 30 holes in use, 1 error, 1 warning\n")
        self.assertEqual(self.read("mm.ini"), made)
        # The threshold: holes 5 steps apart are not a slip, 4 are.
        for pitch, said in ((5, b""), (4, b"roll.ini: warning: holes 1 and 2 are 4 steps "
                                          b"apart, under 5 (and 13 more pairs of neighbouring "
                                          b"holes): millimetres typed as steps?\n")):
            with self.subTest(pitch=pitch):
                if os.path.exists(self.path("roll.ini")):
                    os.remove(self.path("roll.ini"))
                # new says it as it makes the record.
                r = self.rollini("new", "--scale", "musicbox15", "--distances",
                                 "400,%d" % pitch)
                self.assertEqual((r.returncode, r.stderr),
                                 (1 if said else 0, b"rollini: " + said if said else b""))
                r = self.rollini("check")
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout, said + b"roll.ini: 15 holes in use, no errors, %s\n"
                                 % (b"1 warning" if said else b"no warnings"))
        # An increment time of 125 typed as milliseconds into a field of
        # microseconds: plan says so first and is not clean.
        slip = record.record(EXAMPLE, incrementtime=125)
        self.write("roll.ini", slip)
        r = self.rollini("plan", ODE, "roll.ini", "--transpose", "-12", "--fold")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"roll.ini: warning: incrementtime 125 us is under 10 ms, "
                         b"over 100 increments a second of song: milliseconds typed as "
                         b"microseconds? (125 ms is 125000 us)\n")
        self.assertIn(b"Increments of 125 us (the record's)", r.stdout)
        self.assertEqual(self.read("roll.ini"), slip)
        # The same song at 125 ms is clean but for the record's warnings.
        r = self.rollini("plan", ODE, "roll.ini", "--transpose", "-12", "--fold",
                         "--increment", "125000")
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stderr.startswith(b"roll.ini: warning: incrementtime 125 us"))

    def test_check_warns_of_times_typed_in_the_wrong_unit(self):
        cases = [
            # At the thresholds nothing is said.
            (dict(carriagesteptime=50, rollersteptime=1000000, incrementtime=10000,
                  punchtime=100), []),
            (dict(carriagesteptime=1000000, rollersteptime=50), []),
            (dict(rollersteptime=49),
             ["rollersteptime 49 us is under 50 us, over 20000 steps a second: "
              "milliseconds typed as microseconds? (49 ms is 49000 us)"]),
            (dict(incrementtime=10000000, punchtime=1000000), []),
            (dict(carriagesteptime=49),
             ["carriagesteptime 49 us is under 50 us, over 20000 steps a second: "
              "milliseconds typed as microseconds? (49 ms is 49000 us)"]),
            (dict(rollersteptime=1000001),
             ["rollersteptime 1000001 us is over 1 s a step: a slip of units or of zeros?"]),
            (dict(incrementtime=10000001),
             ["incrementtime 10000001 us is over 10 s of song an increment: a slip of "
              "units or of zeros?"]),
            (dict(punchtime=15, incrementtime=9999),
             ["incrementtime 9999 us is under 10 ms, over 100 increments a second of "
              "song: milliseconds typed as microseconds? (9999 ms is 9999000 us)",
              "punchtime 15 us is under 100 us, too short for a punch's stroke: "
              "milliseconds typed as microseconds? (15 ms is 15000 us)"]),
            (dict(punchtime=1000001),
             ["punchtime 1000001 us is over 1 s a punch: a slip of units or of zeros?"]),
            # Refused by the editor: one error, no warning besides.
            (dict(punchtime=0), None),
        ]
        for settings, warnings in cases:
            with self.subTest(settings=settings):
                self.write("roll.ini", record.record(EXAMPLE, **settings))
                r = self.rollini("check")
                if warnings is None:
                    self.assertEqual(r.returncode, 1)
                    self.assertNotIn(b": warning:", r.stdout)
                    continue
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(r.stdout.decode(), "".join(
                    "roll.ini: warning: %s\n" % w for w in warnings) +
                    "roll.ini: 88 holes in use, no errors, %s\n" % (
                        "%d warning%s" % (len(warnings), "s"[:len(warnings) - 1])
                        if warnings else "no warnings"))

    def test_bad_input_is_one_line_and_writes_nothing(self):
        KEYS = (b"carriagemm, rollermm, holemm, paperwidth, leader, trailer, punchline, "
                b"punchactive, releasetime, held, sustainhole, softhole, carriagestart, "
                b"rollerstart, carriageaccel or "
                b"rolleraccel")
        NOT_SIZES = (b"roll.mm:%d: not a sizes file: each line is \"key = value\" with a "
                     b"key of " + KEYS)
        self.write("roll.ini", EXAMPLE)
        sizefiles = [
            (b"carriagemm = -0.5\n", b"roll.mm:1: carriagemm -0.5: a size must be above 0"),
            (b"# c\nrollermm = 0\n", b"roll.mm:2: rollermm 0: a size must be above 0"),
            (b"holemm = 1200\n", b"roll.mm:1: holemm 1200: at most 1000 mm"),
            (b"holemm = 1.8mm\n", b"roll.mm:1: holemm \"1.8mm\": not millimetres (such as "
             b"0.05, with at most nine decimals)"),
            (b"holemm = 1\nspeed = 4\n", b"roll.mm:2: unknown key \"speed\" (" + KEYS + b")"),
            (b"carriagestart = 3ms\n", b"roll.mm:1: carriagestart \"3ms\": not a step time "
             b"in microseconds (such as 3000 or 3000us)"),
            (b"carriagemm = 0.03\nrolleraccel = 30mm/s^2\ncarriageaccel = 30mm/s^2\n",
             b"roll.mm:2: rolleraccel in mm/s^2 needs rollermm, the size of a roller step, in "
             b"the file (or give it in steps/s^2)"),
            (b"paperwidth = 0mm\n", b"roll.mm:1: paperwidth 0: a size must be above 0"),
            (b"leader = -1\n", b"roll.mm:1: leader -1: a length must be 0 or above"),
            (b"punchline = 2\n", b"roll.mm:1: punchline \"2\": not an output pin of the "
             b"control register (1, 14, 16 or 17)"),
            (b"punchactive = on\n", b"roll.mm:1: punchactive \"on\": neither high nor low"),
            (b"releasetime = 8ms\n", b"roll.mm:1: releasetime \"8ms\": not a time in "
             b"microseconds from 0 to 1000000000 (such as 8000 or 8000us)"),
            (b"trailer = 1in\n", b"roll.mm:1: trailer \"1in\": not millimetres (such as 300 "
             b"or 300mm, with at most nine decimals)"),
            (b"held = maybe\n", b"roll.mm:1: held \"maybe\": yes or no"),
            (b"held = no\nsustainhole = 129\n", b"roll.mm:2: sustainhole \"129\": a hole's "
             b"number, 1 to 128 (0 for none)"),
            (b"softhole = 2\nsofthole = 3\n", b"roll.mm:2: softhole is already set on line 1"),
            (b"holemm = 1\nholemm = 2\n", b"roll.mm:2: holemm is already set on line 1"),
            (b"holemm\n", b"roll.mm:1: expected \"key = value\", found \"holemm\""),
            # Until a line has one of the keys the file may be any other's
            # (roll.mm a link to one): nothing of it is quoted.
            (b"# c\nspeed = 4\n", NOT_SIZES % 2),
            (b"root:x:0:0:root:/root:/bin/bash\n", NOT_SIZES % 1),
            (b"#" * 5000, b"roll.mm is longer than 4096 bytes: not a sizes file"),
        ]
        commands = [["show"], ["check"], ["set", "port=2"], ["calibrate", "--hole", "2"],
                    ["plan", ODE], ["import", "-"]]
        for text, message in sizefiles:
            self.write("roll.mm", text)
            for args in commands:
                with self.subTest(text=text[:20], args=args):
                    self.assertEqual(self.unchanged(*args, stdin=b"port = 2\n"),
                                     b"rollini: " + message + b"\n")
        os.remove(self.path("roll.mm"))
        # A sizes file that is no regular file, or the record itself.
        os.mkfifo(self.path("roll.mm"))
        for args in commands:
            with self.subTest(fifo=args):
                self.assertEqual(self.unchanged(*args, stdin=b"port = 2\n"),
                                 b"rollini: roll.mm is a FIFO, not a regular file\n")
        os.remove(self.path("roll.mm"))
        os.mkdir(self.path("roll.mm"))
        self.assertEqual(self.unchanged("calibrate", "--hole", "2"),
                         b"rollini: roll.mm is a directory, not a regular file\n")
        os.rmdir(self.path("roll.mm"))
        os.symlink("roll.ini", self.path("roll.mm"))
        for args in commands + [["new", "--mm", "1,1"]]:
            with self.subTest(symlink=args):
                self.assertEqual(self.unchanged(*args, stdin=b"port = 2\n"),
                                 b"rollini: roll.mm is the record roll.ini itself, by "
                                 b"another name\n")
        os.remove(self.path("roll.mm"))
        os.link(self.path("roll.ini"), self.path("roll.mm"))
        self.assertEqual(self.unchanged("calibrate", "--hole", "2"),
                         b"rollini: roll.mm is the record roll.ini itself, by another "
                         b"name\n")
        os.remove(self.path("roll.mm"))
        os.symlink("nowhere.mm", self.path("roll.mm"))
        self.assertEqual(self.unchanged("calibrate", "--hole", "2"),
                         b"rollini: roll.mm is a symbolic link to a missing file\n")
        os.remove(self.path("roll.mm"))
        # A sizes file with a second name, or one the user may not write, is
        # not saved over: a save would leave the other name with the old
        # sizes, or could not replace it.
        self.write("roll.mm", SIZES)
        os.link(self.path("roll.mm"), self.path("copy.mm"))
        self.assertEqual(self.unchanged("calibrate", "--hole", "2", status=1),
                         b"rollini: Cannot update roll.mm\nrollini: roll.mm has 2 hard links; "
                         b"saving replaces it, which would leave the others with the old "
                         b"sizes\n")
        os.remove(self.path("copy.mm"))
        os.chmod(self.path("roll.mm"), 0o444)
        os.chmod(self.dir, 0o755)
        self.assertEqual(self.unchanged("calibrate", "--hole", "2", status=1, nobody=True),
                         b"rollini: Cannot update roll.mm\nrollini: roll.mm is not writable: "
                         b"Permission denied\n")
        self.assertEqual(self.read("roll.mm"), SIZES)
        os.remove(self.path("roll.mm"))
        # Values and sizes on the command line.
        usage = [
            (["calibrate", "--hole", "0"], b"calibrate: --hole 0: a size must be above 0"),
            (["calibrate", "--hole", "-1"], b"calibrate: --hole -1: a size must be above 0"),
            (["calibrate", "--carriage", "100,-2"], b"calibrate: --carriage takes STEPS,MM: "
             b"the steps the motor moved, a whole number from 1 to 1000000000, and the "
             b"millimetres measured, above 0 with at most nine decimals (such as "
             b"100,2.82); not '100,-2'"),
            (["calibrate", "--roller", "0,5"], b"calibrate: --roller takes STEPS,MM: the "
             b"steps the motor moved, a whole number from 1 to 1000000000, and the "
             b"millimetres measured, above 0 with at most nine decimals (such as "
             b"100,2.82); not '0,5'"),
            (["calibrate", "--roller", "10,50000"], b"calibrate: --roller 10,50000: 50000 mm "
             b"in 10 steps is over 1000 mm a step, which no size can be"),
            (["calibrate", "--roller", "1000000000,0.0000001"], b"calibrate: --roller "
             b"1000000000,0.0000001: 0.0000001 mm in 1000000000 steps is under 0.000000001 "
             b"mm a step, which no size can be"),
            (["calibrate"], b"calibrate: give --carriage STEPS,MM, --roller STEPS,MM, "
             b"--hole MM, --paper-width MM, --leader MM or --trailer MM"),
            (["calibrate", "--paper-width", "0"], b"calibrate: --paper-width 0: a size must "
             b"be above 0"),
            (["calibrate", "--leader", "-2mm"], b"calibrate: --leader -2: a length must be "
             b"0 or above"),
            (["new", "b.ini", "--hole", "0"], b"new: --hole 0: a size must be above 0"),
            (["new", "b.ini", "--mm", "-1,1"], b"new: --mm takes the millimetres of a "
             b"carriage step and of a roller step, C,R, each above 0 and at most 1000 (e.g. "
             b"0.05,0.1), not '-1,1'"),
            (["new", "b.ini", "--distances", "6mm,2mm"], b"new: --distances 6mm needs "
             b"carriagemm, the millimetres of a carriage step, which b.mm does not give "
             b"(rollini calibrate --carriage STEPS,MM, or --mm C,R for one run)"),
            (["new", "b.ini", "--distances", "6mm,2ft"], b"new: --distances takes "
             b"FIRST,PITCH, each a number of steps from 1 or a length such as 6mm, as "
             b"400,100 or 6mm,2mm; not '6mm,2ft'"),
            # 0.001 mm of 0.02 mm steps is 0.05 steps: none.
            (["new", "b.ini", "--mm", "0.02,0.2", "--distances", "6mm,0.001mm"],
             b"new: --distances takes FIRST,PITCH, each a number of steps from 1 or a "
             b"length such as 6mm, as 400,100 or 6mm,2mm; not '6mm,0.001mm' (0.001mm is 0 "
             b"steps)"),
            # 1,000,000 mm of 0.0001 mm steps: 10,000,000,000 steps, past the field.
            (["new", "b.ini", "--mm", "0.0001,0.2", "--distances", "1000000mm,2mm"],
             b"new: --distances takes FIRST,PITCH, each a number of steps from 1 or a "
             b"length such as 6mm, as 400,100 or 6mm,2mm; not '1000000mm,2mm' (1000000mm "
             b"is 10000000000 steps)"),
            (["show", "--mm", "1"], b"show: --mm takes the millimetres of a carriage step "
             b"and of a roller step, C,R, each above 0 and at most 1000 (e.g. 0.05,0.1), "
             b"not '1'"),
        ]
        for args, message in usage:
            with self.subTest(args=args):
                self.assertEqual(self.unchanged(*args), b"rollini: " + message + b"\n" +
                                 record.rollini_try(message))
        # --min-repeat as a bridge of paper needs the roller step and the hole.
        self.assertEqual(self.unchanged("plan", ODE, "--min-repeat", "2.8mm"),
                         b"rollini: plan: --min-repeat 2.8mm needs rollermm, the "
                         b"millimetres of a roller step, and holemm, the punch's hole "
                         b"across, which roll.mm does not give (rollini calibrate)\n")
        self.assertEqual(self.unchanged("plan", ODE, "--min-repeat", "2.8mm", "--mm",
                                        "0.1,0.1"),
                         b"rollini: plan: --min-repeat 2.8mm needs holemm, the punch's hole "
                         b"across, which roll.mm does not give (rollini calibrate)\n")
        self.assertEqual(self.unchanged("plan", ODE, "--min-repeat", "0mm"),
                         b"rollini: plan: --min-repeat takes a number of increments from 1 "
                         b"to 1000000000 or the bridge of paper between two holes of one "
                         b"track, above 0 and at most 1000 mm (such as 2.8mm), not '0mm'\n" +
                         record.rollini_try(b"plan:"))
        # new over a record that exists saves no sizes either.
        self.assertEqual(self.unchanged("new", "--mm", "1,1", "--hole", "2", status=1),
                         b"rollini: roll.ini already exists\n")
        # import: an unknown unit is an error of the text's line, as any other.
        self.assertEqual(self.unchanged("import", "-", status=1,
                                        stdin=b"punchtime = 15 min\n"),
                         b"rollini: stdin:1: punchtime \"15 min\": unknown unit \"min\" (us, "
                         b"ms or s; none is us)\nrollini: roll.ini not updated\n")
        self.assertEqual(sorted(os.listdir(self.dir)), ["roll.ini"])


if __name__ == "__main__":
    unittest.main()
