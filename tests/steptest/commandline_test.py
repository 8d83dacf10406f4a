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
# A song of two note-ons (C4, D4), one beat apart.
TRACK = b"\x00\x90\x3c\x40\x60\x3e\x40\x00\xff\x2f\x00"
SONG = b"MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0" + bytes([len(TRACK)]) + TRACK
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

    def test_outputs_never_replace_what_the_run_reads(self):
        # One check for both programs; the simulated PC's has both outputs.
        # An output is never the record --record reads, its sizes file or
        # its lock (names with no file yet included), nor the song --song
        # reads, nor the other output: a usage error, nothing touched.
        folder = run.scratch_dir(self)
        path = os.path.join(folder, "roll.ini")
        # A record a song runs on: the song's two notes on holes 1 and 2.
        rec = record.record(baseline=240, carriagelimit=9500, carriagesteptime=2000,
                            rollersteps=40, rollersteptime=3000, incrementtime=120000,
                            punchtime=15000, count=2, notes={1: 60, 2: 62},
                            distances={1: 300, 2: 600})
        with open(path, "wb") as f:
            f.write(rec)
        alias = os.path.join(folder, "same.ini")
        os.link(path, alias)  # another name of the same file
        song = os.path.join(folder, "song.mid")
        with open(song, "wb") as f:
            f.write(SONG)
        sizes, lock = os.path.join(folder, "roll.mm"), os.path.join(folder, ".roll.ini.lock")
        new = os.path.join(folder, "new.csv")
        latency = ["--latency", "1"]
        cases = []
        for option, args in (("--histogram", latency), ("--vcd", [])):
            cases += [
                (args + ["--record", path, option, alias],
                 "%s %s would replace the record --record reads" % (option, alias)),
                (args + ["--record", path, option, sizes],
                 "%s %s would replace the record's sizes file" % (option, sizes)),
                (args + ["--record", path, option, lock],
                 "%s %s would replace the record's lock file" % (option, lock))]
        cases += [
            (["--song", song, "--record", path, "--vcd", song],
             "--vcd %s would replace the song --song reads" % song),
            (latency + ["--histogram", new, "--vcd", os.path.join(folder, ".", "new.csv")],
             "--histogram %s and --vcd %s/./new.csv would be one file" % (new, folder)),
            (latency + ["--histogram", song, "--vcd", song],
             "--histogram %s and --vcd %s would be one file" % (song, song))]
        for args, message in cases:
            with self.subTest(args=args):
                r = subprocess.run([SIM, *args], stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=TIMEOUT)
                self.assertEqual((r.returncode, r.stdout, r.stderr.decode()),
                                 (2, b"", "steptest-sim: %s\nTry 'steptest-sim --help' for "
                                  "more information.\n" % message))
                self.assertEqual(sorted(os.listdir(folder)), ["roll.ini", "same.ini", "song.mid"])
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), rec)
                with open(song, "rb") as f:
                    self.assertEqual(f.read(), SONG)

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
