"""The machine's own motion (steptest --travel, --feed, --song) as its tests
see it: the data port bytes of a run read back as the steps of the two
motors and the moves they make."""

import collections

from rolltest import motor, vcdread

CARRIAGE, ROLLER = "carriage", "roller"

# One step of a run: the motor (None for a pause's 0), the phase change (+2,
# -2 full steps, +1, -1 half steps, 0 the same pattern written again), the
# write's time (ns) and its index in the writes.
Step = collections.namedtuple("Step", "motor d t index")
# Steps of one motor in one direction, one after another: the motor, the
# phase change of each, how many, and the first and last of them.
Move = collections.namedtuple("Move", "motor d count first last")


class MotionError(Exception):
    pass


def writes_of(vcd_path):
    """The (ns, byte) of every data port write in a VCD file of
    steptest-sim."""
    with open(vcd_path) as f:
        _, _, initial, steps = vcdread.parse(f.read())
    return vcdread.data_writes(vcdread.replay(initial, steps), 0)


def steps_of(writes, pauses=False):
    """The steps of the writes after the carriage's hold pattern (the first
    write, phase 0) up to the coils off (the last write, 0), each motor from
    phase 0. With pauses, a 0 in between is a pause (Ctrl-Z: the coils off
    while the program is stopped), a Step of motor None, which the pattern
    written before it must follow. Raises MotionError for a write that
    carries both motors' coils, one that is no step of a motor from its
    phase, a first write that is not the hold pattern or a last one that is
    not 0."""
    if not writes or writes[0][1] != motor.HOLD:
        raise MotionError("the first write is not the hold pattern: %r" % writes[:1])
    if writes[-1][1] != 0:
        raise MotionError("the last write is not 0: %r" % writes[-1:])
    phase = {CARRIAGE: 0, ROLLER: 0}
    out = []
    for i, (t, b) in enumerate(writes[1:-1], 1):
        low, high = b & 0x0F, b >> 4
        if low and high:
            raise MotionError("write %d (0x%02x) drives both motors" % (i, b))
        if not low and not high:
            if not pauses or writes[i + 1][1] != writes[i - 1][1]:
                raise MotionError("write %d is 0 before the end, not a pause" % i)
            out.append(Step(None, 0, t, i))
            continue
        m, pattern = (CARRIAGE, low) if low else (ROLLER, high)
        if pattern not in motor.PHASES:
            raise MotionError("write %d (0x%02x) is no coil pattern" % (i, b))
        p = motor.PHASES.index(pattern)
        d = {0: 0, 1: 1, 2: 2, 6: -2, 7: -1}.get((p - phase[m]) % 8)
        if d is None:
            raise MotionError("write %d (0x%02x): the %s from phase %d to %d" %
                              (i, b, m, phase[m], p))
        phase[m] = p
        out.append(Step(m, d, t, i))
    return out


def moves_of(steps):
    """The steps as moves: runs of one motor's steps in one direction. A
    pause and the pattern written again after it are left out and do not
    end a run."""
    out = []
    for s in steps:
        if s.d == 0:
            continue
        if out and out[-1].motor == s.motor and out[-1].d == s.d:
            out[-1] = out[-1]._replace(count=out[-1].count + 1, last=s)
        else:
            out.append(Move(s.motor, s.d, 1, s, s))
    return out


def plain(moves):
    """The moves as (motor, d, count) tuples."""
    return [(m.motor, m.d, m.count) for m in moves]

