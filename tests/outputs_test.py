"""Every output the programs write besides the record (rollini plan --svg
and --pdf, rollini arrange's song, steptest-sim --vcd and --histogram, steptest
--histogram, rollpunch-sim --vcd) is a regular file or a new name: a directory, a FIFO, a
socket, a character or block device
(copies of /dev/full and of a loop device, made with mknod in the scratch
folder), a symbolic link to a missing file, or the file standard output
goes to, is refused at once and before any work, in one line naming what it
is, status 2, the node untouched and nothing left beside it; as root and as
nobody (the hardware steptest only as nobody). A FIFO is never opened: a
run that opened one would wait for a reader. A name in no folder is refused
before the latency test's first wait. "-" is refused where standard output
has the program's own report.

usage: outputs_test.py [ROLLINI [STEPTEST-SIM [ROLLPUNCH-SIM [SOURCEDIR
                       [STEPTEST...]]]]]"""

import os
import shutil
import socket
import stat
import subprocess
import time
import unittest

from rolltest import run

ROLLINI, SIM, PUNCHSIM, TOP, HARDWARE = run.take_args(
    "ROLLINI", "STEPTEST-SIM", "ROLLPUNCH-SIM", "SOURCEDIR", rest="STEPTEST", defaults=[
        run.DEFAULTS["ROLLINI"], run.DEFAULTS["STEPTEST-SIM"], run.DEFAULTS["ROLLPUNCH-SIM"],
        run.TOP, [run.DEFAULTS["STEPTEST"]]])
ROLLINI, SIM, PUNCHSIM = map(os.path.abspath, (ROLLINI, SIM, PUNCHSIM))
HARDWARE = [os.path.abspath(p) for p in HARDWARE]
NOBODY = ["--reuid=65534", "--regid=65534", "--clear-groups"]
# Refused at once: far less than the 30 s latency test asked for, or a FIFO
# open that would never end.
PROMPT = 10


def as_nobody():
    """The words that run a program as nobody, when the test runs as root."""
    return [shutil.which("setpriv")] + NOBODY if os.geteuid() == 0 else []


def look(path):
    """What a refusal must leave as it was: the node's kind, inode, device
    numbers, size and modification time."""
    st = os.lstat(path)
    return (stat.S_IFMT(st.st_mode), st.st_ino, st.st_rdev, st.st_size, st.st_mtime_ns)


