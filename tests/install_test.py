"""Installing puts every program and its man page in place, and each man
page formats without a warning.

usage: install_test.py CMAKE BUILD-DIR PROGRAM..."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from rolltest import run

CMAKE, BUILD = run.take_args(2)
PROGRAMS = sys.argv[1:]
del sys.argv[1:]


class Install(unittest.TestCase):
    def test_programs_and_pages(self):
        self.assertTrue(PROGRAMS, "no program given")
        with tempfile.TemporaryDirectory() as root:
            subprocess.run([CMAKE, "--install", BUILD, "--prefix", root], check=True,
                           stdout=subprocess.DEVNULL)
            for name in PROGRAMS:
                with self.subTest(name=name):
                    prog = os.path.join(root, "bin", name)
                    self.assertTrue(os.access(prog, os.X_OK), "%s not installed" % prog)
                    page = os.path.join(root, "share", "man", "man1", name + ".1")
                    self.assertTrue(os.path.isfile(page), "%s not installed" % page)
                    if shutil.which("groff"):
                        r = subprocess.run(["groff", "-man", "-ww", "-z", page],
                                           capture_output=True)
                        self.assertEqual((r.returncode, r.stderr), (0, b""), page)


if __name__ == "__main__":
    unittest.main()
