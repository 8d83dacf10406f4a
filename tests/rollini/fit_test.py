"""Runs the real "rollini fit" on songs that mido wrote and compares its report,
byte for byte, with one made here from mido's own reading of the same files.

    /usr/bin/python3 fit_test.py ROLLINI SOURCEDIR
"""
import math
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
from fractions import Fraction

import mido
from rolltest import run as runtest

import songs

ROLLINI, SOURCE = map(os.path.abspath, runtest.take_args(2))
EXAMPLE = os.path.join(SOURCE, "examples", "roll.ini")
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def run(*args, cwd=None):
    return subprocess.run([ROLLINI, *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, cwd=cwd, timeout=20)


def scale_record():
    """17 holes: C major from C3 to C5 with middle C twice, and a note byte of
    200 that no MIDI note matches."""
    with open(EXAMPLE, "rb") as f:
        rec = bytearray(f.read())
    notes = [48, 50, 52, 53, 55, 57, 59, 60, 60, 62, 64, 65, 67, 69, 71, 72, 200]
    rec[30] = len(notes)
    for k, n in enumerate(notes, 1):
        rec[30 + k] = n
    return bytes(rec)


def name(n):
    return "%s%d (%d)" % (NAMES[n % 12], n // 12 - 1, n)


def signed(t):
    return "+%d" % t if t > 0 else str(t)


def plural(n, one, many):
    return "%d %s" % (n, one if n == 1 else many)


class Song:
    """A song as mido reads it: every note-on of velocity above 0 as (tick,
    milliseconds, channel 1 to 16, note), and the time signatures as (tick,
    numerator, denominator)."""

    def __init__(self, path):
        self.mid = mido.MidiFile(path)
        self.notes, self.meters = [], []
        tick, seconds = 0, 0.0
        exact, tempo = Fraction(0), 500000
        # MidiFile's iteration gives the merged messages with delta times in
        # seconds, by the tempo changes; merge_tracks the same in ticks. The
        # report rounds exact times to the millisecond (halves up), so they are
        # summed here as fractions too, and held against mido's.
        for m, timed in zip(mido.merge_tracks(self.mid.tracks), self.mid):
            tick += m.time
            seconds += timed.time
            exact += Fraction(m.time * tempo, self.mid.ticks_per_beat * 1000000)
            assert abs(exact - Fraction(seconds)) < 1e-6, (path, tick)
            if m.type == "note_on" and m.velocity > 0:
                ms = math.floor(exact * 1000 + Fraction(1, 2))
                self.notes.append((tick, ms, m.channel + 1, m.note))
            elif m.type == "time_signature":
                self.meters.append((tick, m.numerator, m.denominator))
            elif m.type == "set_tempo":
                tempo = m.tempo

    def barbeat(self, tick):
        """Bar and beat from 1:1; 4/4 before the first time signature, and each
        time signature starts a bar."""
        tpq = self.mid.ticks_per_beat
        bars, start, num, den = 0, 0, 4, 4
        for t, n, d in self.meters:
            if t > tick:
                break
            bars += math.ceil(Fraction(t - start) / Fraction(4 * tpq * num, den))
            start, num, den = t, n, d
        bar = Fraction(4 * tpq * num, den)
        beat = Fraction(4 * tpq, den)
        offset = tick - start
        return bars + math.floor(offset / bar) + 1, math.floor((offset % bar) / beat) + 1


def report(songname, song, recname, rec, transpose=0, channel=0):
    """The report rollini fit should print, and its exit status."""
    holes = rec[31:31 + min(rec[30], 128)]
    keys = sorted(set(n for n in holes if n < 128))
    if channel:
        counted = [n for n in song.notes if n[2] == channel]
        which = "on channel %d" % channel
    else:
        counted = [n for n in song.notes if n[2] != 10]
        which = "on channels 1 to 9 and 11 to 16 (%d on channel 10 left out)" % (
            len(song.notes) - len(counted))
    tpq = song.mid.ticks_per_beat

    def missing(t):
        return [n for n in counted if n[3] + t not in keys]

    out = "Song: %s, format %d, %s, %d ticks per quarter note\n" % (
        songname, song.mid.type, plural(len(song.mid.tracks), "track", "tracks"), tpq)
    out += "Note-ons: %d %s\n" % (len(counted), which)
    out += "Roll: %s, %s" % (recname, plural(len(holes), "hole", "holes"))
    if keys:
        out += ", %s from %s to %s" % (plural(len(keys), "note", "notes"), name(keys[0]),
                                       name(keys[-1]))
    out += "\n\nTranspose  Missing\n"
    counts = {t: len(missing(t)) for t in range(-24, 25)}
    for t in range(-24, 25):
        out += "%9s  %7d\n" % (signed(t), counts[t])
    best = sorted(range(-24, 25), key=lambda t: (counts[t], abs(t), t))[:5]
    out += "\nBest: " + ", ".join(
        "%s (%d%s)" % (signed(t), counts[t], " missing" if i == 0 else "")
        for i, t in enumerate(best)) + "\n\n"

    gone = missing(transpose)
    if not gone:
        return out + "Every note fits at %s.\n" % signed(transpose), 0
    bynote = {}
    for n in gone:  # in time order, so the first kept is the first struck
        bynote.setdefault(n[3] + transpose, []).append(n)
    out += "Missing at %s: %s, %s\n" % (signed(transpose),
                                        plural(len(bynote), "note", "notes"),
                                        plural(len(gone), "note-on", "note-ons"))
    out += "Note        Count  First at\n"
    for n in sorted(bynote):
        tick, ms = bynote[n][0][0], bynote[n][0][1]
        at = "%d:%d, " % song.barbeat(tick) if song.meters else ""
        out += "%-10s  %5d  %s%d.%03d s\n" % (name(n), len(bynote[n]), at, ms // 1000,
                                             ms % 1000)
    return out, 1


class Fit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="rollini-fit.")
        cls.songs = songs.write(cls.dir)
        cls.scale = os.path.join(cls.dir, "scale.ini")
        with open(cls.scale, "wb") as f:
            f.write(scale_record())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def test_the_songs_hold_what_they_are_made_for(self):
        with open(self.songs["format0"], "rb") as f:
            data = f.read()
        # After two meta events, a note-on and its velocity-0 end with
        # running status: 00 90 3C 40, then 240 ticks (81 70) 3C 00.
        self.assertEqual(data[37:45], bytes([0x00, 0x90, 60, 64, 0x81, 0x70, 60, 0]))
        kinds = set()
        for path in self.songs.values():
            mid = mido.MidiFile(path)
            kinds |= {(m.type, getattr(m, "channel", None) == 9) for m in
                      mido.merge_tracks(mid.tracks)}
        for kind in [("note_on", True), ("note_off", False), ("set_tempo", False),
                     ("time_signature", False), ("sysex", False)]:
            self.assertIn(kind, kinds)

    def test_counts_names_and_first_times_agree_with_mido(self):
        records = [("roll.ini", EXAMPLE), ("scale.ini", self.scale)]
        options = [(0, 0), (-12, 0), (7, 0), (24, 0), (0, 10), (-3, 5), (0, 16)]
        for songname, path in self.songs.items():
            song = Song(path)
            for recname, recpath in records:
                with open(recpath, "rb") as f:
                    rec = f.read()
                for transpose, channel in options:
                    args = ["fit", path, recpath]
                    if transpose:
                        args += ["--transpose", str(transpose)]
                    if channel:
                        args += ["--channel", str(channel)]
                    with self.subTest(song=songname, record=recname, transpose=transpose,
                                      channel=channel):
                        text, status = report(path, song, recpath, rec, transpose, channel)
                        r = run(*args)
                        self.assertEqual(r.stderr, b"")
                        self.assertEqual(r.stdout.decode(), text)
                        self.assertEqual(r.returncode, status)

    def test_malformed_songs(self):
        with open(self.songs["format0"], "rb") as f:
            f0 = f.read()
        with open(self.songs["format1"], "rb") as f:
            f1 = f.read()
        with open(EXAMPLE, "rb") as f:
            record = f.read()
        track0 = struct.unpack(">I", f0[18:22])[0]
        second = 22 + struct.unpack(">I", f1[18:22])[0]  # format1's second chunk

        def patched(data, at, new):
            return data[:at] + new + data[at + len(new):]

        cases = [
            ("empty", b"", "byte 0: empty file, not a MIDI file"),
            ("a setup record", record, 'byte 0: no "MThd" header, not a MIDI file'),
            ("text", b"MThd is not enough\n", "byte 4: header of %d bytes runs past "
             "the end of the file" % struct.unpack(">I", b" is ")[0]),
            ("cut in the header", f0[:11], "byte 11: file ends inside the header"),
            ("cut in a track", f0[:60], "byte 18: track 1 of %d bytes runs past the end "
             "of the file (38 left)" % track0),
            ("cut in a chunk header", f1[:second + 5],
             "byte %d: chunk header cut short: 5 of 8 bytes" % second),
            ("cut after a track", f1[:second],
             "byte %d: the file ends after 1 of the 5 tracks its header announces" %
             second),
            ("track length past the end", patched(f0, 18, struct.pack(">I", track0 + 1)),
             "byte 18: track 1 of %d bytes runs past the end of the file (%d left)" %
             (track0 + 1, track0)),
            ("variable-length number of 5 bytes", patched(f0, 22, b"\x81\x81\x81\x81"),
             "byte 22: variable-length number longer than 4 bytes"),
            ("track ending inside a number", patched(f0, 18, struct.pack(">I", 20)),
             "byte 41: track 1 ends inside a variable-length number"),
            ("data byte without status", patched(f0, 22, b"\x00\x3c"),
             "byte 23: data byte 0x3C with no running status"),
        ]
        for what, data, message in cases:
            with self.subTest(what):
                path = os.path.join(self.dir, "bad.mid")
                with open(path, "wb") as f:
                    f.write(data)
                r = run("fit", "bad.mid", EXAMPLE, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertEqual(r.stderr.decode(), "bad.mid: %s\n" % message)

    def test_command_line(self):
        song = self.songs["untimed"]
        cases = [
            (["fit"], "Usage: "),
            (["fit", song, EXAMPLE, "extra"], "Usage: "),
            (["fit", song, "--loud"], "rollini fit: unknown option --loud\nUsage: "),
            (["fit", song, "--transpose"],
             "rollini fit: --transpose takes a number from -24 to 24\n"),
            (["fit", song, "--transpose", "25"],
             "rollini fit: --transpose takes a number from -24 to 24\n"),
            (["fit", song, "--transpose", "3x"],
             "rollini fit: --transpose takes a number from -24 to 24\n"),
            (["fit", song, "--channel", "0"],
             "rollini fit: --channel takes a number from 1 to 16\n"),
            (["fit", song, "--channel", "17"],
             "rollini fit: --channel takes a number from 1 to 16\n"),
            (["fit", "/dev/zero", EXAMPLE], "/dev/zero: larger than 16 MiB, not a song\n"),
            (["fit", ".", EXAMPLE], "Cannot read .: Is a directory\n"),
            (["fit", "none.mid", EXAMPLE],
             "Cannot read none.mid: No such file or directory\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run(*args, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                if message.endswith("Usage: "):
                    self.assertTrue(r.stderr.decode().startswith(message), r.stderr)
                else:
                    self.assertEqual(r.stderr.decode(), message)
        # Options go anywhere after the command, and FILE defaults to roll.ini.
        shutil.copy(self.scale, os.path.join(self.dir, "roll.ini"))
        r = run("fit", "--channel", "3", song, "--transpose", "-24", cwd=self.dir)
        text, status = report(song, Song(song), "roll.ini", scale_record(), -24, 3)
        self.assertEqual((r.stdout.decode(), r.returncode), (text, status))


class Readme(unittest.TestCase):
    def test_every_rollini_example_prints_what_it_shows(self):
        with open(os.path.join(SOURCE, "README.md")) as f:
            readme = f.read()
        examples = re.findall(r"```\n\$ rollini ([^\n]*)\n(.*?)```", readme, re.S)
        commands = [e[0].split()[0] for e in examples]
        self.assertIn("fit", commands)
        self.assertIn("check", commands)
        for args, shown in examples:
            with self.subTest(args):
                r = run(*args.split(), cwd=SOURCE)
                self.assertEqual(r.stderr, b"")
                self.assertEqual(r.stdout.decode(), shown)


if __name__ == "__main__":
    unittest.main()
