"""What the emulated-PC test expects of its seven boots, as checks on the
recorded runs: each check takes a run (DialogueRun, UserRun, SignalsRun,
PpdevRun, LatencyRun or TravelRun, each read back from the serial transcript and
QEMU's trace by drive.py) and returns (problems, summary): a list of problem lines, empty
when the check holds, and one line saying what held. No QEMU here:
runchecks_test.py runs the checks on recorded runs.

Boot 1, as root: the dialogue typed on the serial console (carriage step
time 5000, roller step time 3000, one key per test after a pause). Boot 2:
steptest as a non-root user refuses; then as root, Ctrl-C during the first
test ends it. Boot 3, as root: SIGKILL in the first test (the guard
switches the coils off and puts timer 2 back, as its trace shows), Ctrl-\\
in the first test, and Ctrl-C during the
first wait of the longest step time, SIGKILL again on /dev/parport0
(through ppdev). The ppdev boot, with the kernel's parallel port modules: a
user outside group lp is refused /dev/parport0; in the group, with no
capability, --list shows the port and the dialogue runs through ppdev on
the clock timer; a set-user-ID root copy takes only a parallel port's
address; with the printer driver lp on the port, --parport is refused. The
port278 boot: the dialogue as root with --port 0x278, the PC's only
parallel port. The latency boot: --latency 5 as root on timer 2, --latency
killed with SIGKILL (the guard's 0), --latency 2 as a user with no port to
reach (no port touched at all), and --latency 5 through /dev/parport0 on
the clock timer as a user in group lp: the coils off throughout. The travel
boot: --travel and --feed --half through /dev/parport0 on the clock timer
as a user in group lp, step for step. The punch boot: rollpunch through
/dev/parport0 (the record's LPT 1) on the clock timer as a user in group lp:
a small song punched, its control register writes one pulse a punch, none
while a motor steps, at rest at the end; a longer one killed with SIGKILL
in the middle, the guard putting the control and data registers at rest,
and --resume finishing it."""

import collections
import difflib
import re

from rolltest import motor, qemutrace, steptiming

TICK_HZ = steptiming.TICK_HZ
CARRIAGE_TIME = 5000
ROLLER_TIME = 3000
SHORT_TIME = 100  # the carriage step time of the Ctrl-C run: a short one

# Seconds before the key that ends each test, and the key.
KEYS = ((2.0, b" "), (2.0, b"\r"), (1.0, b"n"), (1.0, b"x"), (1.0, b"9"), (1.0, b"q"))
CTRL_C_PAUSE = 0.5  # seconds in the first test of the Ctrl-C run
LONGEST_TIME = 2147483647  # a step time whose first wait takes half an hour
# How soon after Ctrl-C the coils must be off when it comes during a wait.
STOP_IN_WAIT_US = 100000

# What the guard says when steptest was killed.
GUARD_MESSAGE = "steptest: the motor test ended abnormally; the coils are off\n"

# How late after a key the test's last step may come (serial line and
# scheduling), and how early before it what follows a test may come.
KEY_SLACK_US = 50000

# Timer 2's full-step intervals at CARRIAGE_TIME: their 5th percentile, as
# a ratio to the requested wait, must lie within these bounds. A host's load
# only ever lengthens a timer-2 interval: the count is loaded after the
# step's write, and QEMU stamps each write as the guest makes it, so no
# interval is shorter than the wait, and the low end of the intervals is the
# wait plus the loop's own path (0.2 to 1 % under TCG). The median is not
# judged: with QEMU and four busy loops on two cores the intervals locked on
# to the host's scheduling (most of them 7.8 ms for a wait of 4.2 ms, median
# ratio 1.87) in two of four boots, while 30 % of them stayed at the wait.
# Half or twice the wait, or one 25 % long or 2 % short, is outside; the
# upper bound leaves room for a host that keeps nearly every interval long.
LOW_END_BOUNDS = (0.98, 1.25)
LOW_END_PERCENT = 5
# The clock timer waits for absolute deadlines, so the loop's own time (and
# QEMU's) does not add to the period. A step made late by the host is
# followed by a short one, and one late by more than a period starts the
# count again from then, so under load its intervals spread both ways and
# no quantile of them stays put (with four busy loops on two cores the
# median went out of 0.5 % in three of six boots: 1.0054, 1.0067, and 1.19
# with a 5th percentile of 0.27); but the steps that ran undisturbed are each exactly
# one period apart. So the clock run is judged by its mode, the median of
# the densest MODE_WIDTH of its intervals (1.0011, 1.0018 and 0.9985 in
# those runs, in the last from 8 % of them; from all of them in a quiet one), held to
# 0.5 % (measured within 0.02 % when quiet; the guest's clock and the
# host's, which stamps the trace, agree within 0.03 %).
CLOCK_MODE_BOUNDS = (0.995, 1.005)
MODE_WIDTH = 0.01  # of the wait

# What a refusal for want of a port adds where the user can reach none.
MEANWHILE = "; meanwhile 'steptest --latency' judges this PC\n"
# What steptest says when the kernel refuses it the ports (EPERM), the
# parallel port modules not loaded.
REFUSAL = ("steptest: no access to I/O ports 0x378, 0x42-0x43 and 0x61 "
           "(Operation not permitted): run as root, or use --parport N --timer clock as a "
           "member of the device's group (lp)" + MEANWHILE)

