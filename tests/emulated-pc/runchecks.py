"""What the emulated-PC test expects of its two boots, as checks on the
recorded runs: each check takes a run (DialogueRun or UserRun, both read
back from the serial transcript and QEMU's trace by drive.py) and returns
(problems, summary): a list of problem lines, empty when the check holds,
and one line saying what held. No QEMU here: runchecks_test.py runs the
checks on a recorded run.

Boot 1, as root: the dialogue typed on the serial console (carriage step
time 5000, roller step time 3000, one key per test after a pause). Boot 2:
steptest as a non-root user refuses; then as root, Ctrl-C during the first
test ends it."""

import collections
import difflib

from rolltest import motor, qemutrace, steptiming

TICK_HZ = steptiming.TICK_HZ
CARRIAGE_TIME = 5000
ROLLER_TIME = 3000
SHORT_TIME = 100  # the carriage step time of the Ctrl-C run: a short one

# Seconds before the key that ends each test, and the key.
KEYS = ((2.0, b" "), (2.0, b"\r"), (1.0, b"n"), (1.0, b"x"), (1.0, b"9"), (1.0, b"q"))
CTRL_C_PAUSE = 0.5  # seconds in the first test of the Ctrl-C run

# How late after a key the test's last step may come (serial line and
# scheduling), and how early before it the test may stop stepping.
KEY_SLACK_US = 50000

# The median full-step interval at CARRIAGE_TIME may be this far (as a
# fraction) from the requested wait. The median holds on a loaded host,
# where stalls of QEMU stretch a few intervals and with them the mean.
# Measured: median 0.6-3.6 % above the wait, idle or with QEMU and two busy
# processes on two cores (each step's port reads trapping into QEMU make
# it late by tens of microseconds), while the mean reached +42 %. A wrong
# wait (half or twice the ticks) is far outside.
MEDIAN_TOLERANCE = 0.10

# What steptest says when the kernel refuses it the ports (EPERM).
REFUSAL = ("steptest: no access to I/O ports 0x378, 0x42-0x43 and 0x61 "
           "(Operation not permitted): run as root or with CAP_SYS_RAWIO\n")

# The root run of boot 1. text: the serial transcript (line ends "\n");
# writes: every data register write of the boot's trace; the *_us fields
# host wall-clock microseconds: begin (the guest's start marker), answers
# (the second answer typed), keys (each test's key typed), end (the guest's
# status marker); tty: the terminal settings before and after; timer: timer
# 2's status byte and port B as hex text, read after the run.
DialogueRun = collections.namedtuple(
    "DialogueRun", "text writes status begin_us answers_us keys_us end_us tty timer")

# Boot 2. uid: the guest user's; status, user_us, user_end_us: the user's
# run; int_*: the root run stopped by Ctrl-C (typed at ctrl_c_us).
UserRun = collections.namedtuple(
    "UserRun", "text writes uid status user_us user_end_us int_status int_us "
    "answers_us ctrl_c_us int_end_us tty timer")


def dialogue_expected(carriage, ntests):
    """The transcript of a root run with carriage answered, up to the
    announcement of test ntests (and the end line after all six)."""
    text = (motor.BANNER + motor.ASK_CARRIAGE + "%d\n" % carriage + motor.ASK_ROLLER +
            "%d\n" % ROLLER_TIME + motor.INTRO + "".join(motor.ANNOUNCEMENTS[:ntests]))
    return text + motor.FINISHED if ntests == len(motor.TESTS) else text


def section(text, begin, end):
    """The transcript between the marker lines begin and end."""
    i = text.find(begin)
    if i < 0:
        return None
    i += len(begin)
    j = text.find(end, i)
    return text[i:j] if j >= 0 else text[i:]


def text_problems(expected, seen):
    """A diff of the texts, each line quoted ("-" expected, "+" seen)."""
    if seen == expected:
        return []
    diff = difflib.unified_diff(expected.splitlines(True), (seen or "").splitlines(True), n=2)
    return ["differs (- expected, + seen):"] + [
        l[0] + " " + repr(l[1:]) for l in list(diff)[2:] if not l.startswith("@@")]


def fmt_writes(vals, mark=None):
    return " ".join(("[%02x]" if i == mark else "%02x") % v for i, v in enumerate(vals))


