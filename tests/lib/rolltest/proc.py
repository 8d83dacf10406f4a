"""Processes as /proc shows them, waiting for a state, and the test's own
process above a program that busy-waits at SCHED_FIFO."""

import contextlib
import os
import time

from rolltest.terminal import TIMEOUT


def process_state(pid):
    """The state letter of a process ("R", "S", "T", "Z" ...), or None once
    it is gone: its /proc folder may vanish before it is opened
    (FileNotFoundError) or while it is read, as the process is reaped
    (ProcessLookupError)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def ended(pid):
    """True once the process has exited (a zombie, or gone)."""
    return process_state(pid) in ("Z", None)


def wait_until(cond, what, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while not cond():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


@contextlib.contextmanager
def above_realtime():
    """The test's own process at SCHED_FIFO one priority above the lowest,
    where the system lets it, for as long as the block runs; the programs it
    starts begin at SCHED_OTHER (SCHED_RESET_ON_FORK). A program that
    busy-waits at the lowest real-time priority (the latency test, where the
    kernel does not throttle it) otherwise holds off, on the core it shares
    with the test, the signals and keys the test sends it, until the load
    balancer moves the test away: most of a second on two busy cores. Where
    it cannot be had, the program gets no SCHED_FIFO either."""
    policy, param = os.sched_getscheduler(0), os.sched_getparam(0)
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO | os.SCHED_RESET_ON_FORK,
                              os.sched_param(os.sched_get_priority_min(os.SCHED_FIFO) + 1))
        raised = True
    except OSError:
        raised = False
    try:
        yield raised
    finally:
        if raised:
            os.sched_setscheduler(0, policy, param)