# The user outside group lp, with steptest --parport /dev/parport0.
NOGROUP_REFUSAL = ("steptest: /dev/parport0: Permission denied (group lp, mode 0660): join "
                   "group lp (usermod -aG lp USER, then log in again) or run as root" +
                   MEANWHILE)
# The set-user-ID root copy run by a user with --port 0x1f0 (a disk
# controller's address).
SUID_REFUSAL = ("steptest: --port 0x1f0 refused: run with privileges its user lacks, this "
                "program opens only 0x378, 0x278, 0x3bc and the base addresses of the "
                "parallel ports Linux knows (steptest --list)\n")
# --parport with lp holding the port, and --list then.
HELD_STDERR = ("steptest: /dev/parport0: the port is held by another driver (lp): unload "
               "it (for the printer driver lp: rmmod lp) and try again\n")
HELD_LIST = "parport0  /dev/parport0  0x378  accessible  drivers: lp\n"
# steptest --list with the modules loaded and no driver on the port.
LIST = "parport0  /dev/parport0  0x378  accessible  drivers: none\n"

# The root run of boot 1 (and of the port278 boot, mode "port278"). text: the serial transcript (line ends "\n");
# writes: every data register write of the boot's trace; the *_us fields
# host wall-clock microseconds: begin (the guest's start marker), answers
# (the second answer typed), keys (each test's key typed), end (the guest's
# status marker); tty: the terminal settings before and after; timer: timer
# 2's status byte and port B as hex text, read after the run.
DIALOGUE_FIELDS = "text writes status begin_us answers_us keys_us end_us tty timer"
DialogueRun = collections.namedtuple("DialogueRun", DIALOGUE_FIELDS + " mode",
                                     defaults=("dialogue",))

# The ppdev boot: its dialogue run as in boot 1, run by the user in group
# lp; nogroup_*: the run outside the group; caps: the user's groups and
# effective capabilities in the guest; list_status: of steptest --list;
# suid: (begin_us, end_us, status) of the set-user-ID root copy's runs with
# --port 0x1f0 and --port 0x378; held: the same of --parport and of --list
# with the printer driver lp on the port.
PpdevRun = collections.namedtuple(
    "PpdevRun", DIALOGUE_FIELDS + " nogroup_status nogroup_us nogroup_end_us caps "
    "list_status suid held mode", defaults=((), (), "ppdev"))

# The latency boot. status, begin_us, end_us: steptest --latency 5 as root
# on timer 2; kill_*: --latency killed at kill_us (the guest's marker just
# before the kill); noport_*: --latency 2 as the user with no port to reach;
# clock_*: --latency 5 --parport /dev/parport0 --timer clock as the user in
# group lp; tty: the settings before and after the first two runs; timer:
# the read-back after each of them.
LatencyRun = collections.namedtuple(
    "LatencyRun", "text writes status begin_us end_us kill_begin_us kill_us kill_status "
    "kill_end_us noport_status noport_begin_us noport_end_us clock_status clock_begin_us "
    "clock_end_us tty timer")

# Boot 2. uid: the guest user's; status, user_us, user_end_us: the user's
# run; int_*: the root run stopped by Ctrl-C (typed at ctrl_c_us).
UserRun = collections.namedtuple(
    "UserRun", "text writes uid status user_us user_end_us int_status int_us "
    "answers_us ctrl_c_us int_end_us tty timer")

# The signals boot. kill_*: the run killed with SIGKILL at kill_us (the host
# time of the guest's marker just before the kill); quit_* the run ended by
# Ctrl-\\ and long_* the run with the longest step time ended by Ctrl-C,
# each typed at *_key_us; ppdev_*: the run on /dev/parport0 (the clock
# timer) killed at ppdev_kill_us; tty: the settings before and after each
# of the four runs; timer: the read-back after each; timer_writes: every
# write to the 8254 and port B in the trace (qemutrace.timer_writes).
SignalsRun = collections.namedtuple(
    "SignalsRun", "text writes kill_begin_us kill_kill_us kill_status kill_end_us "
    "quit_begin_us quit_key_us quit_status quit_end_us long_begin_us long_key_us "
    "long_status long_end_us ppdev_begin_us ppdev_kill_us ppdev_status ppdev_end_us "
    "tty timer timer_writes")


# The travel boot: travel and feed, the (begin_us, end_us, status) of
# steptest --travel and of --feed --half, run through /dev/parport0 on the
# clock timer by the user in group lp, with no terminal.
TravelRun = collections.namedtuple("TravelRun", "text writes travel feed")
TRAVEL_ROUNDS, TRAVEL_STEPS, TRAVEL_TIME = 2, 200, 5000
FEED_INCREMENTS, FEED_STEPS, FEED_TIME = 2, 50, 3000
TRAVEL_TEXT = (
    "Travel: 2 rounds of 200 full steps out and back at 5000 ticks (4190.5 us) a step\n"
    "The carriage starts where it stands: on its mark at the baseline.\n"
    "Ctrl-C brings it back there and ends the test; a second one stops it at once.\n"
    "Travel done: 2 rounds, 800 full steps at 5000 ticks (4190.5 us) a step.\n"
    "The carriage has come back to where it started.\n"
    "Look at it: on its mark, it lost no step at this step time.\n"
    "Off its mark, it lost steps: try a longer one, such as --step-time 5556\n")