class Outputs(unittest.TestCase):
    def setUp(self):
        self.dir = run.scratch_dir(self)
        os.chmod(self.dir, 0o755)  # nobody looks in, and writes nowhere
        for name, source in (("roll.ini", "examples/roll.ini"),
                             ("song.mid", "examples/odetojoy.mid")):
            shutil.copy(os.path.join(TOP, source), os.path.join(self.dir, name))
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(self.sock.close)
        self.sock.bind(os.path.join(self.dir, "socket"))
        os.mkdir(os.path.join(self.dir, "folder"))
        os.mkfifo(os.path.join(self.dir, "fifo"))
        os.symlink("missing.svg", os.path.join(self.dir, "dangling"))
        self.kinds = [("folder", "Is a directory"), ("fifo", "a FIFO, not a regular file"),
                      ("socket", "a socket, not a regular file"),
                      ("dangling", "a symbolic link to a missing file")]
        # Devices: copies made here (as root), else the system's own.
        devices = [("full", stat.S_IFCHR, os.makedev(1, 7), "/dev/full",
                    "a character device"),
                   ("loop", stat.S_IFBLK, os.makedev(7, 0), None, "a block device")]
        for name, kind, rdev, system, what in devices:
            path = os.path.join(self.dir, name)
            try:
                os.mknod(path, 0o666 | kind, rdev)
            except OSError:
                if system is None or not os.path.exists(system):
                    continue
                path = system
            self.kinds.append((path, what + ", not a regular file"))

    def outputs(self):
        """(name, the words before the output's name, the words after it,
        the message's start): every output option of every program."""
        quick = ["--latency", "30"]  # refused long before its end
        return [("rollini plan --svg", ["rollini", "plan", "song.mid", "roll.ini", "--svg"],
                 [], b"rollini: Cannot write "),
                ("rollini plan --pdf", ["rollini", "plan", "song.mid", "roll.ini", "--mm",
                                        "0.0282,0.03", "--pdf"], [], b"rollini: Cannot write "),
                ("rollini arrange", ["rollini", "arrange", "song.mid"], ["roll.ini"],
                 b"rollini: Cannot write "),
                ("steptest-sim --vcd", ["steptest-sim", "--vcd"], [],
                 b"steptest-sim: cannot write "),
                ("steptest-sim --vcd --latency", ["steptest-sim"] + quick + ["--vcd"], [],
                 b"steptest-sim: cannot write "),
                ("steptest-sim --histogram", ["steptest-sim"] + quick + ["--histogram"], [],
                 b"steptest-sim: cannot write "),
                ("rollpunch-sim --vcd", ["rollpunch-sim", "song.mid", "--dry-run", "--vcd"],
                 [], b"rollpunch-sim: cannot write ")] + \
            [("steptest --histogram", [p] + quick + ["--timer", "clock", "--histogram"], [],
              b"steptest: cannot write ") for p in HARDWARE]

    def program(self, words):
        return {"rollini": ROLLINI, "steptest-sim": SIM,
                "rollpunch-sim": PUNCHSIM}.get(words[0], words[0])

    def refused(self, argv, name, message, nobody, stdout=subprocess.PIPE):
        full = (as_nobody() if nobody else []) + argv
        listing = sorted(os.listdir(self.dir))
        path = os.path.join(self.dir, name)
        before = look(path)
        t0 = time.monotonic()
        r = subprocess.run(full, cwd=self.dir, stdin=subprocess.DEVNULL, stdout=stdout,
                           stderr=subprocess.PIPE, timeout=PROMPT)
        took = time.monotonic() - t0
        self.assertEqual((r.returncode, r.stdout or b"", r.stderr), (2, b"", message))
        self.assertLess(took, PROMPT / 2)
        self.assertEqual(look(path), before)
        self.assertEqual(sorted(os.listdir(self.dir)), listing)

    def test_what_is_not_a_regular_file(self):
        root = os.geteuid() == 0
        for label, words, after, start in self.outputs():
            # As root and as nobody; the hardware steptest never as root here.
            users = [False, True] if root else [False]
            if words[0] in HARDWARE and root:
                users = [True]
            for nobody in users:
                for name, what in self.kinds:
                    with self.subTest(output=label, name=name, nobody=nobody):
                        argv = [self.program(words)] + words[1:] + [name] + after
                        self.refused(argv, name, start + name.encode() + b": " +
                                     what.encode() + b"\n", nobody)

    def test_the_file_standard_output_goes_to(self):
        # /dev/stdout with standard output on a regular file: replacing that
        # file would lose the report (or the test's dialogue).
        out = os.path.join(self.dir, "out.txt")
        for label, words, after, start in self.outputs():
            nobody = words[0] in HARDWARE and os.geteuid() == 0
            with self.subTest(output=label):
                with open(out, "wb") as f:
                    f.write(b"kept")
                with open(out, "ab") as f:
                    argv = [self.program(words)] + words[1:] + ["/dev/stdout"] + after
                    self.refused(argv, "out.txt", start + b"/dev/stdout: the file standard "
                                 b"output goes to\n", nobody, stdout=f)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"kept")

    def test_standard_output_has_the_report(self):
        cases = [([ROLLINI, "plan", "song.mid", "--svg", "-"],
                  b"rollini: plan: --svg cannot write standard output, where the report "
                  b"goes\nTry 'rollini plan --help' for more information.\n"),
                 ([ROLLINI, "plan", "song.mid", "--pdf", "-"],
                  b"rollini: plan: --pdf cannot write standard output, where the report "
                  b"goes\nTry 'rollini plan --help' for more information.\n"),
                 ([SIM, "--vcd", "-"], b"steptest-sim: --vcd cannot write standard output, "
                  b"where the motor test goes\nTry 'steptest-sim --help' for more "
                  b"information.\n"),
                 ([SIM, "--latency", "1", "--histogram", "-"],
                  b"steptest-sim: --histogram cannot write standard output, where the "
                  b"summary goes\nTry 'steptest-sim --help' for more information.\n")]
        for argv, message in cases:
            with self.subTest(argv=argv[1:]):
                self.refused(argv, "roll.ini", message, False)

    def test_a_name_in_no_folder_before_the_first_wait(self):
        for label, words, after, start in self.outputs():
            nobody = words[0] in HARDWARE and os.geteuid() == 0
            for name, why in (("nofolder/out", b"No such file or directory"),
                              ("roll.ini/out", b"Not a directory")):
                with self.subTest(output=label, name=name):
                    argv = [self.program(words)] + words[1:] + [name] + after
                    self.refused(argv, "roll.ini", start + name.encode() + b": " + why +
                                 b"\n", nobody)

    def test_a_folder_nobody_may_write(self):
        # As nobody in the scratch folder, which is root's: refused at once,
        # for the right reason. (Run as a user, the folder is that user's.)
        if os.geteuid() != 0:
            self.skipTest("needs a folder of another user's")
        for label, words, after, start in self.outputs():
            with self.subTest(output=label):
                argv = [self.program(words)] + words[1:] + ["new.out"] + after
                self.refused(argv, "roll.ini", start + b"new.out: Permission denied\n", True)


if __name__ == "__main__":
    unittest.main()
