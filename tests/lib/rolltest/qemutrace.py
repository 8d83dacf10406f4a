"""The data and control register writes of QEMU's parallel port trace, as
the qemutrace program reads them ("SECONDS ADDR VALUE" a line), and the
writes to the timer and port B where the trace has them. QEMU writes the
trace with

    -d trace:parallel_ioport_write -msg timestamp=on -D FILE

(and trace:memory_region_ops_write for the timer's), its time stamps being
the host's wall clock (the clock of Python's time.time()); here they are
whole microseconds, so that differences are exact. The trace is complete
only once QEMU has exited."""

import collections
import re
import subprocess

# One write to a parallel port register: t_us the host wall clock in
# microseconds, reg the register offset from the port base (DATA_REG,
# CONTROL_REG), val the byte written.
PortWrite = collections.namedtuple("PortWrite", "t_us reg val")

DATA_REG = 0x00
CONTROL_REG = 0x02


def parse_line(line):
    """One line of the program's output as a PortWrite."""
    seconds, addr, val = line.split()
    whole, frac = seconds.split(".")
    if len(frac) != 6:
        raise ValueError("qemutrace: not 6 decimals: %r" % line)
    return PortWrite(int(whole) * 1000000 + int(frac), int(addr, 16), int(val, 16))


def read_writes(program, trace, reg=None, from_s=None):
    """The writes in the trace file (those to register reg when it is
    given, those at or after from_s seconds when that is given), in trace
    order. A trace the program refuses raises RuntimeError with its
    message."""
    argv = [program] + (["--from", "%.6f" % from_s] if from_s is not None else [])
    r = subprocess.run(argv + [trace], capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise RuntimeError(r.stderr.strip() or "%s: status %d" % (program, r.returncode))
    writes = [parse_line(line) for line in r.stdout.splitlines()]
    return [w for w in writes if reg is None or w.reg == reg]


def between(writes, t_from_us, t_to_us):
    """The writes with t_from_us <= t_us < t_to_us."""
    return [w for w in writes if t_from_us <= w.t_us < t_to_us]


# The PC's own I/O ports as QEMU 7.2 names their regions in the event
# memory_region_ops_write (-d trace:memory_region_ops_write), a line such as
#   1234@1797858193.969353:memory_region_ops_write cpu 0 mr 0x55e8dc0df4b0
#   addr 0x43 value 0xb6 size 1 name 'pit'
# (one line): the 8254 ("pit", ports 0x40-0x43) and port B ("pcspk", 0x61).
TIMER_REGIONS = ("pit", "pcspk")
_REGION_WRITE = re.compile(r"\d+@(\d+)\.(\d{6}):memory_region_ops_write cpu \d+ mr \S+ "
                           r"addr 0x([0-9a-f]+) value 0x([0-9a-f]+) size 1 name '([^']*)'$")


def is_timer_write(line):
    """True for a trace line of a write to the timer or port B."""
    m = _REGION_WRITE.match(line)
    return bool(m) and m.group(5) in TIMER_REGIONS


def timer_writes(trace):
    """The writes to the 8254 and port B in the trace file, in trace order,
    as PortWrites whose reg is the I/O port (0x42, 0x43, 0x61 ...)."""
    writes = []
    with open(trace, encoding="latin-1") as f:
        for line in f:
            m = _REGION_WRITE.match(line.rstrip("\n"))
            if m and m.group(5) in TIMER_REGIONS:
                writes.append(PortWrite(int(m.group(1)) * 1000000 + int(m.group(2)),
                                        int(m.group(3), 16), int(m.group(4), 16)))
    return writes