FEED_TEXT = (
    "Feed: 2 increments of 50 half steps, 100 roller steps at 3000 ticks (2514.3 us) a "
    "step\n"
    "Ctrl-C stops the roller.\n"
    "Feed done: 100 roller steps at 3000 ticks (2514.3 us) a step.\n"
    "Measure how far the paper moved, in millimetres (Enter skips): \n")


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


# The punch boot. The record of LPT 1 (/dev/parport0): four holes, a
# punch on pin 17 fired at the high level, its release time; a small song
# and a longer one, each note-on (beat, note) at 100 ms increments (120
# beats a minute, 480 ticks a beat: 48 ticks an increment). The longer one's
# record (long.ini) punches for 300 ms, so that the kill 2 s into it cuts it
# short in the middle.
PUNCH_SETTINGS = dict(port=0, baseline=50, carriagelimit=400, carriagesteptime=2000,
                      rollersteps=20, rollersteptime=2000, incrementtime=100000,
                      punchtime=20000, count=4)
PUNCH_HOLES = {1: (60, 100), 2: (62, 150), 3: (64, 200), 4: (65, 250)}
PUNCH_SIZES = "punchline = 17\npunchactive = high\nreleasetime = 5000\n"
PUNCH_NOTES = [(0, 60), (0, 64), (96, 62), (192, 65), (192, 60)]  # 5 punches
LONG_PUNCH_US = 300000
LONG_NOTES = [(96 * k, note) for k in range(0, 14, 2) for note in (60, 65)]
# The control register's four outputs (bits 0-3) at rest and fired, pin 17
# high: bit 3 clear fires it. Through ppdev the kernel keeps the register's
# other bits as it has them (bit 4, the port's interrupt, as the claim set
# it): only the outputs are judged.
PUNCH_REST, PUNCH_FIRE = 0x0B, 0x03
OUTPUTS = 0x0F
PUNCH_KILL_AFTER = 2.0  # seconds into the longer song
PUNCH_GUARD_MESSAGE = ("rollpunch: the run ended abnormally; the punch and the coils are "
                       "off; rollpunch --resume goes on\n")
PunchRun = collections.namedtuple("PunchRun", "text writes punch kill resume")


def midi_song(notes):
    """A format 0 song of the note-ons (tick, note) at 480 ticks a beat,
    each note held 24 ticks, in no tempo but the default 120 beats a minute."""
    events = sorted([(t, 1, n) for t, n in notes] + [(t + 24, 0, n) for t, n in notes],
                    key=lambda e: (e[0], e[1]))
    track, at = bytearray(), 0
    for t, on, n in events:
        delta, d = t - at, bytearray()
        d.insert(0, delta & 0x7F)
        delta >>= 7
        while delta:
            d.insert(0, 0x80 | delta & 0x7F)
            delta >>= 7
        track += d + bytes([0x90, n, 64 if on else 0])
        at = t
    track += b"\x00\xff\x2f\x00"
    return (b"MThd\0\0\0\x06\0\0\0\x01\x01\xe0MTrk" + len(track).to_bytes(4, "big") +
            bytes(track))


def punch_files():
    """The guest's files for the punch boot, (name, bytes): the record and
    its sizes of each song, and the songs."""
    from rolltest import record
    holes = dict(notes={k: n for k, (n, _) in PUNCH_HOLES.items()},
                 distances={k: d for k, (_, d) in PUNCH_HOLES.items()})
    return [("roll.ini", record.record(**holes, **PUNCH_SETTINGS)),
            ("roll.mm", PUNCH_SIZES.encode()), ("song.mid", midi_song(PUNCH_NOTES)),
            ("long.ini", record.record(**holes, **dict(PUNCH_SETTINGS,
                                                        punchtime=LONG_PUNCH_US))),
            ("long.mm", PUNCH_SIZES.encode()), ("long.mid", midi_song(LONG_NOTES))]


def run_writes(run, from_us, to_us):
    return qemutrace.between(run.writes, from_us, to_us)


# --- boot 1 -------------------------------------------------------------------


def check_dialogue_text(run):
    seen = section(run.text, "@@ begin %s\n" % run.mode, "@@ status")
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
        # A test that ended before its key is followed at once by the next
        # test's steps (or the coils off): a host that held QEMU back only
        # puts a gap between the last step and the key, and what follows
        # comes after the key.
        following = writes[seg[-1] + 1].t_us if seg[-1] + 1 < len(writes) else run.end_us
        if following < keys_us[i] - KEY_SLACK_US:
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
    """The full steps at CARRIAGE_TIME (tests 1 and 2) against the requested
    wait: on the clock timer (the ppdev run) their mode (CLOCK_MODE_BOUNDS),
    on timer 2 their low end (LOW_END_BOUNDS); the median and the mean are
    printed beside it."""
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
    figures = {"median": s["median"], "mean": s["mean"]}
    if run.mode == "ppdev":
        judged, (low, high) = "mode", CLOCK_MODE_BOUNDS
        figures[judged] = steptiming.densest(full, MODE_WIDTH * expected_us)
    else:
        judged, (low, high) = "p%d" % LOW_END_PERCENT, LOW_END_BOUNDS
        figures[judged] = steptiming.percentile(full, LOW_END_PERCENT)
    ratio = figures[judged] / expected_us
    what = "full-step interval at %d ticks (expected %.1f us), %d intervals: " % (
        CARRIAGE_TIME, expected_us, s["count"])
    what += "; ".join("%s %.1f us, ratio %.4f%s" % (
        name, value, value / expected_us,
        " (allowed %g to %g)" % (low, high) if name == judged else "")
        for name, value in sorted(figures.items(), key=lambda f: f[0] != judged))
    return ([] if low <= ratio <= high else [what]), what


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


