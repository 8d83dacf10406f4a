"""rollpunch-sim: a song punched on the simulated PC, read back from --vcd
and held against an independent reading of rollini plan's model
(rolltest.planmodel, from the rules) of songs written by mido: every punch
at its hole's position in steps and in its increment, in the plan's order,
for the punch time to the tick, none while a motor steps, the release time
kept before the next step, the punch's line at rest before the first write
and at every end (done, a key, Ctrl-C, the stop signals, Ctrl-Z, a lost
output, SIGKILL through the guard); a stop signal during a punch ends it at
once; the job file; a key stop and then --resume, and SIGKILL at many
instants each followed by --resume: together exactly the plan's punches,
only the interrupted increment's holes again; a song, a record or options
not the job's refused; each pin and level's control register bytes; the
dry run as steptest --song's; rollini set, show and check of the punch's
line.

Run with /usr/bin/python3 (mido).

usage: punch_test.py [ROLLPUNCH-SIM [ROLLINI [STEPTEST-SIM]]]"""

import os
import pty
import re
import select
import signal
import subprocess
import tempfile
import time
import unittest

import mido

from rolltest import chains, motion, planmodel, record, run, vcdread
from rolltest.motion import CARRIAGE, ROLLER
from rolltest.proc import process_state, wait_until
from rolltest.terminal import TIMEOUT, Pty

SIM, ROLLINI, STEPTEST_SIM = run.take_args("ROLLPUNCH-SIM", "ROLLINI", "STEPTEST-SIM")
TICK_HZ = 1193182
TICK_NS = 1e9 / TICK_HZ

# The record: eight holes whose distances are not in note order.
HOLES = {1: (60, 300), 2: (62, 700), 3: (64, 500), 4: (65, 1100), 5: (67, 400),
         6: (69, 900), 7: (71, 1300), 8: (72, 600)}
SETTINGS = dict(baseline=100, carriagelimit=1500, carriagesteptime=1000, rollersteps=10,
                rollersteptime=1000, incrementtime=50000, punchtime=5000, count=len(HOLES))
RELEASE_US = 2000

# The song's note-ons (tick, note) at 480 ticks a beat and 0.5 s a beat: an
# increment of 50 ms is 48 ticks.
NOTES = [
    (0, 60), (0, 72), (0, 67),    # increment 0: 300, 600, 400
    (96, 71),                     # 2: 1300
    (144, 62), (144, 65),         # 3: from 1300, 1100 is the nearer end
    (192, 60),                    # 4: 300
    (216, 60),                    # 4.5, halves up: 5, too close, punched
    (384, 69), (384, 64), (384, 72),  # 8: 900, 500, 600
    (480, 63),                    # no hole
    (576, 67),                    # 12: 400
    (720, 71), (720, 60),         # 15: 1300 and 300
]

# The control register's byte at rest and fired, for each pin and level:
# the other outputs low; bits 0, 1 and 3 inverted by the port.
CONTROL = {(1, "high"): (0x0B, 0x0A), (1, "low"): (0x0A, 0x0B),
           (14, "high"): (0x0B, 0x09), (14, "low"): (0x09, 0x0B),
           (16, "high"): (0x0B, 0x0F), (16, "low"): (0x0F, 0x0B),
           (17, "high"): (0x0B, 0x03), (17, "low"): (0x03, 0x0B)}


def ticks(us):
    """Microseconds in timer ticks as the programs take them (halves up)."""
    return (us * TICK_HZ + 500000) // 1000000


def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & (2 ** 64 - 1)
    return "%016x" % h


def write_record(path, **changes):
    values = dict(SETTINGS)
    values.update(changes)
    with open(path, "wb") as f:
        f.write(record.record(notes={k: n for k, (n, _) in HOLES.items()},
                              distances={k: d for k, (_, d) in HOLES.items()}, **values))


def write_song(path, notes=NOTES):
    mid = mido.MidiFile(type=0, ticks_per_beat=480)
    track = mido.MidiTrack()
    track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
    items = []
    for tick, note in notes:
        items.append((tick, 1, note))
        items.append((tick + 24, 0, note))
    at = 0
    for tick, on, note in sorted(items):
        track.append(mido.Message("note_on", note=note, velocity=64 * on, time=tick - at))
        at = tick
    mid.tracks.append(track)
    mid.save(path)


def write_sizes(folder, pin=17, level="high", release=RELEASE_US, more=""):
    with open(os.path.join(folder, "roll.mm"), "w") as f:
        f.write("punchline = %d\npunchactive = %s\nreleasetime = %d\n%s" % (
            pin, level, release, more))


def model(notes, **kw):
    return planmodel.model(notes, HOLES, SETTINGS, **kw)


