"""steptest-sim --song: a song's motion on the simulated PC, read back from
--vcd and held against a reading of rollini plan's model made here from
the song as mido (Debian's python3-mido) reads it: the carriage from the
baseline, in each increment with punches to the nearer end of its holes
(the one nearer the edge on a tie) and across to the other end, standing
at each hole for the punch time; the roller on by the record's roller steps
every increment, and over the leader before increment 0 and the trailer
after the last (their steps those of rollini plan, from the sizes file);
the way back to the baseline at the end. Checked: the
carriage's position at every stop (its steps counted in the trace), each
stop's length, the roller's steps between them, no write that drives both
motors, the coils off at the end, and the time from the first step to the
last within 1 % of the estimate plus the way back, on both timers of the
simulated PC's virtual clock; the summaries; --from; a key that stops the
run after its current move and two that stop it at once, and --from going
on from there, also after the leader and in the trailer; no feed (the same
run, byte for byte) without a sizes file, or with no leader or trailer, or
with no roller step to make them of; the live line only on a terminal; the
runs refused.

Run with /usr/bin/python3 (mido).

usage: song_test.py [STEPTEST-SIM [ROLLINI]]"""

import json

import math
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from fractions import Fraction

import mido

from rolltest import chains, motion, record, run
from rolltest.motion import CARRIAGE, ROLLER
from rolltest.proc import process_state, wait_until
from rolltest.terminal import TIMEOUT, Pty

SIM, ROLLINI = run.take_args("STEPTEST-SIM", "ROLLINI")
TICK_HZ = 1193182
FINAL = b"simpc: data=0x00 portb=0x20 timer2 mode=3\n"
FINAL_CLOCK = b"simpc: data=0x00 portb=0x00 timer2 mode=3\n"

# The record: nine holes whose distances are not in note order (E4, 64, on
# two of them), steps and times short enough for a quick run.
HOLES = {1: (60, 300), 2: (62, 700), 3: (64, 500), 4: (65, 1100), 5: (67, 400),
         6: (69, 900), 7: (71, 1300), 8: (72, 600), 9: (64, 1000)}
SETTINGS = dict(baseline=100, carriagelimit=1500, carriagesteptime=1000, rollersteps=10,
                rollersteptime=1000, incrementtime=50000, punchtime=5000, count=len(HOLES))


def ticks(us):
    """Microseconds in timer ticks as --record takes them (halves up)."""
    return (us * TICK_HZ + 500000) // 1000000


def half_up(x):
    return math.floor(x + Fraction(1, 2))


def write_record(path, holes=HOLES, **changes):
    values = dict(SETTINGS, count=len(holes))
    values.update(changes)
    with open(path, "wb") as f:
        f.write(record.record(notes={k: n for k, (n, _) in holes.items()},
                              distances={k: d for k, (_, d) in holes.items()}, **values))


# The song's note-ons: (tick, track, channel 0 to 15, note), with what each
# is for in the plan of the record above. A tempo change at tick 672.
NOTES = [
    (0, 0, 0, 60), (0, 0, 0, 72),      # increment 0: 300 and 600
    (96, 0, 0, 67), (96, 0, 0, 71),    # 2: 400 and 1300
    (192, 0, 0, 62), (192, 0, 0, 65),  # 4: from 1300, 1100 is the nearer end
    (200, 0, 0, 62),                   # 4 again: merged
    (240, 0, 0, 62),                   # 5: too close, punched where it stands
    (336, 0, 0, 64),                   # 7: hole 3 (500) of E4's two
    (384, 0, 0, 64),                   # 8: hole 9 (1000), punched longest ago
    (400, 0, 0, 63),                   # no hole
    (480, 0, 0, 69), (480, 0, 0, 65),  # 10: 900 and 1100, a tie from 1000
    (576, 1, 1, 60), (600, 1, 9, 60),  # 12: channel 2; the drums left out
    (720, 0, 0, 71),                   # 725 ms, after the tempo change: 15 (halves up)
    (816, 0, 0, 60),                   # 775 ms: 16
]
TEMPO_CHANGE = 672


def write_song(path, pedals=()):
    """A format 1 song of two tracks, NOTES, each note ending at tick 900;
    and the sustain pedal's changes (tick, value) on channel 1."""
    mid = mido.MidiFile(type=1, ticks_per_beat=480)
    items = {0: [(0, mido.MetaMessage("set_tempo", tempo=500000)),
                 (TEMPO_CHANGE, mido.MetaMessage("set_tempo", tempo=250000))], 1: []}
    for tick, value in pedals:
        items[0].append((tick, mido.Message("control_change", control=64, value=value)))
    for tick, track, channel, note in NOTES:
        items[track].append((tick, mido.Message("note_on", channel=channel, note=note,
                                                velocity=64)))
        items[track].append((900, mido.Message("note_on", channel=channel, note=note,
                                               velocity=0)))
    for track in (0, 1):
        t, at = mido.MidiTrack(), 0
        for tick, m in sorted(items[track], key=lambda i: i[0]):
            t.append(m.copy(time=tick - at))
            at = tick
        mid.tracks.append(t)
    mid.save(path)