def user_output(text, name):
    """The stdout and stderr of init.sh's user run name."""
    run = section(text, "@@ begin %s\n" % name, "@@ end\n") or ""
    return section(run, "@@ stdout\n", "@@ stderr\n"), section(run, "@@ stderr\n", "\0")


def refusal_problems(run, name, status, from_us, to_us, message):
    """A refused user run: status 1, nothing on stdout, message on stderr,
    no data write."""
    out, err = user_output(run.text, name)
    writes = run_writes(run, from_us, to_us)
    problems = []
    if status != 1:
        problems.append("status %d, expected 1" % status)
    if out:
        problems.append("stdout not empty: %r" % out)
    if err != message:
        problems += ["stderr: expected %r" % message, "        seen     %r" % err]
    if writes:
        problems.append("data writes: " + fmt_writes([w.val for w in writes]))
    return problems, err


def check_refusal(run):
    """steptest as a non-root user: status 1, nothing on stdout, the refusal
    on stderr, no data write."""
    problems, err = refusal_problems(run, "user", run.status, run.user_us, run.user_end_us,
                                     REFUSAL)
    if not run.uid.isdigit() or run.uid == "0":
        problems.insert(0, "the guest user's uid is %r, not a non-root uid" % run.uid)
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


# --- boot 3 -------------------------------------------------------------------


def one_test_run(run, begin_us, end_us):
    """The writes of a run stopped in its first test, the steps of that test
    and the problems found (12, the test's steps, 0 last)."""
    writes = run_writes(run, begin_us, end_us)
    segs, problems = split_run([w.val for w in writes], 1)
    return writes, segs, problems


def killed_problems(run, name, begin_us, kill_us, status, end_us, tty):
    """SIGKILL of run name: status 137; the test stepped until the kill,
    then one 0 (the guard's) is the last write; the guard's message; the
    terminal restored (tty: before and after)."""
    writes, segs, problems = one_test_run(run, begin_us, end_us)
    if status != 128 + 9:
        problems.insert(0, "status %d, expected 137 (128 + SIGKILL)" % status)
    if not problems:
        last_step, off = writes[segs[0][-1]].t_us, writes[-1].t_us
        if last_step < kill_us - KEY_SLACK_US:
            problems.append("the steps stopped %.1f ms before the kill" %
                            ((kill_us - last_step) / 1000))
        if off < kill_us - KEY_SLACK_US:
            problems.append("the coils went off %.1f ms before the kill" %
                            ((kill_us - off) / 1000))
    run_text = section(run.text, "@@ begin %s\n" % name, "@@ tty") or ""
    said = section(run_text, "@@ kill\n", "@@ status") or ""
    if GUARD_MESSAGE not in said:
        problems.append("no %r after the kill: %r" % (GUARD_MESSAGE, said))
    if tty[0] != tty[1]:
        problems.append("terminal settings changed: before %s after %s" % tty)
    return problems


TIMER_CMD_PORT, PORT_B = 0x43, 0x61


def guard_timer_problems(run, kill_us, end_us):
    """Timer 2 as the guard leaves it, from the trace's writes after the kill
    (less KEY_SLACK_US) up to the run's end: the last command for counter 2
    puts it in mode 3 (0xB6: lo/hi, binary), and the last write to port B
    has its gate and the speaker (bits 0 and 1) off."""
    after = [w for w in run.timer_writes if kill_us - KEY_SLACK_US <= w.t_us < end_us]
    commands = [w.val for w in after if w.reg == TIMER_CMD_PORT and w.val >> 6 == 2]
    portb = [w.val for w in after if w.reg == PORT_B]
    problems = []
    if not commands or commands[-1] & 0x3F != 0x36:
        problems.append("the last command for timer 2 after the kill is %s, expected b6 "
                        "(mode 3, lo/hi, binary)" %
                        ("%02x" % commands[-1] if commands else "none"))
    if not portb or portb[-1] & 0x03:
        problems.append("the last write to port 0x61 after the kill is %s, expected bits 0 "
                        "and 1 clear (gate and speaker off)" %
                        ("%02x" % portb[-1] if portb else "none"))
    return problems


def check_killed(run):
    problems = killed_problems(run, "kill", run.kill_begin_us, run.kill_kill_us,
                               run.kill_status, run.kill_end_us, run.tty[0:2])
    problems += guard_timer_problems(run, run.kill_kill_us, run.kill_end_us)
    return problems, ("SIGKILL in the first test: status 137, the guard's 0 the last write, "
                      "timer 2 back in mode 3 and its gate closed in the trace, its message, "
                      "terminal restored")


def check_killed_ppdev(run):
    problems = killed_problems(run, "killppdev", run.ppdev_begin_us, run.ppdev_kill_us,
                               run.ppdev_status, run.ppdev_end_us, run.tty[6:8])
    return problems, ("SIGKILL in the first test on /dev/parport0: status 137, the guard's 0 "
                      "(through ppdev) the last write, its message, terminal restored")


