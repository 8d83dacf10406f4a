"""Processes as /proc shows them, and waiting for a state."""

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
