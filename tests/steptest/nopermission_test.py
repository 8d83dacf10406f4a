"""The hardware steptest without port permission: one line on stderr, no
output, status 1. It is never run as root here: as root the test drops to
nobody first, so that ioperm is refused instead of driving this machine's
own ports.

usage: nopermission_test.py STEPTEST..."""

import os
import re
import shutil
import subprocess
import sys
import unittest

from rolltest.terminal import TIMEOUT

PROGRAMS = sys.argv[1:]
del sys.argv[1:]

# The reason in brackets is the system's (EPERM normally; some sandboxes
# have no ioperm at all).
MESSAGE = re.compile(rb"steptest: no access to I/O ports 0x378, 0x42-0x43 and 0x61 "
                     rb"\([^()\n]+\): run as root or with CAP_SYS_RAWIO\n\Z")


class NoPermission(unittest.TestCase):
    def test_refused(self):
        self.assertTrue(PROGRAMS, "no program given")
        for prog in PROGRAMS:
            argv = [prog]
            if os.geteuid() == 0:
                setpriv = shutil.which("setpriv")
                self.assertTrue(setpriv, "setpriv is needed to run the test as root")
                argv = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", prog]
            with self.subTest(prog=prog):
                r = subprocess.run(argv, input=b"1000\n2000\n", capture_output=True,
                                   timeout=TIMEOUT)
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertEqual(r.stdout, b"")
                self.assertRegex(r.stderr, MESSAGE)


if __name__ == "__main__":
    unittest.main()