def check_quit(run):
    """Ctrl-\\: status 131, coils off after the key, terminal restored."""
    writes, segs, problems = one_test_run(run, run.quit_begin_us, run.quit_end_us)
    if run.quit_status != 128 + 3:
        problems.insert(0, "status %d, expected 131 (128 + SIGQUIT)" % run.quit_status)
    if not problems and writes[-1].t_us < run.quit_key_us:
        problems.append("coils were switched off before Ctrl-\\ was typed")
    if run.tty[2] != run.tty[3]:
        problems.append("terminal settings changed: before %s after %s" % run.tty[2:4])
    return problems, ("Ctrl-\\ during the first test: status 131 after %d steps, coils off, "
                      "terminal restored" % len(segs[0] if segs else []))


def check_stop_in_wait(run):
    """Ctrl-C during the first wait of the longest step time: status 130, one
    step, and the coils off within STOP_IN_WAIT_US of the key."""
    writes, segs, problems = one_test_run(run, run.long_begin_us, run.long_end_us)
    if run.long_status != 130:
        problems.insert(0, "status %d, expected 130 (128 + SIGINT)" % run.long_status)
    after = None
    if not problems:
        after = writes[-1].t_us - run.long_key_us
        if len(segs[0]) != 1:
            problems.append("%d steps, expected 1 (the first wait is half an hour)" %
                            len(segs[0]))
        if after < 0:
            problems.append("coils were switched off before Ctrl-C was typed")
        elif after > STOP_IN_WAIT_US:
            problems.append("coils off %.1f ms after Ctrl-C, allowed %.0f ms" %
                            (after / 1000, STOP_IN_WAIT_US / 1000))
    if run.tty[4] != run.tty[5]:
        problems.append("terminal settings changed: before %s after %s" % run.tty[4:6])
    return problems, ("Ctrl-C during a wait of %d ticks: status 130, coils off %s after the "
                      "key, terminal restored" % (
                          LONGEST_TIME, "?" if after is None else "%.1f ms" % (after / 1000)))


# --- the ppdev boot -----------------------------------------------------------


def check_nogroup(run):
    """--parport as a user outside group lp: refused, nothing written."""
    problems, err = refusal_problems(run, "nogroup", run.nogroup_status, run.nogroup_us,
                                     run.nogroup_end_us, NOGROUP_REFUSAL)
    return problems, "--parport outside group lp: status 1, no data write, stderr %r" % err


def check_unprivileged(run):
    """The user of the ppdev run: uid 1000 in group lp, no capability."""
    groups, _, caps = run.caps.partition("CapEff:")
    problems = []
    if groups.split() != ["1000", "7"]:
        problems.append("groups %r, expected 1000 and 7 (lp)" % groups.strip())
    if caps.strip() != "0000000000000000":
        problems.append("effective capabilities %r, expected none" % caps.strip())
    return problems, "the ppdev run's user: groups 1000 and 7 (lp), no capability"


def check_list(run):
    out, err = user_output(run.text, "list")
    problems = [] if run.list_status == 0 else ["status %d, expected 0" % run.list_status]
    problems += text_problems(LIST, out)
    if err:
        problems.append("stderr %r" % err)
    return problems, "--list: %r" % out


def check_suid_port(run):
    """The set-user-ID root copy as a user: --port 0x1f0 refused with nothing
    written; --port 0x378 (with no input: every test ends at once) taken,
    writing the holding pattern and 0."""
    if len(run.suid) != 2:
        return ["no set-user-ID runs recorded"], "set-user-ID --port"
    (r_begin, r_end, r_status), (a_begin, a_end, a_status) = run.suid
    problems, err = refusal_problems(run, "suidrefused", r_status, r_begin, r_end,
                                     SUID_REFUSAL)
    vals = [w.val for w in run_writes(run, a_begin, a_end)]
    _, a_err = user_output(run.text, "suidallowed")
    if a_status != 0 or vals != [motor.HOLD, 0] or a_err:
        problems.append("--port 0x378: status %d, writes %s, stderr %r (expected 0, 0c 00, "
                        "none)" % (a_status, fmt_writes(vals), a_err))
    return problems, ("set-user-ID root as a user: --port 0x1f0 refused, nothing written; "
                      "--port 0x378 taken")


def check_held(run):
    """--parport with the printer driver lp on the port: refused with a
    message that names it, nothing written; --list then shows it."""
    if len(run.held) != 2:
        return ["no runs with lp recorded"], "--parport with lp on the port"
    (begin, end, status), (_, _, list_status) = run.held
    problems, err = refusal_problems(run, "held", status, begin, end, HELD_STDERR)
    out, list_err = user_output(run.text, "heldlist")
    if list_status != 0 or list_err:
        problems.append("--list: status %d, stderr %r" % (list_status, list_err))
    problems += text_problems(HELD_LIST, out)
    return problems, "--parport with lp on the port: refused naming lp, nothing written"


# --- the latency boot -----------------------------------------------------------

# The summary's first line and its verdict: a run of 5 s of waits of 1193
# ticks, and the band of its worst lateness.
LATENCY_HEAD = re.compile(r"Latency test: 5\.[0-9] s, ([0-9]+) waits of 1193 ticks "
                          r"\(999\.8 us\) on (timer 2|the clock timer)\n")
LATENCY_VERDICT = re.compile(r"\nVerdict: the worst lateness, (-?[0-9.]+) us, is "
                             r"(very good|usable|not for software|unusable)")
# An unusable run names its worst stall, on the line after the verdict.
LATENCY_STALL = re.compile(r"\.\nThe worst stall came [0-9]+\.[0-9] s into the run: a wait "
                           r"that ended [0-9]+\.[0-9] (us|ms) late\. Find its cause ")