def split_run(vals, ntests):
    """Splits the data writes of one run into the hold pattern, the writes of
    each of the first ntests tests and the final 0, following the phase
    patterns. Returns (steps of each test as indexes into vals, problems)."""
    if not vals:
        return [], ["no data write at all"]
    if vals[0] != motor.HOLD:
        return [], ["first data write is %02x, expected %02x (holding pattern)" %
                    (vals[0], motor.HOLD)]
    per_test, end = motor.split_tests(vals[1:], ntests)
    segs = [[1 + k for k in steps] for steps in per_test]
    k = 1 + end
    empty = next((i for i, s in enumerate(segs) if not s), None)
    if empty is None and k == len(vals) - 1 and vals[k] == 0:
        return segs, []
    want = motor.next_byte(vals[1:], per_test, ntests)
    seen = "%02x" % vals[k] if k < len(vals) else "missing"
    lo = max(0, k - 8)
    around = "seen writes from #%d: %s" % (lo, fmt_writes(vals[lo:k + 8], k - lo))
    if empty is not None:
        return segs[:empty + 1], ["write #%d is %s, expected %02x (first step of test %d)" %
                                  (k, seen, want, empty + 1), around]
    return segs, ["write #%d is %s, expected %02x (test %d goes on) or 00 as the last "
                  "write (coils off)" % (k, seen, want, ntests), around]


def run_writes(run, from_us, to_us):
    return qemutrace.between(run.writes, from_us, to_us)


# --- boot 1 -------------------------------------------------------------------


def check_dialogue_text(run):
    seen = section(run.text, "@@ begin dialogue\n", "@@ status")
    return text_problems(dialogue_expected(CARRIAGE_TIME, 6), seen), "dialogue texts"


def check_tty(tty):
    problems = [] if tty[0] == tty[-1] else ["before: " + tty[0], "after:  " + tty[-1]]
    return problems, "terminal settings restored"


def dialogue_steps(run):
    """The writes of the root run and the steps of each test in them, as
    (writes, segs, problems): writes after the run are a problem too."""
    writes = run_writes(run, run.begin_us, run.end_us)
    stray = [w.val for w in run.writes if w.t_us >= run.end_us]
    segs, problems = split_run([w.val for w in writes], len(motor.TESTS))
    if stray:
        problems = ["data writes after steptest ended: " + fmt_writes(stray)] + problems
    return writes, segs, problems


def check_port_writes(run):
    _, segs, problems = dialogue_steps(run)
    return problems, ("port writes: 0c, six tests of %s writes in their phase patterns, 00" %
                      "/".join(str(len(s)) for s in segs))


def check_key_timing(run):
    """Each test must start after the previous key and step until its own."""
    writes, segs, problems = dialogue_steps(run)
    if problems:
        return ["the writes do not split into the six tests"], ""
    keys_us = run.keys_us
    for i, seg in enumerate(segs):
        first, last = writes[seg[0]].t_us, writes[seg[-1]].t_us
        after = keys_us[i - 1] if i else run.answers_us
        if first < after:
            problems.append("test %d stepped %.1f ms before %s" % (
                i + 1, (after - first) / 1000,
                "the key of test %d" % i if i else "the answers were typed"))
        if last > keys_us[i] + KEY_SLACK_US:
            problems.append("test %d still stepped %.1f ms after its key" % (
                i + 1, (last - keys_us[i]) / 1000))
        if last < keys_us[i] - KEY_SLACK_US:
            problems.append("test %d stopped %.1f ms before its key" % (
                i + 1, (keys_us[i] - last) / 1000))
    return problems, "each test steps until its key and no longer"


def timing_lines(run):
    """The step interval figures of each test, for the log."""
    writes, segs, problems = dialogue_steps(run)
    if problems:
        return []
    lines = []
    for i, seg in enumerate(segs):
        ticks = motor.wait_ticks(motor.TESTS[i], CARRIAGE_TIME, ROLLER_TIME)
        s = steptiming.summary(steptiming.intervals([writes[k] for k in seg]))
        if s:
            lines.append("test %d: %d ticks, %d intervals: mean %.1f us, median %.1f us, "
                         "max %d us; mean / expected %.4f" % (
                             i + 1, ticks, s["count"], s["mean"], s["median"], s["max"],
                             s["mean"] / (ticks * 1e6 / TICK_HZ)))
        line = steptiming.report("test %d" % (i + 1), writes, seg, ticks)
        if line:
            lines.append("  error: " + line)
    return lines


