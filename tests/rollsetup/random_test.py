"""Arbitrary answers against arbitrary records: the real rollsetup never
crashes or hangs, and leaves roll.ini either as it was or holding exactly
the accepted answers, as the model of the dialogue says.

usage: random_test.py [ROLLSETUP]"""
import random
import unittest

from harness import rollsetup
import model
from rolltest import record

RUNS = 1000
SEED = 20261220


def some_record(rnd):
    rec = bytearray(rnd.randbytes(record.SIZE))
    record.setfield(rec, "count",
                    rnd.choice([0, 1, 2, 5, 88, 128, 129, 200, 255, rnd.randrange(256)]))
    if rnd.random() < 0.5:  # mostly sane settings, so accepted answers matter
        record.setfield(rec, "port", rnd.randrange(4))
        record.setfield(rec, "channel", rnd.randrange(16))
        for name in record.LONGS:
            rec[record.offset(name)] = 0  # the top byte: a positive long
    return bytes(rec)


def some_answer(rnd):
    kind = rnd.randrange(12)
    if kind == 0:
        return b""
    if kind == 1:
        return b"%d" % rnd.randrange(0, 6)
    if kind == 2:
        return b"%d" % rnd.randrange(-3, 140)
    if kind == 3:
        return b"%d" % rnd.choice([1, 1000000000, 1000000001, 65536, 2 ** 31 - 1, -2 ** 31])
    if kind == 4:
        return b"%d" % rnd.choice([65537, 4294967297, 2 ** 63 + 5, -65535]) * rnd.randint(1, 3)
    if kind == 5:
        return rnd.choice([b"abc", b"-", b"+", b"- 4", b"\t", b"   ", b"x12", b"\x00", b"\xff"])
    if kind == 6:
        return b" " * rnd.randrange(90) + b"%d" % rnd.randrange(130)
    if kind == 7:
        return b"%d" % rnd.randrange(200) + rnd.choice([b"th", b" 9", b"\r", b".5"])
    if kind == 8:
        return bytes(rnd.choice(b"0123456789 -+x\r\t") for _ in range(rnd.randrange(200)))
    return b""


def some_input(rnd, rec):
    parts = []
    for _ in range(rnd.randrange(0, 40)):
        parts.append(some_answer(rnd) + rnd.choice([b"\n", b"\n", b"\r\n"]))
    data = b"".join(parts)
    if rnd.random() < 0.6:
        data += b"\n" * 300  # enough blank answers to finish the dialogue
    if rnd.random() < 0.2:
        data = data[:rnd.randrange(len(data) + 1)]  # cut anywhere, mid-line too
    return data


class Random(unittest.TestCase):
    def test_arbitrary_answers(self):
        rnd = random.Random(SEED)
        for run in range(RUNS):
            rec = some_record(rnd)
            data = some_input(rnd, rec)
            want_out, want_status, want_file = model.run(rec, data)
            r = rollsetup(rec, data, timeout=10)
            where = "run %d (seed %d)" % (run, SEED)
            self.assertEqual(r.status, want_status, where)
            self.assertEqual(r.stdout, want_out, where)
            self.assertEqual(r.file, want_file, where)
            self.assertEqual(len(r.file), record.SIZE, where)
            self.assertEqual(r.others, [], where)


if __name__ == "__main__":
    unittest.main()