def latency_problems(text, timer, status, writes):
    """A latency run of 5 s: its summary (the timer, the waits, a verdict,
    the status of its band and, when unusable, the worst stall named) and, on
    the data port, one 0 and nothing else."""
    problems = []
    head, verdict = LATENCY_HEAD.search(text), LATENCY_VERDICT.search(text)
    if not head or head.group(2) != timer:
        problems.append("no 'Latency test: 5.x s, N waits of 1193 ticks ... on %s'" % timer)
    elif int(head.group(1)) < 1000:
        problems.append("only %s waits in 5 s" % head.group(1))
    if not verdict:
        problems.append("no verdict")
    else:
        good = verdict.group(2) in ("very good", "usable")
        if status != (0 if good else 1):
            problems.append("status %d with the verdict %r" % (status, verdict.group(2)))
        stall = LATENCY_STALL.search(text)
        if (verdict.group(2) == "unusable") != bool(stall):
            problems.append("the verdict %r %s the worst stall named" %
                            (verdict.group(2), "without" if not stall else "with"))
    vals = [w.val for w in writes]
    if vals != [0]:
        problems.append("data writes %s, expected 00 alone" % fmt_writes(vals))
    return problems


def check_latency(run):
    """--latency 5 as root on timer 2, the serial line its terminal: the
    summary after the line of figures rewritten in place, the coils off
    throughout, the terminal restored."""
    text = section(run.text, "@@ begin latency\n", "@@ status") or ""
    problems = latency_problems(text, "timer 2", run.status,
                                run_writes(run, run.begin_us, run.end_us))
    # The line of figures, rewritten in place twice a second (its carriage
    # returns read back as line ends).
    if text.split("Latency test:")[0].count(" waits   lateness us: min ") < 5:
        problems.append("no line of figures rewritten twice a second before the summary")
    if run.tty[0] != run.tty[1]:
        problems.append("terminal settings changed: before %s after %s" % run.tty[0:2])
    m = LATENCY_VERDICT.search(text)
    return problems, ("--latency 5 as root on timer 2: %s, the coils off, status %d" %
                      (m.group(0).strip() if m else "no verdict", run.status))


def check_latency_clock(run):
    """--latency 5 --parport /dev/parport0 --timer clock as the user in group
    lp with no terminal: the summary, no line of figures, the coils off."""
    out, err = user_output(run.text, "latencyclock")
    problems = latency_problems(out or "", "the clock timer", run.clock_status,
                                run_writes(run, run.clock_begin_us, run.clock_end_us))
    if "lateness us: min" in (out or ""):
        problems.append("a line of figures with no terminal")
    if err:
        problems.append("stderr: %r" % err)
    return problems, "--latency 5 through /dev/parport0 on the clock timer as a user in lp"


# The run with no port to reach: its first line (said once), the summary's
# first line and the reason in its conditions.
NOPORT = "no parallel port reachable: this PC's timing alone, no coil touched\n"
NOPORT_HEAD = re.compile(r"Latency test: 2\.[0-9] s, ([0-9]+) waits of 1193 ticks "
                         r"\(999\.8 us\) on the clock timer\n\n")
NOPORT_CONDITION = ("\nConditions:\n  parallel port   none reachable: raw access refused "
                    "(ioperm: Operation not permitted); no parallel port known to Linux\n")


def check_latency_noport(run):
    """--latency 2 as the user, with no raw access and no parallel port
    known to Linux: the PC's timing alone, said first (once) and in the
    summary's conditions, a verdict with the status of its band (0 or 1,
    never 2), nothing on stderr and no port write at all."""
    out, err = user_output(run.text, "latencynoport")
    out = out or ""
    problems = []
    if not out.startswith(NOPORT):
        problems.append("first line %r, expected %r" % (out.split("\n")[0], NOPORT))
    head = NOPORT_HEAD.match(out[len(NOPORT):])
    if not head:
        problems.append("no 'Latency test: 2.x s ... on the clock timer' and an empty line")
    elif int(head.group(1)) < 400:
        problems.append("only %s waits in 2 s" % head.group(1))
    if out.count(NOPORT) != 1:
        problems.append("%r said %d times" % (NOPORT, out.count(NOPORT)))
    if NOPORT_CONDITION not in out:
        problems.append("no %r" % NOPORT_CONDITION)
    verdict = LATENCY_VERDICT.search(out)
    if not verdict:
        problems.append("no verdict")
    elif run.noport_status != (0 if verdict.group(2) in ("very good", "usable") else 1):
        problems.append("status %d with the verdict %r" % (run.noport_status,
                                                             verdict.group(2)))
    elif (verdict.group(2) == "unusable") != bool(LATENCY_STALL.search(out)):
        problems.append("the verdict %r with the worst stall named or not" % verdict.group(2))
    if err:
        problems.append("stderr: %r" % err)
    vals = [w.val for w in run_writes(run, run.noport_begin_us, run.noport_end_us)]
    if vals:
        problems.append("data writes %s, expected none" % fmt_writes(vals))
    return problems, ("--latency 2 as a user with no port to reach: %s, no port write, "
                      "status %d" % (verdict.group(0).strip() if verdict else "no verdict",
                                     run.noport_status))


