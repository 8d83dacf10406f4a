"""Runs the real "rollini fit" on songs that mido wrote: the figures of each
report (the song's format, tracks and note-ons, the holes, the missing
note-ons at every transposition, the best ones, and each missing note's
count and first time) against mido's own reading of the same files, and one
report byte for byte against format0.fit.

    /usr/bin/python3 fit_test.py [ROLLINI [SOURCEDIR]]
"""
import os
import re
import shlex
import shutil
import struct
import subprocess
import tempfile
import unittest

import mido

from rolltest import examples, record

import songs
from songtest import EXAMPLE, ROLLINI, SOURCE, Song, half_up, run

GOLDEN = os.path.join(SOURCE, "tests", "rollini", "format0.fit")
SPAN = range(-24, 25)  # the transpositions of the table


def scale_record():
    """17 holes: C major from C3 to C5 with middle C twice, and a note byte of
    200 that no MIDI note matches."""
    with open(EXAMPLE, "rb") as f:
        rec = f.read()
    notes = [48, 50, 52, 53, 55, 57, 59, 60, 60, 62, 64, 65, 67, 69, 71, 72, 200]
    return record.record(rec, count=len(notes), notes=dict(enumerate(notes, 1)))


def high_record():
    """All 128 holes in use, their note bytes 128 to 255: no MIDI note."""
    with open(EXAMPLE, "rb") as f:
        rec = f.read()
    return record.record(rec, count=128, notes={k: 127 + k for k in range(1, 129)})


name = songs.name


def expected(songname, song, recname, rec, transpose=0, channel=0):
    """The figures a report on song (as mido reads it) and rec, named as
    given, should give, and the exit status: a dict as figures() makes."""
    holes = record.holes_in_use(rec)
    keys = sorted(set(record.field(rec, "note", k) for k in range(1, holes + 1)) -
                  set(range(128, 256)))
    if channel:
        counted = [n for n in song.notes if n[2] == channel]
    else:
        counted = [n for n in song.notes if n[2] != 10]

    def missing(t):
        return [n for n in counted if n[3] + t not in keys]

    counts = {t: len(missing(t)) for t in SPAN}
    # Fewest missing first, then the nearest to 0, then the lower.
    best = sorted(SPAN, key=lambda t: (counts[t], abs(t), t))[:5]
    first = {}
    for n in missing(transpose):  # in time order: the first kept is the first struck
        to = n[3] + transpose
        count, tick, ms = first.get(to, (0, n[0], half_up(n[1] / 1000)))
        first[to] = (count + 1, tick, ms)
    gone = [(to, count, song.barbeat(tick) if song.meters else None, ms)
            for to, (count, tick, ms) in sorted(first.items())]
    return {
        "song": songname, "roll": recname, "format": song.mid.type,
        "tracks": len(song.mid.tracks), "ticks": song.mid.ticks_per_beat,
        "noteons": len(counted),
        "drums": None if channel else len(song.notes) - len(counted),
        "channel": channel or None, "holes": holes,
        "notes": (len(keys), keys[0], keys[-1]) if keys else None,
        "missing": counts, "best": [(t, counts[t]) for t in best],
        "transpose": transpose, "gone": gone,
    }, 1 if gone else 0


def note_number(text):
    """The number of a note written "C#4 (61)", after checking its name."""
    m = re.fullmatch(r"([A-G]#?-?\d+) \((-?\d+)\)", text)
    assert m, text
    n = int(m.group(2))
    assert m.group(1) == name(n), text
    return n