def check_step_interval(run):
    """The median interval of the full steps at CARRIAGE_TIME (tests 1 and 2)
    against the requested wait; the mean is printed beside it."""
    writes, segs, problems = dialogue_steps(run)
    if problems:
        return ["the writes do not split into the six tests"], ""
    full = []
    for test, seg in zip(motor.TESTS, segs):
        if motor.wait_ticks(test, CARRIAGE_TIME, ROLLER_TIME) == CARRIAGE_TIME:
            full += steptiming.intervals([writes[k] for k in seg])
    expected_us = CARRIAGE_TIME * 1e6 / TICK_HZ
    s = steptiming.summary(full)
    if not s:
        return ["no full-step interval"], ""
    ratio = s["median"] / expected_us
    what = ("full-step interval at %d ticks (expected %.1f us), %d intervals: median "
            "%.1f us, ratio %.4f (allowed %.2f to %.2f); mean %.1f us, ratio %.4f" % (
                CARRIAGE_TIME, expected_us, s["count"], s["median"], ratio,
                1 - MEDIAN_TOLERANCE, 1 + MEDIAN_TOLERANCE, s["mean"],
                s["mean"] / expected_us))
    return ([] if abs(ratio - 1) <= MEDIAN_TOLERANCE else [what]), what


def check_timer(timer, when):
    """timer: the 8254 status byte of counter 2 and port 0x61, as hex text,
    read in the guest after steptest ended."""
    st, portb = int(timer[0] or "0", 16), int(timer[1] or "0", 16)
    if st & 0x3F == 0x36 and portb & 0x03 == 0:
        return [], ("timer 2 %s: mode 3, lo/hi, binary (status %02x); port B %02x: "
                    "gate and speaker off" % (when, st, portb))
    return ["8254 status of counter 2 is %02x (expected 36 in bits 5-0: lo/hi access, "
            "mode 3, binary), port 0x61 is %02x (expected bits 0 and 1 clear)" % (st, portb)
            ], "timer state " + when


# --- boot 2 -------------------------------------------------------------------


def check_refusal(run):
    """steptest as a non-root user: status 1, nothing on stdout, the refusal
    on stderr, no data write."""
    out = section(run.text, "@@ stdout\n", "@@ stderr\n")
    err = section(run.text, "@@ stderr\n", "@@ end\n")
    writes = run_writes(run, run.user_us, run.user_end_us)
    problems = []
    if not run.uid.isdigit() or run.uid == "0":
        problems.append("the guest user's uid is %r, not a non-root uid" % run.uid)
    if run.status != 1:
        problems.append("status %d, expected 1" % run.status)
    if out:
        problems.append("stdout not empty: %r" % out)
    if err != REFUSAL:
        problems += ["stderr: expected %r" % REFUSAL, "        seen     %r" % err]
    if writes:
        problems.append("data writes: " + fmt_writes([w.val for w in writes]))
    return problems, "steptest as uid %s: status 1, no data write, stderr %r" % (run.uid, err)


def check_interrupt_text(run):
    expected = dialogue_expected(SHORT_TIME, 1)
    seen = section(run.text, "@@ begin interrupt\n", "@@ status") or ""
    return text_problems(expected, seen[:len(expected)]), "dialogue texts up to the first test"


def interrupt_steps(run):
    """The writes of the Ctrl-C run, the steps of its first test and the
    problems found."""
    writes = run_writes(run, run.int_us, run.int_end_us)
    segs, problems = split_run([w.val for w in writes], 1)
    return writes, segs, problems


def check_interrupt(run):
    writes, segs, split = interrupt_steps(run)
    problems = []
    if run.int_status != 130:
        problems.append("status %d, expected 130 (128 + SIGINT)" % run.int_status)
    if split:
        problems += split
    elif writes[-1].t_us < run.ctrl_c_us:
        problems.append("coils were switched off before Ctrl-C was typed")
    if run.tty[0] != run.tty[-1]:
        problems.append("terminal settings changed: before %s after %s" % run.tty)
    return problems, ("Ctrl-C during the first test: status 130 after %d steps, coils off, "
                      "terminal restored" % len(segs[0] if segs else []))


def interrupt_timing_line(run):
    writes, segs, problems = interrupt_steps(run)
    if problems:
        return None
    return steptiming.report("short steps", writes, segs[0], SHORT_TIME)