def dump(vcd, pin=17, level="high", text=None):
    """What a run did, from its dump: the writes to the data and control
    registers in time order ((ns, "data" or "control", byte)), the punches
    (dicts: start and end ns, the carriage's position and the roller's steps
    so far, the control byte while fired, the data writes during it, the
    time of the next data write after it), and the lines at the end."""
    if text is None:
        with open(vcd) as f:
            text = f.read()
    _, _, initial, steps = vcdread.parse(text)
    line = vcdread.timeline(initial, steps)
    writes, punches = [], []
    data, control, punch = vcdread.byte_of(initial), None, initial.get("punch")
    pos, roller, phase = SETTINGS["baseline"], 0, {CARRIAGE: 0, ROLLER: 0}
    for t, values in line:
        b, c = vcdread.byte_of(values), vcdread.control_of(values)
        if c is not None and c != control:
            writes.append((t, "control", c))
            control = c
        if b != data:
            writes.append((t, "data", b))
            data = b
            low, high = b & 0x0F, b >> 4
            m, pattern = (CARRIAGE, low) if low else (ROLLER, high)
            if pattern:
                p = motion.motor.PHASES.index(pattern)
                d = {0: 0, 1: 1, 2: 2, 6: -2, 7: -1}[(p - phase[m]) % 8]
                phase[m] = p
                if m == CARRIAGE:
                    pos += (d > 0) - (d < 0)
                elif d:
                    roller += 1
            if punches and punches[-1]["end"] is None:
                punches[-1]["during"].append(t)
            elif punches and punches[-1]["next"] is None:
                punches[-1]["next"] = t
        if values["punch"] != punch:
            punch = values["punch"]
            if punch == "1":
                punches.append(dict(start=t, end=None, at=pos, roller=roller, control=c,
                                    during=[], next=None))
            elif punch == "0" and punches and punches[-1]["end"] is None:
                punches[-1]["end"] = t
    return {"writes": writes, "punches": punches, "final": line[-1][1] if line else initial}


def dump_so_far(vcd):
    """The dump of a run still writing it, as dump() gives it, from its
    whole lines; None while there is none or its header is not yet whole."""
    try:
        with open(vcd) as f:
            text = f.read()
        return dump(vcd, text=text[:text.rfind("\n") + 1])
    except (FileNotFoundError, vcdread.VcdError):
        return None


def dump_before_guard(vcd):
    """The lines of a dump of a killed run as the program left them, before
    the guard's last time step."""
    with open(vcd) as f:
        _, _, initial, steps = vcdread.parse(f.read())
    line = vcdread.timeline(initial, steps)
    return line[-2][1] if len(line) > 1 else initial


