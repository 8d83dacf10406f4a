"""The real rollsetup, run in a scratch directory with its answers piped in:
the exact transcript, the exit status and the 670 bytes it leaves.

usage: dialogue_test.py [ROLLSETUP]"""
import os
import resource
import signal
import unittest

from harness import rollsetup
import model
from rolltest import record
from rolltest.editor import BANNER
from rolltest.record import LOAD_FAILURES

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "..", "examples", "roll.ini")
HEAD = BANNER + model.INTRO


def example():
    with open(EXAMPLE, "rb") as f:
        return f.read()


def sample(count=3, notes=(), distances=(), fill=0):
    """A record of fill bytes with port 1, channel 1, the seven longs 100 to
    700, the count, and the notes and distances of holes 1 on."""
    longs = {name: 100 * (i + 1) for i, name in enumerate(record.LONGS)}
    return record.record(fill=fill, port=0, channel=0, count=count,
                         notes=dict(enumerate(notes, 1)),
                         distances=dict(enumerate(distances, 1)), **longs)


def settings(rec):
    """The prompts for the port, channel and seven longs of rec, every one
    answered with Enter."""
    out = b"LPT Port [%d] : MIDI Channel [%d] : " % (record.field(rec, "port") + 1,
                                                   record.field(rec, "channel") + 1)
    for name, label in zip(record.LONGS, model.LABELS):
        out += b"%s [%d] : " % (label, record.field(rec, name))
    return out


class Dialogue(unittest.TestCase):
    def test_typical_run(self):
        rec = example()
        answers = b"\n3\n" + b"\n" * 7 + b"4\n"
        answers += b"60\n500\n\n\n62\n700\n64 e\n800 steps\n"
        r = rollsetup(rec, answers)
        want = HEAD + (
            b"LPT Port [1] : MIDI Channel [1] : "
            b"Baseline Relative to Edge (steps) [240] : "
            b"Carriage Movement Limit (steps) [9500] : "
            b"Carriage Step Time (us) [2000] : "
            b"Roller Steps Per Increment (steps) [40] : "
            b"Roller Step Time (us) [3000] : "
            b"Time Value of Roller Increment (us) [120000] : "
            b"Punch Time (us) [15000] : "
            b"Number of Notes [88] : "
            b"Hole #1 MIDI note [21]:   Distance from edge (steps) [400] : "
            b"Hole #2 MIDI note [22]:   Distance from edge (steps) [500] : "
            b"Hole #3 MIDI note [23]:   Distance from edge (steps) [600] : "
            b"Hole #4 MIDI note [24]:   Distance from edge (steps) [700] : ")
        self.assertEqual(r.stdout, want)
        self.assertEqual(r.status, 0)
        self.assertEqual(r.file, record.record(rec, channel=2, count=4,
                                               notes={1: 60, 3: 62, 4: 64},
                                               distances={1: 500, 3: 700, 4: 800}))
        self.assertEqual(r.others, [])

    def test_all_enter_keeps_every_byte(self):
        for rec in (bytes(range(256)) * 2 + bytes(158), example()):
            r = rollsetup(rec, b"\n" * 400)
            self.assertEqual(r.status, 0)
            self.assertEqual(r.file, rec)
            self.assertEqual(r.stdout, model.run(rec, b"\n" * 400)[0])
        # The example's last hole prompt, exactly.
        self.assertTrue(r.stdout.endswith(b"Hole #88 MIDI note [108]:   Distance from "
                                          b"edge (steps) [9100] : "))

    def test_count_lowered_leaves_later_holes_alone(self):
        rec = example()
        r = rollsetup(rec, b"\n" * 9 + b"3\n" + b"\n" * 6)
        self.assertEqual(r.status, 0)
        self.assertEqual(r.stdout.count(b"MIDI note"), 3)
        self.assertEqual(r.file, record.record(rec, count=3))

    def test_count_raised_shows_stored_bytes_of_unused_holes(self):
        rec = sample(count=2, notes=(10, 11, 12, 13), distances=(5, 6, 7, 8))
        r = rollsetup(rec, b"\n" * 9 + b"4\n" + b"\n" * 6 + b"99\n12345\n")
        self.assertEqual(r.status, 0)
        self.assertEqual(r.stdout, HEAD + settings(rec) + b"Number of Notes [2] : "
                         b"Hole #1 MIDI note [10]:   Distance from edge (steps) [5] : "
                         b"Hole #2 MIDI note [11]:   Distance from edge (steps) [6] : "
                         b"Hole #3 MIDI note [12]:   Distance from edge (steps) [7] : "
                         b"Hole #4 MIDI note [13]:   Distance from edge (steps) [8] : ")
        self.assertEqual(r.file, record.record(rec, count=4, notes={4: 99},
                                               distances={4: 12345}))

    def test_hole_128_distance_keeps_three_bytes(self):
        rec = sample(count=128, fill=0x11)
        r = rollsetup(rec, b"\n" * 10 + b"\n\n" * 127 + b"\n" + b"305419896\n")
        self.assertEqual(r.status, 0)
        # 0x11111100: the byte past the record shows as 0.
        self.assertIn(b"Hole #128 MIDI note [17]:   Distance from edge (steps) "
                      b"[286331136] : ", r.stdout)
        self.assertTrue(r.stdout.endswith(b"[286331136] : "))
        # 305419896 is 0x12345678: the 0x78 is not stored.
        self.assertEqual(r.file[-3:], b"\x12\x34\x56")
        self.assertEqual(r.file, record.record(rec, distances={128: 305419896}))

    def test_count_zero_kept_asks_no_hole(self):
        rec = sample(count=0)
        r = rollsetup(rec, b"\n" * 10)
        self.assertEqual(r.stdout, HEAD + settings(rec) + b"Number of Notes [0] : ")
        self.assertEqual((r.status, r.file), (0, rec))

    def test_count_above_128_kept_stops_at_hole_128(self):
        rec = sample(count=200)
        r = rollsetup(rec, b"\n" * (10 + 256))
        self.assertEqual(r.status, 0)
        self.assertEqual(r.stdout.count(b"MIDI note"), 128)
        self.assertTrue(r.stdout.endswith(b"Hole #128 MIDI note [0]:   Distance from edge"
                                          b" (steps) [0] : "))
        self.assertEqual(r.file, rec)

    def test_wide_numbers_never_wrap(self):
        rec = sample(count=1, notes=(5,), distances=(9,))
        typed = (b"65537\n\n" + b"\n" + b"4294967297\n\n" + b"\n" * 6 +
                 b"65537\n\n" + b"65541\n\n" + b"\n")
        r = rollsetup(rec, typed)
        self.assertEqual(r.stdout.count(b"Valid range : 1 to 4 inclusive\n"), 1)
        self.assertEqual(r.stdout.count(model.LONG_RANGE), 1)
        self.assertEqual(r.stdout.count(b"Valid range : 1 to 128 inclusive\n"), 1)
        self.assertEqual(r.stdout.count(b"Valid range : 0 to 127 inclusive\n"), 1)
        self.assertEqual((r.status, r.file), (0, rec))

    def test_long_lines_and_crlf(self):
        rec = sample(count=1)
        typed = b"2" + b"x" * 200 + b"\r\n" + b"3\r\n" + b"7" * 79 + b"\r\n" * 9
        typed += b" " * 78 + b"1\r\n" + b"\r\n" * 2
        r = rollsetup(rec, typed)
        # 79 sevens is far out of range for the baseline: refused once, then
        # the blank lines keep the rest.
        self.assertEqual(r.stdout.count(model.LONG_RANGE), 1)
        # 78 blanks and a 1: the 79th character counts.
        self.assertEqual(r.file, record.record(rec, port=1, channel=2, notes={1: 1}))
        self.assertEqual(r.stdout, model.run(rec, typed)[0])

    def test_last_line_without_line_end_is_an_answer(self):
        rec = sample(count=1)
        r = rollsetup(rec, b"\n" * 11 + b"42")
        self.assertEqual(r.status, 0)
        self.assertEqual(record.field(r.file, "distance", 1), 42)


