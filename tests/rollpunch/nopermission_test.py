"""The hardware rollpunch refused on this machine, where it may reach no
port: one message on stderr, no output, status 2 and nothing written, for
raw port access (timer 2 and port B, or the data and control registers of
--port), and, once the record and the song are read as the user, for the
record's LPT port through ppdev (LPT 4 is /dev/parport3) and a --parport
node that is none. It is never run as root here: as root the test drops to
nobody first, so that ioperm is refused instead of driving this machine's
own ports.

usage: nopermission_test.py [ROLLPUNCH...]"""

import os
import shutil
import subprocess
import unittest

from rolltest import record, run
from rolltest.terminal import TIMEOUT

PROGRAMS, = run.take_args(rest="ROLLPUNCH", defaults=[
    [run.DEFAULTS["ROLLPUNCH"], run.DEFAULTS["ROLLPUNCH-STATIC"]]])

MEANWHILE = rb"(; meanwhile 'steptest --latency' judges this PC)?\n\Z"
RAW = (rb"\Arollpunch: (no access to %s \(Operation not permitted\): run as root, or use "
       rb"--parport N --timer clock as a member of the device's group \(lp\)|no raw port "
       rb"access in this kernel \(ioperm: Function not implemented\): use --parport N "
       rb"--timer clock)" + MEANWHILE)
# A song of two note-ons (C4, D4), one beat apart.
TRACK = b"\x00\x90\x3c\x40\x60\x3e\x40\x00\xff\x2f\x00"
SONG = b"MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0" + bytes([len(TRACK)]) + TRACK
CASES = [
    (["song.mid"], RAW % rb"I/O ports 0x42-0x43 and 0x61"),
    (["song.mid", "--port", "0x278", "--timer", "clock"], RAW % rb"I/O ports 0x278-0x27a"),
    (["song.mid", "--timer", "clock"],
     rb"\Arollpunch: /dev/parport3: (no such device node: load the ppdev module \(modprobe "
     rb"ppdev\); 'steptest --list' shows the ports Linux knows|Permission denied .*)" +
     MEANWHILE),
    (["song.mid", "--parport", "/dev/null", "--timer", "clock"],
     rb"\Arollpunch: /dev/null: not a parallel port device \(ppdev, /dev/parportN\)" +
     MEANWHILE),
]


class NoPermission(unittest.TestCase):
    def test_refused(self):
        self.assertTrue(PROGRAMS, "no program given")
        drop = []
        if os.geteuid() == 0:
            setpriv = shutil.which("setpriv")
            self.assertTrue(setpriv, "setpriv is needed to run the test as root")
            drop = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]
        folder = run.scratch_dir(self)
        os.chmod(folder, 0o777)  # nobody's to lock the record in
        with open(os.path.join(folder, "roll.ini"), "wb") as f:
            f.write(record.record(port=3, count=2, notes={1: 60, 2: 62},
                                  distances={1: 300, 2: 500}, baseline=100,
                                  carriagelimit=1000, carriagesteptime=1000,
                                  rollersteps=10, rollersteptime=1000,
                                  incrementtime=50000, punchtime=5000))
        with open(os.path.join(folder, "roll.mm"), "w") as f:
            f.write("punchline = 17\n")
        with open(os.path.join(folder, "song.mid"), "wb") as f:
            f.write(SONG)
        before = sorted(os.listdir(folder))
        for prog in PROGRAMS:
            for args, message in CASES:
                with self.subTest(prog=prog, args=args):
                    r = subprocess.run(drop + [prog] + args, cwd=folder,
                                       stdin=subprocess.DEVNULL, capture_output=True,
                                       timeout=TIMEOUT)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertEqual(r.stdout, b"")
                    self.assertRegex(r.stderr, message)
                    self.assertEqual(sorted(os.listdir(folder)), before, "a file left")


if __name__ == "__main__":
    unittest.main()