class Case(unittest.TestCase):
    """Each test in a folder of its own, where the programs run: the record
    roll.ini (with a warning: three holes whose distances are not in note
    order), its sizes roll.mm with the punch's line and the song song.mid,
    named as the programs are given them."""

    def setUp(self):
        self.tmp = run.scratch_dir(self)
        self.rec, self.song = "roll.ini", "song.mid"
        write_record(self.path(self.rec))
        write_song(self.path(self.song))
        write_sizes(self.tmp)
        self.notes = planmodel.note_ons(self.path(self.song))
        self.runs = 0
        self.punchus = SETTINGS["punchtime"]

    def path(self, name):
        return os.path.join(self.tmp, name)

    def vcd(self):
        self.runs += 1
        return os.path.join(self.tmp, "run%d.vcd" % self.runs)

    def sim(self, *args, stdin=b"", prog=SIM):
        vcd = self.vcd()
        r = subprocess.run([prog, "--vcd", vcd, *args], cwd=self.tmp, input=stdin,
                           capture_output=True, timeout=TIMEOUT)
        return r.returncode, r.stdout.decode(), r.stderr.decode(), vcd

    def job(self):
        with open(self.path("roll.ini.job")) as f:
            return f.read()

    def check_rest(self, d, pin=17, level="high", what=""):
        """The punch's line at rest before the first write of the data
        register, at the end, and the coils off at the end."""
        rest, fire = CONTROL[(pin, level)]
        w = d["writes"]
        self.assertEqual(w[0][1:], ("control", rest), what + ": the first write")
        self.assertEqual(w[1][1], "data", what)
        controls = [b for _, kind, b in w if kind == "control"]
        self.assertEqual(set(controls) - {rest, fire}, set(), what)
        self.assertEqual(controls[-1], rest, what + ": the punch at rest at the end")
        self.assertEqual(d["final"]["punch"], "0", what)
        self.assertEqual(vcdread.byte_of(d["final"]), 0, what + ": the coils off at the end")

    def job_at(self):
        """Where the job stands: (punched, advanced), or None without one."""
        if not os.path.exists(self.path("roll.ini.job")):
            return None
        job = self.job()
        return (int(re.search(r"\npunched = (\d+)\n", job).group(1)),
                "\nadvanced = yes\n" in job)

    def punched(self, d, start=(0, False)):
        """The punches of a dump as (increment, distance): the increment by
        the roller's steps before each, in a run begun where the job stood at
        start (punched, advanced); one not advanced goes on by an increment
        first, to the first not punched."""
        first, advanced = start
        feed = 0 if advanced or first == 0 else SETTINGS["rollersteps"]
        return [(first + (p["roller"] - feed) // SETTINGS["rollersteps"], p["at"])
                for p in d["punches"]]

    def check_punches(self, d, order, start=(0, False), slack=1, killed=False, what=""):
        """The punches of a dump are those of order (the plan's (increment,
        distance)) from the job's first increment not punched on (start, as
        punched() takes it), in order, each at its hole and in its increment,
        for the punch time (and at most slack ticks more: 1 on the virtual
        clock with the clock timer, a few for timer 2's reloads, None in real
        time, where the host may hold a wait up), nothing stepping meanwhile,
        the release time kept; but for the last one of a killed run, which
        the guard ends at the dump's end. Returns how many."""
        want = [(i, at) for i, at in order if i >= start[0]]
        got = self.punched(d, start)
        self.assertEqual(got, want[:len(got)], what)
        punch, release = ticks(self.punchus), ticks(RELEASE_US)
        # The guard's writes are the dump's last two: the control register,
        # then the data register.
        guard = d["writes"][-2][0] if killed else None
        for p in d["punches"]:
            if killed and p["end"] == guard:
                continue  # cut by the kill: the guard's rest ends it
            self.assertEqual(p["during"], [], what + ": a step during a punch")
            # From its write to its end, the wait counted from a tick after
            # the write.
            length = round((p["end"] - p["start"]) / TICK_NS)
            self.assertGreaterEqual(length, punch, what)
            if slack is not None:
                self.assertLessEqual(length, punch + slack, what)
            if p["next"] is not None:
                self.assertGreaterEqual(round((p["next"] - p["end"]) / TICK_NS), release,
                                        what)
        return len(got)


class Punch(Case):
    def test_the_roll_punched_on_both_timers(self):
        m = model(self.notes)
        self.assertEqual((m["punched"], m["missing"], m["close"], m["increments"]),
                         (14, 1, 1, 16))
        for timer in ("clock", "pit"):
            with self.subTest(timer=timer):
                status, out, err, vcd = self.sim(self.song, self.rec, "--virtual-time",
                                                 "--timer", timer)
                self.assertEqual(status, 0, out + err)
                d = dump(vcd)
                self.check_rest(d)
                self.assertEqual(self.check_punches(d, m["order"],
                                                    slack=1 if timer == "clock" else 12), 14)
                self.assertTrue(all(p["control"] == 0x03 for p in d["punches"]))
                self.assertFalse(os.path.exists(self.path("roll.ini.job")), "the job removed")
                lines = out.splitlines()
                self.assertEqual(lines[0], "Punching %s on %s" % (self.song, self.rec))
                self.assertIn("The punch (roll.mm): pin 17, active high, release time 2000 us",
                              lines)
                self.assertIn("roll.ini: 8 holes in use, no errors, 1 warning", lines)
                self.assertIn("The punch's release time adds 0.028 s (14 punches x 2000 us): "
                              "%s" % re.search(r"Estimated time: (\S+)", out).group(1),
                              "\n".join(lines))
                self.assertIn("Roll punched: 16 increments (0 to 15), %d carriage steps, 160 "
                              "roller steps, 14 punches of the plan's 14." % m["carriage"],
                              lines)
                ratio = float(re.search(r"ratio ([0-9.]+)\.", out).group(1))
                self.assertLess(abs(ratio - 1), 0.01, out)
                self.assertEqual(lines[-1], "The roll is done: %s.job is removed." % self.rec)
                self.assertEqual(err.splitlines()[-1], "simpc: data=0x00 control=0x0b "
                                 "portb=%s timer2 mode=3" % ("0x20" if timer == "pit"
                                                              else "0x00"))

    def test_the_moves_ramp(self):
        # With the motors' ramps in the sizes file, the punch's moves are
        # the machine's ramped ones: each move of the carriage and of the
        # roller starts at the start step time and reaches the record's; the
        # punches are where they were, and the time is the estimate's, which
        # counts the ramps.
        write_sizes(self.tmp, more="carriagestart = 3000us\ncarriageaccel = 20000\n"
                    "rollerstart = 3000us\nrolleraccel = 20000\n")
        status, out, err, vcd = self.sim(self.song, "--virtual-time", "--timer", "clock")
        self.assertEqual(status, 0, out + err)
        self.assertIn("Ramped: the carriage ", out)
        d = dump(vcd)
        self.check_rest(d)
        self.assertEqual(self.check_punches(d, model(self.notes)["order"]), 14)
        steps = motion.steps_of([(t, b) for t, k, b in d["writes"] if k == "data"])
        at = {st.index: i for i, st in enumerate(steps)}

        def wait(st):
            """The wait after a step, in us: to the next step's write."""
            return (steps[at[st.index] + 1].t - st.t) / 1000

        moves = [mv for mv in motion.moves_of(steps) if mv.count > 1]
        for m in (CARRIAGE, ROLLER):
            first = [wait(mv.first) for mv in moves if mv.motor == m]
            self.assertTrue(first and all(2999 <= us <= 3002 for us in first), (m, first))
        # The longest move holds the record's step time in its middle.
        longest = max(moves, key=lambda mv: mv.count)
        middle = steps[at[longest.first.index] + longest.count // 2]
        self.assertAlmostEqual(wait(middle), 1000, delta=1)
        ratio = float(re.search(r"ratio ([0-9.]+)\.", out).group(1))
        self.assertLess(abs(ratio - 1), 0.01, out)

    def test_held_notes_and_a_pedal(self):
        # With held notes and a sustain pedal on hole 8, the punch makes the
        # chains the plan's walk gives: each punch at its hole in its
        # increment, held against the rules read on their own (rolltest.chains).
        write_sizes(self.tmp, more="held = yes\nsustainhole = 8\n")
        mid = mido.MidiFile(type=0, ticks_per_beat=480)
        track = mido.MidiTrack()
        track.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
        for tick, msg in [(0, mido.Message("note_on", note=60, velocity=64)),
                          (0, mido.Message("control_change", control=64, value=127)),
                          (96, mido.Message("note_on", note=67, velocity=64)),
                          (192, mido.Message("control_change", control=64, value=0)),
                          (240, mido.Message("note_off", note=60)),
                          (288, mido.Message("note_off", note=67))]:
            track.append(msg.copy(time=tick - sum(m.time for m in track)))
        mid.tracks.append(track)
        mid.save(self.path(self.song))
        plan = chains.plan(chains.events(mido.MidiFile(self.path(self.song))), HOLES,
                           SETTINGS["incrementtime"], 1, held=True, sustain=8)
        want = sorted((inc, HOLES[hole][1]) for inc, hole, _, _, _ in plan["punches"])
        self.assertGreater(len(want), 6)
        status, out, err, vcd = self.sim(self.song, "--virtual-time", "--timer", "clock")
        self.assertEqual(status, 0, out + err)
        d = dump(vcd)
        self.check_rest(d)
        self.assertEqual(sorted(self.punched(d)), want)
        self.assertIn("Roll punched: ", out)
        self.assertIn("%d punches of the plan's %d." % (len(want), len(want)), out)

    def test_each_pin_and_level(self):
        write_song(self.path(self.song), [(0, 60), (48, 62)])
        notes = planmodel.note_ons(self.path(self.song))
        for (pin, level), (rest, fire) in sorted(CONTROL.items()):
            with self.subTest(pin=pin, level=level):
                write_sizes(self.tmp, pin, level)
                status, out, err, vcd = self.sim(self.song, "--virtual-time", "--timer",
                                                 "clock")
                self.assertEqual(status, 0, out + err)
                d = dump(vcd, pin, level)
                self.check_rest(d, pin, level)
                self.check_punches(d, model(notes)["order"])
                self.assertEqual([p["control"] for p in d["punches"]], [fire, fire])
                self.assertIn("control=0x%02x" % rest, err)

    def test_from_and_the_dry_run(self):
        # --from 8 begins a roll there (the paper put there by hand); the
        # dry run is steptest --song's, byte for byte on the data register,
        # the punch's line at rest and never fired.
        m = model(self.notes, start=8)
        status, out, err, vcd = self.sim(self.song, "--virtual-time", "--timer", "clock",
                                         "--from", "8")
        self.assertEqual(status, 0, out + err)
        d = dump(vcd)
        self.check_rest(d)
        self.assertEqual(self.check_punches(d, m["order"], (8, True)), m["punches"])
        status, out, err, vcd = self.sim(self.song, "--virtual-time", "--dry-run")
        self.assertEqual(status, 0, out + err)
        d = dump(vcd)
        self.assertEqual(d["punches"], [])
        self.check_rest(d)
        status, song_out, _, song_vcd = self.sim("--virtual-time", "--song", self.song,
                                                 "--record", "roll.ini", prog=STEPTEST_SIM)
        self.assertEqual(status, 0, song_out)
        self.assertEqual(out.replace("rollpunch-sim", "steptest-sim"), song_out)
        self.assertEqual(motion.writes_of(vcd), motion.writes_of(song_vcd))
        # No punch line: refused, but not for the dry run.
        os.remove(self.path("roll.mm"))
        status, out, err, _ = self.sim(self.song)
        self.assertEqual((status, out, err), (2, "", (
            "rollpunch-sim: roll.mm gives no punch line: rollini set punchline=PIN (1, 14, 16 "
            "or 17; and punchactive=high|low, releasetime=T) says where the punch hangs; "
            "--dry-run runs the song without it\n")))
        status, out, err, vcd = self.sim(self.song, "--virtual-time", "--dry-run")
        self.assertEqual(status, 0, err)
        self.assertEqual([k for _, k, _ in dump(vcd)["writes"]].count("control"), 0)


    def test_the_leader_and_the_trailer(self):
        # 5 mm of leader and 3 mm of trailer at 0.1 mm a roller step: 50
        # steps before increment 0, 30 after the last increment's. A run
        # stopped after the leader leaves the job saying so: --resume feeds
        # no leader again.
        write_sizes(self.tmp, more="rollermm = 0.1\nleader = 5mm\ntrailer = 3mm\n")
        m = model(self.notes)
        status, out, err, vcd = self.sim(self.song, "--virtual-time", "--timer", "clock")
        self.assertEqual(status, 0, out + err)
        d = dump(vcd)
        self.check_rest(d)
        self.assertEqual(d["punches"][0]["roller"], 50)
        steps = motion.steps_of([(t, b) for t, k, b in d["writes"] if k == "data"])
        self.assertEqual(sum(s_.motor == ROLLER for s_ in steps), 50 + 160 + 30)
        self.assertIn("The leader: 50 roller steps before increment 0", out)
        write_record(self.path(self.rec), punchtime=1000000)
        vcd = self.vcd()
        p = subprocess.Popen([SIM, "--vcd", vcd, self.song, "--timer", "clock"],
                             cwd=self.tmp, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(p.kill)
        wait_until(lambda: (dump_so_far(vcd) or {}).get("punches"), "the first punch")
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=TIMEOUT)
        self.assertEqual(p.returncode, 143, err)
        self.assertEqual(self.job_at(), (0, True))
        status, out, err, vcd = self.sim(self.song, "--resume", "--virtual-time", "--timer",
                                         "clock", stdin=b"y\n")
        self.assertEqual(status, 0, out + err)
        self.assertIn("The roller feeds no leader: the job has fed it, and the trailer after "
                      "the last increment, 30 steps.", out)
        self.assertEqual(dump(vcd)["punches"][0]["roller"], 0)


class Stops(Case):
    def test_a_key_stops_after_the_punch_and_resume_goes_on(self):
        # In real time on a terminal: a key in increment 3 stops after the
        # punch under way; the carriage goes back to its mark. --resume asks,
        # and goes on at the first increment not fully punched.
        m = model(self.notes)
        t = Pty([SIM, "--vcd", os.path.join(self.tmp, "key.vcd"), self.song, "--timer",
                 "clock"], cwd=self.tmp)
        self.addCleanup(t.close)
        t.read_until(b"Press a key to start, Ctrl-C to leave with nothing punched.\r\n")
        t.send(b" ")
        t.read_until(b"\rincrement 3 of 16: ")
        t.send(b"k")
        status, err = t.finish()
        self.assertEqual(status, 1, t.output[-400:])
        stopped = re.search(rb"\r\nStopped at increment (\d+) of 16 \(([^)]*)\); the carriage "
                            rb"is back on its mark; the coils and the punch are off\.\r\n"
                            rb"rollpunch-sim --resume song\.mid goes on there \(the job is "
                            rb"in (\S+)\)\.\r\n$", t.output)
        self.assertIsNotNone(stopped, t.output[-400:])
        self.assertEqual(stopped.group(3), b"roll.ini.job")
        first = int(stopped.group(1))
        d = dump(os.path.join(self.tmp, "key.vcd"))
        self.check_rest(d)
        made = self.check_punches(d, m["order"], slack=None)
        self.assertIsNotNone(d["punches"][-1]["end"], "the last punch made whole")
        # The carriage back at the baseline before the coils went off.
        steps = motion.steps_of([(t_, b) for t_, k, b in d["writes"] if k == "data"])
        self.assertEqual(SETTINGS["baseline"] + sum((s.d > 0) - (s.d < 0) for s in steps
                                                    if s.motor == CARRIAGE),
                         SETTINGS["baseline"])
        with open(self.path(self.song), "rb") as f:
            song = f.read()
        with open(self.path(self.rec), "rb") as f:
            rec = f.read()
        job = self.job()
        self.assertEqual(job, (
            "# The roll being punched on roll.ini (rollpunch --resume goes on with it)\n"
            "song = song.mid\nsongsize = %d\nsonghash = %s\nrecord = roll.ini\n"
            "recordhash = %s\noption transpose = 0\noption channel = every one but 10\n"
            "option fold = no\noption min-repeat = 2\noption increment = the record's\n"
            "option half = no\noption held = no\noption chain = 1\n"
            "option sustainhole = none\noption softhole = none\nincrements = 16\n"
            "punched = %d\nadvanced = %s\n" % (
                len(song), fnv1a(song), fnv1a(rec), first,
                re.search(r"advanced = (yes|no)", job).group(1))))
        # The increments before the first not fully punched are; at most that
        # one's holes were punched too.
        done = [p for p in m["order"] if p[0] < first]
        self.assertEqual(m["order"][:made][:len(done)], done)
        self.assertTrue(all(i == first for i, _ in m["order"][len(done):made]))
        # Going on, on a pipe: the question answered.
        at = self.job_at()
        status, out, err, vcd = self.sim(self.song, "--resume", "--virtual-time", "--timer",
                                         "clock", stdin=b"y\n")
        self.assertEqual(status, 0, out + err)
        self.assertIn("Carriage on its mark and the paper where it stopped? [y/n] y\n", out)
        d2 = dump(vcd)
        self.check_rest(d2)
        rest = self.check_punches(d2, m["order"], at)
        self.assertEqual(len(done) + rest, 14)
        self.assertFalse(os.path.exists(self.path("roll.ini.job")))

    def test_sigkill_at_many_instants_then_resume(self):
        # In real time: each run killed, at a moment later into it than the
        # one before, or while the punch fires, or while the roller moves
        # (seen in the dump, which is written as the run goes), and --resume
        # going on each time, until a run ends the roll. Together the runs
        # punch exactly the plan's punches, each run from the first increment
        # not fully punched, the holes of the increment a kill cut punched
        # again; the guard puts the punch and the coils at rest after each
        # kill. The punch and the roller's move take long enough to be seen.
        # A roll the 20 kills leave unfinished (a loaded machine makes each
        # run slow to start) is finished by a last run left alone.
        write_record(self.path(self.rec), punchtime=150000, rollersteptime=15000)
        self.punchus = 150000
        m = model(self.notes)
        kills, cut, punched, last = 0, set(), [], 20
        for k in range(last + 1):
            at = self.job_at() or (0, False)
            resume = ["--resume"] if k > 0 else []
            vcd = self.vcd()
            p = subprocess.Popen([SIM, "--vcd", vcd, self.song, "--timer", "clock", *resume],
                                 cwd=self.tmp, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.addCleanup(p.kill)
            p.stdin.write(b"y\n" if resume else b"")
            p.stdin.close()
            p.stdin = None
            when = ("a time", "the punch", "the roller", "the end")[3 if k == last else k % 3]
            if when == "a time":
                time.sleep(0.2 + 0.15 * k)
            elif when != "the end":
                def seen():
                    if p.poll() is not None:
                        return True
                    line = (dump_so_far(vcd) or {}).get("final", {})
                    if when == "the punch":
                        return line.get("punch") == "1"
                    return vcdread.byte_of(line) not in (None, 0) and \
                        vcdread.byte_of(line) >> 4 != 0
                wait_until(seen, when)
            if when != "the end":
                p.kill()
            out, err = p.communicate(timeout=TIMEOUT)
            d = dump(vcd)
            what = "run %d from %s, killed at %s" % (k, at, when)
            self.check_punches(d, m["order"], at, slack=None, killed=when != "the end",
                               what=what)
            self.check_rest(d, what=what)
            got = self.punched(d, at)
            if p.returncode == 0:
                punched += got
                break
            kills += 1
            self.assertEqual(p.returncode, -signal.SIGKILL, err)
            self.assertEqual(err.decode(), "rollpunch-sim: the run ended abnormally; the "
                             "punch and the coils are off; rollpunch-sim --resume goes on\n")
            if d["punches"] and d["punches"][-1]["end"] == d["writes"][-2][0]:
                cut.add("the punch")
            if vcdread.byte_of(dump_before_guard(vcd)) >> 4:
                cut.add("the roller")
            # Every increment before the next run's first punched whole by
            # now; this run's punches past it are of one increment, the one
            # the kill cut.
            now = self.job_at()[0]
            self.assertGreaterEqual(now, at[0], what)
            again = [g for g in got if g[0] >= now]
            self.assertTrue(all(i == now for i, _ in again), (what, got, now))
            punched += [g for g in got if g[0] < now]
        self.assertGreaterEqual(kills, 6, "the runs were too short to be cut")
        self.assertEqual(cut, {"the punch", "the roller"}, "no kill cut them")
        self.assertEqual(punched, m["order"])
        self.assertFalse(os.path.exists(self.path("roll.ini.job")))

    def test_the_ends_leave_the_punch_at_rest(self):
        # A stop signal during a punch of two seconds ends it at once; each
        # way to end a run leaves the punch's line at rest and the coils
        # off, the job kept. A punch time over a second looks like a slip of
        # units: refused, nothing written to the port and no job, unless
        # --force.
        write_record(self.path(self.rec), punchtime=2000000)
        status, out, err, vcd = self.sim(self.song, "--virtual-time")
        self.assertEqual((status, out, err), (1, "", (
            "roll.ini: warning: punchtime 2000000 us is over 1 s a punch: a slip of units or "
            "of zeros?\nrollpunch-sim: nothing punched for the likely slip of units above "
            "(--force punches the song all the same)\n")))
        self.assertFalse(os.path.exists(vcd))
        self.assertFalse(os.path.exists(self.path("roll.ini.job")))
        cases = [(signal.SIGTERM, 143), (signal.SIGHUP, 129), (signal.SIGQUIT, 131)]
        for signo, want in cases:
            with self.subTest(signal=signo):
                vcd = self.vcd()
                if os.path.exists(self.path("roll.ini.job")):
                    os.remove(self.path("roll.ini.job"))
                p = subprocess.Popen([SIM, "--vcd", vcd, self.song, "--timer", "clock",
                                      "--force"],
                                     cwd=self.tmp, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.addCleanup(p.kill)
                wait_until(lambda: (dump_so_far(vcd) or {}).get("punches"),
                           "the first punch")
                time.sleep(0.3)
                p.send_signal(signo)
                sent = time.monotonic()
                out, err = p.communicate(timeout=TIMEOUT)
                self.assertEqual(p.returncode, want, err)
                d = dump(vcd)
                self.check_rest(d)
                first = d["punches"][0]
                self.assertEqual(len(d["punches"]), 1)
                # Cut short: well under its two seconds.
                self.assertLess((first["end"] - first["start"]) / 1e9, 1.5)
                self.assertLess(time.monotonic() - sent, 5)
                self.assertIn(b"Stopped at once at increment 0 of 16 (nothing punched yet)",
                              out)
                self.assertIn("punched = 0\n", self.job())

    def test_ctrl_z_and_a_lost_output_end_the_run(self):
        # Ctrl-Z: the punch and the coils off at once; continued, the run
        # ends as stopped, since the carriage may have been moved. Standard
        # output gone: the run ends at once. Each time the job is kept.
        vcd = self.vcd()
        p = subprocess.Popen([SIM, "--vcd", vcd, self.song, "--timer", "clock"],
                             cwd=self.tmp, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, preexec_fn=os.setpgrp)
        self.addCleanup(p.kill)
        wait_until(lambda: len((dump_so_far(vcd) or {}).get("punches", [])) >= 2,
                   "two punches")
        p.send_signal(signal.SIGTSTP)
        wait_until(lambda: process_state(p.pid) == "T", "the stop")
        d = dump(vcd)
        self.assertEqual(vcdread.byte_of(d["final"]), 0, "coils on while stopped")
        self.assertEqual(d["final"]["punch"], "0", "the punch on while stopped")
        p.send_signal(signal.SIGCONT)
        out, err = p.communicate(timeout=TIMEOUT)
        self.assertEqual(p.returncode, 1, err)
        self.assertRegex(out.decode(), r"\nStopped by Ctrl-Z at increment \d+ of 16 \([^)]*\); "
                         r"the coils and the punch are off, and the carriage may have moved "
                         r"meanwhile\.\nPut it back on its mark; rollpunch-sim --resume "
                         r"song\.mid goes on there \(the job is in \S+\)\.\n$")
        d2 = dump(vcd)
        self.check_rest(d2)
        self.assertEqual(d2["writes"][len(d["writes"]):], [], "nothing written after Ctrl-Z")
        os.remove(self.path("roll.ini.job"))
        # The reader of standard output gone, and a key: the run stops after
        # the punch, its last words cannot be written.
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        vcd = self.vcd()
        p = subprocess.Popen([SIM, "--vcd", vcd, self.song, "--timer", "clock"],
                             cwd=self.tmp, stdin=slave, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(p.kill)
        seen = b""
        while b"Press a key to start" not in seen:
            self.assertTrue(select.select([p.stdout], [], [], TIMEOUT)[0], seen)
            seen += os.read(p.stdout.fileno(), 4096)
        os.write(master, b" ")
        wait_until(lambda: dump(vcd)["punches"], "the first punch")
        p.stdout.close()
        p.stdout = None
        os.write(master, b"k")
        _, err = p.communicate(timeout=TIMEOUT)
        self.assertEqual(p.returncode, 1, err)
        self.assertEqual(err.decode().splitlines()[0],
                         "rollpunch-sim: cannot write to standard output: Broken pipe")
        self.check_rest(dump(vcd))
        self.assertIn("\npunched = ", self.job())


class Refused(Case):
    def refused(self, *args):
        status, out, err, _ = self.sim(*args)
        self.assertEqual((status, out), (2, ""), err)
        return err

    def test_a_job_not_of_this_run(self):
        # A job left by a kill: a new roll is refused while it is there, and
        # so is --resume with another song, record or options.
        p = subprocess.run([SIM, self.song, "--virtual-time", "--timer", "clock"],
                           cwd=self.tmp, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=TIMEOUT, env=dict(os.environ))
        self.assertEqual(p.returncode, 0)
        job = "roll.ini.job"
        with open(self.path(job), "w") as f:
            f.write(self.job_text(4))
        self.assertEqual(self.refused(self.song), (
            "rollpunch-sim: %s holds a roll not yet done (song.mid, 4 of 16 increments "
            "punched): rollpunch --resume goes on with it; remove %s to begin another\n" %
            (job, job)))
        other = "other.mid"
        write_song(self.path(other), NOTES[:-1] + [(720, 72)])
        self.assertEqual(self.refused(other, "--resume"), (
            "rollpunch-sim: --resume: %s is not the song the job in %s is punching "
            "(song.mid, %d bytes; this one the same size, other bytes)\n" % (
                other, job, os.path.getsize(self.path(self.song)))))
        self.assertEqual(self.refused(self.song, "--resume", "--transpose", "12"), (
            "rollpunch-sim: --resume: the job in %s is punched with other options "
            "(--transpose: the job's 0, this run's 12); give the options it was begun "
            "with\n" % job))
        for option, theirs, ours in (("--half", "no", "yes"), ("--held", "no", "yes")):
            self.assertEqual(self.refused(self.song, "--resume", option), (
                "rollpunch-sim: --resume: the job in %s is punched with other options (%s: "
                "the job's %s, this run's %s); give the options it was begun with\n" % (
                    job, option, theirs, ours)))
        # Held as the sizes file says is held all the same.
        write_sizes(self.tmp, more="held = yes\n")
        self.assertIn("(--held: the job's no, this run's yes)", self.refused(self.song,
                                                                             "--resume"))
        # So is a pedal's hole set in the sizes file since: it makes another roll.
        write_sizes(self.tmp, more="sustainhole = 3\n")
        self.assertEqual(self.refused(self.song, "--resume"), (
            "rollpunch-sim: --resume: the job in %s is punched with other pedals "
            "(sustainhole of the sizes file: the job's none, this run's 3); set it back as "
            "the job was begun\n" % job))
        write_sizes(self.tmp)
        write_record(self.path(self.rec), punchtime=6000)
        self.assertEqual(self.refused(self.song, "--resume"), (
            "rollpunch-sim: --resume: %s is not the record the job in %s was begun on: its "
            "bytes have changed since\n" % (self.rec, job)))
        os.remove(self.path(job))
        self.assertEqual(self.refused(self.song, "--resume"), (
            "rollpunch-sim: --resume: no job beside %s (%s): no roll to go on with\n" % (
                self.rec, job)))
        os.mkfifo(self.path(job))
        self.assertEqual(self.refused(self.song),
                         "rollpunch-sim: %s is a FIFO, not a regular file\n" % job)

    def job_text(self, punched):
        with open(self.path(self.song), "rb") as f:
            song = f.read()
        with open(self.path(self.rec), "rb") as f:
            rec = f.read()
        return ("song = song.mid\nsongsize = %d\nsonghash = %s\nrecord = roll.ini\n"
                "recordhash = %s\noption transpose = 0\noption channel = every one but 10\n"
                "option fold = no\noption min-repeat = 2\noption increment = the record's\n"
                "option half = no\noption held = no\noption chain = 1\n"
                "option sustainhole = none\noption softhole = none\nincrements = 16\n"
                "punched = %d\nadvanced = yes\n" % (
                    len(song), fnv1a(song), fnv1a(rec), punched))

    def test_command_lines(self):
        cases = [
            ([], "no song given (SONG.mid [FILE])"),
            ([self.song, "r.ini", "x"], "unexpected argument 'x' (SONG.mid [FILE])"),
            (["-"], "the song is a file's name (not standard input, where the keys come "
                    "from)"),
            ([self.song, "--resume", "--from", "2"], "--resume and --from exclude each other"),
            ([self.song, "--dry-run", "--resume"], "--dry-run and --resume exclude each other"),
            ([self.song, "--port", "0x378"], "unknown option '--port'"),
            ([self.song, "--transpose", "30"], "--transpose takes a number from -24 to 24, "
                                               "not '30'"),
            ([self.song, "--vcd", "roll.ini"], "--vcd roll.ini would replace the record"),
            ([self.song, "--vcd", "roll.ini.job"],
             "--vcd roll.ini.job would replace the record's job file"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = subprocess.run([SIM, *args], cwd=self.tmp, capture_output=True,
                                   timeout=TIMEOUT)
                self.assertEqual((r.returncode, r.stdout.decode(), r.stderr.decode()),
                                 (2, "", "rollpunch-sim: %s\nTry 'rollpunch-sim --help' for "
                                  "more information.\n" % message))


class PunchLine(Case):
    def test_rollini_sets_shows_and_checks_it(self):
        os.remove(self.path("roll.mm"))

        def rollini(*args):
            r = subprocess.run([ROLLINI, *args], cwd=self.tmp, capture_output=True,
                               timeout=TIMEOUT)
            return r.returncode, r.stdout.decode(), r.stderr.decode()

        self.assertEqual(rollini("set", "punchline=17", "releasetime=8ms"), (0, (
            "roll.mm: punchline unknown -> 17\n"
            "roll.mm: releasetime 0 -> 8000 us (8ms)\n"), ""))
        self.assertEqual(rollini("set", "punchactive=low", "punchtime=4ms"), (0, (
            "roll.ini: punchtime 5000 -> 4000 us (4ms)\n"
            "roll.mm: punchactive high -> low\n"), ""))
        with open(self.path("roll.mm")) as f:
            self.assertEqual(f.read().splitlines()[1:], ["punchline = 17", "punchactive = low",
                                                         "releasetime = 8000us"])
        status, out, _ = rollini("show")
        self.assertIn("\nPunch (roll.mm): pin 17, active low, release time 8000 us\n", out)
        self.assertEqual(rollini("check"), (0, (
            "roll.ini: warning: hole 3: distance 500 is below hole 2's 700 (and 2 more holes "
            "below the hole before)\n"
            "roll.ini: 8 holes in use, no errors, 1 warning\n"
            "roll.mm: the punch: pin 17, active low, release time 8000 us\n"), ""))
        status, out, err = rollini("set", "punchline=2", "punchtime=9ms")
        self.assertEqual((status, out), (2, ""))
        self.assertEqual(err.splitlines()[0], "rollini: set: punchline \"2\": not an output "
                         "pin of the control register (1, 14, 16 or 17)")
        with open(self.path(self.rec), "rb") as f:
            self.assertEqual(record.field(f.read(), "punchtime"), 4000, "nothing written")


if __name__ == "__main__":
    unittest.main()
