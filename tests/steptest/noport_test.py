"""The hardware steptest --latency on a PC where no parallel port can be
reached: run as a user with no raw port access (ioperm refused, EPERM or
ENOSYS as this machine's kernel gives it) who may open no /dev/parportN
(nobody never may), it times the clock timer's waits alone and says so in
its first line (once) and in its summary's conditions, and gives the whole
summary, a verdict and status 0 or 1, never 2; with --record the verdict is
the record's, the status following it. It is never run as root here: as root the test
drops to nobody first, so that ioperm is refused instead of driving this
machine's own ports. A set-user-ID copy (of a user who is not root) run by
nobody looks at and reads every file as nobody: a record or a folder only
its owner may read is refused as nobody is refused.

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
RECORD = re.compile(rb"\nVerdict: the worst lateness, (-?[0-9]+\.[0-9]) us, is ([0-9]+\.[0-9]) % "
                    rb"of the record's shortest wait, 1000\.0 us \(half its carriage step "
                    rb"time, 2000 us\): (fit for this record|marginal: expect a rough motor at "
                    rb"this step time|not fit: a step this late on a loaded motor is a lost "
                    rb"one|unusable: no step time a machine can use \(20 ms or less\) keeps it "
                    rb"under 10 %)\.\n")
SHORTEST = re.compile(rb"The shortest step time this PC keeps under 10 %: ([0-9]+) us ")
STALL = re.compile(rb"The worst stall came [0-9]+\.[0-9] s into the run: a wait that ended "
                   rb"[0-9]+\.[0-9] ms late\. ")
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
        self.assertEqual(summary.split(b"\n")[1], b"", "the first line said once")
        self.assertNotIn(NOPORT, summary)
        self.assertRegex(summary, CONDITION)
        self.assertIn(PROVISIONAL, summary)
        self.assertEqual(summary.count(b"\nVerdict: "), 1, summary)
        self.assertIn(r.returncode, (0, 1))
        return r.returncode, summary

    def test_the_pc_alone(self):
        """No option, and --timer clock: the PC alone, the status of the band."""
        for args in ([], ["--timer", "clock"]):
            with self.subTest(args=args):
                status, summary = self.latency(*args)
                verdict = VERDICT.search(summary)
                self.assertTrue(verdict, summary)
                good = verdict.group(2) in (b"very good", b"usable")
                self.assertEqual(status, 0 if good else 1)

    def test_with_the_record(self):
        """--record: the record's verdict, the run's only one; a shortest step
        time that agrees with the worst lateness (to its tenth), or, for a
        stall no usable step time keeps, the stall named and no command; the
        status of that verdict."""
        folder = tempfile.mkdtemp(prefix="noport-")
        self.addCleanup(shutil.rmtree, folder)
        os.chmod(folder, 0o755)  # nobody reads the record in it
        record = os.path.join(folder, "roll.ini")
        shutil.copy(os.path.join(TOP, "examples", "roll.ini"), record)
        os.chmod(record, 0o644)
        status, summary = self.latency("--record", record)
        self.assertNotRegex(summary, VERDICT)
        m = RECORD.search(summary)
        self.assertTrue(m, summary)
        self.assertEqual(status, 0 if m.group(3) == b"fit for this record" else 1)
        w, share = float(m.group(1)), float(m.group(2))
        self.assertAlmostEqual(share, w / 10, delta=0.11)
        if m.group(3).startswith(b"unusable"):
            self.assertGreaterEqual(w, 1000.0)
            self.assertRegex(summary, STALL)
            self.assertNotIn(b"rollini set", summary)
            return
        # The worst lateness lies in [w, w + 0.1) us: the shortest step time
        # is the whole microsecond above twenty times it.
        shortest = int(SHORTEST.search(summary).group(1))
        self.assertLessEqual(int(20 * w + 1e-9) + 1, shortest)
        self.assertLessEqual(shortest, int(20 * (w + 0.1)) + 1)


OWNER = 65533  # the set-user-ID copy's owner: neither root nor nobody


@unittest.skipUnless(os.geteuid() == 0, "needs root to make another user's files")
class SetUserId(unittest.TestCase):
    """A copy of the program owned by OWNER with the set-user-ID bit, run by
    nobody: it has OWNER's privileges until it gives them up, which gain it
    no port (ioperm needs a capability) but OWNER's files. The record and
    the output's folder are OWNER's alone: looked at or read with OWNER's
    privileges, the run would tell nobody their step times, that a path is
    missing or what kind of file it is."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="setuid-")
        self.addCleanup(shutil.rmtree, self.dir)
        os.chmod(self.dir, 0o755)
        self.copy = os.path.join(self.dir, "steptest")
        shutil.copy(STEPTEST, self.copy)
        os.chown(self.copy, OWNER, OWNER)
        os.chmod(self.copy, 0o4755)
        self.own = os.path.join(self.dir, "own")  # OWNER's folder alone
        os.mkdir(self.own)
        os.mkdir(os.path.join(self.own, "sub"))
        self.record = os.path.join(self.dir, "roll.ini")
        shutil.copy(os.path.join(TOP, "examples", "roll.ini"), self.record)
        for path, mode in ((self.own, 0o700), (self.record, 0o600)):
            os.chown(path, OWNER, OWNER)
            os.chmod(path, mode)

    def test_files_are_looked_at_as_the_user(self):
        denied = os.strerror(13)  # Permission denied
        cases = [
            (["--record", self.record], 1,
             "steptest: cannot read the record %s: %s\n" % (self.record, denied)),
            (["--record", os.path.join(self.own, "none.ini")], 1,
             "steptest: cannot read the record %s/none.ini: %s\n" % (self.own, denied)),
            (["--histogram", os.path.join(self.own, "sub")], 2,
             "steptest: cannot write %s/sub: %s\n" % (self.own, denied)),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                r = subprocess.run(drop() + [self.copy, "--latency", "1"] + args,
                                   stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=60)
                self.assertEqual((r.returncode, r.stdout, r.stderr.decode()),
                                 (status, b"", message))


if __name__ == "__main__":
    unittest.main()
