"""Step interval figures from QEMU's trace time stamps, the same figures
stepbench prints for the simulated PC: for the steps of one test, the error
of each step interval (from a data register write to the next) against the
requested wait, as median, p99 (nearest rank) and maximum, in microseconds
and in timer ticks, and the achieved step rate.

The trace's time stamps are the host's wall clock in whole microseconds,
taken by QEMU when the emulated write happens; under TCG the guest's time
runs on the host's clock, so these are the hardware build's intervals as
the emulated PC produced them, tracing cost included."""

TICK_HZ = 1193182


def intervals(writes):
    """Microseconds from each write (a qemutrace.PortWrite) to the next."""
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
    p99 = percentile(s, 99)
    return {"count": n, "mean": sum(s) / n, "median": median, "p99": p99,
            "max": s[-1]}


def percentile(values, percent):
    """The nearest-rank percentile of a non-empty list of numbers."""
    s = sorted(values)
    return s[max(0, -(-percent * len(s) // 100) - 1)]


def densest(values, width):
    """The median of the most values that lie within width of each other
    (the first such set from below on a tie): where a non-empty list of
    numbers is densest."""
    s = sorted(values)
    best, first = 0, 0
    lo = 0
    for hi, v in enumerate(s):
        while v - s[lo] > width:
            lo += 1
        if hi - lo + 1 > best:
            best, first = hi - lo + 1, lo
    group = s[first:first + best]
    mid = len(group) // 2
    return group[mid] if len(group) % 2 else (group[mid - 1] + group[mid]) / 2


def step_errors(writes, seg, ticks):
    """The errors in microseconds of the intervals between the writes at
    the indexes seg (one test's steps, in order) against ticks."""
    want_us = ticks * 1e6 / TICK_HZ
    return [iv - want_us for iv in intervals([writes[k] for k in seg])]


def report(name, writes, seg, ticks):
    """One line of figures for a test's steps; None when it has fewer than
    two steps."""
    errors = step_errors(writes, seg, ticks)
    s = summary(errors)
    if not s:
        return None
    span_us = writes[seg[-1]].t_us - writes[seg[0]].t_us
    rate = s["count"] * 1e6 / span_us if span_us > 0 else 0.0

    def both(us):
        return "%+.1f us (%+.1f ticks)" % (us, us * TICK_HZ / 1e6)

    return ("%s: wait %d ticks (%.1f us), %d intervals: error median %s, "
            "p99 %s, max %s; %.1f steps/s (requested %.1f)" % (
                name, ticks, ticks * 1e6 / TICK_HZ, s["count"], both(s["median"]),
                both(s["p99"]), both(s["max"]), rate, TICK_HZ / ticks))
