"""Installing puts every program and its man page in place; each man page
names the project's version and formats without a warning. The README
installed beside the examples names installed things only, and the rollini
examples of it and of the installed rollini(1) print what they show; the
waveform script's Python runs where it is installed.

usage: install_test.py [CMAKE [BUILD-DIR [VERSION [PROGRAM...]]]]"""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from rolltest import examples, run

CMAKE, BUILD, VERSION, PROGRAMS = run.take_args(
    "CMAKE", "BUILD-DIR", "VERSION", rest="PROGRAM",
    defaults=["cmake", run.BUILD, run.project_version(),
              ["rollsetup", "rollini", "steptest-sim", "steptest"]])


def configured_prefix():
    """CMAKE_INSTALL_PREFIX of the build, which the installed README's paths
    start with."""
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        return re.search(r"^CMAKE_INSTALL_PREFIX:PATH=(.*)$", f.read(), re.M).group(1)


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="rollpunch-install.")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.root], check=True,
                       stdout=subprocess.DEVNULL)
        cls.prefix = configured_prefix()
        with open(os.path.join(cls.root, "share", "doc", "rollpunch", "README.md")) as f:
            cls.readme = f.read()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    def installed(self, path):
        """Where an installed path the README names lies in the scratch root."""
        self.assertTrue(path.startswith(self.prefix + "/"), path)
        return os.path.join(self.root, path[len(self.prefix) + 1:])

    def test_programs_and_pages(self):
        self.assertTrue(PROGRAMS, "no program given")
        groff = shutil.which("groff")
        self.assertTrue(groff, "no groff to format the pages (Debian package groff-base)")
        for name in PROGRAMS:
            with self.subTest(name=name):
                prog = os.path.join(self.root, "bin", name)
                self.assertTrue(os.access(prog, os.X_OK), "%s not installed" % prog)
                page = os.path.join(self.root, "share", "man", "man1", name + ".1")
                self.assertTrue(os.path.isfile(page), "%s not installed" % page)
                with open(page) as f:
                    th = f.readline()
                self.assertRegex(th, r'^\.TH %s 1 "[^"]*" "rollpunch %s" ' % (
                    re.escape(name.upper()), re.escape(VERSION)))
                r = subprocess.run([groff, "-man", "-ww", "-z", page], capture_output=True)
                self.assertEqual((r.returncode, r.stderr), (0, b""), page)

    def test_the_readme_names_what_is_installed(self):
        for tree_only in ("build/", "man -l", "source tree -->", "test-all", "tests/",
                          "docs/", "cmake"):
            self.assertNotIn(tree_only, self.readme)
        # What the install puts in the package's own folders (README.Debian
        # and the system's programs are not its to install).
        ours = r"/share/(doc/rollpunch/examples|rollpunch)/[\w/.-]*\w"
        named = {m.group(0) for m in re.finditer(re.escape(self.prefix) + ours, self.readme)}
        for name in ("examples/roll.ini", "examples/odetojoy.mid", "examples/odetojoy.py",
                     "examples/prelude.mid", "examples/prelude.py",
                     "rollpunch/plot-waveforms.sh"):
            self.assertTrue(any(n.endswith(name) for n in named), name)
        for path in named:
            self.assertTrue(os.path.exists(self.installed(path)), path)

    def test_the_rollini_examples_of_the_readme_and_the_man_page(self):
        with open(os.path.join(self.root, "share", "man", "man1", "rollini.1")) as f:
            page = examples.manblocks(f.read(), docdir=None)
        found = re.findall(r"```\n\$ cd (\S+)\n\$ rollini ([^\n]*)\n(.*?)```",
                           self.readme + page, re.S)
        self.assertGreaterEqual(len(found), 5)
        for folder, args, shown in found:
            with self.subTest(args):
                r = subprocess.run([os.path.join(self.root, "bin", "rollini"), *args.split()],
                                   capture_output=True, text=True,
                                   cwd=self.installed(folder), timeout=20)
                self.assertEqual((r.stdout, r.stderr), (shown, ""))

    def test_the_waveform_scripts_python_runs_where_installed(self):
        share = os.path.join(self.root, "share", "rollpunch")
        self.assertTrue(os.access(os.path.join(share, "plot-waveforms.sh"), os.X_OK))
        with tempfile.TemporaryDirectory() as work:
            r = subprocess.run(
                ["python3", os.path.join(share, "waveforms.py"),
                 os.path.join(run.TOP, "docs", "steptest-waveforms.vcd"), "12000", "8000",
                 "waves.dat", "waves.png"], capture_output=True, text=True, cwd=work,
                env=dict(os.environ, PYTHONPATH=share), timeout=60)
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            self.assertIn("set output 'waves.png'\n", r.stdout)
            self.assertEqual(r.stdout.count("set title 'Test "), 6)
            self.assertGreater(os.path.getsize(os.path.join(work, "waves.dat")), 0)


if __name__ == "__main__":
    unittest.main()
