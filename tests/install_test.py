"""Installing puts every program and its man page in place; each man page
names the project's version and formats without a warning.

usage: install_test.py [CMAKE [BUILD-DIR [VERSION [PROGRAM...]]]]"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from rolltest import run


def project_version():
    """The version in project() of the top-level CMakeLists.txt."""
    with open(os.path.join(run.TOP, "CMakeLists.txt")) as f:
        return re.search(r"^project\(rollpunch VERSION ([0-9.]+)", f.read(), re.M).group(1)


CMAKE, BUILD, VERSION, PROGRAMS = run.take_args(
    "CMAKE", "BUILD-DIR", "VERSION", rest="PROGRAM",
    defaults=["cmake", run.BUILD, project_version(),
              ["rollsetup", "rollini", "steptest-sim", "steptest"]])


class Install(unittest.TestCase):
    def test_programs_and_pages(self):
        self.assertTrue(PROGRAMS, "no program given")
        groff = shutil.which("groff")
        self.assertTrue(groff, "no groff to format the pages (Debian package groff-base)")
        with tempfile.TemporaryDirectory() as root:
            subprocess.run([CMAKE, "--install", BUILD, "--prefix", root], check=True,
                           stdout=subprocess.DEVNULL)
            for name in PROGRAMS:
                with self.subTest(name=name):
                    prog = os.path.join(root, "bin", name)
                    self.assertTrue(os.access(prog, os.X_OK), "%s not installed" % prog)
                    page = os.path.join(root, "share", "man", "man1", name + ".1")
                    self.assertTrue(os.path.isfile(page), "%s not installed" % page)
                    with open(page) as f:
                        th = f.readline()
                    self.assertRegex(th, r'^\.TH %s 1 "[^"]*" "rollpunch %s" ' % (
                        re.escape(name.upper()), re.escape(VERSION)))
                    r = subprocess.run([groff, "-man", "-ww", "-z", page],
                                       capture_output=True)
                    self.assertEqual((r.returncode, r.stderr), (0, b""), page)


if __name__ == "__main__":
    unittest.main()
