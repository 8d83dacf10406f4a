"""trace2vcd on a small QEMU trace: the data register writes become the
dump's changes at their time stamps (two in one microsecond kept apart by
1 ns), control register writes and other lines are left out, port B stays
unknown; --from sets time 0 and drops earlier writes; a line that cannot be
read is named and no dump is written.

usage: trace2vcd_test.py [TRACE2VCD]"""

import os
import subprocess
import unittest

from rolltest import run, vcdread

TRACE2VCD, = run.take_args("TRACE2VCD")
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture.trace")


def dump_of(args, **kw):
    return subprocess.run([TRACE2VCD] + args, capture_output=True, **kw)


PROGRAM = [(0x0c, 1500000000), (0x06, 1516800000), (0x03, 1533600000),
           (0x09, 1533600001), (0x60, 1550400000), (0x00, 1567200000)]


class Trace2Vcd(unittest.TestCase):
    def setUp(self):
        self.tmp = run.scratch_dir(self)
        self.out = os.path.join(self.tmp, "t.vcd")

    def changes(self, text):
        timescale, names, initial, steps = vcdread.parse(text)
        self.assertEqual(timescale, "1ns")
        self.assertEqual(set(initial.values()), {"x"})
        states = vcdread.replay(initial, steps)
        self.assertTrue(all(g == "x" and s == "x" for _, _, g, s in states),
                        "port B lines known")
        return [(t, b) for t, b, _, _ in states]

    def test_whole_trace(self):
        # Time 0 is the first write (to the control register, 100 us in).
        r = dump_of([FIXTURE, self.out])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        with open(self.out) as f:
            got = self.changes(f.read())
        self.assertEqual(got, [(50000, 0xaa)] + [(t - 100000, b) for b, t in PROGRAM])

    def test_from_on_standard_input_and_output(self):
        # Time 0 at --from, the firmware's probe left out; the first write
        # falls on time 0 and goes 1 ns after the initial values.
        with open(FIXTURE, "rb") as f:
            r = dump_of(["--from", "1797797401.5", "-", "-"], stdin=f)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.changes(r.stdout.decode()),
                         [(1, 0x0c)] + [(t - 1500000000, b) for b, t in PROGRAM[1:]])

    def test_unreadable_line_is_named_and_no_dump_written(self):
        # A write line without a time stamp: status 1.
        bad = os.path.join(self.tmp, "bad.trace")
        with open(FIXTURE) as f:
            lines = f.readlines()
        lines.insert(6, "parallel_ioport_write write [SW] addr 0x00 val 0x0c\n")
        with open(bad, "w") as f:
            f.writelines(lines)
        r = dump_of([bad, self.out])
        self.assertEqual((r.returncode, r.stdout), (1, b""))
        self.assertTrue(r.stderr.startswith(b"trace2vcd: %s:7: cannot read" % bad.encode()),
                        r.stderr)
        self.assertFalse(os.path.exists(self.out), "a dump was written for a bad trace")

    def test_refusals(self):
        for args in (["--from", "soon", FIXTURE, self.out], [FIXTURE], []):
            with self.subTest(args=args):
                r = dump_of(args)
                self.assertEqual((r.returncode, r.stderr),
                                 (2, b"usage: trace2vcd [--from SECONDS] TRACE VCD\n"))
        r = dump_of([os.path.join(self.tmp, "none.trace"), self.out])
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"cannot read", r.stderr)

    def test_failed_write_to_a_device_leaves_the_path_alone(self):
        # Reached through a link, so that a removal takes the link, never the device.
        link = os.path.join(self.tmp, "full.vcd")
        os.symlink("/dev/full", link)
        r = dump_of([FIXTURE, link])
        self.assertEqual((r.returncode, r.stderr),
                         (1, b"trace2vcd: error writing %s\n" % link.encode()))
        self.assertTrue(os.path.islink(link), "the output path was removed")


if __name__ == "__main__":
    unittest.main()
