"""try-rollsetup.sh on a machine that lacks a build tool: one line naming the
apt-get command that installs it, status 1, nothing built. With the tools
but without Python, in a copy of the tree: it builds the editor without
looking for GoogleTest or Python and opens it on a copy of the example.

    try_rollsetup_test.py [SOURCEDIR]    (default: the tree this file is in)
"""
import os
import shutil
import subprocess
import tempfile
import unittest

from rolltest import run

SOURCE, = map(os.path.abspath, run.take_args("SOURCEDIR"))
TOOLS = ["cmake", "g++", "make"]


def bin_without(tmp, missing):
    """A folder with every program of /usr/bin and /bin but those named in
    missing, to be the whole PATH."""
    bindir = os.path.join(tmp, "bin")
    os.mkdir(bindir)
    for d in ["/usr/bin", "/bin"]:
        for name in os.listdir(d):
            link = os.path.join(bindir, name)
            if not any(name == m or name.startswith(m + ".") for m in missing) and \
                    not os.path.lexists(link):
                os.symlink(os.path.join(d, name), link)
    return bindir


class MissingTool(unittest.TestCase):
    def run_without(self, missing):
        """The script, copied alone into a scratch tree, with a PATH that
        lacks the missing programs."""
        with tempfile.TemporaryDirectory() as tmp:
            bindir = bin_without(tmp, missing)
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


class Build(unittest.TestCase):
    def test_builds_the_editor_without_the_tests(self):
        tmp = run.scratch_dir(self)
        tree = os.path.join(tmp, "tree")
        shutil.copytree(SOURCE, tree, symlinks=True, ignore=lambda d, names: [
            n for n in names if d == SOURCE and (n == ".git" or n.startswith("build") or
                                                  n.startswith("obj-"))])
        bindir = bin_without(tmp, ["python3", "python"])
        scratch = os.path.join(tmp, "scratch")
        os.mkdir(scratch)
        r = subprocess.run(["/bin/bash", os.path.join(tree, "try-rollsetup.sh")],
                           env={"PATH": bindir, "HOME": tmp, "TMPDIR": scratch},
                           input=b"\n" * 400, capture_output=True, timeout=600)
        self.assertEqual(r.returncode, 0, r.stdout[-2000:] + r.stderr[-2000:])
        # Every Enter keeps the example as it was.
        made = os.listdir(scratch)
        self.assertEqual(len(made), 1, made)
        with open(os.path.join(scratch, made[0], "roll.ini"), "rb") as f, \
                open(os.path.join(SOURCE, "examples", "roll.ini"), "rb") as g:
            self.assertEqual(f.read(), g.read())
        self.assertTrue(r.stdout.endswith(b"(record in %s/roll.ini, exit status 0)\n" %
                                          os.path.join(scratch, made[0]).encode()),
                        r.stdout[-300:])
        # Neither GoogleTest nor Python was looked for.
        with open(os.path.join(tree, "build", "CMakeCache.txt")) as f:
            cache = f.read()
        self.assertIn("\nBUILD_TESTING:BOOL=OFF\n", cache)
        for name in ("GTest", "GTEST", "Python"):
            self.assertNotIn("\n" + name, cache)


if __name__ == "__main__":
    unittest.main()
