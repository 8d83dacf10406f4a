#!/usr/bin/env python3
"""Runs the hardware build of steptest on an emulated PC (QEMU, TCG) and
checks what it does to the real (emulated) timer and parallel port.

Boot 1, as root in the guest: the operator's dialogue is typed on the serial
console (carriage step time 5000, roller step time 3000, then one key per
test after a pause). Checked: the exact dialogue texts; the data register
writes from QEMU's trace log (first 12, then each test's coil patterns in
order, each test going on from the phase the last one left, last 0, each
test ending at its key); the mean interval between full steps at 5000 ticks
against 5000 / 1.193182 us (printed as a ratio, must be within 5 %); the
terminal settings restored; timer 2 back in square-wave mode and its gate
and the speaker off (8254 read-back via /dev/port in the guest).

Boot 2: the same program run as a non-root user must refuse with one line
on stderr, status 1 and no data write; then, as root, Ctrl-C during the
first test must end it with status 130, all coils off, the terminal
restored and timer 2 back in square-wave mode.

steptest is only ever run inside the guest, never on this machine.

Needs qemu-system-x86_64, busybox-static and a kernel fetched by
tests/emulated-pc/prepare.sh. By hand, from the repository root:

    bash tests/emulated-pc/prepare.sh          # once: fetches the kernel
    python3 tests/emulated-pc/emulated_pc_test.py
    (or, in a configured build dir: ctest -L emulated --output-on-failure)

It builds steptest statically in build-static/ (or --build-dir), or takes
a ready static binary with --steptest. --keep DIR keeps the transcripts and
trace logs. Exit status 0 when every check passed, 1 otherwise.
"""

import argparse
import difflib
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guest  # noqa: E402
import qemutrace  # noqa: E402
import steptiming  # noqa: E402

REPO = os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__))))

TICK_HZ = 1193182
CARRIAGE_TIME = 5000
ROLLER_TIME = 3000
SHORT_TIME = 100  # the carriage step time of the Ctrl-C run: a short one
TOLERANCE = 0.05

PHASETABLE = (12, 4, 6, 2, 3, 1, 9, 8)

BANNER = "Stepper motor test program\n\n"
ASK_CARRIAGE = "Enter carriage step time (usec)\n"
ASK_ROLLER = "Enter roller step time (usec)\n"
INTRO = "\nIn the following tests, press any key to go to next test\n"
FINISHED = "\nTests finished\n"
# What steptest says when the kernel refuses it the ports (EPERM).
REFUSAL = ("steptest: no access to I/O ports 0x378, 0x42-0x43 and 0x61 "
           "(Operation not permitted): run as root, or use --parport N --timer clock as a "
           "member of the device's group (lp)\n")