def figures(text):
    """The figures of a report, read back: a dict of the song's format,
    tracks and ticks, the note-ons counted, the drums left out or the
    channel, the holes, the distinct notes with the lowest and highest, the
    missing note-ons at each transposition, the best five, and at the
    transposition asked for each missing note's number, count, bar and beat
    (None without a time signature) and milliseconds; and the song's and the
    record's names as shown."""
    lines = iter(text.split("\n"))
    f = {}
    m = re.fullmatch(r"Song: (.*), format (\d+), (\d+) tracks?, (\d+) ticks per quarter "
                     r"note", next(lines))
    f["song"] = m.group(1)
    f["format"], f["tracks"], f["ticks"] = map(int, m.groups()[1:])
    m = re.fullmatch(r"Note-ons: (\d+) on (channel (\d+)|channels 1 to 9 and 11 to 16 "
                     r"\((\d+) on channel 10 left out\))", next(lines))
    f["noteons"] = int(m.group(1))
    f["channel"] = int(m.group(3)) if m.group(3) else None
    f["drums"] = int(m.group(4)) if m.group(4) else None
    m = re.fullmatch(r"Roll: (.*), (\d+) holes?(, (\d+) notes? from (.*) to (.*)|"
                     r", no note from 0 to 127)?", next(lines))
    f["roll"], f["holes"] = m.group(1), int(m.group(2))
    f["notes"] = (int(m.group(4)), note_number(m.group(5)),
                  note_number(m.group(6))) if m.group(4) else None
    assert next(lines) == "" and next(lines) == "Transpose  Missing"
    f["missing"] = {}
    for t in SPAN:
        shown, count = next(lines).split()
        assert shown == ("+%d" % t if t > 0 else str(t)), shown
        f["missing"][t] = int(count)
    assert next(lines) == ""
    best = next(lines)
    assert best.startswith("Best: "), best
    f["best"] = [(int(t), int(n)) for t, n in
                 re.findall(r"([-+]?\d+) \((\d+)(?: missing)?\)", best)]
    assert next(lines) == ""
    last = next(lines)
    m = re.fullmatch(r"Every note fits at ([-+]?\d+)\.", last)
    f["gone"] = []
    if m:
        f["transpose"] = int(m.group(1))
    else:
        m = re.fullmatch(r"Missing at ([-+]?\d+): (\d+) notes?, (\d+) note-ons?", last)
        f["transpose"] = int(m.group(1))
        assert next(lines) == "Note        Count  First at"
        for _ in range(int(m.group(2))):
            m2 = re.fullmatch(r"(.{10})  +(\d+)  ((\d+):(\d+), )?(\d+)\.(\d{3}) s",
                              next(lines))
            barbeat = (int(m2.group(4)), int(m2.group(5))) if m2.group(3) else None
            f["gone"].append((note_number(m2.group(1).strip()), int(m2.group(2)), barbeat,
                              int(m2.group(6)) * 1000 + int(m2.group(7))))
        assert sum(g[1] for g in f["gone"]) == int(m.group(3)), last
    assert list(lines) == [""], "text after the report"
    return f