def check_latency_killed(run):
    """--latency killed with SIGKILL: status 137, the run's 0 and the guard's
    0 after the kill the only data writes, the guard's message, the terminal
    restored."""
    writes = run_writes(run, run.kill_begin_us, run.kill_end_us)
    problems = []
    if run.kill_status != 128 + 9:
        problems.append("status %d, expected 137 (128 + SIGKILL)" % run.kill_status)
    vals = [w.val for w in writes]
    if vals != [0, 0]:
        problems.append("data writes %s, expected 00 00 (the run's, the guard's)" %
                        fmt_writes(vals))
    elif writes[1].t_us < run.kill_us - KEY_SLACK_US:
        problems.append("the guard's 0 %.1f ms before the kill" %
                        ((run.kill_us - writes[1].t_us) / 1000))
    said = section(run.text, "@@ kill\n", "@@ status") or ""
    if GUARD_MESSAGE not in said:
        problems.append("no %r after the kill: %r" % (GUARD_MESSAGE, said))
    if run.tty[2] != run.tty[3]:
        problems.append("terminal settings changed: before %s after %s" % run.tty[2:4])
    return problems, ("--latency killed with SIGKILL: status 137, the guard's 0 after the "
                      "kill, its message, terminal restored")


# --- the travel boot ----------------------------------------------------------


def motion_writes(moves):
    """The data writes of a run of the machine's own motion: the hold
    pattern, the steps of moves ((roll, d, count): the roller or the
    carriage, the phase change of each step, how many), all coils off."""
    vals = [motor.HOLD]
    phase = {False: 0, True: 0}
    for roll, d, count in moves:
        for _ in range(count):
            phase[roll] = (phase[roll] + d) & 7
            vals.append(motor.coil_byte(roll, phase[roll]))
    return vals + [0]


def motion_problems(run, name, times, text, moves):
    """What is wrong with the user run name of init.sh, at times (begin_us,
    end_us, status): its status, its output and its data writes."""
    begin_us, end_us, status = times
    problems = [] if status == 0 else ["status %d, expected 0" % status]
    out, err = user_output(run.text, name)
    problems += text_problems(text, out)
    if err:
        problems.append("stderr: %r" % err)
    vals = [w.val for w in run_writes(run, begin_us, end_us)]
    want = motion_writes(moves)
    if vals != want:
        k = next((i for i, (a, b) in enumerate(zip(vals, want)) if a != b),
                 min(len(vals), len(want)))
        problems.append("%d data writes, expected %d; write #%d is %s, expected %s" % (
            len(vals), len(want), k, "%02x" % vals[k] if k < len(vals) else "missing",
            "%02x" % want[k] if k < len(want) else "none"))
    return problems


def check_travel(run):
    """steptest --travel 2 --steps 200 --step-time 5000 through ppdev on the
    clock timer as the user in group lp: status 0, its text, and the trace
    out by exactly the span and back, twice, the hold pattern first and last,
    all coils off at the end."""
    moves = [(False, 2, TRAVEL_STEPS), (False, -2, TRAVEL_STEPS)] * TRAVEL_ROUNDS
    return (motion_problems(run, "travel", run.travel, TRAVEL_TEXT, moves),
            "--travel through /dev/parport0 as a user in lp: 0c, %d rounds of %d steps "
            "out and back, 00" % (TRAVEL_ROUNDS, TRAVEL_STEPS))


def check_travel_interval(run):
    """The travel's step intervals by their mode against the step time, held
    to CLOCK_MODE_BOUNDS (the clock timer)."""
    writes = run_writes(run, run.travel[0], run.travel[1])
    iv = steptiming.intervals(writes[1:-1])
    if not iv:
        return ["no step interval"], ""
    expected_us = TRAVEL_TIME * 1e6 / TICK_HZ
    mode = steptiming.densest(iv, MODE_WIDTH * expected_us)
    s = steptiming.summary(iv)
    low, high = CLOCK_MODE_BOUNDS
    what = ("travel's step interval at %d ticks (expected %.1f us), %d intervals: mode "
            "%.1f us, ratio %.4f (allowed %g to %g); median %.1f us" % (
                TRAVEL_TIME, expected_us, len(iv), mode, mode / expected_us, low, high,
                s["median"]))
    return ([] if low <= mode / expected_us <= high else [what]), what


def check_feed(run):
    """steptest --feed 2 --steps 50 --step-time 3000 --half likewise: the
    roller by 100 half steps, no answer (the end of the input skips)."""
    return (motion_problems(run, "feed", run.feed, FEED_TEXT,
                            [(True, 1, FEED_INCREMENTS * FEED_STEPS)]),
            "--feed --half through /dev/parport0: 0c, %d roller half steps, 00" %
            (FEED_INCREMENTS * FEED_STEPS))


# --- the punch boot -------------------------------------------------------------


def punch_writes(run, from_us, to_us):
    """The writes of a run of rollpunch from its first data write's control
    register write before it (the punch put at rest; the kernel's own write
    as the port is claimed comes before) on: (writes, problems)."""
    writes = run_writes(run, from_us, to_us)
    first = next((i for i, w in enumerate(writes) if w.reg == qemutrace.DATA_REG), None)
    if first is None:
        return [], ["no data write at all"]
    rest = [i for i, w in enumerate(writes[:first]) if w.reg == qemutrace.CONTROL_REG]
    if not rest or writes[rest[-1]].val & OUTPUTS != PUNCH_REST:
        return [], ["the control register was not put at rest (%02x) before the first data "
                    "write" % PUNCH_REST]
    return writes[rest[-1]:], []


