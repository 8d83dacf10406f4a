"""Held notes and pedals: the real "rollini plan", "arrange" and "fit" on
songs that mido wrote, held against rolltest.chains, a reading of the rules
made from them alone: every punch of the picture (increment, hole, kind),
the JSON's counts, the arranged song's notes and pedals read back by mido,
the arranged song planned again (the same roll, punch for punch), fit's
pedal counts; and a roll of notes struck, on a music box or with --struck,
the same as the song without its note-offs and pedals gives.

    /usr/bin/python3 held_test.py ROLLINI SOURCEDIR
"""
import json
import os
import random
import shutil
import tempfile
import unittest
import xml.etree.ElementTree as ET
from fractions import Fraction

import mido
from rolltest import chains, record

from plan_test import STRIP_NOTES, with_holes
from songtest import run

SVGNS = "{http://www.w3.org/2000/svg}"
TPQ = 480  # ticks a quarter; at 500000 us a quarter an increment of 125 ms is 120 ticks

# An 88-note piano roll with the sustain pedal's hole left of A0 (hole 1,
# the place of F#0) and the soft pedal's right of C8 (hole 90); increments
# of 125 ms.
PIANO_NOTES = [18] + list(range(21, 109)) + [20]
PIANO = with_holes(PIANO_NOTES, [300 + 100 * k for k in range(90)], steps=40,
                   increment=125000)
PIANO_PEDALS = (1, 90)
# The 10-hole strip (E4 on holes 7 and 8) with a sustain hole, 11.
STRIPP = with_holes(STRIP_NOTES + [0],
                    [300, 460, 620, 780, 940, 1100, 1260, 1420, 1900, 1580, 2060],
                    steps=25, increment=100000)
STRIP_PEDALS = (11, 0)


def write_song(path, items, fmt=0, tracks=1):
    """A song of items (tick, track, message), each track in time order as
    given at one tick."""
    mid = mido.MidiFile(type=fmt, ticks_per_beat=TPQ)
    for k in range(tracks):
        track, at = mido.MidiTrack(), 0
        for tick, _, m in sorted((i for i in items if i[1] == k), key=lambda i: i[0]):
            track.append(m.copy(time=tick - at))
            at = tick
        mid.tracks.append(track)
    mid.save(path)


def on(tick, note, ch=0, track=0):
    return (tick, track, mido.Message("note_on", note=note, velocity=70, channel=ch))


def off(tick, note, ch=0, track=0, zero=False):
    m = (mido.Message("note_on", note=note, velocity=0, channel=ch) if zero else
         mido.Message("note_off", note=note, velocity=30, channel=ch))
    return (tick, track, m)


def pedal(tick, value, control=64, ch=0, track=0):
    return (tick, track, mido.Message("control_change", control=control, value=value,
                                      channel=ch))


def note(tick, length, n, ch=0, track=0):
    return [on(tick, n, ch, track), off(tick + length, n, ch, track)]


C4, D4, E4, F4, G4, A4, B4, D5 = 60, 62, 64, 65, 67, 69, 71, 74
INC = 120  # ticks an increment of the piano roll

