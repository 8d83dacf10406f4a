"""Speed ramps, read back from steptest-sim --vcd on the virtual clock.

Unramped: with no start step time set, every run's dump is byte for byte
the one the programs wrote before the ramps came (tests/steptest/unramped/,
written by this script's --write DIR from that build), whatever else the
sizes file holds.

usage: ramp_test.py [STEPTEST-SIM [SOURCEDIR]]
       ramp_test.py --write DIR [STEPTEST-SIM [SOURCEDIR]]"""

import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from rolltest import record, run
from rolltest.terminal import TIMEOUT

WRITE = None
if len(sys.argv) > 2 and sys.argv[1] == "--write":
    WRITE = sys.argv[2]
    del sys.argv[1:3]
SIM, TOP = run.take_args("STEPTEST-SIM", "SOURCEDIR")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "unramped")

# The record of the travel and feed runs, and the example record, made
# smaller, of the song's.
ROLL = dict(carriagesteptime=2000, rollersteptime=3000, baseline=240, carriagelimit=477,
            rollersteps=7)
SONG = ["--song", "odetojoy.mid", "--record", "ex.ini"]

# The runs: a name, the arguments (in the run's folder, which holds
# roll.ini, ex.ini and the example song) and what is typed on standard
# input.
RUNS = (
    ("travel", ["--travel", "2", "--record", "roll.ini"], b""),
    ("travel-half-clock", ["--travel=3", "--record", "roll.ini", "--steps", "13", "--half",
                           "--timer", "clock"], b""),
    ("feed", ["--feed", "3", "--record", "roll.ini"], b"5.25\n"),
    ("measure", ["--travel", "--measure", "--record", "roll.ini", "--timer", "clock"],
     b"29.75\n"),
    ("sweep", ["--travel", "--sweep", "--record", "roll.ini", "--steps", "20"],
     b"y\ny\nn\n"),
    ("song", SONG + ["--from", "200"], b""),
    ("song-half-clock", SONG + ["--from", "240", "--half", "--timer", "clock"], b""),
)


def folder(into):
    """The runs' folder: roll.ini, ex.ini (the example record) and the
    example song in into."""
    with open(os.path.join(into, "roll.ini"), "wb") as f:
        f.write(record.record(**ROLL))
    with open(os.path.join(TOP, "examples", "roll.ini"), "rb") as f:
        ex = bytearray(f.read())
    # The example's holes a tenth as far apart, and a tenth of its roller
    # steps: a short dump.
    for name in ("baseline", "carriagelimit", "rollersteps"):
        record.setfield(ex, name, record.field(ex, name) // 10)
    for k in range(1, record.holes_in_use(ex) + 1):
        record.setfield(ex, "distance", record.field(ex, "distance", k) // 10, k)
    with open(os.path.join(into, "ex.ini"), "wb") as f:
        f.write(ex)
    shutil.copy(os.path.join(TOP, "examples", "odetojoy.mid"), into)


def dump(cwd, args, answers):
    """The --vcd dump of steptest-sim --virtual-time with args in cwd."""
    vcd = os.path.join(cwd, "run.vcd")
    r = subprocess.run([SIM, "--virtual-time", "--vcd", vcd, *args], input=answers, cwd=cwd,
                       capture_output=True, timeout=TIMEOUT)
    if r.returncode != 0:
        raise AssertionError("%s: status %d: %r" % (args, r.returncode, r.stderr))
    with open(vcd, "rb") as f:
        return f.read()


def write(into):
    os.makedirs(into, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        folder(tmp)
        for name, args, answers in RUNS:
            with gzip.GzipFile(os.path.join(into, name + ".vcd.gz"), "wb", mtime=0) as f:
                f.write(dump(tmp, args, answers))


if WRITE is not None:
    write(WRITE)
    sys.exit(0)


def first_difference(a, b):
    """The first line where two dumps differ, for the message."""
    for k, (x, y) in enumerate(zip(a.split(b"\n"), b.split(b"\n"))):
        if x != y:
            return "line %d: %r, before %r" % (k + 1, x, y)
    return "one is longer: %d lines, before %d" % (a.count(b"\n"), b.count(b"\n"))


# Sizes files that set no ramp: none, an acceleration alone, a start that is
# the record's step time or shorter (both motors; the example record's step
# times are those of ROLL), a start without an acceleration. A start that
# is the record's step time ramps the sweep's rounds at shorter step times,
# which the sweep's run leaves out.
NORAMP = (
    (None, ()),
    ("carriageaccel = 5000steps/s^2\nrolleraccel = 5000\n", ()),
    ("carriagestart = 2000us\nrollerstart = 3000\ncarriageaccel = 5000\nrolleraccel = 5000\n",
     ("sweep",)),
    ("carriagestart = 1500\nrollerstart = 2999us\ncarriageaccel = 1000\n", ()),
    ("carriagestart = 3000us\nrollerstart = 4500us\n", ()),
)


class Unramped(unittest.TestCase):
    def test_runs_as_before(self):
        # Every run's dump as the build before the ramps wrote it, byte for
        # byte, whatever the sizes beside the records say when they set no
        # ramp.
        with tempfile.TemporaryDirectory() as tmp:
            folder(tmp)
            for sizes, left in NORAMP:
                for name in ("roll.mm", "ex.mm"):
                    path = os.path.join(tmp, name)
                    if sizes is None:
                        if os.path.exists(path):
                            os.unlink(path)
                    else:
                        with open(path, "w") as f:
                            f.write(sizes)
                for name, args, answers in RUNS:
                    if name in left:
                        continue
                    with self.subTest(sizes=sizes, run=name):
                        with gzip.open(os.path.join(FIXTURES, name + ".vcd.gz")) as f:
                            before = f.read()
                        now = dump(tmp, args, answers)
                        self.assertTrue(now == before, first_difference(now, before))


if __name__ == "__main__":
    unittest.main()