# announcement, motor, phase step, wait in ticks, seconds before the key,
# the key that ends it
TESTS = (
    ("Full stepping carriage motor out\n", "carriage", 2, CARRIAGE_TIME, 2.0,
     b" "),
    ("Full stepping carriage motor in\n", "carriage", -2, CARRIAGE_TIME, 2.0,
     b"\r"),
    ("Half stepping carriage motor out\n", "carriage", 1, CARRIAGE_TIME // 2,
     1.0, b"n"),
    ("Half stepping carriage motor in\n", "carriage", -1, CARRIAGE_TIME // 2,
     1.0, b"x"),
    ("Full stepping roll motor\n", "roll", 2, ROLLER_TIME, 1.0, b"9"),
    ("Half stepping roll motor\n", "roll", 1, ROLLER_TIME // 2, 1.0, b"q"),
)

# How late after a key the test's last step may come (serial line and
# scheduling), and how early before it the test may stop stepping.
KEY_SLACK_US = 50000

BOOT_TIMEOUT = 90
STEP_TIMEOUT = 20

FAILURES = []


def fail(what, *details):
    FAILURES.append(what)
    print("FAIL: " + what)
    for d in details:
        for line in str(d).splitlines():
            print("    " + line)


def ok(what):
    print("ok: " + what)


def pattern(motor, phase):
    return PHASETABLE[phase] if motor == "carriage" else PHASETABLE[phase] << 4


# --- the guest -----------------------------------------------------------------

INIT = r"""#!/bin/sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
port() { dd if=/dev/port bs=1 skip=$1 count=1 2>/dev/null | od -An -tx1 | tr -d ' \n'; }
run() {
  echo "@@ tty $(stty -g)"
  echo "@@ begin $1"
  sleep 0.5
  setsid cttyhack /steptest
  st=$?
  echo "@@ status $st"
  echo "@@ tty $(stty -g)"
}
case " $(cat /proc/cmdline) " in
*" emumode=dialogue "*)
  run dialogue
  printf '\350' | dd of=/dev/port bs=1 seek=67 count=1 2>/dev/null
  echo "@@ timer2 $(port 66) portb $(port 97)"
  ;;
*" emumode=user "*)
  echo "@@ uid $(su -s /bin/sh tester -c 'id -u')"
  echo "@@ begin user"
  sleep 0.5
  su -s /bin/sh tester -c '/steptest </dev/null >/tmp/out 2>/tmp/err'
  echo "@@ status $?"
  echo "@@ stdout"
  cat /tmp/out
  echo "@@ stderr"
  cat /tmp/err
  echo "@@ end"
  run interrupt
  printf '\350' | dd of=/dev/port bs=1 seek=67 count=1 2>/dev/null
  echo "@@ timer2 $(port 66) portb $(port 97)"
  ;;
esac
echo "@@ poweroff"
poweroff -f
"""


def make_initramfs(path, busybox, steptest):
    entries = guest.busybox_entries(busybox)
    with open(steptest, "rb") as f:
        entries.append(("steptest", guest.S_FILE | 0o755, f.read()))
    entries += [
        ("init", guest.S_FILE | 0o755, INIT),
        ("etc/passwd", guest.S_FILE | 0o644,
         "root:x:0:0:root:/root:/bin/sh\n"
         "tester:x:1000:1000:tester:/tmp:/bin/sh\n"),
        ("etc/group", guest.S_FILE | 0o644, "root:x:0:\ntester:x:1000:\n"),
        ("etc/shells", guest.S_FILE | 0o644, "/bin/sh\n"),
    ]
    guest.write_initramfs(path, entries)


def boot(opts, mode, workdir):
    """Starts a boot; returns (boot, trace path)."""
    trace = os.path.join(workdir, "trace-%s.log" % mode)
    cmd = guest.qemu_command(opts.kernel, os.path.join(workdir, "initrd.cpio"),
                             trace, "emumode=" + mode)
    return guest.start(cmd), trace


def wait_for(b, pattern, timeout, what):
    m, t = guest.expect(b, pattern, timeout)
    if m is None:
        tail = b.text[max(0, b.cursor - 200):]
        fail("timed out waiting for %s" % what,
             "transcript from the last match on:", repr(tail[-1500:]))
        raise TimeoutError(what)
    return m, t


def end_boot(b, name, workdir, complete):
    """Waits for QEMU to power off (or kills it at once after a failure)."""
    status = guest.finish(b, 30 if complete else 2)
    with open(os.path.join(workdir, "transcript-%s.txt" % name), "w",
              encoding="latin-1") as f:
        f.write(b.text)
    if status is None and complete:
        fail("%s boot: QEMU did not power off; killed" % name)
    return status


def type_answers(b, carriage=CARRIAGE_TIME):
    """Answers the two questions; returns the host time of the last answer."""
    wait_for(b, r"carriage[^\n]*\n", STEP_TIMEOUT, "the carriage question")
    guest.send(b, b"%d\r" % carriage)
    wait_for(b, r"roller[^\n]*\n", STEP_TIMEOUT, "the roller question")
    t = guest.send(b, b"%d\r" % ROLLER_TIME)
    wait_for(b, r"key[^\n]*\n", STEP_TIMEOUT, "the line before the tests")
    return t


def wait_end(b, what, tty):
    """Waits for the guest's report after a run: returns the status, the host
    time it came and the timer read-back; the tty settings go to tty."""
    m, t_end = wait_for(b, r"@@ status (\d+)\n", STEP_TIMEOUT, what)
    status = int(m.group(1))
    m, _ = wait_for(b, r"@@ tty (\S+)\n", STEP_TIMEOUT, "the tty settings")
    tty.append(m.group(1))
    m, _ = wait_for(b, r"@@ timer2 (\w*) portb (\w*)\n", STEP_TIMEOUT,
                    "the timer read-back")
    return status, t_end, (m.group(1), m.group(2))


def section(text, begin, end):
    """The transcript between the marker lines begin and end."""
    i = text.find(begin)
    if i < 0:
        return None
    i += len(begin)
    j = text.find(end, i)
    return text[i:j] if j >= 0 else text[i:]


def compare_text(what, expected, seen):
    if seen == expected:
        ok(what)
        return
    diff = difflib.unified_diff(expected.splitlines(True),
                                (seen or "").splitlines(True), n=2)
    lines = [l[0] + " " + repr(l[1:]) for l in list(diff)[2:]
             if not l.startswith("@@")]
    fail(what + " differs (- expected, + seen, each line quoted)", *lines)


def data_writes(trace):
    events, _ = qemutrace.read_events(trace)
    return qemutrace.parallel_writes(events, qemutrace.DATA_REG)


def fmt_writes(vals, mark=None):
    return " ".join(("[%02x]" if i == mark else "%02x") % v
                    for i, v in enumerate(vals))


# --- checks of the port writes -------------------------------------------------


def split_tests(vals, ntests):
    """Splits the data writes of one run into [12], the writes of each of the
    first ntests tests, and the final [0], following the phase patterns.
    Returns (segments, None) or (segments so far, error text)."""
    if not vals:
        return [], "no data write at all"
    if vals[0] != 12:
        return [], "first data write is %02x, expected 0c (holding pattern)" % (
            vals[0])
    phase = {"carriage": 0, "roll": 0}
    segs = []
    k = 1
    for i in range(ntests):
        _, motor, d, _, _, _ = TESTS[i]
        seg = []
        while k < len(vals):
            nxt = (phase[motor] + d) & 7
            if vals[k] != pattern(motor, nxt):
                break
            phase[motor] = nxt
            seg.append(k)
            k += 1
        segs.append(seg)
        if not seg:
            exp = pattern(motor, (phase[motor] + d) & 7)
            lo = max(0, k - 8)
            return segs, (
                "write #%d is %s, expected %02x (first step of test %d)\n"
                "seen writes from #%d: %s" % (
                    k, "%02x" % vals[k] if k < len(vals) else "missing", exp,
                    i + 1, lo, fmt_writes(vals[lo:k + 8], k - lo)))
    if k >= len(vals) or vals[k] != 0 or k != len(vals) - 1:
        lo = max(0, k - 8)
        _, motor, d, _, _, _ = TESTS[ntests - 1]
        exp = pattern(motor, (phase[motor] + d) & 7)
        return segs, (
            "write #%d is %s, expected %02x (test %d goes on) or 00 as the "
            "last write (coils off)\nseen writes from #%d: %s" % (
                k, "%02x" % vals[k] if k < len(vals) else "missing", exp,
                ntests, lo, fmt_writes(vals[lo:k + 8], k - lo)))
    return segs, None


def check_key_timing(writes, segs, t_start_us, keys_us):
    """Each test must start after the previous key and step until its own."""
    problems = []
    for i, seg in enumerate(segs):
        first, last = writes[seg[0]].t_us, writes[seg[-1]].t_us
        after = keys_us[i - 1] if i else t_start_us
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
    return problems


def interval_ratio(writes, seg, ticks):
    iv = qemutrace.intervals([writes[k] for k in seg])
    expected = ticks * 1e6 / TICK_HZ
    return qemutrace.summary(iv), expected


def check_timer(when, timer):
    """timer: the 8254 status byte of counter 2 and port 0x61, as hex text,
    read in the guest after steptest ended."""
    if not timer:
        return
    st, portb = int(timer[0] or "0", 16), int(timer[1] or "0", 16)
    if st & 0x3F == 0x36 and portb & 0x03 == 0:
        ok("timer 2 %s: mode 3, lo/hi, binary (status %02x); port B %02x: "
           "gate and speaker off" % (when, st, portb))
    else:
        fail("timer state %s: 8254 status of counter 2 is %02x (expected 36 "
             "in bits 5-0: lo/hi access, mode 3, binary), port 0x61 is %02x "
             "(expected bits 0 and 1 clear)" % (when, st, portb))


# --- boot 1: the dialogue as root ----------------------------------------------


def dialogue_boot(opts, workdir):
    b, trace = boot(opts, "dialogue", workdir)
    keys_us = []
    t_begin = t_end = t_answers = None
    status = timer = None
    tty = []
    try:
        m, _ = wait_for(b, r"@@ tty (\S+)\n", BOOT_TIMEOUT, "the guest to boot")
        tty.append(m.group(1))
        _, t_begin = wait_for(b, r"@@ begin dialogue\n", STEP_TIMEOUT,
                              "the start marker")
        t_answers = type_answers(b)
        for i, (_, _, _, _, pause, key) in enumerate(TESTS):
            wait_for(b, r"[^\n]*\n", STEP_TIMEOUT, "announcement %d" % (i + 1))
            time.sleep(pause)
            keys_us.append(int(guest.send(b, key) * 1e6))
        status, t_end, timer = wait_end(b, "steptest to end", tty)
    except TimeoutError:
        pass
    end_boot(b, "dialogue", workdir, timer is not None)
    if status is None:
        return
    print("steptest as root ended with status %d" % status)

    expected = (BANNER + ASK_CARRIAGE + "%d\n" % CARRIAGE_TIME + ASK_ROLLER +
                "%d\n" % ROLLER_TIME + INTRO +
                "".join(t[0] for t in TESTS) + FINISHED)
    compare_text("dialogue texts",
                 expected, section(b.text, "@@ begin dialogue\n", "@@ status"))
    if tty[0] == tty[-1]:
        ok("terminal settings restored")
    else:
        fail("terminal settings changed", "before: " + tty[0],
             "after:  " + tty[-1])

    writes_all = data_writes(trace)
    begin_us, end_us = int(t_begin * 1e6), int(t_end * 1e6)
    writes = qemutrace.between(writes_all, begin_us, end_us)
    stray = [w for w in writes_all if w.t_us >= end_us]
    if stray:
        fail("data writes after steptest ended: " +
             fmt_writes([w.val for w in stray]))
    vals = [w.val for w in writes]
    segs, err = split_tests(vals, len(TESTS))
    if err:
        fail("port writes of the six tests", err,
             "writes per test so far: %s" % [len(s) for s in segs])
        return
    ok("port writes: 0c, six tests of %s writes in their phase patterns, 00"
       % "/".join(str(len(s)) for s in segs))

    problems = check_key_timing(writes, segs, int(t_answers * 1e6), keys_us)
    if problems:
        fail("tests do not end at their keys", *problems)
    else:
        ok("each test steps until its key and no longer")

    full = []
    for i, seg in enumerate(segs):
        s, expected_us = interval_ratio(writes, seg, TESTS[i][3])
        if not s:
            continue
        print("  test %d: %d ticks, %d intervals: mean %.1f us, median %.1f "
              "us, max %d us; mean / expected %.4f" % (
                  i + 1, TESTS[i][3], s["count"], s["mean"], s["median"],
                  s["max"], s["mean"] / expected_us))
        if TESTS[i][3] == CARRIAGE_TIME and TESTS[i][2] in (2, -2):
            full += qemutrace.intervals([writes[k] for k in seg])
    print("  step timing from the trace (error: interval minus requested wait):")
    for i, seg in enumerate(segs):
        line = steptiming.report("test %d" % (i + 1), writes, seg, TESTS[i][3])
        if line:
            print("    " + line)
    expected_us = CARRIAGE_TIME * 1e6 / TICK_HZ
    mean = sum(full) / len(full) if full else 0.0
    ratio = mean / expected_us
    what = ("full-step interval at %d ticks: mean %.1f us over %d intervals, "
            "expected %.1f us, ratio %.4f" % (CARRIAGE_TIME, mean, len(full),
                                              expected_us, ratio))
    if abs(ratio - 1) <= TOLERANCE:
        ok(what)
    else:
        median = qemutrace.summary(full)["median"] if full else 0
        fail(what + " (allowed %.2f to %.2f)" % (1 - TOLERANCE, 1 + TOLERANCE),
             "median %.1f us, ratio %.4f; a median near 1 with a high mean "
             "means the host was busy (QEMU did not get the CPU)" % (
                 median, median / expected_us))

    check_timer("at the end", timer)


# --- boot 2: non-root refusal, then Ctrl-C as root -----------------------------


def user_boot(opts, workdir):
    b, trace = boot(opts, "user", workdir)
    uid = status = None
    t = {}
    tty = []
    int_status = timer = None
    try:
        m, _ = wait_for(b, r"@@ uid (\S*)\n", BOOT_TIMEOUT, "the guest to boot")
        uid = m.group(1)
        _, t["user"] = wait_for(b, r"@@ begin user\n", STEP_TIMEOUT,
                                "the start marker")
        m, t["user_end"] = wait_for(b, r"@@ status (\d+)\n", STEP_TIMEOUT,
                                    "steptest as a user to end")
        status = int(m.group(1))
        wait_for(b, r"@@ end\n", STEP_TIMEOUT, "the output of steptest")
        m, _ = wait_for(b, r"@@ tty (\S+)\n", STEP_TIMEOUT, "the tty settings")
        tty.append(m.group(1))
        _, t["int"] = wait_for(b, r"@@ begin interrupt\n", STEP_TIMEOUT,
                               "the interrupt run")
        t["answers"] = type_answers(b, SHORT_TIME)
        wait_for(b, r"[^\n]*\n", STEP_TIMEOUT, "the first announcement")
        time.sleep(0.5)
        t["ctrl_c"] = guest.send(b, b"\x03")
        int_status, t["int_end"], timer = wait_end(b, "steptest to end on Ctrl-C",
                                                   tty)
    except TimeoutError:
        pass
    end_boot(b, "user", workdir, timer is not None)
    if status is None:
        return
    writes = data_writes(trace)
    us = {k: int(v * 1e6) for k, v in t.items()}

    out = section(b.text, "@@ stdout\n", "@@ stderr\n")
    err = section(b.text, "@@ stderr\n", "@@ end\n")
    user_writes = qemutrace.between(writes, us["user"], us["user_end"])
    problems = []
    if not uid.isdigit() or uid == "0":
        problems.append("the guest user's uid is %r, not a non-root uid" % uid)
    if status != 1:
        problems.append("status %d, expected 1" % status)
    if out:
        problems.append("stdout not empty: %r" % out)
    if err != REFUSAL:
        problems += ["stderr: expected %r" % REFUSAL, "        seen     %r" % err]
    if user_writes:
        problems.append("data writes: " + fmt_writes([w.val for w in
                                                      user_writes]))
    if problems:
        fail("steptest as a non-root user", *problems)
    else:
        ok("steptest as uid %s: status 1, no data write, stderr %r" % (
            uid, err))

    if int_status is None:
        return
    expected = (BANNER + ASK_CARRIAGE + "%d\n" % SHORT_TIME + ASK_ROLLER +
                "%d\n" % ROLLER_TIME + INTRO + TESTS[0][0])
    seen = section(b.text, "@@ begin interrupt\n", "@@ status")
    compare_text("dialogue texts up to the first test",
                 expected, seen[:len(expected)])
    int_writes = qemutrace.between(writes, us["int"], us["int_end"])
    vals = [w.val for w in int_writes]
    segs, err = split_tests(vals, 1)
    problems = []
    if int_status != 130:
        problems.append("status %d, expected 130 (128 + SIGINT)" % int_status)
    if err:
        problems.append(err)
    elif int_writes[-1].t_us < us["ctrl_c"]:
        problems.append("coils were switched off before Ctrl-C was typed")
    if len(tty) == 2 and tty[0] != tty[1]:
        problems.append("terminal settings changed: before %s after %s" %
                        (tty[0], tty[1]))
    if problems:
        fail("Ctrl-C during the first test", *problems)
    else:
        ok("Ctrl-C during the first test: status 130 after %d steps, coils "
           "off, terminal restored" % len(segs[0]))
        line = steptiming.report("short steps", int_writes, segs[0], SHORT_TIME)
        if line:
            print("  step timing from the trace: " + line)
    check_timer("after Ctrl-C", timer)


# --- setup ----------------------------------------------------------------------


def build_static(cmake, build_dir):
    """Builds target steptest statically in build_dir; returns its path."""
    jobs = str(os.cpu_count() or 2)
    for cmd in ([cmake, "-S", REPO, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                 "-DSANITIZE=OFF", "-DCMAKE_EXE_LINKER_FLAGS=-static"],
                [cmake, "--build", build_dir, "--target", "steptest", "-j", jobs]):
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           universal_newlines=True)
        if r.returncode != 0:
            print(r.stdout)
            sys.exit("emulated-pc: failed: " + " ".join(cmd))
    for root, _, files in os.walk(build_dir):
        if "steptest" in files and os.path.basename(root) == "steptest":
            return os.path.join(root, "steptest")
    sys.exit("emulated-pc: no steptest program in " + build_dir)


