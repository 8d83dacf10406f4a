"""The motor test as its tests see it: the dialogue texts, the coil
patterns of the phases, the six tests, and following a run's data port
writes through the tests."""

import collections

BANNER = "Stepper motor test program\n\n"
ASK_CARRIAGE = "Enter carriage step time (usec)\n"
ASK_ROLLER = "Enter roller step time (usec)\n"
INTRO = "\nIn the following tests, press any key to go to next test\n"
FINISHED = "\nTests finished\n"
QUESTIONS = BANNER + ASK_CARRIAGE + ASK_ROLLER + INTRO

# The coil pattern of each of the eight half-step phases of a motor; the
# carriage drives data bits 0-3, the roll motor bits 4-7.
PHASES = (12, 4, 6, 2, 3, 1, 9, 8)
HOLD = PHASES[0]  # written once before the tests: the carriage in phase 0

# One of the six tests: its announcement (a line), the motor (roll or
# carriage), the phase step (2 a full step, 1 a half step, negative
# inwards) and whether it waits half the step time.
Test = collections.namedtuple("Test", "name roll step half")
TESTS = (
    Test("Full stepping carriage motor out", False, +2, False),
    Test("Full stepping carriage motor in", False, -2, False),
    Test("Half stepping carriage motor out", False, +1, True),
    Test("Half stepping carriage motor in", False, -1, True),
    Test("Full stepping roll motor", True, +2, False),
    Test("Half stepping roll motor", True, +1, True),
)
ANNOUNCEMENTS = [t.name + "\n" for t in TESTS]

# The same texts in bytes, as a program's output is read: the questions,
# each announcement, and the whole output of a run that goes through the
# six tests.
QUESTIONS_OUT = QUESTIONS.encode()
ANNOUNCEMENTS_OUT = [a.encode() for a in ANNOUNCEMENTS]
WHOLE_RUN_OUT = QUESTIONS_OUT + b"".join(ANNOUNCEMENTS_OUT) + FINISHED.encode()


def coil_byte(roll, phase):
    """The data port byte of one motor in phase (the other motor's coils
    off)."""
    return PHASES[phase & 7] << 4 if roll else PHASES[phase & 7]


def wait_ticks(test, carriage, roller):
    """The wait of a test's steps in timer ticks, given both step times."""
    full = roller if test.roll else carriage
    return full // 2 if test.half else full


def split_tests(values, ntests=len(TESTS)):
    """Follows the phase drive through the data bytes written after the hold
    pattern, both motors starting in phase 0: returns the steps of each of
    the first ntests tests (a list of lists of indexes into values) and the
    index of the first byte that is no step of the tests in their order."""
    phase = {False: 0, True: 0}
    per_test = []
    i = 0
    for test in TESTS[:ntests]:
        mine = []
        while i < len(values):
            nxt = (phase[test.roll] + test.step) & 7
            if values[i] != coil_byte(test.roll, nxt):
                break
            phase[test.roll] = nxt
            mine.append(i)
            i += 1
        per_test.append(mine)
    return per_test, i


def next_byte(values, per_test, ntests):
    """The byte the test that follows the split's last step would write next:
    the first step of the first test with no steps, else the next step of
    test ntests."""
    phase = {False: 0, True: 0}
    for test, steps in zip(TESTS, per_test):
        if steps:
            phase[test.roll] = (phase[test.roll] + test.step * len(steps)) & 7
        else:
            return coil_byte(test.roll, phase[test.roll] + test.step)
    last = TESTS[ntests - 1]
    return coil_byte(last.roll, phase[last.roll] + last.step)

# What steptest-sim prints on standard error at its end: the simulated
# PC's ports with the coils off and timer 2 back in square-wave mode.
SIM_FINAL_STATE = b"simpc: data=0x00 portb=0x20 timer2 mode=3\n"


def steptime_slip(what, ticks, program=b"steptest-sim"):
    """The warning a run gives for a step time of ticks under 50 us (rollini
    check's threshold for a slip of units), what naming it ("the step time",
    "the carriage step time"); b"" for one that is none."""
    hz = 1193182
    if ticks < 1 or ticks * 10 ** 9 // hz >= 50000:
        return b""
    tenths = (ticks * 10 ** 7 + hz // 2) // hz
    ms = (ticks * 1000 * hz + 500000) // 10 ** 6
    return (b"%s: warning: %s, %d %s (%d.%d us), is under 50 us, over 20000 steps a second: "
            b"milliseconds typed as ticks? (%d ms is %d ticks)\n" % (
                program, what.encode(), ticks, b"tick" if ticks == 1 else b"ticks",
                tenths // 10, tenths % 10, ticks, ms))