class Failures(unittest.TestCase):
    def test_load_failures_write_nothing(self):
        for rec, msg in LOAD_FAILURES:
            r = rollsetup(rec, b"\n" * 20)
            self.assertEqual(r.stdout, BANNER + msg)
            self.assertEqual(r.status, 1)
            self.assertEqual(r.file, rec)
            self.assertEqual(r.others, [])

    def test_end_of_input_mid_dialogue_leaves_file(self):
        rec = example()
        for typed in (b"", b"\n3\n", b"\n" * 20):
            r = rollsetup(rec, typed)
            self.assertEqual(r.status, 1)
            self.assertEqual(r.file, rec)
            self.assertTrue(r.stdout.endswith(
                b": \nEnd of input : roll.ini not updated\n"), r.stdout[-80:])
            self.assertEqual(r.others, [])

    def test_save_cut_short_leaves_old_file(self):
        # The file size limit stops the save at 100 bytes: with SIGXFSZ
        # ignored the write fails, else the signal kills the program.
        for disposition in (signal.SIG_IGN, signal.SIG_DFL):
            with self.subTest(disposition=disposition):
                def cut_at_100_bytes():
                    resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))
                    signal.signal(signal.SIGXFSZ, disposition)

                rec = sample(count=1)
                r = rollsetup(rec, b"4\n" + b"\n" * 11, preexec=cut_at_100_bytes)
                self.assertEqual(r.file, rec)
                if disposition == signal.SIG_IGN:
                    self.assertTrue(r.stdout.endswith(record.cannot_update()))
                    self.assertEqual(r.status, 1)
                    self.assertEqual(r.others, [], "the temporary file is removed")
                else:
                    self.assertEqual(r.status, -signal.SIGXFSZ)


if __name__ == "__main__":
    unittest.main()