def note_ons(path):
    """The note-ons as mido plays them, (exact us, channel 1 to 16, note), the
    times summed exactly over the tempo changes."""
    mid = mido.MidiFile(path)
    out, exact, tempo = [], Fraction(0), 500000
    for m in mido.merge_tracks(mid.tracks):
        exact += Fraction(m.time * tempo, mid.ticks_per_beat)
        if m.type == "set_tempo":
            tempo = m.tempo
        elif m.type == "note_on" and m.velocity > 0:
            out.append((exact, m.channel + 1, m.note))
    return out


def model(notes, transpose=0, channel=0, fold=False, min_repeat=2, increment=None,
          start=0):
    """The plan's punching-time model for the note-ons: a dict with the
    counts of the summary (punched, merged, missing, too close,
    increments), the moves from increment start on as events (("stop",
    distance), ("roller", steps)), the carriage steps, punches and roller
    steps they take, where the carriage stands when increment start begins
    and when the last ends."""
    holes_of = {}
    for k, (n, _) in sorted(HOLES.items()):
        holes_of.setdefault(n, []).append(k)
    T = increment or SETTINGS["incrementtime"]

    def target(n):
        t = n + transpose
        if t in holes_of:
            return t
        k = 12
        while fold and (t - k >= 0 or t + k < 128):
            for c in (t - k, t + k):
                if c in holes_of:
                    return c
            k += 12
        return None

    last, rows = {}, {}
    merged = missing = close = punched = 0
    for us, ch, note in notes:
        if (channel and ch != channel) or (not channel and ch == 10):
            continue
        t = target(note)
        if t is None:
            missing += 1
            continue
        inc = half_up(us / T)
        # The hole punched longest ago, never punched first, the lowest on a tie.
        hole = min(holes_of[t], key=lambda k: (k in last, last.get(k, 0), k))
        if last.get(hole) == inc:
            merged += 1
            continue
        if hole in last and inc - last[hole] < min_repeat:
            close += 1
        last[hole] = inc
        punched += 1
        rows.setdefault(inc, []).append(HOLES[hole][1])
    m = motion_of(rows, start)
    m.update(punched=punched, merged=merged, missing=missing, close=close, used=len(last))
    return m


def motion_of(rows, start=0):
    """The motion of the punches rows (increment: the distances of its holes)
    from increment start on: the moves as events (("stop", distance),
    ("roller", steps)), the carriage steps, punches and roller steps they
    take, where the carriage stands when increment start begins and when
    the last ends."""
    increments = max(rows) + 1
    at = SETTINGS["baseline"]
    events, carriage, punches, begin = [], 0, 0, None
    for inc in range(increments):
        if inc == start:
            begin = at
        row = sorted(rows.get(inc, []))
        if row:
            lo, hi = row[0], row[-1]
            order = row if abs(at - lo) <= abs(at - hi) else row[::-1]
            for d in order:
                if inc >= start:
                    carriage += abs(d - at)
                    punches += 1
                    events.append(("stop", d))
                at = d
        if inc >= start:
            if events and events[-1][0] == "roller":
                events[-1] = ("roller", events[-1][1] + SETTINGS["rollersteps"])
            else:
                events.append(("roller", SETTINGS["rollersteps"]))
    return {"increments": increments, "events": events, "carriage": carriage,
            "punches": punches, "roller": (increments - start) * SETTINGS["rollersteps"],
            "begin": begin, "end": at}


def estimate_us(m):
    s = SETTINGS
    return (m["carriage"] * s["carriagesteptime"] + m["roller"] * s["rollersteptime"] +
            m["punches"] * s["punchtime"])


def trace_events(writes, half=False):
    """What the data port writes did: the events of model() read from the
    steps (a stop where the next write comes later than a step time and half
    the punch time), each stop's length in ticks (from the write before it
    to the one after, less the step time of the write before), where the
    carriage stood after each carriage move, the steps of each motor, and
    the times of the first step and of the coils off (ns)."""
    steps = motion.steps_of(writes)
    size = 1 if half else 2
    pos, events, stops, positions = SETTINGS["baseline"], [], [], []
    step_ticks = {CARRIAGE: ticks(SETTINGS["carriagesteptime"]),
                  ROLLER: ticks(SETTINGS["rollersteptime"])}
    punch = ticks(SETTINGS["punchtime"])
    counts = {CARRIAGE: 0, ROLLER: 0}
    for i, s in enumerate(steps):
        assert abs(s.d) == size, s
        counts[s.motor] += 1
        if s.motor == CARRIAGE:
            pos += 1 if s.d > 0 else -1
        elif events and events[-1][0] == "roller":
            events[-1] = ("roller", events[-1][1] + 1)
        else:
            events.append(("roller", 1))
        nxt = steps[i + 1] if i + 1 < len(steps) else None
        if s.motor == CARRIAGE and (nxt is None or nxt.motor != CARRIAGE or
                                    nxt.d != s.d):
            positions.append(pos)
        gap = ((nxt.t if nxt else writes[-1][0]) - s.t) * TICK_HZ / 1e9
        if gap > step_ticks[s.motor] + punch / 2:
            events.append(("stop", pos))
            stops.append(gap - step_ticks[s.motor])
    return {"events": events, "stops": stops, "positions": positions, "counts": counts,
            "end": pos, "first": steps[0].t, "off": writes[-1][0]}


