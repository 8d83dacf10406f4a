"""Runs the real "rollini arrange" on random songs that mido wrote and holds
what it writes against the rules: read back by mido, every note-on is on the
record's channel at its increment times the increment time to the
microsecond, with its note-off one increment later; "rollini plan" of the
arranged song punches the holes the arrangement kept at the same increments
with nothing merged, missing or too close, and "rollini fit" finds every
note; the arranged song against the original's plan; the report byte for
byte; bad input and the refusals.

    /usr/bin/python3 arrange_test.py ROLLINI SOURCEDIR
"""
import json
import math
import os
import random
import shutil
import stat
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
from fractions import Fraction

import mido
from rolltest import record
from rolltest import run as runtest
from rolltest import terminal
from rolltest.record import LOAD_FAILURES, rollini_load_message

import songs
from plan_test import EXAMPLE_BYTES, STRIP, option_args as plan_option_args, plural
from plan_test import increment_slip, plan as planned, target_note, with_holes
from songtest import EXAMPLE, ODE, ROLLINI, Song, half_up, run

SVGNS = "{http://www.w3.org/2000/svg}"
TRY = "Try 'rollini arrange --help' for more information.\n"
MAXTEMPO, MAXDIVISION = 2 ** 24 - 1, 2 ** 15 - 1


def with_settings(rec, channel=None, increment=None):
    rec = bytearray(rec)
    if channel is not None:
        record.setfield(rec, "channel", channel - 1)
    if increment is not None:
        record.setfield(rec, "incrementtime", increment)
    return bytes(rec)


# The records: the example (88 holes, channel 1); the 10-hole strip with E4
# on two holes, on channel 16; the example on the drums' channel with an
# increment of 999999937 us, the largest prime the record takes, so that a
# tick is 1 us and an increment longer than the longest delta time.
RECORDS = {
    "example": EXAMPLE_BYTES,
    "strip": with_settings(STRIP, channel=16),
    "drums": with_settings(EXAMPLE_BYTES, channel=10, increment=999999937),
}
SLIPS = {"drums": b": warning: incrementtime 999999937 us is over 10 s of song an increment: "
                  b"a slip of units or of zeros?\n"}