# Held notes of every length: off in the increment of the note-on, after
# one, after one and a half (halves up: two), after nine; a chord let go
# note by note; a note never let go, held to the last event.
LENGTHS = (note(0, 10, C4) + note(0, INC, D4) + note(0, INC * 3 // 2, E4) +
           note(INC, 9 * INC, F4) +
           [on(2 * INC, G4), on(2 * INC, B4), on(2 * INC, D5), off(5 * INC, G4),
            off(6 * INC, B4), off(7 * INC, D5)] +
           [on(5 * INC // 2, A4)] + note(11 * INC, INC, C4))
# Struck again: while held at the minimum repeat and one under it (too close,
# three note-ons holding the hole); let go and struck again at once, two
# increments after and in the increment of the release; struck again while
# held late in a long note.
RESTRIKES = ([on(0, C4), on(2 * INC, C4), on(3 * INC, C4), off(5 * INC, C4),
              off(5 * INC + 10, C4), off(5 * INC + 20, C4)] +
             note(0, 4 * INC, D4) + note(5 * INC, 3 * INC, D4) + note(9 * INC, INC, D4) +
             note(0, 4 * INC, E4) + [on(4 * INC + 10, E4), off(4 * INC + 20, E4),
                                     on(4 * INC + 30, E4), off(8 * INC, E4)] +
             note(0, 10 * INC, F4) + [on(9 * INC, F4), off(13 * INC, F4)])
# On the strip (increments of 96 ticks) E4 on its two holes: struck again
# while held, so that both holes' chains begin in increment 2, the higher's
# first; struck again in increment 4, on the hole whose chain began first;
# let go at 6, in the order the chains began; a note never let go.
S = 96
TIES = ([on(0, E4), on(2 * S, E4), on(2 * S + 10, E4), on(4 * S, E4)] +
        [off(6 * S, E4)] * 3 + note(7 * S, S, C4))
# The same note twice at once on two channels (merged, one chain to the
# last note-off); on one channel struck again before its note-off; a
# note-on before the note-off of the one before at one tick.
OVERLAPS = ([on(0, C4), on(0, C4, ch=1), off(2 * INC, C4), off(5 * INC, C4, ch=1)] +
            [on(0, D4), on(3 * INC, D4), off(4 * INC, D4), off(8 * INC, D4)] +
            [on(5 * INC, E4), on(10 * INC, E4), off(10 * INC, E4), off(12 * INC, E4)])
# The sustain pedal down across notes, its values above 64 while down, up
# and down again (with room; in the increment of the release; then too
# soon, twice), the last press never let go; the soft pedal; the sustain on
# channel 2 (another channel's).
PEDALS = (note(0, 2 * INC, C4) + note(INC, 6 * INC, E4) + note(8 * INC, 4 * INC, G4) +
          note(3 * INC, INC, D4, ch=1) +
          [pedal(0, 127), pedal(INC // 2, 100), pedal(4 * INC, 0), pedal(5 * INC, 127),
           pedal(10 * INC, 63), pedal(10 * INC + 5, 64), pedal(10 * INC + 20, 0),
           pedal(11 * INC, 90), pedal(11 * INC + 30, 10), pedal(12 * INC, 127),
           pedal(2 * INC, 127, control=67), pedal(7 * INC, 0, control=67),
           pedal(0, 127, ch=1), pedal(9 * INC, 0, ch=1)])


def random_items(seed):
    """A song of a few hundred notes with their note-offs (some never),
    chords, repeats, tempo changes, two channels and the drums, and both
    pedals pressed and let go now and then, on the record's channel and on
    another: (items, format, tracks)."""
    rnd = random.Random(seed)
    items = []
    tracks = rnd.randrange(1, 4)
    tempo_at = 0
    for _ in range(rnd.randrange(0, 3)):
        items.append((tempo_at, 0, mido.MetaMessage(
            "set_tempo", tempo=rnd.choice([500000, 400000, 750000, 461538]))))
        tempo_at += rnd.randrange(TPQ, 8 * TPQ)
    for k in range(tracks):
        ch = rnd.choice([0, 1, 9]) if k else 0
        tick, n = rnd.randrange(0, TPQ), rnd.randrange(50, 80)
        for _ in range(rnd.randrange(40, 100)):
            r = rnd.random()
            step = (0 if r < 0.2 else rnd.randrange(0, INC) if r < 0.4 else
                    rnd.randrange(INC // 2, 4 * INC))
            n = (rnd.randrange(40, 90) if step == 0 else
                 max(20, min(110, n + rnd.randrange(-5, 6))))
            tick += step
            items.append(on(tick, n, ch, k))
            if rnd.random() < 0.97:
                items.append(off(tick + rnd.randrange(1, 10 * INC), n, ch, k,
                                 zero=rnd.random() < 0.5))
        t = rnd.randrange(0, 3 * INC)
        while t < tick:
            control, pch = rnd.choice([64, 64, 67]), rnd.choice([0, 0, 0, 1])
            items.append(pedal(t, rnd.choice([127, 100, 64]), control, pch, k))
            t += rnd.randrange(1, 6 * INC)
            items.append(pedal(t, rnd.choice([0, 63, 20]), control, pch, k))
            t += rnd.randrange(1, 4 * INC)
    fmt = 0 if tracks == 1 else 1
    return items, fmt, tracks


class Held(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="rollini-held.")
        for name, rec, pedals in [("piano", PIANO, PIANO_PEDALS),
                                  ("strip", STRIPP, STRIP_PEDALS)]:
            with open(os.path.join(cls.dir, name + ".ini"), "wb") as f:
                f.write(rec)
            with open(os.path.join(cls.dir, name + ".mm"), "w") as f:
                f.write("held = yes\nsustainhole = %d\nsofthole = %d\n" % pedals)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def song(self, name, items, fmt=0, tracks=1):
        write_song(self.path(name), items, fmt, tracks)
        return self.path(name)

    def model(self, song, recname, args, leave_close=False):
        """The rules' plan of song on the record recname with the options
        args (the command line's)."""
        rec = {"piano": PIANO, "strip": STRIPP}[recname]
        sustain, soft = {"piano": PIANO_PEDALS, "strip": STRIP_PEDALS}[recname]
        o = {"held": "--struck" not in args, "chain": 1, "min_repeat": 2, "channel": 0,
             "transpose": 0, "fold": "--fold" in args}
        for key, option in [("chain", "--chain"), ("min_repeat", "--min-repeat"),
                            ("channel", "--channel"), ("transpose", "--transpose")]:
            if option in args:
                o[key] = int(args[args.index(option) + 1])
        holes = {k: (record.field(rec, "note", k), record.field(rec, "distance", k))
                 for k in range(1, record.holes_in_use(rec) + 1)}
        evs = chains.events(mido.MidiFile(song))
        return chains.plan(evs, holes, record.field(rec, "incrementtime"),
                           record.field(rec, "channel") + 1, sustain=sustain, soft=soft,
                           leave_close=leave_close, **o), holes, rec

    def punches_of_svg(self, svg, holes, rec):
        """Every punch of the picture, as (increment, hole, kind), sorted."""
        steps = record.field(rec, "rollersteps")
        hole_at = {d: k for k, (_, d) in holes.items()}
        roll = ET.parse(svg).getroot().find(".//%sg[@id='roll']" % SVGNS)
        got = []
        for gid, kind in [("punched", "punch"), ("tooclose", "too_close"),
                          ("merged", "merged")]:
            for c in roll.find("%sg[@id='%s']" % (SVGNS, gid)).findall(SVGNS + "circle"):
                if c.get("class") != "ring":
                    inc = Fraction(c.get("cy")) / steps
                    self.assertEqual(inc.denominator, 1)
                    got.append((int(inc), hole_at[int(c.get("cx"))], kind))
        return sorted(got)

    def check_plan(self, song, recname, args):
        """plan's picture and JSON against the rules; returns the model."""
        m, holes, rec = self.model(song, recname, args)
        svg = self.path("plan.svg")
        r = run("plan", song, self.path(recname + ".ini"), *args, "--svg", svg)
        self.assertEqual(r.stderr, b"")
        c = m["counts"]
        clean = not (c["missing"] or c["merged"] or c["too_close"] or any(c["pedal_close"]))
        self.assertEqual(r.returncode, 0 if clean else 1)
        self.assertEqual(self.punches_of_svg(svg, holes, rec),
                         sorted((i, h, k) for i, h, k, _, _ in m["punches"]))
        got = json.loads(run("plan", song, self.path(recname + ".ini"), *args,
                             "--json").stdout)
        want = {k: c[k] for k in ("note_ons", "punched", "merged", "missing", "too_close")}
        self.assertEqual({k: got[k] for k in want}, want)
        self.assertEqual(got["clean"], clean)
        self.assertEqual((got["roll"]["increments"], got["roll"]["punches"]),
                         (c["increments"], c["punches"]))
        if "--struck" in args:
            self.assertNotIn("held", got)
        else:
            h = got["held"]
            chain = int(args[args.index("--chain") + 1]) if "--chain" in args else 1
            self.assertEqual((h["chain"], h["chains"], h["punches"]),
                             (chain, c["punched"], c["note_punches"]))
            self.assertEqual(h["longest"]["punches"] if h["longest"] else 0, c["longest"])
        pedals = {p["pedal"]: p for p in got.get("pedals", [])}
        labels = [t.text for t in ET.parse(svg).getroot().iter(SVGNS + "text")]
        for p, name in enumerate(chains.NAMES):
            # A pedal's track is labelled by its pedal, not by its hole's note.
            self.assertEqual(name in labels, bool(c["pedal_hole"][p]), labels)
            if c["pedal_hole"][p]:
                self.assertEqual((pedals[name]["hole"], pedals[name]["presses"],
                                  pedals[name]["punches"], pedals[name]["too_close"]),
                                 (c["pedal_hole"][p], c["presses"][p], c["pedal_punches"][p],
                                  c["pedal_close"][p]))
        return m

    def check_arrange(self, song, recname, args):
        """arrange's song against the chains the rules keep (too close left
        out unless --keep-close); planned again, the same roll."""
        keep = "--keep-close" in args
        m, holes, rec = self.model(song, recname, args, leave_close=not keep)
        out = self.path("arranged.mid")
        r = run("arrange", song, out, self.path(recname + ".ini"), *args)
        self.assertEqual(r.stderr, b"")
        T = record.field(rec, "incrementtime")
        channel = record.field(rec, "channel") + 1
        want = []
        for hole, first, last, what in m["chains"]:
            if what[0] == "note":
                want += [(first * T, "on", what[1]), ((last + 1) * T, "off", what[1])]
            else:
                control = (64, 67)[what[1]]
                want += [(first * T, "cc%d" % control, 127),
                         ((last + 1) * T, "cc%d" % control, 0)]
        got = [(us, kind, data) for _, us, kind, ch, data in
               chains.events(mido.MidiFile(out)) if ch == channel]
        kinds = {"sustain": "cc64", "soft": "cc67"}
        got = sorted((int(us), kinds.get(k, k), d) for us, k, d in got)
        self.assertEqual(got, sorted(want))
        # Planned again with the same options on the record's channel: the
        # same holes at the same increments, nothing merged or too close
        # (but those kept), none missing.
        again = [a for a in args if a != "--keep-close"]
        for option in ("--channel", "--transpose"):
            if option in again:
                i = again.index(option)
                del again[i:i + 2]
        again = [a for a in again if a != "--fold"]
        svg = self.path("again.svg")
        r = run("plan", out, self.path(recname + ".ini"), *again, "--svg", svg)
        self.assertEqual(r.stderr, b"")
        self.assertEqual([p[:2] for p in self.punches_of_svg(svg, holes, rec)],
                         sorted((i, h) for i, h, _, _, _ in m["punches"]))
        replanned = json.loads(run("plan", out, self.path(recname + ".ini"), *again,
                                   "--json").stdout)
        self.assertEqual((replanned["merged"], replanned["missing"]), (0, 0))
        self.assertEqual(replanned["too_close"], m["counts"]["too_close"] if keep else 0)

    def test_the_rules_on_songs_made_for_them(self):
        cases = [("lengths", LENGTHS, [], ["--chain", "3"], ["--min-repeat", "3"]),
                 ("restrikes", RESTRIKES, [], ["--min-repeat", "1"], ["--min-repeat", "3"],
                  ["--chain", "3"]),
                 ("overlaps", OVERLAPS, [], ["--channel", "2"]),
                 ("pedals", PEDALS, [], ["--chain", "3"], ["--struck"],
                  ["--channel", "2"], ["--min-repeat", "3"])]
        for name, items, *option_sets in cases:
            song = self.song(name + ".mid", items)
            for args in option_sets:
                with self.subTest(song=name, args=args):
                    self.check_plan(song, "piano", args)
                    if "--channel" not in args:
                        self.check_arrange(song, "piano", args)
                        self.check_arrange(song, "piano", args + ["--keep-close"])
        # On the strip E4 has two holes: struck again in one increment, each
        # on a hole of its own, the one begun first let go first.
        for name, items in [("restrikes", RESTRIKES), ("ties", TIES)]:
            song = self.song(name + ".mid", items)
            for args in ([], ["--min-repeat", "1"]):
                with self.subTest(song=name, record="strip", args=args):
                    self.check_plan(song, "strip", args)
                    self.check_arrange(song, "strip", args)

    def test_what_the_songs_made_for_the_rules_hold(self):
        # The rules' own reading of the songs above, so that a slip in the
        # model shows too: the chains of each note, by hand.
        def chains_of(items, args=(), **kw):
            m, holes, _ = self.model(self.song("x.mid", items), "piano", list(args), **kw)
            out = {}
            for hole, first, last, what in m["chains"]:
                out.setdefault(what if what[0] == "pedal" else holes[hole][0], []).append(
                    (first, last))
            return out, m["counts"]
        got, _ = chains_of(LENGTHS)
        self.assertEqual({n: got[n] for n in (C4, D4, E4, F4, A4, G4, B4, D5)},
                         {C4: [(0, 0), (11, 11)], D4: [(0, 0)], E4: [(0, 1)], F4: [(1, 9)],
                          A4: [(3, 12)], G4: [(2, 4)], B4: [(2, 5)], D5: [(2, 6)]})
        got, c = chains_of(RESTRIKES)
        self.assertEqual(got[C4], [(0, 0), (2, 2), (3, 4)])
        self.assertEqual(got[D4], [(0, 3), (5, 7), (9, 9)])
        self.assertEqual(got[E4], [(0, 2), (4, 7)])
        self.assertEqual(got[F4], [(0, 7), (9, 12)])
        self.assertEqual((c["too_close"], c["merged"]), (1, 1))
        got, c = chains_of(OVERLAPS)
        self.assertEqual((got[C4], got[D4], got[E4]),
                         ([(0, 4)], [(0, 1), (3, 7)], [(5, 8), (10, 11)]))
        got, c = chains_of(PEDALS)
        self.assertEqual(got[("pedal", 0)], [(0, 3), (5, 8), (10, 10), (11, 11), (12, 12)])
        self.assertEqual(got[("pedal", 1)], [(2, 6)])
        self.assertEqual(c["pedal_close"], [2, 0])
        got, _ = chains_of(LENGTHS, ["--chain", "3"])
        self.assertEqual(got[F4], [(1, 7)])
        m, _, _ = self.model(self.song("x.mid", RESTRIKES), "strip", [])
        self.assertEqual(sorted(ch[:3] for ch in m["chains"] if ch[3] == ("note", E4)),
                         [(7, 0, 3), (7, 5, 9), (8, 5, 5)])
        m, _, _ = self.model(self.song("x.mid", TIES), "strip", [])
        self.assertEqual(sorted(ch[:3] for ch in m["chains"] if ch[3] == ("note", E4)),
                         [(7, 0, 0), (7, 2, 5), (8, 2, 2), (8, 4, 8)])

    def test_random_songs(self):
        for seed in range(6):
            items, fmt, tracks = random_items(seed)
            song = self.song("random%d.mid" % seed, items, fmt, tracks)
            for recname, args in [("piano", []), ("piano", ["--chain", "2", "--fold"]),
                                  ("strip", ["--transpose", "-12", "--fold"]),
                                  ("strip", ["--min-repeat", "3"])]:
                with self.subTest(seed=seed, record=recname, args=args):
                    self.check_plan(song, recname, args)
                    self.check_arrange(song, recname, args)

    def test_fit_counts_the_pedals(self):
        song = self.song("pedals.mid", PEDALS)
        for recname, want in [
                ("piano", "Pedals: 10 sustain pedal events on channel 1 (2 on other "
                          "channels), on hole 1; 2 soft pedal events on channel 1, on "
                          "hole 90\n"),
                ("bare", "Pedals: 10 sustain pedal events on channel 1 (2 on other "
                         "channels), no sustain hole: ignored; 2 soft pedal events on "
                         "channel 1, no soft hole: ignored\n")]:
            if recname == "bare":
                shutil.copy(self.path("piano.ini"), self.path("bare.ini"))
            with self.subTest(record=recname):
                r = run("fit", song, self.path(recname + ".ini"))
                lines = r.stdout.decode().split("\n")
                self.assertEqual(lines[2] + "\n", want)
                self.assertTrue(lines[3].startswith("Roll: "))
        r = run("fit", song, self.path("piano.ini"), "--channel", "2")
        self.assertIn("Pedals: 2 sustain pedal events on channel 2 (10 on other channels), "
                      "on hole 1; no soft pedal event on channel 2 (2 on other channels), "
                      "on hole 90\n", r.stdout.decode())
        # A song with no pedal event on a roll with no pedal's hole: no line.
        plain = self.song("plain.mid", LENGTHS)
        r = run("fit", plain, self.path("bare.ini"))
        self.assertNotIn(b"Pedals", r.stdout)

    def test_notes_struck_are_as_before(self):
        """A roll of notes struck, on a music box (no sizes file) or with
        --struck over held = yes, is the roll of the song without its
        note-offs and pedals, in every output but the line on the pedals
        the song has (and the JSON's "pedals")."""
        folders = {}
        for name, sizes in [("full", None), ("stripped", None), ("held", "held = yes\n")]:
            folders[name] = self.path(name)
            os.makedirs(folders[name], exist_ok=True)
            with open(os.path.join(folders[name], "roll.ini"), "wb") as f:
                f.write(STRIPP)
            if sizes:
                with open(os.path.join(folders[name], "roll.mm"), "w") as f:
                    f.write(sizes)

        def outputs(folder, args, fitargs):
            at = folders[folder]
            runs = [run("plan", "song.mid", *args, cwd=at),
                    run("plan", "song.mid", *args, "--json", cwd=at),
                    run("plan", "song.mid", *args, "--svg", "p.svg", cwd=at),
                    run("arrange", "song.mid", "a.mid", *args, cwd=at),
                    run("fit", "song.mid", *fitargs, cwd=at)]
            out = [(r.returncode, r.stdout, r.stderr) for r in runs]
            for name in ("p.svg", "a.mid"):
                with open(os.path.join(at, name), "rb") as f:
                    out.append(f.read())
            return out

        for seed in (0, 1, 2):
            items, fmt, tracks = random_items(seed)
            bare = [i for i in items if i[2].type == "set_tempo" or
                    (i[2].type == "note_on" and i[2].velocity > 0)]
            for name, what in [("full", items), ("stripped", bare), ("held", items)]:
                write_song(os.path.join(folders[name], "song.mid"), what, fmt, tracks)
            for args in ([], ["--transpose", "-12", "--fold"]):
                with self.subTest(seed=seed, args=args):
                    full = outputs("full", args, args[:2])
                    self.assertEqual(outputs("held", args + ["--struck"], args[:2]), full)
                    for i in (0, 2, 3, 4):
                        status, text, err = full[i]
                        lines = text.split(b"\n")
                        self.assertTrue(lines[2].startswith(b"Pedals: "), lines[:3])
                        full[i] = (status, b"\n".join(lines[:2] + lines[3:]), err)
                    plan = json.loads(full[1][1])
                    self.assertEqual([p["hole"] for p in plan.pop("pedals")], [None, None])
                    full[1] = (full[1][0], (json.dumps(plan, indent=2) + "\n").encode(),
                               full[1][2])
                    stripped = outputs("stripped", args, args[:2])
                    stripped[1] = (stripped[1][0], (json.dumps(json.loads(stripped[1][1]),
                                                               indent=2) + "\n").encode(),
                                   stripped[1][2])
                    self.assertEqual(full, stripped)


class Settings(unittest.TestCase):
    """How the rolls play, kept in the sizes file: written by new, changed
    by set, kept by calibrate, shown by show, checked by check."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rollini-plays.")
        self.addCleanup(shutil.rmtree, self.dir)

    def read(self, name):
        with open(os.path.join(self.dir, name)) as f:
            return f.read()

    def rollini(self, *args):
        r = run(*args, cwd=self.dir)
        return r.returncode, r.stdout.decode(), r.stderr.decode()

    def test_new_set_calibrate_show(self):
        head = "# The sizes of the machine of %s, in millimetres (rollini calibrate)\n"
        rolls = "# How its rolls play (rollini set)\n"
        self.assertEqual(self.rollini("new", "--scale", "piano88"),
                         (0, "roll.ini: 88 holes, notes A0 to C8, at 400 to 9100 steps from "
                             "the edge, carriage movement limit 9200 steps\n", ""))
        self.assertEqual(self.read("roll.mm"), head % "roll.ini" + rolls + "held = yes\n")
        self.assertEqual(self.rollini("new", "box.ini", "--scale", "musicbox15")[0], 0)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "box.mm")))
        self.assertEqual(self.rollini("new", "p.ini", "--notes", "F#0,A0..C8", "--held"),
                         (0, "p.ini: 89 holes, notes F#0 to C8, at 400 to 9200 steps from "
                             "the edge, carriage movement limit 9300 steps\n", ""))
        self.assertEqual(self.rollini("set", "p.ini", "sustainhole=1", "softhole=89"),
                         (0, "p.mm: sustainhole none -> 1\np.mm: softhole none -> 89\n", ""))
        self.assertEqual(self.rollini("set", "p.ini", "held=yes", "softhole=0"),
                         (0, "p.mm: held yes, unchanged\np.mm: softhole 89 -> none\n", ""))
        self.assertEqual(self.rollini("set", "p.ini", "softhole=89")[0], 0)
        # calibrate keeps them, and set the sizes.
        self.assertEqual(self.rollini("calibrate", "p.ini", "--hole", "1.7")[0], 0)
        plays = head % "p.ini" + "holemm = 1.7\n" + rolls + "held = yes\nsustainhole = 1\nsofthole = 89\n"
        self.assertEqual(self.read("p.mm"), plays)
        status, out, _ = self.rollini("show", "p.ini")
        self.assertIn("\nSizes (p.mm): a carriage step unknown, a roller step unknown, the "
                      "hole 1.7 mm\nRolls (p.mm): notes held, the sustain pedal on hole 1, "
                      "the soft pedal on hole 89\n\nHole", out)
        # A pedal's note takes no part in the checks of notes (F#0 below A0
        # would be a warning).
        self.assertEqual(self.rollini("check", "p.ini"),
                         (0, "p.ini: 89 holes in use, no errors, no warnings\n", ""))
        # Refused, nothing written.
        try_help = "Try 'rollini set --help' for more information.\n"
        for args, status, message in [
                (["sustainhole=89"], 2, "rollini: set: sustainhole 89: the hole of the "
                                        "other pedal too\n"),
                (["softhole=90"], 2, "rollini: set: softhole 90: past the 89 holes in use "
                                     "of p.ini\n"),
                (["held=1"], 2, "rollini: set: held \"1\": yes or no\n" + try_help),
                (["softhole=x"], 2, "rollini: set: softhole \"x\": a hole's number, 1 to "
                                    "128 (0 for none)\n" + try_help),
                (["held=no", "held=yes"], 2, "rollini: set: held is given twice\n" +
                 try_help),
                (["count=1", "sustainhole=2"], 2, "rollini: set: sustainhole 2: past the 1 "
                                                  "holes in use of p.ini\n")]:
            with self.subTest(args=args):
                self.assertEqual(self.rollini("set", "p.ini", *args), (status, "", message))
                self.assertEqual(self.read("p.mm"), plays)
        # With a key of the record and a ramp: the record saved first, then
        # the sizes file, each whole; a pedal's hole checked against the
        # record as the same command leaves it.
        self.assertEqual(self.rollini("set", "p.ini", "port=2", "held=no", "rollerstart=4ms",
                                      "rolleraccel=1000"),
                         (0, "p.ini: port 1 -> 2\np.mm: rollerstart none -> 4000 us (4ms)\n"
                             "p.mm: rolleraccel none -> 1000 steps/s^2\n"
                             "p.mm: held yes -> no\n", ""))
        self.assertEqual(self.read("p.mm"), head % "p.ini" + "holemm = 1.7\n" + rolls +
                         "sustainhole = 1\nsofthole = 89\n# The motors' ramps (rollini set)\n"
                         "rollerstart = 4000us\nrolleraccel = 1000steps/s^2\n")
        self.assertIn("port = 2\n", self.rollini("export", "p.ini")[1])

    def test_check_and_plan_refuse_a_pedal_past_the_holes(self):
        self.assertEqual(self.rollini("new", "--scale", "musicbox15")[0], 0)
        with open(os.path.join(self.dir, "roll.mm"), "w") as f:
            f.write("sustainhole = 16\nsofthole = 16\n")
        errors = ("roll.ini: error: sustainhole 16 is past the 15 holes in use\n"
                  "roll.ini: error: softhole 16 is past the 15 holes in use\n"
                  "roll.ini: error: sustainhole and softhole both name hole 16\n")
        self.assertEqual(self.rollini("check"),
                         (1, errors + "roll.ini: 15 holes in use, 3 errors, no warnings\n", ""))
        write_song(os.path.join(self.dir, "s.mid"), note(0, INC, 60))
        status, out, err = self.rollini("plan", "s.mid")
        self.assertEqual((status, out), (2, ""))
        self.assertTrue(err.startswith(errors), err)


if __name__ == "__main__":
    unittest.main()
