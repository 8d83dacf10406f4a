"""The hardware steptest --latency on a PC where no parallel port can be
reached: run as a user with no raw port access (ioperm refused, EPERM or
ENOSYS as this machine's kernel gives it) who may open no /dev/parportN
(nobody never may), it times the clock timer's waits alone and says so in
its first line and in its summary, and gives the whole summary, a verdict
and status 0 or 1, never 2; with --record the verdict for the record too,
the status following it. It is never run as root here: as root the test
drops to nobody first, so that ioperm is refused instead of driving this
machine's own ports.

usage: noport_test.py [STEPTEST [SOURCEDIR]]"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from rolltest import run

STEPTEST, TOP = run.take_args("STEPTEST", "SOURCEDIR")

NOPORT = b"no parallel port reachable: this PC's timing alone, no coil touched\n"
HEAD = re.compile(rb"Latency test: 1\.[0-9] s, [0-9]+ waits of 1193 ticks \(999\.8 us\) on "
                  rb"the clock timer\n")
CONDITION = re.compile(rb"\nConditions:\n  parallel port   none reachable: raw access refused "
                       rb"\(ioperm: (Operation not permitted|Function not implemented)[^)]*\); "
                       rb"[^\n]+\n  scheduling ")
VERDICT = re.compile(rb"\nVerdict: the worst lateness, (-?[0-9]+\.[0-9]) us, is (very good|usable|"
                     rb"not for software stepping|unusable)[^\n]*\.\n")
RECORD = re.compile(rb"\nFor the record: that is ([0-9]+\.[0-9]) % of its shortest wait, "
                    rb"1000\.0 us \(half its carriage step time, 2000 us\): (fit for this "
                    rb"record|marginal: expect a rough motor at this step time|not fit: a step "
                    rb"this late on a loaded motor is a lost one)\.\nThe shortest step time "
                    rb"this PC keeps under 10 %: ([0-9]+) us ")
PROVISIONAL = b"\nProvisional: in 1."


def drop():
    """The command prefix that makes the program nobody when the test is root."""
    if os.geteuid() != 0:
        return []
    setpriv = shutil.which("setpriv")
    assert setpriv, "setpriv is needed to run the test as root"
    return [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]


class NoPort(unittest.TestCase):
    def latency(self, *args):
        r = subprocess.run(drop() + [STEPTEST, "--latency", "1"] + list(args),
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertEqual(r.stderr, b"")
        out = r.stdout
        self.assertTrue(out.startswith(NOPORT), out[:300])
        summary = out[len(NOPORT):]
        self.assertTrue(HEAD.match(summary), summary[:300])
        self.assertEqual(summary.split(b"\n")[1] + b"\n", NOPORT, "the summary's own line")
        self.assertRegex(summary, CONDITION)
        self.assertIn(PROVISIONAL, summary)
        verdict = VERDICT.search(summary)
        self.assertTrue(verdict, summary)
        self.assertIn(r.returncode, (0, 1))
        return r.returncode, summary, verdict

    def test_the_pc_alone(self):
        """No option, and --timer clock: the PC alone, the status of the band."""
        for args in ([], ["--timer", "clock"]):
            with self.subTest(args=args):
                status, _, verdict = self.latency(*args)
                good = verdict.group(2) in (b"very good", b"usable")
                self.assertEqual(status, 0 if good else 1)

    def test_with_the_record(self):
        """--record: the record's verdict, a shortest step time that agrees
        with the worst lateness (to its tenth), the status of that verdict."""
        folder = tempfile.mkdtemp(prefix="noport-")
        self.addCleanup(shutil.rmtree, folder)
        os.chmod(folder, 0o755)  # nobody reads the record in it
        record = os.path.join(folder, "roll.ini")
        shutil.copy(os.path.join(TOP, "examples", "roll.ini"), record)
        os.chmod(record, 0o644)
        status, summary, verdict = self.latency("--record", record)
        m = RECORD.search(summary)
        self.assertTrue(m, summary)
        self.assertEqual(status, 0 if m.group(2) == b"fit for this record" else 1)
        # The worst lateness lies in [w, w + 0.1) us: the shortest step time
        # is the whole microsecond above twenty times it.
        w, share, shortest = float(verdict.group(1)), float(m.group(1)), int(m.group(3))
        self.assertLessEqual(int(20 * w + 1e-9) + 1, shortest)
        self.assertLessEqual(shortest, int(20 * (w + 0.1)) + 1)
        self.assertAlmostEqual(share, w / 10, delta=0.11)


if __name__ == "__main__":
    unittest.main()
