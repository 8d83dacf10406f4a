"""trace2vcd on a small QEMU trace: the data register writes become the
dump's changes at their time stamps (two in one microsecond kept apart by
1 ns), control register writes and other lines are left out, port B stays
unknown; --from sets time 0 and drops earlier writes; a line that cannot be
read is named and no dump is written.

usage: trace2vcd_test.py TRACE2VCD"""

import os
import subprocess
import sys
import tempfile

import vcdread

TRACE2VCD = sys.argv[1]
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture.trace")
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def dump_of(args, **kw):
    r = subprocess.run([TRACE2VCD] + args, capture_output=True, **kw)
    return r


def changes(text):
    timescale, names, initial, steps = vcdread.parse(text)
    check(timescale == "1ns", "timescale %r" % timescale)
    check(set(initial.values()) == {"x"}, "initial %r" % initial)
    states = vcdread.replay(initial, steps)
    check(all(g == "x" and s == "x" for _, _, g, s in states), "port B lines known")
    return [(t, b) for t, b, _, _ in states]


PROGRAM = [(0x0c, 1500000000), (0x06, 1516800000), (0x03, 1533600000),
           (0x09, 1533600001), (0x60, 1550400000), (0x00, 1567200000)]

with tempfile.TemporaryDirectory() as tmp:
    out = os.path.join(tmp, "t.vcd")

    # Time 0 is the first write (to the control register, 100 us in).
    r = dump_of([FIXTURE, out])
    check(r.returncode == 0 and r.stderr == b"", "plain run: %r" % (r,))
    with open(out) as f:
        got = changes(f.read())
    want = [(50000, 0xaa)] + [(t - 100000, b) for b, t in PROGRAM]
    check(got == want, "plain: %r, want %r" % (got, want))

    # --from: time 0 there, the firmware's probe left out; the first write
    # falls on time 0 and goes 1 ns after the initial values. Standard input
    # and output.
    with open(FIXTURE, "rb") as f:
        r = dump_of(["--from", "1797797401.5", "-", "-"], stdin=f)
    check(r.returncode == 0, "from: %r" % (r,))
    got = changes(r.stdout.decode())
    want = [(1, 0x0c)] + [(t - 1500000000, b) for b, t in PROGRAM[1:]]
    check(got == want, "from: %r, want %r" % (got, want))

    # A write line without a time stamp: named, no dump, status 1.
    bad = os.path.join(tmp, "bad.trace")
    with open(FIXTURE) as f:
        lines = f.readlines()
    lines.insert(6, "parallel_ioport_write write [SW] addr 0x00 val 0x0c\n")
    with open(bad, "w") as f:
        f.writelines(lines)
    r = dump_of([bad, out + "2"])
    check(r.returncode == 1 and r.stdout == b"" and
          r.stderr.startswith(b"trace2vcd: %s:7: cannot read" % bad.encode()),
          "bad line: %r" % (r,))
    check(not os.path.exists(out + "2"), "a dump was written for a bad trace")

    for args in (["--from", "soon", FIXTURE, out], [FIXTURE], []):
        r = dump_of(args)
        check(r.returncode == 2 and
              r.stderr == b"usage: trace2vcd [--from SECONDS] TRACE VCD\n",
              "%r: %r" % (args, r))
    r = dump_of([os.path.join(tmp, "none.trace"), out])
    check(r.returncode == 1 and b"cannot read" in r.stderr, "missing trace: %r" % (r,))

if failures:
    sys.exit(1)
print("ok")