class Fit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="rollini-fit.")
        cls.songs = songs.write(cls.dir)
        cls.scale = os.path.join(cls.dir, "scale.ini")
        with open(cls.scale, "wb") as f:
            f.write(scale_record())
        cls.high = os.path.join(cls.dir, "high.ini")
        with open(cls.high, "wb") as f:
            f.write(high_record())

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
        # high.ini's note bytes past 127 would index past the tables of the
        # 128 notes: the sanitizer build stops at any such access.
        records = [("roll.ini", EXAMPLE), ("scale.ini", self.scale), ("high.ini", self.high)]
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
                        want, status = expected(path, song, recpath, rec, transpose,
                                                channel)
                        r = run(*args)
                        if want["noteons"] == 0:
                            # No report on nothing: test_no_note_on_left_is_no_fit.
                            self.assertEqual((r.returncode, r.stdout), (1, b""))
                            self.assertIn(b": no note-ons on the channels kept (", r.stderr)
                            continue
                        self.assertEqual(r.stderr, b"")
                        self.assertEqual(figures(r.stdout.decode()), want)
                        self.assertEqual(r.returncode, status)

    def test_malformed_songs(self):
        with open(self.songs["format0"], "rb") as f:
            f0 = f.read()
        with open(self.songs["format1"], "rb") as f:
            f1 = f.read()
        with open(EXAMPLE, "rb") as f:
            rec = f.read()
        track0 = struct.unpack(">I", f0[18:22])[0]
        second = 22 + struct.unpack(">I", f1[18:22])[0]  # format1's second chunk

        def patched(data, at, new):
            return data[:at] + new + data[at + len(new):]

        cases = [
            ("empty", b"", "byte 0: empty file, not a MIDI file"),
            ("a setup record", rec, 'byte 0: no "MThd" header, not a MIDI file'),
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
                self.assertEqual(r.stderr.decode(), "rollini: bad.mid: %s\n" % message)

    def test_events_after_the_end_of_a_track_are_told_and_not_read(self):
        # A note-on of a note no hole plays, after the track's End of Track:
        # the report is the song's without it, and a warning names its byte.
        with open(self.songs["format0"], "rb") as f:
            f0 = f.read()
        length = struct.unpack(">I", f0[18:22])[0]
        self.assertEqual(22 + length, len(f0))  # format 0: one track, last
        late = f0[:18] + struct.pack(">I", length + 4) + f0[22:] + b"\x00\x90\x01\x40"
        for name, data in (("song.mid", f0), ("late.mid", late)):
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        want = run("fit", "song.mid", EXAMPLE, cwd=self.dir)
        r = run("fit", "late.mid", EXAMPLE, cwd=self.dir)
        self.assertEqual(r.stderr.decode(), "rollini: late.mid: byte %d: warning: track 1: 4 bytes "
                         "after its End of Track are not read\n" % len(f0))
        self.assertEqual(r.stdout.replace(b"late.mid", b"song.mid"), want.stdout)
        self.assertEqual(r.returncode, want.returncode)

    def test_command_line(self):
        song = self.songs["untimed"]
        try_help = "Try 'rollini fit --help' for more information.\n"
        number = "rollini: fit: --%s takes a number from %s, not '%s'\n" + try_help
        cases = [
            (["fit"], "rollini: fit: missing SONG.mid operand\n" + try_help),
            (["fit", song, EXAMPLE, "extra"], "rollini: fit: extra operand 'extra'\n" +
             try_help),
            (["fit", song, "--loud"], "rollini: fit: unknown option '--loud'\n" + try_help),
            (["fit", song, "--transpose"],
             "rollini: fit: option '--transpose' needs a value\n" + try_help),
            (["fit", song, "--transpose", "25"], number % ("transpose", "-24 to 24", "25")),
            (["fit", song, "--transpose=3x"], number % ("transpose", "-24 to 24", "3x")),
            (["fit", song, "--transpose="], number % ("transpose", "-24 to 24", "")),
            (["fit", song, "--channel", "0"], number % ("channel", "1 to 16", "0")),
            (["fit", song, "--channel=17"], number % ("channel", "1 to 16", "17")),
            (["fit", "/dev/zero", EXAMPLE],
             "rollini: Cannot read /dev/zero: a character device, not a regular file\n"),
            (["fit", "big.mid", EXAMPLE], "rollini: big.mid: larger than 16 MiB, not a song\n"),
            (["fit", ".", EXAMPLE], "rollini: Cannot read .: Is a directory\n"),
            (["fit", "none.mid", EXAMPLE],
             "rollini: Cannot read none.mid: No such file or directory\n"),
        ]
        with open(os.path.join(self.dir, "big.mid"), "wb") as f:
            f.truncate((16 << 20) + 1)  # one byte too many, and sparse
        self.addCleanup(os.remove, os.path.join(self.dir, "big.mid"))
        for args, message in cases:
            with self.subTest(args=args):
                r = run(*args, cwd=self.dir)
                self.assertEqual((r.returncode, r.stdout, r.stderr.decode()),
                                 (2, b"", message))
        # Options go anywhere after the command, as --name VALUE or
        # --name=VALUE, and FILE defaults to roll.ini.
        shutil.copy(self.scale, os.path.join(self.dir, "roll.ini"))
        r = run("fit", "--channel", "3", song, "--transpose=-24", cwd=self.dir)
        want, status = expected(song, Song(song), "roll.ini", scale_record(), -24, 3)
        self.assertEqual((figures(r.stdout.decode()), r.returncode), (want, status))
        self.assertEqual(r.stdout, run("fit", song, "roll.ini", "--transpose", "-24",
                                       "--channel=3", cwd=self.dir).stdout)

    def test_a_song_on_standard_input(self):
        path = self.songs["format1"]
        with open(path, "rb") as f:
            data = f.read()
        r = subprocess.run([ROLLINI, "fit", "-", EXAMPLE, "--transpose", "5"], input=data,
                           capture_output=True, timeout=20)
        with open(EXAMPLE, "rb") as f:
            rec = f.read()
        want, status = expected("stdin", Song(path), EXAMPLE, rec, 5)
        self.assertEqual((figures(r.stdout.decode()), r.returncode, r.stderr),
                         (want, status, b""))
        r = subprocess.run([ROLLINI, "fit", "-", EXAMPLE], input=data[:30],
                           capture_output=True, timeout=20)
        self.assertEqual((r.returncode, r.stdout), (2, b""))
        self.assertRegex(r.stderr.decode(), r"^rollini: stdin: byte \d+: .*\n\Z")

    def test_no_note_on_left_is_no_fit(self):
        # On a channel the song does not use, or a song of drums only.
        song = Song(self.songs["format1"])
        used = {n[2] for n in song.notes}
        empty = min(set(range(1, 17)) - used)
        drums = os.path.join(self.dir, "drums.mid")
        mid = mido.MidiFile(ticks_per_beat=96)
        mid.tracks.append(mido.MidiTrack([mido.Message("note_on", channel=9, note=36),
                                          mido.Message("note_on", channel=9, note=36,
                                                       velocity=0, time=96)]))
        mid.save(drums)
        cases = [
            ([self.songs["format1"], "--channel", str(empty)],
             "%s: no note-ons on the channels kept (channel %d; %d on the others)\n" % (
                 self.songs["format1"], empty, len(song.notes))),
            ([drums], "%s: no note-ons on the channels kept (channels 1 to 9 and 11 to "
             "16; 1 on channel 10 left out)\n" % drums),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run("fit", *args, EXAMPLE)
                self.assertEqual((r.returncode, r.stdout, r.stderr.decode()),
                                 (1, b"", "rollini: " + message))

    def test_one_report_byte_for_byte(self):
        # A song with time signatures and tempo changes, drums, notes no hole
        # plays and notes past the MIDI range once transposed.
        r = run("fit", "format0.mid", "scale.ini", "--transpose", "7", cwd=self.dir)
        with open(GOLDEN) as f:
            self.assertEqual(r.stdout.decode(), f.read())
        self.assertEqual((r.returncode, r.stderr), (1, b""))


class Readme(unittest.TestCase):
    """The examples of rollini where a reader finds them: the README and the
    EXAMPLES of rollini(1), each run and compared byte for byte."""

    def test_every_rollini_example_prints_what_it_shows(self):
        text = examples.shown("rollini/rollini.1", top=SOURCE)
        found = re.findall(r"```\n(?:\$ cd (\S+)\n)?\$ rollini ([^\n]*)\n(.*?)```", text,
                           re.S)
        commands = [e[1].split()[0] for e in found]
        for command in ("fit", "check", "plan", "arrange"):
            self.assertIn(command, commands)
        self.assertIn("plan", re.findall(r"^\$ rollini (\w+)", examples.shown(top=SOURCE),
                                         re.M))  # the README's own
        # In order, in a copy of the source tree's folders: what one example
        # writes (arrange's song) the next one reads, and the source tree
        # stays as it is.
        copy = tempfile.mkdtemp(prefix="rollini-readme.")
        self.addCleanup(shutil.rmtree, copy)
        for folder in sorted({e[0] for e in found if e[0]}):
            shutil.copytree(os.path.join(SOURCE, folder), os.path.join(copy, folder))
        for folder, args, shown in found:
            if re.search(r"^\$ ", shown, re.M):
                continue  # a run of commands: below
            with self.subTest(args):
                # Standard error where a terminal shows it.
                r = subprocess.run([ROLLINI, *args.split()], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT,
                                   cwd=os.path.join(copy, folder), timeout=60)
                self.assertEqual(r.stdout.decode(), shown)

    def test_runs_of_commands(self):
        """The runs of commands, one block each (the README's first record
        from a ruler and its held song, rollini(1)'s slip of units), each
        typed in a fresh folder (with a copy of examples/ for the song): each
        command prints what follows it, its standard error where a terminal
        shows it (after what it printed), with status 1 for an error that
        check finds or a finding that the change made."""
        readme = examples.shown(top=SOURCE)
        runs = []
        for heading in ("A first record, from a ruler", "A song to a roll"):
            section = readme.split("\n## %s\n" % heading, 1)[1].split("\n## ", 1)[0]
            runs += [b for b in re.findall(r"^```\w*\n(.*?)^```$", section, re.S | re.M)
                     if b.startswith("$ rollini ") and b.count("\n$ rollini ") >= 1 and
                     "--pdf" not in b]
        self.assertEqual(len(runs), 2)
        runs += [b for b in re.findall(r"```\n(.*?)```",
                                       examples.shown("rollini/rollini.1", readme=False,
                                                      top=SOURCE), re.S)
                 if b.startswith("$ rollini ") and b.count("\n$ rollini ") >= 1]
        self.assertEqual(len(runs), 3)
        for block, commands, left in [
                (runs[0], ["calibrate", "new", "set", "set", "check"],
                 ["roll.ini", "roll.mm"]),
                (runs[1], ["new", "set", "plan"], ["examples", "piano.ini", "piano.mm"]),
                (runs[2], ["new", "check"], ["typo.ini"])]:
            steps = []
            for part in re.split(r"^\$ ", block, flags=re.M)[1:]:
                command, _, shown = part.partition("\n")
                steps.append((command, shown))
            self.assertEqual([c.split()[1] for c, _ in steps], commands)
            folder = tempfile.mkdtemp(prefix="rollini-readme.")
            self.addCleanup(shutil.rmtree, folder)
            if "examples" in left:
                shutil.copytree(os.path.join(SOURCE, "examples"),
                                os.path.join(folder, "examples"))
            for command, shown in steps:
                with self.subTest(command):
                    words = shlex.split(command)
                    self.assertEqual(words[0], "rollini")
                    r = subprocess.run([ROLLINI, *words[1:]], stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, cwd=folder, timeout=60)
                    self.assertEqual(r.stdout.decode(), shown)
                    made = re.search(r"^rollini: [^ :]+: (warning|error): ", shown, re.M)
                    self.assertEqual(r.returncode,
                                     1 if ": error: " in shown or made else 0)
            self.assertEqual(sorted(os.listdir(folder)), left)


if __name__ == "__main__":
    unittest.main()