def summary_lines(text):
    return [line for line in text.split("\n") if line]


def write_sizes(folder, text):
    """A copy of the case's record in folder, with text as its roll.mm; the
    copy's path."""
    rec = os.path.join(folder, "roll.ini")
    write_record(rec)
    with open(os.path.join(folder, "roll.mm"), "w") as f:
        f.write(text)
    return rec


def seconds_text(us):
    return "%d.%03d s" % (us // 10 ** 6, us // 1000 % 1000)


class Case(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory()
        cls.tmp = cls._tmp.name
        cls.rec = os.path.join(cls.tmp, "roll.ini")
        cls.song = os.path.join(cls.tmp, "song.mid")
        write_record(cls.rec)
        write_song(cls.song)
        cls.notes = note_ons(cls.song)

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def setUp(self):
        self.vcd = os.path.join(self.tmp, "run-%s.vcd" % self.id().split(".")[-1])

    def sim(self, *args, rec=None, song=None):
        r = subprocess.run([SIM, "--virtual-time", "--vcd", self.vcd, "--song",
                            song or self.song, "--record", rec or self.rec, *args],
                           stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=TIMEOUT)
        return r.returncode, r.stdout.decode(), r.stderr


class Motion(Case):
    def check_run(self, m, args, timer, half=False, start=0, rec=None, leader=0, trailer=0,
                  song=None):
        """The run of model m, the roller feeding leader steps before it and
        trailer steps after its last increment; its summary."""
        status, out, err = self.sim("--timer", timer, *args, rec=rec, song=song)
        self.assertEqual((status, err), (0, FINAL if timer == "pit" else FINAL_CLOCK), out)
        writes = motion.writes_of(self.vcd)
        t = trace_events(writes, half)
        want = list(m["events"])
        if leader:
            want.insert(0, ("roller", leader))
        if trailer:
            want[-1] = ("roller", want[-1][1] + trailer)
        if start > 0 and m["begin"] != SETTINGS["baseline"]:
            # The way in: the carriage from the baseline to where the part
            # begins, standing nowhere.
            self.assertEqual(t["positions"][0], m["begin"])
        self.assertEqual(t["events"], want)
        # The way back: the carriage ends at the baseline.
        self.assertEqual(t["end"], SETTINGS["baseline"])
        way_in = abs(m["begin"] - SETTINGS["baseline"])
        way_back = abs(m["end"] - SETTINGS["baseline"])
        self.assertEqual(t["counts"], {CARRIAGE: way_in + m["carriage"] + way_back,
                                       ROLLER: m["roller"] + leader + trailer})
        # The leader before the first carriage step, the trailer after the
        # last increment's advance, before the way back.
        moves = motion.plain(motion.moves_of(motion.steps_of(writes)))
        step = 1 if half else 2
        if leader:
            self.assertEqual(moves[0], (ROLLER, step, leader))
        self.assertEqual(moves[-2 if way_back else -1],
                         (ROLLER, step, SETTINGS["rollersteps"] + trailer))
        # Each stop the punch time (timer 2's reloads add a few ticks of port
        # accesses on the virtual clock; the clock timer none).
        punch = ticks(SETTINGS["punchtime"])
        self.assertTrue(all(abs(s - punch) <= (12 if timer == "pit" else 1)
                            for s in t["stops"]), (punch, t["stops"]))
        # The time from the first step to the coils off: the estimate of the
        # part run, the way in and the way back, within 1 %.
        expect = (estimate_us(m) + (way_in + way_back) * SETTINGS["carriagesteptime"] +
                  (leader + trailer) * SETTINGS["rollersteptime"])
        took = (t["off"] - t["first"]) / 1000
        self.assertLess(abs(took / expect - 1), 0.01, (took, expect))
        return out

    def test_song_on_both_timers(self):
        m = model(self.notes)
        self.assertEqual((m["punched"], m["merged"], m["missing"], m["close"],
                          m["increments"]), (14, 1, 1, 1, 17))
        for timer in ("pit", "clock"):
            with self.subTest(timer=timer):
                out = self.check_run(m, [], timer)
                lines = summary_lines(out)
                est = estimate_us(m)
                self.assertEqual(lines[:9], [
                    "Dry run of %s on %s: the carriage and the roller as punching moves "
                    "them, the punch never fired" % (self.song, self.rec),
                    "Punched: 14 note-ons", "Merged: 1 note-on", "Missing: 1 note-on",
                    "Too close: 1 punch",
                    "Roll: 17 increments (0 to 16), 170 roller steps, 14 punches, %d of %d "
                    "holes used" % (m["used"], len(HOLES)),
                    "Estimated time: 0:00:%02d (%d.%03d s); the way back to the baseline "
                    "comes on top" % (half_up(Fraction(est, 10 ** 6)), est // 10 ** 6,
                                      est // 1000 % 1000),
                    "Steps: full; carriage 1193 ticks (999.8 us), roller 1193 ticks (999.8 "
                    "us), punch time 5966 ticks (5000.1 us)",
                    "The carriage starts at the baseline, 100 steps from the edge."])
                self.assertEqual(lines[9], "Dry run done: 17 increments (0 to 16), %d carriage "
                                 "steps, 170 roller steps, 14 stops for the punch, never "
                                 "fired." % m["carriage"])
                took, planned, ratio = re.match(
                    r"Time taken: ([0-9.]+) s against the plan's ([0-9.]+) s: ratio "
                    r"([0-9.]+)\.$", lines[10]).groups()
                self.assertEqual(planned, "%d.%03d" % (est // 10 ** 6, est // 1000 % 1000))
                self.assertLess(abs(float(ratio) - 1), 0.01, lines[10])
                back = abs(m["end"] - SETTINGS["baseline"])
                self.assertRegex(lines[11], r"^The way back to the baseline: %d carriage steps, "
                                 r"[0-9.]+ s \(the estimate leaves it out\); the carriage is "
                                 r"at the baseline\.$" % back)
                self.assertEqual(len(lines), 12)

    def test_plan_options_and_half_steps(self):
        # Transposed an octave up and folded back, channel 1 only, increments
        # of 100 ms; half steps.
        args = ["--transpose", "12", "--fold", "--channel", "1", "--increment", "100000",
                "--min-repeat", "3"]
        m = model(self.notes, transpose=12, fold=True, channel=1, increment=100000,
                  min_repeat=3)
        self.assertNotEqual(m["events"], model(self.notes)["events"])
        self.check_run(m, args + ["--half"], "clock", half=True)

    def test_min_repeat_as_a_length(self):
        # --min-repeat 2.8mm, as rollini plan takes it, is the minimum repeat
        # the sizes beside the record make of it: (2.8 + 1.8) mm over an
        # increment of 10 steps of 0.1 mm, under 5 increments. Without the
        # sizes it is refused.
        folder = run.scratch_dir(self)
        rec = os.path.join(folder, "roll.ini")
        shutil.copy(self.rec, rec)
        status, out, err = self.sim("--min-repeat", "2.8mm", rec=rec)
        self.assertEqual((status, out, err.decode()), (2, "", (
            "steptest-sim: --min-repeat 2.8mm needs rollermm, the millimetres of a roller "
            "step, and holemm, the punch's hole across, which %s/roll.mm does not give "
            "(rollini calibrate)\n" % folder)))
        with open(os.path.join(folder, "roll.mm"), "w") as f:
            f.write("rollermm = 0.1\nholemm = 1.8\n")
        m = model(self.notes, min_repeat=5)
        self.assertNotEqual(m["close"], model(self.notes)["close"])
        out = self.check_run(m, ["--min-repeat", "2.8mm"], "clock", rec=rec)
        self.assertIn("Too close: %d punch%s" % (m["close"], "" if m["close"] == 1 else "es"),
                      summary_lines(out))

    def test_held_notes_and_a_pedal(self):
        # The sizes file holds the notes and names hole 10 the sustain
        # pedal's: the run stops at every punch of each note's chain and of
        # the pedal's, as the rules of held notes (rolltest.chains) give them.
        folder = run.scratch_dir(self)
        rec, song = os.path.join(folder, "roll.ini"), os.path.join(folder, "held.mid")
        holes = {**HOLES, 10: (0, 200)}
        write_record(rec, holes=holes)
        with open(os.path.join(folder, "roll.mm"), "w") as f:
            f.write("held = yes\nsustainhole = 10\n")
        write_song(song, pedals=[(0, 127), (300, 0), (310, 127), (700, 20)])
        plan = chains.plan(chains.events(mido.MidiFile(song)), holes,
                           SETTINGS["incrementtime"], 1, held=True, sustain=10)
        rows = {}
        for inc, hole, _, _, _ in plan["punches"]:
            rows.setdefault(inc, []).append(holes[hole][1])
        m = motion_of(rows)
        c = plan["counts"]
        self.assertGreater(c["note_punches"], c["punched"])
        self.assertEqual(m["punches"], c["punches"])
        lines = summary_lines(self.check_run(m, [], "clock", rec=rec, song=song))
        self.assertIn("Held: %d chains of %d punches in all, the longest of %d" % (
            c["punched"], c["note_punches"], c["longest"]), [l[:l.find(" (")] for l in lines])
        self.assertIn("Sustain pedal: %d presses, %d punches, on hole 10" % (
            c["presses"][0], c["pedal_punches"][0]), lines)
        self.assertIn("Dry run done: %d increments (0 to %d), %d carriage steps, %d roller "
                      "steps, %d stops for the punch, never fired." % (
                          m["increments"], m["increments"] - 1, m["carriage"], m["roller"],
                          c["punches"]), lines)
        # The run's estimate is the plan's, every punch of the chains in it.
        r = subprocess.run([ROLLINI, "plan", song, rec, "--json"], capture_output=True,
                           timeout=TIMEOUT)
        self.assertIn(r.returncode, (0, 1), r.stderr)
        total = json.loads(r.stdout)["time"]["total_us"]
        self.assertEqual(total, estimate_us(m))
        self.assertTrue(any(line.startswith("Time taken: ") and
                            " against the plan's %s: " % seconds_text(total) in line
                            for line in lines), lines)

    def test_from(self):
        # --from 4: the carriage first goes from the baseline to where
        # increment 4 begins (1300, where increment 2 left it), so that 1100
        # is the nearer end there, not 700; the roller stands for increments
        # 0 to 3.
        m = model(self.notes, start=4)
        self.assertEqual(m["begin"], 1300)
        out = self.check_run(m, ["--from", "4"], "clock", start=4)
        lines = summary_lines(out)
        self.assertIn("The carriage starts at the baseline, 100 steps from the edge; from "
                      "increment 4 it first goes to 1300, the roller standing.", lines)
        self.assertIn("Dry run done: 13 increments (4 to 16), %d carriage steps, 130 roller "
                      "steps, %d stops for the punch, never fired." % (
                          m["carriage"], m["punches"]), lines)
        self.assertIn("The way in from the baseline: 1200 carriage steps, 1.200 s.", lines)

    def plan_json(self, rec, *args):
        r = subprocess.run([ROLLINI, "plan", self.song, rec, "--json", *args],
                           capture_output=True, timeout=TIMEOUT)
        self.assertIn(r.returncode, (0, 1), r.stderr)
        return json.loads(r.stdout)

    def test_leader_and_trailer(self):
        # The sizes file's leader and trailer, as rollini plan makes steps of
        # them (30 mm and 15.05 mm of 0.1 mm steps, 151 to the nearest), fed
        # before increment 0 and after the last, and counted in the
        # estimate, which is the plan's; from increment 4 no leader.
        rec = write_sizes(run.scratch_dir(self),
                          "rollermm = 0.1\nleader = 30mm\ntrailer = 15.05\n")
        plan = self.plan_json(rec)
        leader, trailer = plan["roll"]["leader_steps"], plan["roll"]["trailer_steps"]
        self.assertEqual((leader, trailer), (300, 151))
        total = plan["time"]["total_us"]
        m = model(self.notes)
        self.assertEqual(total, estimate_us(m) + (leader + trailer) * 1000)
        for timer, half in (("pit", False), ("clock", True)):
            with self.subTest(timer=timer):
                args = ["--half"] if half else []
                lines = summary_lines(self.check_run(m, args, timer, half=half, rec=rec,
                                                     leader=leader, trailer=trailer))
                self.assertIn("Estimated time: 0:00:%02d (%s); the way back to the baseline "
                              "comes on top" % (half_up(Fraction(total, 10 ** 6)),
                                                seconds_text(total)), lines)
                self.assertIn("The roller feeds the leader first, 300 steps, and the "
                              "trailer after the last increment, 151 steps.", lines)
                self.assertIn("Dry run done: 17 increments (0 to 16), %d carriage steps, 170 "
                              "roller steps, 14 stops for the punch, never fired." %
                              m["carriage"], lines)
                self.assertTrue(any(re.match(r"Time taken: [0-9.]+ s against the plan's %s: "
                                             % re.escape(seconds_text(total)), line)
                                    for line in lines), lines)
                for pattern, steps in ((r"The leader: 300 roller steps before increment "
                                        r"0, ([0-9.]+) s\.$", leader),
                                       (r"The trailer: 151 roller steps after the last "
                                        r"increment, ([0-9.]+) s\.$", trailer)):
                    took = [float(g.group(1)) for g in map(
                        lambda line: re.match(pattern, line), lines) if g]
                    self.assertEqual(len(took), 1, (pattern, lines))
                    self.assertLess(abs(took[0] / (steps * 0.001) - 1), 0.02, took)
        part = model(self.notes, start=4)
        lines = summary_lines(self.check_run(part, ["--from", "4"], "clock", start=4,
                                             rec=rec, trailer=trailer))
        self.assertIn("The roller feeds no leader from increment 4, and the trailer after "
                      "the last increment, 151 steps.", lines)
        self.assertFalse(any(line.startswith("The leader") for line in lines), lines)
        part_us = estimate_us(part) + trailer * 1000
        self.assertTrue(any(line.startswith("Estimated time: ") and
                            line.endswith(", from increment 4: 0:00:%02d (%s); the way back "
                                          "to the baseline comes on top" % (
                                              half_up(Fraction(part_us, 10 ** 6)),
                                              seconds_text(part_us)))
                            for line in lines), lines)

    def test_no_feed(self):
        # Without a sizes file, with a leader and a trailer of 0, or with a
        # leader but no roller step to make steps of it: the run without a
        # sizes file, byte for byte, in its output and its trace.
        status, out, err = self.sim()
        self.assertEqual(status, 0)
        with open(self.vcd, "rb") as f:
            trace = f.read()
        for sizes in ("rollermm = 0.1\nleader = 0\ntrailer = 0mm\n",
                      "carriagemm = 0.1\nleader = 30mm\ntrailer = 15mm\n"):
            with self.subTest(sizes=sizes):
                rec = write_sizes(run.scratch_dir(self), sizes)
                self.assertEqual(self.plan_json(rec)["roll"]["leader_steps"], 0)
                got = self.sim(rec=rec)
                self.assertEqual(got, (status, out.replace(self.rec, rec), err))
                with open(self.vcd, "rb") as f:
                    self.assertEqual(f.read(), trace)


def model_moves(m, start):
    """The moves of model m's run (the way in from the baseline to
    m["begin"], then its events) as (motor, d, count), one motor's steps in
    one direction each."""
    out, at = [], SETTINGS["baseline"]

    def add(motor, d, count):
        if count == 0:
            return
        if out and out[-1][:2] == (motor, d):
            out[-1] = (motor, d, out[-1][2] + count)
        else:
            out.append((motor, d, count))

    for kind, value in [("stop", m["begin"])] + m["events"]:
        if kind == "stop":
            add(CARRIAGE, 2 if value > at else -2, abs(value - at))
            at = value
        else:
            add(ROLLER, 2, value)
    return out


class Stops(Case):
    def pty(self, *args, rec=None):
        t = Pty([SIM, "--vcd", self.vcd, "--song", self.song, "--record", rec or self.rec,
                 *args])
        self.addCleanup(t.close)
        return t

    def test_key_stops_after_the_move_and_from_goes_on(self):
        # In real time: a key in increment 4 stops the run after the move
        # under way, coils off; what it did is the model's start, and --from
        # the increment it names does the rest. The live line on the
        # terminal, at most ten times a second.
        began = time.monotonic()
        t = self.pty("--timer", "clock")
        t.read_until(b"Press a key to start, Ctrl-C to leave with nothing moved.\r\n")
        t.send(b" ")
        t.read_until(b"\rincrement 4 of 17: ")
        t.send(b"k")
        status, err = t.finish()
        took = time.monotonic() - began
        self.assertEqual((status, err), (1, FINAL_CLOCK))
        m = model(self.notes)
        writes = motion.writes_of(self.vcd)
        tr = trace_events(writes)
        stopped = re.search(rb"\r\nStopped at increment (\d+) of 17 \(--from (\d+) goes on "
                            rb"there\); the carriage stands at (\d+) steps from the edge\.\r\n$",
                            t.output)
        self.assertIsNotNone(stopped, t.output[-300:])
        k, again, at = map(int, stopped.groups())
        self.assertEqual(k, again)
        self.assertGreaterEqual(k, 4)
        self.assertEqual(tr["end"], at)
        # The moves so far are the model's (in real time the stops' lengths
        # are the host's to stretch, so the path alone is held to it): all
        # but the last whole, the last at most as long.
        seen = motion.plain(motion.moves_of(motion.steps_of(writes)))
        want = model_moves(m, 0)
        self.assertEqual(seen[:-1], want[:len(seen) - 1])
        self.assertEqual(seen[-1][:2], want[len(seen) - 1][:2])
        self.assertLessEqual(seen[-1][2], want[len(seen) - 1][2])
        # Stopped after a move: at a stop of the model, or after a roller
        # move (the increment's end).
        self.assertTrue(seen[-1][0] == ROLLER or ("stop", at) in m["events"], seen[-1])
        live = [line for line in t.output.split(b"\r\n") if line.startswith(b"\r")]
        rewrites = sum(line.count(b"\r") for line in live)
        self.assertGreater(rewrites, 1)
        self.assertLessEqual(rewrites, 10 * took + 2)
        # The rest from the increment it stopped at.
        rest = model(self.notes, start=k)
        self.vcd += ".rest"
        status, out, err = self.sim("--timer", "clock", "--from", str(k))
        self.assertEqual((status, err), (0, FINAL_CLOCK), out)
        self.assertNotIn("\r", out)
        self.assertEqual(trace_events(motion.writes_of(self.vcd))["events"], rest["events"])

    def test_a_pause_is_left_out_of_the_times(self):
        # In real time on a pipe (a process group of its own, so that it
        # does stop): SIGTSTP in the way in and again in the run, each
        # followed by SIGCONT 0.6 s after the stop is seen. The times the
        # summary gives (the way in, the run, the way back) leave the stops
        # out: together they are at most the run's length less the stops.
        began = time.monotonic()
        p = subprocess.Popen([SIM, "--timer", "clock", "--song", self.song, "--record",
                              self.rec, "--from", "4"], stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=os.setpgrp)
        self.addCleanup(p.kill)
        stopped = 0.0
        for at in (0.4, 3.0):  # the way in lasts 1.2 s, the run from there 4.6 s
            time.sleep(max(0.0, began + stopped + at - time.monotonic()))
            p.send_signal(signal.SIGTSTP)
            wait_until(lambda: process_state(p.pid) in ("T", "Z", None), "the stop")
            seen = time.monotonic()
            time.sleep(0.6)
            stopped += time.monotonic() - seen  # the stop lasts at least this
            p.send_signal(signal.SIGCONT)
        # About 7 s; on two busy cores, where each of its 1 ms steps waits
        # for a core, up to a minute.
        out, err = p.communicate(timeout=5 * TIMEOUT)
        took = time.monotonic() - began
        self.assertEqual((p.returncode, err), (0, FINAL_CLOCK), out)
        text = out.decode()
        times = [float(re.search(pattern, text).group(1)) for pattern in (
            r"\nTime taken: ([0-9.]+) s against", r"\nThe way in from the baseline: 1200 "
            r"carriage steps, ([0-9.]+) s\.", r"\nThe way back to the baseline: 200 carriage "
            r"steps, ([0-9.]+) s ")]
        self.assertLessEqual(sum(times), took - stopped, (times, took, stopped))

    def test_two_keys_stop_at_once(self):
        t = self.pty()
        t.read_until(b"Press a key to start")
        t.send(b"\n")
        t.read_until(b"\rincrement 2 of 17: ")
        t.send(b"kk")
        status, err = t.finish()
        self.assertEqual((status, err), (1, FINAL))
        tr = trace_events(motion.writes_of(self.vcd))
        stopped = re.search(rb"\r\nStopped at once in increment \d+ of 17; the carriage stands "
                            rb"at (\d+) steps from the edge; the coils are off\.\r\n$",
                            t.output)
        self.assertIsNotNone(stopped, t.output[-300:])
        self.assertEqual(tr["end"], int(stopped.group(1)))
        self.assertEqual(t.termios(), t.before, "terminal not restored")

    def test_stops_in_the_leader_and_the_trailer(self):
        # A key in the leader stops the run after it (its steps all fed, no
        # carriage step); two keys in the trailer stop it at once, the coils
        # off. 1000 steps each, 1 s in real time.
        rec = write_sizes(run.scratch_dir(self),
                          "rollermm = 0.1\nleader = 100\ntrailer = 100\n")
        cases = (
            ([], b"leader", b"k",
             b"Stopped after the leader, at increment 0 of 17 (--from 0 goes on there, the "
             b"leader fed again); the carriage stands at 100 steps from the edge."),
            (["--from", "16"], b"trailer", b"kk",
             b"Stopped at once in the trailer; the carriage stands at 300 steps from the "
             b"edge; the coils are off."),
        )
        for args, feed, keys, end in cases:
            with self.subTest(feed=feed):
                self.vcd += "." + feed.decode()
                t = self.pty("--timer", "clock", *args, rec=rec)
                t.read_until(b"Press a key to start")
                t.send(b" ")
                t.read_until(b"\rthe " + feed + b": roller ")
                t.send(keys)
                status, err = t.finish()
                self.assertEqual((status, err), (1, FINAL_CLOCK))
                self.assertTrue(t.output.endswith(b"\r\n" + end + b"\r\n"), t.output[-300:])
                self.assertEqual(t.termios(), t.before, "terminal not restored")
                writes = motion.writes_of(self.vcd)
                moves = motion.plain(motion.moves_of(motion.steps_of(writes)))
                if feed == b"leader":
                    self.assertEqual(moves, [(ROLLER, 2, 1000)])
                else:
                    self.assertEqual(moves[-1][:2], (ROLLER, 2))
                    self.assertGreater(moves[-1][2], SETTINGS["rollersteps"])
                    self.assertLess(moves[-1][2], SETTINGS["rollersteps"] + 1000)

    def test_ctrl_c_before_the_start(self):
        # Nothing moved: the hold pattern and the coils off, status 1.
        t = self.pty()
        t.read_until(b"Press a key to start, Ctrl-C to leave with nothing moved.\r\n")
        t.send(b"\x03")
        status, err = t.finish()
        self.assertEqual((status, err), (1, FINAL))
        self.assertTrue(t.output.endswith(b"\r\nNothing moved.\r\n"), t.output[-100:])
        self.assertEqual([b for _, b in motion.writes_of(self.vcd)], [12, 0])
        self.assertEqual(t.termios(), t.before, "terminal not restored")


class Refused(Case):
    def test_refused(self):
        bad = os.path.join(self.tmp, "bad.ini")
        write_record(bad, carriagelimit=1200)  # hole 7 at 1300 lies beyond it
        notmidi = os.path.join(self.tmp, "not.mid")
        with open(notmidi, "wb") as f:
            f.write(b"RIFF....")
        missing = os.path.join(self.tmp, "none.mid")
        # The sizes file beside the record is read as rollini plan reads it:
        # a fault in it refuses the run, and so does a hole whose punch
        # reaches past the paper's width (hole 7's, 130 mm out, on 100 mm).
        badsizes = write_sizes(run.scratch_dir(self), "carriagemm = -1\n")
        narrow = write_sizes(run.scratch_dir(self),
                             "carriagemm = 0.1\nholemm = 1.8\npaperwidth = 100\n")
        cases = (
            (["--song", self.song, "--record", badsizes],
             b"steptest-sim: %s:1: carriagemm -1: a size must be above 0\n" % (
                 os.path.join(os.path.dirname(badsizes), "roll.mm").encode())),
            (["--song", self.song, "--record", narrow],
             b"steptest-sim: %s: not run on a record with errors (rollini check shows "
             b"them)\n" % narrow.encode()),
            (["--song", self.song, "--record", bad],
             b"steptest-sim: %s: not run on a record with errors (rollini check shows "
             b"them)\n" % bad.encode()),
            (["--song", missing, "--record", self.rec],
             b"steptest-sim: Cannot read %s: No such file or directory\n" % missing.encode()),
            (["--song", self.song, "--record", self.rec, "--from", "17"],
             b"steptest-sim: --from 17: the roll has 17 increments (0 to 16)\n"),
            # The last increment --from takes is read as a number, not refused
            # as one with too many digits.
            (["--song", self.song, "--record", self.rec, "--from", "1000000000000000000"],
             b"steptest-sim: --from 1000000000000000000: the roll has 17 increments "
             b"(0 to 16)\n"),
            (["--song", self.song, "--record", self.rec, "--channel", "5"],
             b"steptest-sim: %s: no note-on to punch on the channels kept: nothing to "
             b"run\n" % self.song.encode()),
        )
        for args, tail in cases:
            with self.subTest(args=args):
                r = subprocess.run([SIM, *args], stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=TIMEOUT)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertTrue(r.stderr.endswith(tail), r.stderr)
        r = subprocess.run([SIM, "--song", notmidi, "--record", self.rec],
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        self.assertRegex(r.stderr, rb"^steptest-sim: %s: byte \d+: " % notmidi.encode())

    def test_a_slip_of_units_unless_forced(self):
        """A record whose punch time of 20 us was meant in ms, or increments
        of 11 s (a slip of zeros): said as rollini plan says them, nothing
        moved, status 1 and no port touched; --force runs it all the same."""
        slip = os.path.join(self.tmp, "slip.ini")
        write_record(slip, punchtime=20)
        punch = (b"%s: warning: punchtime 20 us is under 100 us, too short for a punch's "
                 b"stroke: milliseconds typed as microseconds? (20 ms is 20000 us)\n"
                 % slip.encode())
        increment = (b"steptest-sim: warning: --increment 11000000 us is over 10 s of song "
                     b"an increment: a slip of units or of zeros?\n")
        refusal = (b"steptest-sim: nothing moved for the likely slip of units above "
                   b"(--force runs the song all the same)\n")
        for rec, args, said in ((slip, [], punch), (self.rec, ["--increment", "11s"], increment)):
            with self.subTest(args=args, rec=rec):
                if os.path.exists(self.vcd):
                    os.remove(self.vcd)
                status, out, err = self.sim(*args, rec=rec)
                self.assertEqual((status, out, err), (1, "", said + refusal))
                self.assertFalse(os.path.exists(self.vcd) and motion.writes_of(self.vcd),
                                 "a port touched")
                status, out, err = self.sim(*args, "--force", rec=rec)
                self.assertEqual((status, err), (0, said + FINAL))
                self.assertIn("Dry run done: ", out)


if __name__ == "__main__":
    unittest.main()