def timing(increment, wanted):
    """The time base: of the tempos U (1 to 2^24 - 1 us) with U / gcd(U, T)
    at most 32767 ticks a quarter, the nearest wanted, the lower one of two
    as near. (tempo, ticks a quarter, us a tick, ticks an increment)"""
    divisors = {d for i in range(1, math.isqrt(increment) + 1) if increment % i == 0
                for d in (i, increment // i)}
    tempos = set()
    for g in divisors:
        most = min(MAXDIVISION, MAXTEMPO // g)
        for d in (wanted // g, wanted // g + 1):
            if most >= 1:
                tempos.add(max(1, min(d, most)) * g)
    u = min(tempos, key=lambda u: (abs(u - wanted), u))
    g = math.gcd(u, increment)
    return u, u // g, g, increment // g


def opening_tempo(song):
    us = 500000
    for tick, tempo in song.tempos:
        if tick == 0:
            us = tempo
    return us


def arranged(song, rec, transpose=0, channel=0, fold=False, min_repeat=2, increment=None,
             keep_close=False):
    """The arrangement by the rules: the punches kept as (increment, hole,
    note), in the order of their note-ons, and the counts. A punch too close
    is left out (unless kept) and its hole's last punch stays the one
    before."""
    count = record.holes_in_use(rec)
    holes_of = {}
    for k in range(1, count + 1):
        holes_of.setdefault(record.field(rec, "note", k), []).append(k)
    T = increment or record.field(rec, "incrementtime")

    last, punches = {}, []
    counts = {"note_ons": 0, "merged": 0, "missing": 0, "too_close": 0, "folded": 0}
    for _, us, ch, note in song.notes:
        if (ch != channel) if channel else ch == 10:
            continue
        counts["note_ons"] += 1
        t, moved = target_note(holes_of, note, transpose, fold)
        if t is None:
            counts["missing"] += 1
            continue
        counts["folded"] += moved
        inc = half_up(us / T)
        hole = min(holes_of[t], key=lambda k: (k in last, last.get(k, 0), k))
        if last.get(hole) == inc:
            counts["merged"] += 1
            continue
        if hole in last and inc - last[hole] < min_repeat:
            counts["too_close"] += 1
            if not keep_close:
                continue
        last[hole] = inc
        punches.append((inc, hole, t))
    counts["punched"] = len(punches)
    return punches, counts, T


def option_args(transpose=0, channel=0, fold=False, min_repeat=2, increment=None,
                keep_close=False):
    args = plan_option_args(transpose, channel, fold, min_repeat, increment)
    if keep_close:
        args.append("--keep-close")
    return args


def random_song(seed):
    """A song of a few hundred note-ons: format 0 or 1, several tracks and
    channels (the drums among them), tempo changes, a time signature or
    none, chords, fast repeats of one note within and just past an
    increment, notes outside the example's 21 to 108 and the strip's few."""
    rnd = random.Random(seed)
    tpq = rnd.choice([96, 120, 384, 480, 960])
    events = []  # (tick, track, message) in absolute ticks
    tempo_at = 0
    for i in range(rnd.randrange(0, 4)):
        tempo = rnd.choice([500000, 600000, 461538, 250000, rnd.randrange(150000, 1500000)])
        events.append((tempo_at, 0, mido.MetaMessage("set_tempo", tempo=tempo)))
        tempo_at += rnd.randrange(tpq, 12 * tpq)
    if rnd.random() < 0.6:
        events.append((0, 0, mido.MetaMessage("time_signature",
                                              numerator=rnd.choice([2, 3, 4, 6, 7]),
                                              denominator=rnd.choice([2, 4, 8]))))
    tracks = rnd.randrange(1, 4)
    for k in range(tracks):
        channel = rnd.choice([0, 1, 4, 9, 15]) if k else 0
        tick, note = rnd.randrange(0, tpq), rnd.randrange(40, 90)
        for _ in range(rnd.randrange(40, 120)):
            r = rnd.random()
            if r < 0.25:  # a fast repeat: a few ticks to about an increment on
                step = rnd.randrange(0, tpq // 3)
            elif r < 0.35:  # a chord
                step = 0
                note = rnd.randrange(20, 110)
            else:
                step = rnd.randrange(tpq // 8, 2 * tpq)
                note += rnd.randrange(-7, 8)
            if rnd.random() < 0.05:  # out of every scale here
                note = rnd.choice([rnd.randrange(0, 21), rnd.randrange(109, 128)])
            note = max(0, min(127, note))
            tick += step
            events.append((tick, k, mido.Message("note_on", channel=channel, note=note,
                                                 velocity=rnd.randrange(1, 128))))
            off = mido.Message("note_off" if rnd.random() < 0.5 else "note_on",
                               channel=channel, note=note, velocity=0)
            events.append((tick + rnd.randrange(1, tpq), k, off))
    fmt = 0 if tracks == 1 and rnd.random() < 0.5 else 1
    song = mido.MidiFile(type=fmt, ticks_per_beat=tpq)
    for k in range(tracks):
        track, at = mido.MidiTrack(), 0
        mine = sorted((e for e in events if e[1] == k), key=lambda e: e[0])
        for tick, _, m in mine:
            track.append(m.copy(time=tick - at))
            at = tick
        song.tracks.append(track)
    return song


def after_track_name(data):
    """The bytes of a format-0 file written by arrange after its track's
    name: the header (14 bytes) and the track's (8), a delta time of 0, the
    meta event 0x03 and its length as a variable-length number."""
    at = 22
    assert data[at:at + 3] == b"\x00\xff\x03", data[:at + 3]
    at, length = at + 3, 0
    while True:
        length = length << 7 | data[at] & 0x7f
        at += 1
        if data[at - 1] < 0x80:
            return data[at + length:]


class Arrange(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="rollini-arrange.")
        cls.addClassCleanup(shutil.rmtree, cls.dir)
        cls.records = {}
        for name, rec in RECORDS.items():
            cls.records[name] = os.path.join(cls.dir, name + ".ini")
            with open(cls.records[name], "wb") as f:
                f.write(rec)

    def expect(self, songpath, recname, **options):
        """Arranges the song and checks the song written, its plan and fit,
        the report and the status; returns the punches kept."""
        recpath = self.records[recname]
        rec = RECORDS[recname]
        song = Song(songpath)
        punches, counts, T = arranged(song, rec, **options)
        out = os.path.join(self.dir, "out.mid")
        args = option_args(**options)
        if os.path.exists(out):
            os.remove(out)
        # A record or an --increment with a likely slip of units, said, is
        # arranged only with --force (the extremes of the arithmetic here).
        slip = SLIPS.get(recname, b"") and recpath.encode() + SLIPS[recname]
        T_slip = increment_slip(options.get("increment"))
        if T_slip:
            slip += ("rollini: arrange: warning: %s\n" % T_slip).encode()
        r = run("arrange", songpath, out, recpath, *args, *(["--force"] if slip else []))
        if counts["note_ons"] == 0:
            self.assertEqual((r.returncode, r.stdout), (1, b""))
            self.assertIn(b"no note-ons on the channels kept", r.stderr)
            self.assertFalse(os.path.exists(out))
            return None, song
        self.assertEqual(r.stderr, slip)
        keep = options.get("keep_close", False)
        left = counts["merged"] + counts["missing"] + (0 if keep else counts["too_close"])
        self.assertEqual(r.returncode, 1 if left else 0)

        # The song written, as mido reads it.
        got = Song(out)
        mid = got.mid
        self.assertEqual((mid.type, len(mid.tracks)), (0, 1))
        tempo, division, tick_us, per_increment = timing(T, opening_tempo(song))
        self.assertEqual(mid.ticks_per_beat, division)
        self.assertEqual(got.tempos, [(0, tempo)])
        channel = record.field(rec, "channel") + 1
        self.assertEqual([(us, ch, n) for _, us, ch, n in got.notes],
                         [(inc * T, channel, n) for inc, _, n in punches])
        meta = [m for m in mid.tracks[0] if m.is_meta]
        transposed = ("transposed by %+d" % options["transpose"]
                      if options.get("transpose") else "not transposed")
        name = "%s on %s, %s, %s, %s, increments of %d us" % (
            songpath, recpath, plural(record.holes_in_use(rec), "hole", "holes"), transposed,
            "folded by octaves" if options.get("fold") else "not folded", T)
        self.assertEqual(meta[0], mido.MetaMessage("track_name", name=name))
        self.assertEqual(meta[1], mido.MetaMessage("set_tempo", tempo=tempo))
        rest = meta[2:]
        if song.meters:
            _, num, den = song.meters[0]
            self.assertEqual(rest[0], mido.MetaMessage("time_signature", numerator=num,
                                                       denominator=den))
            rest = rest[1:]
        # Past the longest delta time, empty text events; then the end.
        self.assertEqual(rest[-1].type, "end_of_track")
        self.assertTrue(all(m.type == "text" and m.text == "" for m in rest[:-1]))
        # Velocity 64, and each note released one increment after it is
        # struck, the releases of a tick before its strikes.
        tick, ons, offs, last = 0, [], [], None
        for m in mid.tracks[0]:
            tick += m.time
            if m.type not in ("note_on", "note_off"):
                continue
            on = m.type == "note_on" and m.velocity > 0
            self.assertEqual(m.velocity, 64 if on else 0)
            (ons if on else offs).append((tick, m.note))
            self.assertFalse(not on and last == (tick, True), "a release after a strike")
            last = (tick, on)
        self.assertEqual(sorted(offs), sorted((t + per_increment, n) for t, n in ons))
        self.assertEqual([t for t, _ in ons], [inc * per_increment for inc, _, _ in punches])

        # Its plan: the holes kept, at their increments, and nothing else.
        replan = [out, recpath, "--min-repeat", str(options.get("min_repeat", 2))]
        if options.get("increment"):
            replan += ["--increment", str(T)]
        if channel == 10:
            replan += ["--channel", "10"]
        svg = os.path.join(self.dir, "out.svg")
        p = run("plan", *replan, "--json", "--svg", svg)
        if not punches:
            self.assertEqual((p.returncode, p.stdout), (1, b""))
            self.assertIn(b"no note-ons on the channels kept", p.stderr)
            return punches, song
        # The drums' record's increment of 999999937 us looks like a slip of
        # units, which plan says and counts; so does an --increment past
        # check's thresholds.
        slip = SLIPS.get(recname, b"") and recpath.encode() + SLIPS[recname]
        T_slip = increment_slip(T if options.get("increment") else None)
        if T_slip:
            slip += ("rollini: plan: warning: %s\n" % T_slip).encode()
        self.assertEqual(p.stderr, slip)
        j = json.loads(p.stdout)
        close = counts["too_close"] if keep else 0
        self.assertEqual([j[k] for k in ("note_ons", "punched", "merged", "missing",
                                         "too_close", "folded")],
                         [len(punches), len(punches), 0, 0, close, 0])
        self.assertEqual(p.returncode, 1 if close or slip else 0)
        self.assertEqual(self.circles(svg), sorted(
            (record.field(rec, "distance", k), inc * record.field(rec, "rollersteps")) for inc, k, _ in punches))
        f = run("fit", out, recpath, *(["--channel", "10"] if channel == 10 else []))
        self.assertEqual((f.returncode, f.stderr), (0, b""))
        self.assertTrue(f.stdout.endswith(b"Every note fits at 0.\n"), f.stdout)

        # The report: the plan's first lines, the counts, what was written.
        header = run("plan", songpath, recpath, *option_args(
            **{k: v for k, v in options.items() if k != "keep_close"})).stdout.decode()
        header = header[:header.index("\n\n") + 2]
        want = header + "Punched: %s" % plural(counts["punched"], "note-on", "note-ons")
        if counts["folded"]:
            want += " (%d of them folded by octaves)" % counts["folded"]
        want += "\nMerged: %s\nMissing: %s\nToo close: %s\n\n" % (
            plural(counts["merged"], "note-on", "note-ons"),
            plural(counts["missing"], "note-on", "note-ons"),
            plural(counts["too_close"], "punch", "punches"))
        want += "Written: %s, %s on channel %d\n" % (
            out, plural(len(punches), "note-on", "note-ons"), channel)
        want += "Time: a tick of %d us, %d an increment, %d a quarter note (%d us)\n" % (
            tick_us, per_increment, division, tempo)
        lines = ["Left out: %s %s\n" % (plural(n, one, many), why)
                 for n, one, many, why in [
                     (counts["merged"], "note-on", "note-ons", "merged"),
                     (counts["missing"], "note-on", "note-ons", "missing"),
                     (0 if keep else counts["too_close"], "punch", "punches", "too close")]
                 if n]
        want += "".join(lines) or "Left out: nothing\n"
        self.assertEqual(r.stdout.decode(), want)
        return punches, song

    @staticmethod
    def circles(svg):
        root = ET.parse(svg).getroot()
        roll = root.find(".//%sg[@id='roll']" % SVGNS)
        got = []
        for gid in ("punched", "tooclose", "merged"):
            for c in roll.find("%sg[@id='%s']" % (SVGNS, gid)).findall(SVGNS + "circle"):
                if c.get("class") != "ring":  # a finding's ring, around its hole
                    got.append((int(c.get("cx")), int(c.get("cy"))))
        return sorted(got)

    def against_the_original(self, songpath, recname, punches, **options):
        """The arranged song against the plan of the original: with the
        punches too close kept, the same punches; else, on a record with
        one hole a note, every punch the original has that is not too
        close, and none it has not."""
        rec = RECORDS[recname]
        recpath = self.records[recname]
        svg = os.path.join(self.dir, "song.svg")
        plain = {k: v for k, v in options.items() if k != "keep_close"}
        r = run("plan", songpath, recpath, *option_args(**plain), "--json", "--svg", svg)
        slip = SLIPS.get(recname, b"") and recpath.encode() + SLIPS[recname]
        T_slip = increment_slip(options.get("increment"))
        if T_slip:
            slip += ("rollini: plan: warning: %s\n" % T_slip).encode()
        self.assertEqual(r.stderr, slip)
        findings = json.loads(r.stdout)["findings"]
        steps = record.field(rec, "rollersteps")
        original = self.circles(svg)
        arranged_ = sorted((record.field(rec, "distance", k), inc * steps) for inc, k, _ in punches)
        if options.get("keep_close"):
            self.assertEqual(arranged_, original)
            return
        close = {(record.field(rec, "distance", f["hole"]), f["increment"] * steps)
                 for f in findings if f["kind"] == "too_close"}
        self.assertTrue(set(arranged_) <= set(original))
        self.assertTrue(set(original) - close <= set(arranged_))
        # The punches that stay are exactly the plan's model of them too.
        model = planned(Song(songpath), rec, **plain)
        self.assertTrue({(inc, k) for inc, k, _ in punches} <=
                        {(inc, k) for inc, k, _ in model["_punches"]})

    def test_random_songs(self):
        rnd = random.Random(2029)
        cases = [
            ("example", {}),
            ("example", {"transpose": -12, "fold": True, "min_repeat": 3}),
            ("example", {"keep_close": True, "min_repeat": 4}),
            ("example", {"increment": 7, "keep_close": True}),
            ("example", {"increment": 999983, "channel": 2}),
            ("example", {"increment": 1000000000, "fold": True}),
            ("strip", {"fold": True}),
            ("strip", {"fold": True, "transpose": 5, "min_repeat": 3}),
            ("strip", {"keep_close": True, "fold": True, "increment": 45000}),
            ("strip", {}),
            ("drums", {}),
            ("drums", {"channel": 10, "min_repeat": 1}),
        ]
        seen = set()
        for seed in range(12):
            path = os.path.join(self.dir, "random%d.mid" % seed)
            random_song(seed).save(path)
            for recname, options in rnd.sample(cases, 3) + [cases[seed]]:
                with self.subTest(seed=seed, record=recname, **options):
                    punches, song = self.expect(path, recname, **options)
                    if punches is not None and recname != "strip":
                        self.against_the_original(path, recname, punches, **options)
                    _, counts, _ = arranged(song, RECORDS[recname], **options)
                    seen |= {k for k in ("merged", "missing", "too_close", "folded")
                             if counts[k]}
                    if punches and {7, 8} <= {k for _, k, n in punches if n == 64} and \
                            recname == "strip":
                        seen.add("one note on two holes")
                    if punches and recname == "drums":
                        seen.add("increments past the longest delta time")
        # The songs reach every rule.
        self.assertEqual(seen, {"merged", "missing", "too_close", "folded",
                                "one note on two holes",
                                "increments past the longest delta time"})

    def test_the_longest_delta_time(self):
        # Two events of the arranged song exactly 2^28 - 1 ticks apart, the
        # longest delta time an event has: written as one, 0xff 0xff 0xff
        # 0x7f before D4's note-on, and read back alike.
        path = os.path.join(self.dir, "longest.mid")
        longest_delta_song(path)
        punches, _ = self.expect(path, "example")
        self.assertEqual([inc for inc, _, _ in punches], [0, 2 ** 28])
        with open(os.path.join(self.dir, "out.mid"), "rb") as f:
            self.assertIn(b"\x3c\x00\xff\xff\xff\x7f\x3e\x40", f.read())

    def test_kept_close_nothing_left_out(self):
        # C4 struck in two increments in a row, too close; with --keep-close
        # both are punched and nothing is left out: status 0. Without it the
        # second is left out: status 1.
        path = os.path.join(self.dir, "close.mid")
        song = mido.MidiFile(type=0, ticks_per_beat=4)  # a tick an increment
        song.tracks.append(mido.MidiTrack([
            mido.MetaMessage("set_tempo", tempo=480000),
            mido.Message("note_on", note=60, velocity=64, time=0),
            mido.Message("note_on", note=60, velocity=64, time=1),
            mido.Message("note_on", note=62, velocity=64, time=4)]))
        song.save(path)
        punches, _ = self.expect(path, "example", keep_close=True)
        self.assertEqual([inc for inc, _, _ in punches], [0, 1, 5])
        punches, _ = self.expect(path, "example")
        self.assertEqual([inc for inc, _, _ in punches], [0, 5])

    def test_a_song_in_smpte_time(self):
        # Timed in SMPTE frames (25 a second of 40 ticks: a tick 1 ms), a
        # song's tempo (here 250000 us a quarter, at its start) does not
        # time its ticks: arranged in the time base of a song with no tempo
        # (500000 us a quarter the nearest), D4 240 ms after C4, two
        # increments of the example's 120000 us.
        path = os.path.join(self.dir, "smpte.mid")
        track = (b"\x00\xff\x51\x03\x03\xd0\x90" + b"\x00\x90\x3c\x40" +
                 b"\x81\x70\x90\x3e\x40" + b"\x00\xff\x2f\x00")
        with open(path, "wb") as f:
            f.write(b"MThd\0\0\0\x06\0\0\0\x01\xe7\x28MTrk" +
                    struct.pack(">I", len(track)) + track)
        out = os.path.join(self.dir, "out.mid")
        r = run("arrange", path, out, self.records["example"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        tempo, division, _, per_increment = timing(120000, 500000)
        mid = mido.MidiFile(out)
        self.assertEqual(mid.ticks_per_beat, division)
        self.assertIn(mido.MetaMessage("set_tempo", tempo=tempo), mid.tracks[0])
        tick, ons = 0, []
        for m in mid.tracks[0]:
            tick += m.time
            if m.type == "note_on" and m.velocity > 0:
                ons.append((tick, m.note))
        self.assertEqual(ons, [(0, 60), (2 * per_increment, 62)])

    def test_the_example_song(self):
        for recname, options in [("example", {"transpose": -12, "fold": True,
                                              "min_repeat": 3}),
                                 ("example", {}), ("strip", {"fold": True})]:
            with self.subTest(record=recname, **options):
                punches, _ = self.expect(ODE, recname, **options)
                if recname == "example":
                    self.against_the_original(ODE, recname, punches, **options)


def longest_delta_song(path):
    """C4 at tick 0 and D4 at tick 2^28, four ticks a quarter of 480000 us:
    on increments of 120000 us a tick an increment, and in the song
    arranged C4's release and D4 2^28 - 1 ticks apart."""
    song = mido.MidiFile(type=0, ticks_per_beat=4)
    song.tracks.append(mido.MidiTrack([
        mido.MetaMessage("set_tempo", tempo=480000),
        mido.Message("note_on", note=60, velocity=64, time=0),
        mido.Message("note_on", note=60, velocity=0, time=1),
        mido.MetaMessage("text", text="", time=2 ** 28 - 2),
        mido.Message("note_on", note=62, velocity=64, time=1),
        mido.Message("note_on", note=62, velocity=0, time=1)]))
    song.save(path)


def far_song(path, notes):
    """notes note-ons 2^20 quarter notes of 16.777215 s apart: on 1 us
    increments, about 65,536 delta times of 2^28 - 1 ticks between two."""
    song = mido.MidiFile(type=0, ticks_per_beat=1)
    t = mido.MidiTrack([mido.MetaMessage("set_tempo", tempo=MAXTEMPO)])
    for i in range(notes):
        songs.note(t, 0, 60, 0, rest=0 if i == 0 else 2 ** 20)
    song.tracks.append(t)
    song.save(path)


class Refusals(unittest.TestCase):
    def setUp(self):
        self.dir = runtest.scratch_dir(self)
        self.paths = songs.write(self.dir)
        self.song = self.paths["format1"]
        self.rec = os.path.join(self.dir, "roll.ini")
        shutil.copy(EXAMPLE, self.rec)
        self.out = os.path.join(self.dir, "out.mid")

    def listing(self):
        return sorted(os.listdir(self.dir))

    def contents(self):
        """Every file of the folder and its bytes."""
        got = {}
        for name in self.listing():
            path = os.path.join(self.dir, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    got[name] = f.read()
        return got

    def refused(self, args, stderr, status=2, **kw):
        before = self.contents()
        r = run("arrange", *args, cwd=self.dir, **kw)
        self.assertEqual((r.returncode, r.stdout), (status, b""), r.stderr)
        self.assertEqual(r.stderr.decode(), stderr)
        self.assertEqual(self.contents(), before)

    def test_wrong_command_lines(self):
        song, out = self.song, "out.mid"
        num = "takes a number from %s to %s, not '%s'"
        cases = [
            ([], "missing SONG.mid operand"),
            ([song], "missing OUT.mid operand"),
            ([song, out, "roll.ini", "extra"], "extra operand 'extra'"),
            ([song, out, "-"], "the record must be a file, not standard input or output "
             "('-'); ./- names a file called -"),
            ([song, out, "--loud"], "unknown option '--loud'"),
            ([song, out, "--svg", "x.svg"], "unknown option '--svg'"),
            ([song, out, "--keep-close=yes"], "option '--keep-close' takes no value"),
            ([song, out, "--fold=1"], "option '--fold' takes no value"),
            ([song, out, "--transpose", "-25"], "--transpose " + num % (-24, 24, -25)),
            ([song, out, "--channel=17"], "--channel " + num % (1, 16, 17)),
            ([song, out, "--min-repeat", "0"], "--min-repeat takes a number of increments "
             "from 1 to 1000000000 or the bridge of paper between two holes of one track, "
             "above 0 and at most 1000 mm (such as 2.8mm), not '0'"),
            ([song, out, "--increment=1000000001"],
             "--increment takes a time from 1 to 1000000000 us (such as 120000, 60ms or "
             "0.06s) or the paper's speed (such as 35.56mm/s or tempo70), not "
             "'1000000001'"),
            ([song, out, "--force=yes"], "option '--force' takes no value"),
            ([song, out, "--increment"], "option '--increment' needs a value"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.refused(args, "rollini: arrange: %s\n" % message + TRY)

    def test_never_over_what_it_is_made_from(self):
        os.link(self.rec, os.path.join(self.dir, "hard.ini"))
        os.symlink(self.song, os.path.join(self.dir, "link.mid"))
        for sizes, rec in [("roll.mm", "roll.ini"), ("odd.mm", "odd"),
                           ("two.ini.mm", "two.ini.ini")]:
            if rec != "roll.ini":
                shutil.copy(EXAMPLE, os.path.join(self.dir, rec))
            with open(os.path.join(self.dir, sizes), "w") as f:
                f.write("carriagemm = 0.0282\n")
        os.link(os.path.join(self.dir, "roll.mm"), os.path.join(self.dir, "sizes.mid"))
        shutil.copy(EXAMPLE, os.path.join(self.dir, "bare.ini"))  # no sizes file, no lock
        open(os.path.join(self.dir, ".odd.lock"), "wb").close()  # as a run holding it has it
        made = "it is made from"
        cases = [
            ([self.song, self.song], self.song, "song " + made),
            ([self.song, "link.mid"], "link.mid", "song " + made),
            ([self.song, "roll.ini"], "roll.ini", "record " + made),
            ([self.song, "hard.ini"], "hard.ini", "record " + made),
            ([self.song, "hard.ini", "roll.ini"], "hard.ini", "record " + made),
            ([self.song, "roll.mm"], "roll.mm", "record's sizes file " + made),
            ([self.song, "sizes.mid", "roll.ini"], "sizes.mid", "record's sizes file " + made),
            ([self.song, "odd.mm", "odd"], "odd.mm", "record's sizes file " + made),
            ([self.song, "two.ini.mm", "two.ini.ini"], "two.ini.mm",
             "record's sizes file " + made),
            # The names of a sizes file and a lock file that are not there
            # yet: the song made there would be read as sizes, or taken for a
            # lock left behind and removed by the next run that locks.
            ([self.song, "bare.mm", "bare.ini"], "bare.mm", "record's sizes file " + made),
            ([self.song, ".roll.ini.lock"], ".roll.ini.lock", "record's lock file"),
            ([self.song, "./.bare.ini.lock", "bare.ini"], "./.bare.ini.lock",
             "record's lock file"),
            ([self.song, ".odd.lock", "odd"], ".odd.lock", "record's lock file"),
        ]
        for args, shown, what in cases:
            with self.subTest(args=args):
                self.refused(args, "rollini: arrange: %s would replace the %s\n" % (shown, what)
                             + TRY)
        # Through the standard streams: the song read from standard input,
        # standard output added to the song or the record.
        for streams, args, shown, what in [
                ({"stdin": self.song}, ["-", self.song], self.song, "song " + made),
                ({"stdout": self.song}, [self.song, "-"], "standard output", "song " + made),
                ({"stdout": self.rec}, [self.song, "-"], "standard output", "record " + made),
                ({"stdout": os.path.join(self.dir, ".odd.lock")}, [self.song, "-", "odd"],
                 "standard output", "record's lock file"),
                ({"stdin": self.song, "stdout": self.song}, ["-", "-"], "standard output",
                 "song " + made)]:
            with self.subTest(streams=streams):
                before = self.contents()
                files = {k: open(v, "rb" if k == "stdin" else "ab")
                         for k, v in streams.items()}
                try:
                    r = subprocess.run([ROLLINI, "arrange", *args],
                                       stderr=subprocess.PIPE, cwd=self.dir, **files)
                finally:
                    for f in files.values():
                        f.close()
                self.assertEqual(r.returncode, 2)
                self.assertEqual(r.stderr.decode(), "rollini: arrange: %s would replace "
                                 "the %s\n" % (shown, what) + TRY)
                self.assertEqual(self.contents(), before)

    def test_min_repeat_as_a_length(self):
        # --min-repeat 2.8mm is the minimum repeat in increments that plan
        # makes of it with the sizes beside the record: the same song, the
        # same report but for the bridge it names.
        args = [ODE, "roll.ini", "--transpose", "-12", "--fold"]
        self.refused([ODE, "a.mid", "--min-repeat", "2.8mm"],
                     "rollini: arrange: --min-repeat 2.8mm needs rollermm, the millimetres of "
                     "a roller step, and holemm, the punch's hole across, which roll.mm does "
                     "not give (rollini calibrate)\n")
        with open(os.path.join(self.dir, "roll.mm"), "w") as f:
            f.write("rollermm = 0.03\nholemm = 1.8\n")
        p = run("plan", *args, "--min-repeat", "2.8mm", "--json", cwd=self.dir)
        k = json.loads(p.stdout)["min_repeat"]
        self.assertEqual(k, 4)  # (2.8 + 1.8) / 1.2 mm, rounded up
        a = run("arrange", ODE, "a.mid", *args[1:], "--min-repeat", "2.8mm", cwd=self.dir)
        b = run("arrange", ODE, "b.mid", *args[1:], "--min-repeat", str(k), cwd=self.dir)
        self.assertEqual((a.returncode, a.stderr), (b.returncode, b""))
        self.assertEqual(a.stdout.replace(b"a bridge under 2.8 mm, ", b"").replace(
            b"a.mid", b"b.mid"), b.stdout)
        self.assertIn(b"a bridge under 2.8 mm, under 4 increments apart", a.stdout)
        with open(os.path.join(self.dir, "a.mid"), "rb") as fa, \
                open(os.path.join(self.dir, "b.mid"), "rb") as fb:
            self.assertEqual(fa.read(), fb.read())

    def test_outputs_that_are_not_files(self):
        os.mkdir(os.path.join(self.dir, "sub"))
        os.mkfifo(os.path.join(self.dir, "fifo"))
        for out, why in [("sub", "Is a directory"), ("fifo", "a FIFO, not a regular file"),
                         ("/dev/null", "a character device, not a regular file"),
                         ("nodir/out.mid", "No such file or directory")]:
            with self.subTest(out):
                self.refused([self.song, out], "rollini: Cannot write %s: %s\n" % (out, why))
                self.assertEqual(os.listdir(os.path.join(self.dir, "sub")), [])

    def test_bad_songs_and_records_write_nothing(self):
        with open(self.out, "wb") as f:
            f.write(b"old")
        with open(self.paths["format1"], "rb") as f:
            good = f.read()
        for data in [good[:n] for n in range(0, 60, 11)] + [b"MThd" + bytes(10)]:
            with self.subTest(size=len(data)):
                with open(os.path.join(self.dir, "bad.mid"), "wb") as f:
                    f.write(data)
                p = run("plan", "bad.mid", cwd=self.dir)
                self.assertEqual(p.returncode, 2)
                self.refused(["bad.mid", "out.mid"], p.stderr.decode())
        # A record with errors: check's report; one that cannot be read.
        rec = bytearray(EXAMPLE_BYTES)
        record.setfield(rec, "note", 200, 5)
        with open(self.rec, "wb") as f:
            f.write(rec)
        check = run("check", cwd=self.dir)
        self.assertEqual(check.returncode, 1)
        self.refused([self.song, "out.mid"], check.stdout.decode())
        for data, _ in LOAD_FAILURES:
            with self.subTest(record=None if data is None else len(data)):
                if data is None:
                    os.remove(self.rec)
                else:
                    with open(self.rec, "wb") as f:
                        f.write(data)
                self.refused([self.song, "out.mid"], rollini_load_message(data).decode())
        with open(self.out, "rb") as f:
            self.assertEqual(f.read(), b"old")

    def test_no_note_on_to_arrange(self):
        drums_only = mido.MidiFile(type=0, ticks_per_beat=96)
        t = mido.MidiTrack()
        songs.note(t, 9, 36, 20)
        drums_only.tracks.append(t)
        path = os.path.join(self.dir, "drums.mid")
        drums_only.save(path)
        self.refused([path, "out.mid"], "rollini: %s: no note-ons on the channels kept "
                     "(channels 1 to 9 and 11 to 16; 1 on channel 10 left out)\n" % path,
                     status=1)

    def test_a_song_too_big_to_read_back(self):
        # Note-ons far apart on 1 us increments: the waits between them fill
        # about 460 kB each. Two and three of them are written and read back,
        # each gap the same; forty would pass 16 MiB.
        sizes = []
        T = 2 ** 20 * MAXTEMPO
        # Increments of 1 us are a likely slip of units: said, and forced.
        slip = "warning: %s\n" % increment_slip(1)
        for notes in (2, 3):
            far_song(os.path.join(self.dir, "far.mid"), notes)
            r = run("arrange", "far.mid", "out.mid", "--increment", "1", "--force",
                    cwd=self.dir)
            self.assertEqual((r.returncode, r.stderr.decode()),
                             (0, "rollini: arrange: " + slip))
            # In exact ticks: mido's seconds in floating point drift by more
            # than a microsecond over so many delta times.
            mid = mido.MidiFile(self.out)
            tick, ons = 0, []
            for m in mid.tracks[0]:
                tick += m.time
                if m.type == "set_tempo":
                    self.assertEqual(tick, 0)
                    tempo = m.tempo
                if m.type == "note_on" and m.velocity:
                    ons.append(Fraction(tick * tempo, mid.ticks_per_beat))
            self.assertEqual(ons, [k * T for k in range(notes)])
            sizes.append(os.path.getsize(self.out))
            p = run("plan", "out.mid", "--increment", "1", "--json", cwd=self.dir)
            self.assertEqual(p.returncode, 1)
            self.assertEqual(json.loads(p.stdout)["roll"]["increments"], (notes - 1) * T + 1)
        far_song(os.path.join(self.dir, "far.mid"), 40)
        size = sizes[1] + 37 * (sizes[1] - sizes[0])
        self.assertGreater(size, 16 << 20)
        self.refused(["far.mid", "out.mid", "--increment", "1", "--force"],
                     "rollini: arrange: " + slip +
                     "rollini: far.mid: the arranged song would be %d bytes, past the 16 MiB "
                     "a song may have; nothing written\n" % size)

    def test_a_slip_of_units_is_refused_unless_forced(self):
        # A punch of 20 us (meant as ms) in the record, an increment of 63 us
        # (meant as ms) on the command line: said as plan says them, nothing
        # written, status 1; --force writes the song all the same.
        refusal = ("rollini: arrange: nothing written for the likely slip of units above "
                   "(--force writes the song all the same)\n")
        punch = ("roll.ini: warning: punchtime 20 us is under 100 us, too short for a "
                 "punch's stroke: milliseconds typed as microseconds? (20 ms is 20000 us)\n")
        increment = "rollini: arrange: warning: %s\n" % increment_slip(63)
        clean = run("arrange", self.song, "clean.mid", cwd=self.dir)
        os.remove(os.path.join(self.dir, "clean.mid"))
        for rec, args, said in [
                (record.record(EXAMPLE_BYTES, punchtime=20), [], punch),
                (EXAMPLE_BYTES, ["--increment", "63"], increment),
                (record.record(EXAMPLE_BYTES, punchtime=20), ["--increment=63ms"], punch)]:
            with self.subTest(args=args, said=said):
                with open(self.rec, "wb") as f:
                    f.write(rec)
                self.refused([self.song, "out.mid", *args], said + refusal, status=1)
                r = run("arrange", self.song, "out.mid", *args, "--force", cwd=self.dir)
                self.assertEqual(r.stderr.decode(), said)
                self.assertTrue(os.path.exists(self.out))
                os.remove(self.out)
                if not args:
                    # The punch time plays no part in the song: what --force
                    # writes is what a right record gives.
                    self.assertEqual(r.returncode, clean.returncode)

    def test_standard_streams_and_old_files(self):
        args = ["--transpose=-12", "--fold", "--min-repeat=3"]
        with open(self.out, "wb") as f:
            f.write(b"old" * 10000)
        os.chmod(self.out, 0o640)
        named = run("arrange", ODE, "out.mid", *args, cwd=self.dir)
        self.assertEqual((named.returncode, named.stderr), (1, b""))
        with open(self.out, "rb") as f:
            written = f.read()
        self.assertEqual(stat.S_IMODE(os.stat(self.out).st_mode), 0o640)
        # The song on standard output, the report on standard error.
        r = run("arrange", ODE, "-", *args, cwd=self.dir)
        self.assertEqual((r.returncode, r.stdout), (1, written))
        self.assertEqual(r.stderr, named.stdout.replace(b"Written: out.mid,",
                                                        b"Written: stdout,"))
        # The song from standard input: named "stdin" in the report and in
        # the track's name, the same bytes but for the name.
        with open(ODE, "rb") as f:
            r = run("arrange", "-", "in.mid", "roll.ini", *args, stdin=f.read(),
                    cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, named.stdout.replace(ODE.encode(), b"stdin").replace(
            b"out.mid", b"in.mid"))
        with open(os.path.join(self.dir, "in.mid"), "rb") as f:
            fromstdin = f.read()
        name = mido.MidiFile(self.out).tracks[0][0].name
        self.assertEqual(mido.MidiFile(os.path.join(self.dir, "in.mid")).tracks[0][0].name,
                         name.replace(ODE, "stdin"))
        self.assertEqual(after_track_name(fromstdin), after_track_name(written))
        self.assertEqual(self.listing(), sorted(["format0.mid", "format1.mid", "untimed.mid",
                                                 "scattered.mid", "roll.ini", "out.mid",
                                                 "in.mid"]))


class OnATerminal(unittest.TestCase):
    """Standard output on a terminal is no place for a MIDI file (a test of
    its own: a package build's chroot may give no terminal)."""

    def test_standard_output_a_terminal_is_refused(self):
        folder = runtest.scratch_dir(self)
        song = os.path.join(folder, "song.mid")
        shutil.copy(ODE, song)
        shutil.copy(EXAMPLE, os.path.join(folder, "roll.ini"))
        tty = terminal.Pty([ROLLINI, "arrange", song, "-"], cwd=folder)
        try:
            status, err = tty.finish()
        finally:
            tty.close()
        self.assertEqual((status, tty.output), (2, b""))
        self.assertEqual(err, b"rollini: Cannot write stdout: standard output is a "
                         b"terminal\n")
        self.assertEqual(sorted(os.listdir(folder)), ["roll.ini", "song.mid"])


if __name__ == "__main__":
    unittest.main()
