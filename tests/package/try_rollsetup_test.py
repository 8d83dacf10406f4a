"""try-rollsetup.sh on a machine that lacks a build tool: one line naming the
apt-get command that installs it, status 1, nothing built.

    try_rollsetup_test.py SOURCEDIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1))
TOOLS = ["cmake", "g++", "make", "python3"]


class MissingTool(unittest.TestCase):
    def run_without(self, missing):
        """The script, copied alone into a scratch tree, with a PATH that has
        every program of /usr/bin and /bin but the missing ones."""
        with tempfile.TemporaryDirectory() as tmp:
            bindir = os.path.join(tmp, "bin")
            os.mkdir(bindir)
            for d in ["/usr/bin", "/bin"]:
                for name in os.listdir(d):
                    link = os.path.join(bindir, name)
                    if name not in missing and not os.path.lexists(link):
                        os.symlink(os.path.join(d, name), link)
            tree = os.path.join(tmp, "tree")
            os.mkdir(tree)
            shutil.copy(os.path.join(SOURCE, "try-rollsetup.sh"), tree)
            r = subprocess.run(["/bin/bash", os.path.join(tree, "try-rollsetup.sh")],
                               env={"PATH": bindir, "HOME": tmp}, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=60)
            return r, sorted(os.listdir(tree))

    def test_names_the_command_that_installs_what_is_missing(self):
        for missing in [[t] for t in TOOLS] + [TOOLS]:
            with self.subTest(missing=missing):
                r, left = self.run_without(missing)
                names = " ".join(missing)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(r.stderr.decode(),
                                 "try-rollsetup.sh: missing %s; install with: "
                                 "sudo apt-get install %s\n" % (names, names))
                self.assertEqual(left, ["try-rollsetup.sh"])


if __name__ == "__main__":
    unittest.main()