def default_kernel():
    cache = os.environ.get("EMULATED_PC_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"),
        "rollpunch-emulated-pc")
    return os.path.join(cache, "vmlinuz")


def main():
    ap = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--steptest", help="a statically linked steptest to run "
                    "(default: build one in --build-dir)")
    ap.add_argument("--build-dir", default=os.path.join(REPO, "build-static"),
                    help="build dir for the static steptest (default: %(default)s)")
    ap.add_argument("--cmake", default="cmake", help="cmake to build with")
    ap.add_argument("--kernel", default=default_kernel(),
                    help="guest kernel (default: %(default)s, from prepare.sh)")
    ap.add_argument("--busybox", default=shutil.which("busybox") or "/bin/busybox",
                    help="static busybox for the guest (default: %(default)s)")
    ap.add_argument("--keep", metavar="DIR",
                    help="keep initramfs, transcripts and trace logs in DIR")
    opts = ap.parse_args()

    if not guest.have_qemu():
        sys.exit("emulated-pc: qemu-system-x86_64 not found "
                 "(Debian package qemu-system-x86)")
    if not os.path.isfile(opts.kernel):
        sys.exit("emulated-pc: no guest kernel at %s; run "
                 "'bash tests/emulated-pc/prepare.sh' first" % opts.kernel)
    if not os.path.isfile(opts.busybox) or not guest.is_static_elf(opts.busybox):
        sys.exit("emulated-pc: %s is not a static busybox "
                 "(Debian package busybox-static)" % opts.busybox)
    steptest = opts.steptest or build_static(opts.cmake, opts.build_dir)
    if not guest.is_static_elf(steptest):
        sys.exit("emulated-pc: %s is not a statically linked program" % steptest)

    workdir = opts.keep or tempfile.mkdtemp(prefix="emulated-pc-")
    os.makedirs(workdir, exist_ok=True)
    make_initramfs(os.path.join(workdir, "initrd.cpio"), opts.busybox, steptest)
    started = time.monotonic()
    print("emulated-pc: %s in QEMU, kernel %s" % (steptest, opts.kernel))
    print("== boot 1: the dialogue as root")
    dialogue_boot(opts, workdir)
    print("== boot 2: as a non-root user, then Ctrl-C as root")
    user_boot(opts, workdir)
    print("emulated-pc: %.0f s" % (time.monotonic() - started))
    if FAILURES:
        print("emulated-pc: %d check(s) failed; transcripts and traces in %s"
              % (len(FAILURES), workdir))
        return 1
    if not opts.keep:
        shutil.rmtree(workdir)
    print("emulated-pc: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
