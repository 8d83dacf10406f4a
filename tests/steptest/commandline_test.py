"""The command lines of steptest-sim and the hardware steptest: --help,
--version, --list, and refused arguments (status 2, one line naming the
fault and one pointing to --help, before anything is touched). The hardware program is never run as root here: as root the test
drops to nobody first.

usage: commandline_test.py [STEPTEST-SIM [STEPTEST...]]"""

import os
import re
import shutil
import subprocess
import unittest

from rolltest import record, run
from rolltest.terminal import TIMEOUT

SIM, HARDWARE = run.take_args("STEPTEST-SIM", rest="STEPTEST", defaults=[
    run.DEFAULTS["STEPTEST-SIM"], [run.DEFAULTS["STEPTEST"], run.DEFAULTS["STEPTEST-STATIC"]]])
SIM_USAGE = b"usage: steptest-sim [--timer pit|clock] [--vcd FILE] [--dead-timer] [--record FILE]\n"
USAGE = b"usage: steptest [--port ADDR | --parport DEV] [--timer pit|clock] [--record FILE]\n"

# Arguments refused by both programs or by one, with the message.
REFUSED = (
    (None, ["--bogus"], b"unknown option '--bogus'"),
    (None, ["--timer", "tsc"], b"--timer: 'tsc' is neither pit nor clock"),
    (None, ["--timer"], b"option '--timer' needs a value"),
    (None, ["x"], b"unexpected argument 'x'"),
    (None, ["--help", "-x"], b"unknown option '-x'"),
    (None, ["--period", "119"], b"--period goes with --latency"),
    (None, ["--latency", "--period=0"], b"--period: '0' is not a number of ticks (1 to 65535)"),
    ("sim", ["--port", "0x278"], b"unknown option '--port'"),
    ("hw", ["--port", "0x1z"],
     b"--port: '0x1z' is not an I/O address (0x1 to 0xffff in hex, or 1 to 65535)"),
    ("hw", ["--port", "0x278", "--parport", "0"], b"--port and --parport exclude each other"),
    ("hw", ["--list", "--port", "0x278"], b"--list takes no other option"),
    ("hw", ["--vcd", "x.vcd"], b"unknown option '--vcd'"),
    ("hw", ["--virtual-time"], b"unknown option '--virtual-time'"),
    (None, ["--travel"], b"--travel needs --record FILE, or --steps N and --step-time TICKS"),
    (None, ["--feed", "0"], b"--feed: '0' is not a number of increments (1 to 1000000)"),
    (None, ["--sweep", "--feed", "2", "--record", "r"], b"--sweep goes with --travel"),
    (None, ["--travel", "--latency"], b"--latency and --travel exclude each other"),
    (None, ["--song", "s.mid"], b"--song needs --record FILE"),
    (None, ["--song", "s.mid", "--record", "r", "--transpose", "x"],
     b"--transpose takes a number from -24 to 24, not 'x'"),
    (None, ["--from", "2"], b"--from goes with --song"),
)


def unprivileged():
    if os.geteuid() != 0:
        return []
    setpriv = shutil.which("setpriv")
    if not setpriv:
        raise AssertionError("setpriv (util-linux) is needed to run steptest as root")
    return [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]


class CommandLine(unittest.TestCase):
    def programs(self):
        """(kind, argv prefix, program name, usage line) of each program."""
        progs = [("sim", [SIM], b"steptest-sim", SIM_USAGE)]
        if HARDWARE:
            drop = unprivileged()
            progs += [("hw", drop + [p], b"steptest", USAGE) for p in HARDWARE]
        return progs

    def test_refused(self):
        for kind, argv, name, usage in self.programs():
            for only, args, message in REFUSED:
                if only not in (None, kind):
                    continue
                with self.subTest(argv=argv[-1], args=args):
                    r = subprocess.run(argv + args, input=b"1000\n2000\n", capture_output=True,
                                       timeout=TIMEOUT)
                    # Nothing touched: no questions, and for the simulated PC
                    # not even its final state line.
                    self.assertEqual((r.returncode, r.stdout, r.stderr),
                                     (2, b"", name + b": " + message + b"\nTry '" + name +
                                      b" --help' for more information.\n"))

    def test_outputs_never_replace_the_record(self):
        # One check for both programs; the simulated PC's has both outputs.
        folder = run.scratch_dir(self)
        path = os.path.join(folder, "roll.ini")
        rec = record.record(carriagesteptime=2000, rollersteptime=3000)
        with open(path, "wb") as f:
            f.write(rec)
        alias = os.path.join(folder, "same.ini")
        os.link(path, alias)  # another name of the same file
        for option, args in (("--histogram", ["--latency", "1"]), ("--vcd", [])):
            with self.subTest(option=option):
                r = subprocess.run([SIM, *args, "--record", path, option, alias],
                                   stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=TIMEOUT)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (2, b"", b"steptest-sim: %s %s would replace the record "
                                  b"--record reads\nTry 'steptest-sim --help' for more "
                                  b"information.\n" % (option.encode(), alias.encode())))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), rec)

    def test_help(self):
        for _, argv, name, usage in self.programs():
            for args in (["--help"], ["-h"], ["--timer", "tsc", "-h", "x"]):
                with self.subTest(argv=argv[-1], args=args):
                    r = subprocess.run(argv + args, stdin=subprocess.DEVNULL,
                                       capture_output=True, timeout=TIMEOUT)
                    self.assertEqual((r.returncode, r.stderr), (0, b""))
                    self.assertTrue(r.stdout.startswith(usage), r.stdout)
                    # A line for each option the usage names, and no other.
                    text = r.stdout.decode()
                    synopsis = text.split("\n\n", 1)[0]
                    listed = re.findall(r"^  (--[a-z-]+)", text, re.M)
                    self.assertEqual(sorted(listed),
                                     sorted(set(re.findall(r"--[a-z-]+", synopsis))))

    def test_version(self):
        with open(os.path.join(run.TOP, "debian", "changelog")) as f:
            version = f.readline().split("(")[1].split(")")[0].encode()
        for _, argv, name, _ in self.programs():
            for args in (["--version"], ["--timer", "clock", "--version"]):
                with self.subTest(argv=argv[-1], args=args):
                    r = subprocess.run(argv + args, stdin=subprocess.DEVNULL,
                                       capture_output=True, timeout=TIMEOUT)
                    self.assertEqual((r.returncode, r.stdout, r.stderr),
                                     (0, name + b" (rollpunch) " + version + b"\n", b""))

    def test_list(self):
        for _, argv, _, _ in self.programs()[1:]:
            with self.subTest(argv=argv[-1]):
                r = subprocess.run(argv + ["--list"], stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=TIMEOUT)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                # This machine's ports, one a line, or the line that says
                # there are none.
                lines = r.stdout.decode().splitlines()
                self.assertTrue(lines, r.stdout)
                for line in lines:
                    self.assertRegex(line, r"^(parport\d+  /dev/parport\d+  (0x[0-9a-f]+|\?)  .*"
                                     r"  drivers: .*|no parallel ports known to Linux .*)$")


if __name__ == "__main__":
    unittest.main()
