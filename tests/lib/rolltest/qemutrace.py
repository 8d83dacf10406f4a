"""The data and control register writes of QEMU's parallel port trace, as
the qemutrace program reads them ("SECONDS ADDR VALUE" a line). QEMU
writes the trace with

    -d trace:parallel_ioport_write -msg timestamp=on -D FILE

its time stamps being the host's wall clock (the clock of Python's
time.time()); here they are whole microseconds, so that differences are
exact. The trace is complete only once QEMU has exited."""

import collections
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
