"""qemutrace on a small QEMU trace: every parallel port write as one line in
trace order (6 decimals, two-digit hex), --from, --intervals, and the exact
messages and statuses for a bad line, a missing file and a bad command line.

usage: qemutrace_test.py [QEMUTRACE]"""

import os
import subprocess
import unittest

from rolltest import run as testrun

QEMUTRACE, = testrun.take_args("QEMUTRACE")
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture.trace")

LINES = [
    "1797797400.000100 0x02 0xcc",
    "1797797400.000150 0x00 0xaa",
    "1797797401.500000 0x00 0x0c",
    "1797797401.516800 0x00 0x06",
    "1797797401.533600 0x00 0x03",
    "1797797401.533600 0x00 0x09",
    "1797797401.550400 0x00 0x60",
    "1797797401.550401 0x02 0x04",
    "1797797401.567200 0x00 0x00",
]
USAGE = b"usage: qemutrace [--intervals] [--from SECONDS] TRACE\n"
BADLINE = (b"cannot read this parallel_ioport_write line "
           b"(written with -msg timestamp=on?)")


def run(*args):
    return subprocess.run([QEMUTRACE] + list(args), capture_output=True, timeout=60)


class QemuTrace(unittest.TestCase):
    def setUp(self):
        self.tmp = testrun.scratch_dir(self)

    def trace(self, text):
        path = os.path.join(self.tmp, "t.trace")
        with open(path, "w") as f:
            f.write(text)
        return path

    def assertRun(self, r, status, stdout, stderr):
        self.assertEqual((r.returncode, r.stdout, r.stderr), (status, stdout, stderr))

    def test_writes(self):
        cases = [
            ([], LINES),
            # At or after the given time; a time between two writes, and one
            # after the last.
            (["--from", "1797797401.5"], LINES[2:]),
            (["--from", "1797797401.533601"], LINES[6:]),
            (["--from", "1797797402"], []),
        ]
        for args, want in cases:
            with self.subTest(args=args):
                out = "".join(line + "\n" for line in want).encode()
                self.assertRun(run(*args, FIXTURE), 0, out, b"")

    def test_time_and_bytes_written_in_one_form(self):
        path = self.trace("7@12.5:parallel_ioport_write write [HW] addr 0x2 val 0xC\r\n"
                          "7@13:parallel_ioport_write write [SW] addr 0x00 val 0xFF\n")
        self.assertRun(run(path), 0, b"12.500000 0x02 0x0c\n13.000000 0x00 0xff\n", b"")

    def test_intervals(self):
        # Data register writes from 1797797401.5 on: 16,800 us apart but one
        # pair in the same microsecond; the control register write is left out.
        self.assertRun(run("--from", "1797797401.5", "--intervals", FIXTURE), 0,
                       b"data register write intervals: count 5, median 16800.0 us, "
                       b"p99 16800.0 us, max 16800.0 us\n", b"")
        self.assertRun(run("--intervals", self.trace("")), 0,
                       b"data register write intervals: count 0, median 0.0 us, "
                       b"p99 0.0 us, max 0.0 us\n", b"")

    def test_bad_lines(self):
        with open(FIXTURE) as f:
            lines = f.readlines()
        bad = "parallel_ioport_write write [SW] addr 0x00 val 0x0c"
        path = self.trace("".join(lines[:6] + [bad + "\n"] + lines[6:]))
        for args in ([], ["--intervals"]):
            with self.subTest(args=args):
                self.assertRun(run(*args, path), 1, b"",
                               b"qemutrace: %s:7: %s: %s\n" %
                               (path.encode(), BADLINE, bad.encode()))
        # A time stamp that 6 decimals cannot give as it is in the trace.
        path = self.trace("".join(lines[:3]) +
                          "5@1797797401.5000001:parallel_ioport_write write [SW] "
                          "addr 0x00 val 0x0c\n")
        self.assertRun(run(path), 1, b"",
                       b"qemutrace: %s:4: time stamp has more than 6 decimals\n" %
                       path.encode())

    def test_missing_file(self):
        path = os.path.join(self.tmp, "none.trace")
        self.assertRun(run(path), 1, b"",
                       b"qemutrace: cannot read %s: No such file or directory\n" %
                       path.encode())

    def test_bad_command_lines(self):
        for args in ([], ["--from"], ["--from", FIXTURE], ["--from", "soon", FIXTURE],
                     ["--from", "1.5x", FIXTURE], [FIXTURE, FIXTURE], ["--all", FIXTURE],
                     ["--intervals", "--intervals", FIXTURE],
                     ["--from", "1", "--from", "2", FIXTURE]):
            with self.subTest(args=args):
                self.assertRun(run(*args), 2, b"", USAGE)


if __name__ == "__main__":
    unittest.main()
