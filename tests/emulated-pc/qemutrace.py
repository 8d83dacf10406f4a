"""Reads the trace log that QEMU writes with

    -d trace:parallel_ioport_write -msg timestamp=on -D FILE

Each event is one line, "PID@SECONDS.MICROS:EVENT ARGS", for example

    13992@1797797404.350655:parallel_ioport_write write [SW] addr 0x00 val 0xaa

The time stamp is the host's wall clock (the clock of Python's time.time()),
kept here as whole microseconds so that differences are exact. The log is
complete only once QEMU has exited.

Standard library only; importable by other tests (interval statistics, VCD).
"""

import collections
import re

# One event of the log. t_us: host wall clock in microseconds; args: the text
# after the event name; line_no: 1-based line in the log.
Event = collections.namedtuple("Event", "pid t_us name args line_no")

# One write to a parallel port register. reg: register offset from the port
# base (DATA_REG, CONTROL_REG); val: the byte written.
PortWrite = collections.namedtuple("PortWrite", "t_us reg val")

DATA_REG = 0x00
CONTROL_REG = 0x02

_EVENT = re.compile(r"^(\d+)@(\d+)\.(\d{1,6}):(\w+)(?: (.*))?$")
_PARALLEL_WRITE = re.compile(r"\baddr 0x([0-9a-fA-F]+) val 0x([0-9a-fA-F]+)\b")


def parse_events(lines):
    """Returns (events, other) for an iterable of log lines: the parsed
    events in log order, and (line_no, text) of every line that is not one."""
    events = []
    other = []
    for no, line in enumerate(lines, 1):
        line = line.rstrip("\r\n")
        m = _EVENT.match(line)
        if not m:
            if line:
                other.append((no, line))
            continue
        pid, sec, frac, name, args = m.groups()
        t_us = int(sec) * 1000000 + int(frac.ljust(6, "0"))
        events.append(Event(int(pid), t_us, name, args or "", no))
    return events, other


def read_events(path):
    """parse_events() of the log file at path."""
    with open(path, encoding="utf-8", errors="replace") as f:
        return parse_events(f)


def parallel_writes(events, reg=None):
    """The parallel_ioport_write events as PortWrite, in log order; only
    those to register reg when reg is given."""
    writes = []
    for e in events:
        if e.name != "parallel_ioport_write":
            continue
        m = _PARALLEL_WRITE.search(e.args)
        if not m:
            raise ValueError("line %d: cannot read parallel_ioport_write: %r" %
                             (e.line_no, e.args))
        w = PortWrite(e.t_us, int(m.group(1), 16), int(m.group(2), 16))
        if reg is None or w.reg == reg:
            writes.append(w)
    return writes


def between(writes, t_from_us, t_to_us):
    """The writes with t_from_us <= t_us < t_to_us."""
    return [w for w in writes if t_from_us <= w.t_us < t_to_us]


def intervals(writes):
    """Microseconds from each write to the next."""
    return [b.t_us - a.t_us for a, b in zip(writes, writes[1:])]


def summary(values):
    """count, mean, median, p99 (nearest rank) and max of a list of numbers,
    as a dict; None for an empty list."""
    if not values:
        return None
    s = sorted(values)
    n = len(s)
    mid = n // 2
    median = s[mid] if n % 2 else (s[mid - 1] + s[mid]) / 2
    p99 = s[max(0, -(-99 * n // 100) - 1)]
    return {"count": n, "mean": sum(s) / n, "median": median, "p99": p99,
            "max": s[-1]}