def pulses(writes):
    """The punch's pulses among writes: (fire, rest) write pairs, and the
    problems: a control byte neither at rest nor fired, a data write while
    the punch fires, a fire not followed by its rest."""
    out, problems, fired = [], [], None
    for w in writes:
        if w.reg == qemutrace.CONTROL_REG:
            v = w.val & OUTPUTS
            if v == PUNCH_FIRE and fired is None:
                fired = w
            elif v == PUNCH_REST and fired is not None:
                out.append((fired, w))
                fired = None
            elif v != PUNCH_REST:
                problems.append("control register written %02x" % w.val)
        elif fired is not None:
            problems.append("data written %02x while the punch fires" % w.val)
    if fired is not None:
        problems.append("the punch fired and never put at rest")
    return out, problems


def rest_problems(writes):
    """The control register at rest and the coils off at the end."""
    problems = []
    control = [w.val & OUTPUTS for w in writes if w.reg == qemutrace.CONTROL_REG]
    data = [w.val for w in writes if w.reg == qemutrace.DATA_REG]
    if not control or control[-1] != PUNCH_REST:
        problems.append("the last control register write is not the rest, %02x" % PUNCH_REST)
    if not data or data[-1] != 0:
        problems.append("the last data write is not 0")
    return problems


def check_punch(run):
    """rollpunch song.mid through /dev/parport0 on the clock timer as the user
    in group lp: status 0, its end said, the hold pattern first, the punch at
    rest before it, one pulse a punch of the plan, each at least the punch
    time, none while a motor steps, the punch at rest and the coils off at
    the end."""
    begin_us, end_us, status = run.punch
    problems = [] if status == 0 else ["status %d, expected 0" % status]
    out, err = user_output(run.text, "punch")
    if err:
        problems.append("stderr: %r" % err)
    for line in ("Roll punched: 3 increments (0 to 2), ", "5 punches of the plan's 5.",
                 "The roll is done: roll.ini.job is removed."):
        if line not in (out or ""):
            problems.append("no %r in %r" % (line, out))
    writes, more = punch_writes(run, begin_us, end_us)
    problems += more
    got, more = pulses(writes)
    problems += more + rest_problems(writes)
    if len(got) != len(PUNCH_NOTES):
        problems.append("%d pulses, expected %d" % (len(got), len(PUNCH_NOTES)))
    data = [w.val for w in writes if w.reg == qemutrace.DATA_REG]
    if data[:1] != [motor.HOLD]:
        problems.append("the first data write is not the hold pattern")
    short = [(b.t_us - a.t_us) for a, b in got
             if b.t_us - a.t_us < 0.98 * PUNCH_SETTINGS["punchtime"]]
    if short:
        problems.append("pulses shorter than the punch time: %s us" % short)
    lengths = sorted(b.t_us - a.t_us for a, b in got)
    return problems, ("rollpunch through /dev/parport0 as a user in lp: %d pulses of %s us "
                      "(punch time %d us), none while stepping, at rest at the end" % (
                          len(got), "-".join(str(x) for x in lengths[:1] + lengths[-1:]),
                          PUNCH_SETTINGS["punchtime"]))


def check_punch_killed(run):
    """The longer song killed with SIGKILL in the middle: status 137, some
    punches made, then the guard's writes last: the control register at
    rest, then the data register 0; its message."""
    begin_us, kill_us, end_us, status = run.kill
    problems = [] if status == 128 + 9 else ["status %d, expected 137" % status]
    writes, more = punch_writes(run, begin_us, end_us)
    problems += more
    got, more = pulses([w for w in writes if w.t_us < kill_us])
    if not got:
        problems.append("no punch before the kill")
    after = [w for w in writes if w.t_us >= kill_us]
    if [(w.reg, w.val & OUTPUTS if w.reg else w.val) for w in after[-2:]] != [
            (qemutrace.CONTROL_REG, PUNCH_REST), (qemutrace.DATA_REG, 0)]:
        problems.append("after the kill: %s, expected the control register at rest, then "
                        "the coils off" % [(w.reg, "%02x" % w.val) for w in after])
    _, err = user_output(run.text, "punchkill")
    if err != PUNCH_GUARD_MESSAGE:
        problems.append("stderr %r, expected %r" % (err, PUNCH_GUARD_MESSAGE))
    cut = bool(got) and [w.val & OUTPUTS for w in writes if w.t_us < kill_us and
                         w.reg == qemutrace.CONTROL_REG][-1:] == [PUNCH_FIRE]
    return problems, ("SIGKILL %.1f s into the longer song: %d pulses before it%s; the "
                      "guard's rest and 0 last" % (PUNCH_KILL_AFTER, len(got),
                                                   ", the last cut by it" if cut else ""))


def check_punch_resumed(run):
    """--resume after the kill: status 0, the rest of the roll punched, the
    punch at rest and the coils off at the end."""
    begin_us, end_us, status = run.resume
    problems = [] if status == 0 else ["status %d, expected 0" % status]
    out, err = user_output(run.text, "punchresume")
    if "The roll is done: long.ini.job is removed." not in (out or ""):
        problems.append("the roll not done: %r" % out)
    if err:
        problems.append("stderr: %r" % err)
    writes, more = punch_writes(run, begin_us, end_us)
    got, more2 = pulses(writes)
    problems += more + more2 + rest_problems(writes)
    if not got:
        problems.append("no punch")
    return problems, "--resume: %d pulses more, the roll done, at rest at the end" % len(got)
