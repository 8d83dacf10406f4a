#!/usr/bin/env python3
"""Runs the hardware build of steptest on an emulated PC (QEMU, TCG) and
checks what it does to the real (emulated) timer and parallel port.

Boot 1, as root in the guest: the operator's dialogue is typed on the serial
console (carriage step time 5000, roller step time 3000, then one key per
test after a pause). Checked: the exact dialogue texts; the data register
writes from QEMU's trace (first 12, then each test's coil patterns in
order, each test going on from the phase the last one left, last 0, each
test ending at its key); the interval between full steps at 5000 ticks
against 5000 / 1.193182 us, by its low end (the 5th percentile; the median
and mean printed beside it); the
terminal settings restored; timer 2 back in square-wave mode and its gate
and the speaker off (8254 read-back via /dev/port in the guest).

Boot 2: the same program run as a non-root user must refuse with one line
on stderr, status 1 and no data write; then, as root, Ctrl-C during the
first test must end it with status 130, all coils off, the terminal
restored and timer 2 back in square-wave mode.

Boot 3, as root: steptest killed with SIGKILL in its first test must leave
its guard to write 0 as the last data write, put timer 2 back in
square-wave mode with its gate closed (both seen in QEMU's trace, which
here has the writes to the 8254 and port B too, and timer 2 read back
afterwards), restore the terminal and say so;
Ctrl-\\ in the first test must end it with status 131 and the coils off;
Ctrl-C during a step time of 2147483647 (a first wait of half an hour)
must switch the coils off within 100 ms of the key in QEMU's trace; with
the kernel's parallel port modules loaded, steptest --parport /dev/parport0
--timer clock killed with SIGKILL must leave its guard to write the 0
through the same ppdev descriptor.

Boot 4 (ppdev), with the Debian kernel package's own parport.ko,
parport_pc.ko and ppdev.ko loaded: steptest --parport /dev/parport0
--timer clock as a user outside group lp must be refused (status 1, no
write); in group lp, with no capability, --list must show parport0 at
0x378 and the dialogue must pass the checks of boot 1 (the clock timer's
full-step intervals by their mode, within 0.5 %; timer 2 is not used). A set-user-ID root copy run by
that user refuses --port 0x1f0 and takes --port 0x378. With the printer
driver lp loaded, --parport is refused with a message that names it.

Boot 5 (port278): the PC's only parallel port an isa-parallel at 0x278;
the dialogue as root with --port 0x278 passes the checks of boot 1.

Boot 6 (latency): steptest --latency 5 as root on timer 2 prints its line
of figures in place and its summary, with a status that matches its
verdict, writes 0 to the data port once and nothing else, and leaves timer
2 in square-wave mode with its gate closed; killed with SIGKILL it leaves
its guard to write 0; run by a user with no port to reach (no raw
access, the parallel port modules not loaded) it times the PC alone, says so
and writes nothing to any port; run through /dev/parport0 on the clock timer
by a user in group lp, it too writes only its 0.

Boot 8 (punch), with the modules loaded, as a user in group lp through
/dev/parport0 (the record's LPT 1) on the clock timer: rollpunch punches a
small song (QEMU's trace shows the control register's writes: the punch at
rest before the first data write, one pulse a punch, each at least the
punch time, no data write while it fires, at rest and the coils off at the
end); a longer song killed with SIGKILL in the middle leaves its guard to
put the control register at rest and then the data register at 0, and
--resume finishes it.

Boot 7 (travel), with the modules loaded: steptest --travel 2 --steps 200
--step-time 5000 --parport /dev/parport0 --timer clock as a user in group
lp writes the hold pattern, exactly 200 full steps out and 200 back twice,
and 0, prints its text and exits 0; its step intervals by their mode
within 0.5 % of the step time; --feed 2 --steps 50 --half the same way
writes 100 roller half steps.

steptest is only ever run inside the guest, never on this machine.

Needs qemu-system-x86_64, busybox-static, a kernel and its modules fetched
by tests/emulated-pc/prepare.sh and a build with the qemutrace program. By
hand, from the repository root:

    bash tests/emulated-pc/prepare.sh          # once: fetches the kernel
    PYTHONPATH=tests/lib python3 tests/emulated-pc/emulated_pc_test.py
    (or, in a configured build dir: ctest -L emulated --output-on-failure)

It takes the static steptest of the build in build/ (or the one --steptest
names); without one it builds steptest statically in build-static/ (or
--build-dir). --keep DIR keeps the initramfs,
transcripts, trace logs and the runs' times (run-*.json), which
runchecks_test.py reads as its fixture (fixture/ was recorded with
--key-pause 0.1). Options after "--" go to unittest.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import drive
import guest
import runchecks
from rolltest import run
from rolltest.run import assert_no_problems

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OPTS = None  # the command line, set by main()


def build_static(cmake, build_dir, program):
    """Builds target program (steptest, rollpunch) statically in build_dir;
    returns its path."""
    jobs = str(os.cpu_count() or 2)
    for cmd in ([cmake, "-S", REPO, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                 "-DSANITIZE=OFF", "-DCMAKE_EXE_LINKER_FLAGS=-static"],
                [cmake, "--build", build_dir, "--target", program, "-j", jobs]):
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           universal_newlines=True)
        if r.returncode != 0:
            print(r.stdout)
            sys.exit("emulated-pc: failed: " + " ".join(cmd))
    for root, _, files in os.walk(build_dir):
        if program in files and os.access(os.path.join(root, program), os.X_OK):
            return os.path.join(root, program)
    sys.exit("emulated-pc: no %s program in %s" % (program, build_dir))


def default_kernel():
    cache = os.environ.get("EMULATED_PC_CACHE") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"),
        "rollpunch-emulated-pc")
    return os.path.join(cache, "vmlinuz")


class Boot1Dialogue(unittest.TestCase):
    """The whole dialogue as root."""

    @classmethod
    def setUpClass(cls):
        cls.run_ = drive.boot(OPTS, "dialogue", drive.drive_dialogue)
        print("steptest as root ended with status %d" % cls.run_.status)

    def check(self, result):
        problems, what = result
        assert_no_problems(self, what, problems)

    def test_dialogue_text(self):
        self.check(runchecks.check_dialogue_text(self.run_))

    def test_terminal_restored(self):
        self.check(runchecks.check_tty(self.run_.tty))

    def test_port_writes(self):
        self.check(runchecks.check_port_writes(self.run_))

    def test_tests_end_at_their_keys(self):
        self.check(runchecks.check_key_timing(self.run_))

    def test_step_interval(self):
        print("  step timing from the trace (error: interval minus requested wait):")
        for line in runchecks.timing_lines(self.run_):
            print("    " + line)
        self.check(runchecks.check_step_interval(self.run_))

    def test_timer(self):
        self.check(runchecks.check_timer(self.run_.timer, "at the end"))


class Boot5Port278(Boot1Dialogue):
    """The dialogue as root with --port 0x278 on a PC whose only parallel
    port is there: the checks of boot 1."""

    @classmethod
    def setUpClass(cls):
        cls.run_ = drive.boot(OPTS, "port278", drive.drive_port278)
        print("steptest --port 0x278 ended with status %d" % cls.run_.status)


class Boot4Ppdev(unittest.TestCase):
    """The kernel's modules loaded; steptest --parport --timer clock as a
    user, refused outside group lp, then --list and the dialogue in it."""

    @classmethod
    def setUpClass(cls):
        cls.run_ = drive.boot(OPTS, "ppdev", drive.drive_ppdev)
        print("steptest --parport /dev/parport0 --timer clock ended with status %d" %
              cls.run_.status)

    check = Boot1Dialogue.check
    test_dialogue_text = Boot1Dialogue.test_dialogue_text
    test_terminal_restored = Boot1Dialogue.test_terminal_restored
    test_port_writes = Boot1Dialogue.test_port_writes
    test_tests_end_at_their_keys = Boot1Dialogue.test_tests_end_at_their_keys
    test_step_interval = Boot1Dialogue.test_step_interval

    def test_refused_outside_group(self):
        self.check(runchecks.check_nogroup(self.run_))

    def test_user_unprivileged(self):
        self.check(runchecks.check_unprivileged(self.run_))

    def test_list(self):
        self.check(runchecks.check_list(self.run_))

    def test_setuid_port_rule(self):
        self.check(runchecks.check_suid_port(self.run_))

    def test_refused_with_lp_on_the_port(self):
        self.check(runchecks.check_held(self.run_))


class Boot2User(unittest.TestCase):
    """steptest as a non-root user, then Ctrl-C as root."""

    @classmethod
    def setUpClass(cls):
        cls.run_ = drive.boot(OPTS, "user", drive.drive_user)

    check = Boot1Dialogue.check

    def test_refusal(self):
        self.check(runchecks.check_refusal(self.run_))

    def test_interrupt_text(self):
        self.check(runchecks.check_interrupt_text(self.run_))

    def test_interrupt(self):
        self.check(runchecks.check_interrupt(self.run_))
        line = runchecks.interrupt_timing_line(self.run_)
        if line:
            print("  step timing from the trace: " + line)

    def test_timer(self):
        self.check(runchecks.check_timer(self.run_.timer, "after Ctrl-C"))


class Boot3Signals(unittest.TestCase):
    """SIGKILL, Ctrl-\\, and Ctrl-C during a half-hour wait, as root."""

    @classmethod
    def setUpClass(cls):
        cls.run_ = drive.boot(OPTS, "signals", drive.drive_signals)

    check = Boot1Dialogue.check

    def test_killed(self):
        self.check(runchecks.check_killed(self.run_))

    def test_quit(self):
        self.check(runchecks.check_quit(self.run_))

    def test_stop_in_wait(self):
        self.check(runchecks.check_stop_in_wait(self.run_))

    def test_killed_ppdev(self):
        self.check(runchecks.check_killed_ppdev(self.run_))

    def test_timer(self):
        for timer, when in zip(self.run_.timer, ("after the guard", "after Ctrl-\\",
                                                 "after Ctrl-C", "after the ppdev run")):
            with self.subTest(when):
                self.check(runchecks.check_timer(timer, when))


class Boot6Latency(unittest.TestCase):
    """steptest --latency: as root on timer 2, killed, as a user with no
    port to reach, and through ppdev on the clock timer as a user in group
    lp."""

    @classmethod
    def setUpClass(cls):
        cls.run_ = drive.boot(OPTS, "latency", drive.drive_latency)

    check = Boot1Dialogue.check

    def test_latency(self):
        self.check(runchecks.check_latency(self.run_))

    def test_latency_clock(self):
        self.check(runchecks.check_latency_clock(self.run_))

    def test_latency_killed(self):
        self.check(runchecks.check_latency_killed(self.run_))

    def test_latency_noport(self):
        self.check(runchecks.check_latency_noport(self.run_))

    def test_timer(self):
        for timer, when in zip(self.run_.timer, ("after --latency", "after the guard")):
            with self.subTest(when):
                self.check(runchecks.check_timer(timer, when))


class Boot7Travel(unittest.TestCase):
    """The travel test and a feed through ppdev as a user in group lp."""

    @classmethod
    def setUpClass(cls):
        cls.run_ = drive.boot(OPTS, "travel", drive.drive_travel)

    check = Boot1Dialogue.check

    def test_travel(self):
        self.check(runchecks.check_travel(self.run_))

    def test_travel_interval(self):
        self.check(runchecks.check_travel_interval(self.run_))

    def test_feed(self):
        self.check(runchecks.check_feed(self.run_))


class Boot8Punch(unittest.TestCase):
    """rollpunch through ppdev as a user in group lp: a small song punched, a
    longer one killed in the middle and gone on with."""

    @classmethod
    def setUpClass(cls):
        cls.run_ = drive.boot(OPTS, "punch", drive.drive_punch)

    check = Boot1Dialogue.check

    def test_punch(self):
        self.check(runchecks.check_punch(self.run_))

    def test_punch_killed(self):
        self.check(runchecks.check_punch_killed(self.run_))

    def test_punch_resumed(self):
        self.check(runchecks.check_punch_resumed(self.run_))


def main():
    global OPTS
    ap = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--steptest", help="a statically linked steptest to run (default: "
                    "%s, else one built in --build-dir)" % run.DEFAULTS["STEPTEST-STATIC"])
    ap.add_argument("--rollpunch", help="a statically linked rollpunch to run (default: "
                    "%s, else one built in --build-dir)" % run.DEFAULTS["ROLLPUNCH-STATIC"])
    ap.add_argument("--build-dir", default=os.path.join(REPO, "build-static"),
                    help="build dir for the static programs (default: %(default)s)")
    ap.add_argument("--cmake", default="cmake", help="cmake to build with")
    ap.add_argument("--qemutrace",
                    default=run.DEFAULTS["QEMUTRACE"],
                    help="the qemutrace program that reads the traces (default: %(default)s)")
    ap.add_argument("--kernel", default=default_kernel(),
                    help="guest kernel (default: %(default)s, from prepare.sh)")
    ap.add_argument("--modules", help="folder with the guest kernel's parport.ko, "
                    "parport_pc.ko and ppdev.ko (default: the kernel's folder)")
    ap.add_argument("--busybox", default=shutil.which("busybox") or "/bin/busybox",
                    help="static busybox for the guest (default: %(default)s)")
    ap.add_argument("--keep", metavar="DIR",
                    help="keep initramfs, transcripts, trace logs and runs in DIR")
    ap.add_argument("--key-pause", type=float, metavar="SECONDS",
                    help="seconds in every test before its key (default: 2 or 1 for the "
                    "dialogue, 0.5 before Ctrl-C); short pauses make small runs for a "
                    "fixture")
    ap.add_argument("unittest_args", nargs="*", help=argparse.SUPPRESS)
    opts = ap.parse_args()

    if not guest.have_qemu():
        sys.exit("emulated-pc: qemu-system-x86_64 not found (Debian package qemu-system-x86)")
    if not os.path.isfile(opts.kernel):
        sys.exit("emulated-pc: no guest kernel at %s; run "
                 "'bash tests/emulated-pc/prepare.sh' first" % opts.kernel)
    if not os.path.isfile(opts.busybox) or not guest.is_static_elf(opts.busybox):
        sys.exit("emulated-pc: %s is not a static busybox (Debian package busybox-static)" %
                 opts.busybox)
    if not os.access(opts.qemutrace, os.X_OK):
        sys.exit("emulated-pc: no qemutrace program at %s; build first or give --qemutrace" %
                 opts.qemutrace)
    opts.modules = opts.modules or os.path.dirname(os.path.abspath(opts.kernel))
    missing = [m for m in drive.MODULES if not os.path.isfile(os.path.join(opts.modules, m))]
    if missing:
        sys.exit("emulated-pc: no %s in %s; run 'bash tests/emulated-pc/prepare.sh' first" %
                 (" ".join(missing), opts.modules))
    static = {}
    for name, given in (("steptest", opts.steptest), ("rollpunch", opts.rollpunch)):
        path = given
        default = run.DEFAULTS[name.upper() + "-STATIC"]
        if not path and os.access(default, os.X_OK):
            path = default
        path = path or build_static(opts.cmake, opts.build_dir, name)
        if not guest.is_static_elf(path):
            sys.exit("emulated-pc: %s is not a statically linked program" % path)
        static[name] = path
    steptest = static["steptest"]

    opts.workdir = opts.keep or tempfile.mkdtemp(prefix="emulated-pc-")
    os.makedirs(opts.workdir, exist_ok=True)
    drive.make_initramfs(os.path.join(opts.workdir, "initrd.cpio"), opts.busybox, steptest,
                         opts.modules, static["rollpunch"])
    print("emulated-pc: %s and %s in QEMU, kernel %s" % (steptest, static["rollpunch"],
                                                        opts.kernel))
    OPTS = opts
    result = unittest.main(argv=[sys.argv[0]] + opts.unittest_args, exit=False,
                           verbosity=2).result
    if not result.wasSuccessful():
        print("emulated-pc: transcripts and traces in %s" % opts.workdir)
        return 1
    if not opts.keep:
        shutil.rmtree(opts.workdir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
