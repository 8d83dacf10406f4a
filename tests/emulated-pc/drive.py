"""Boots the emulated PC and drives steptest in it: builds the initramfs
(busybox, the static steptest, init.sh as /init), boots QEMU for each
mode of init.sh, types on the serial console, and records what happened
as a runchecks.DialogueRun, UserRun, SignalsRun, PpdevRun, LatencyRun or
TravelRun.
A recorded run is kept as three files in a folder (run-MODE.json with the
times, transcript-MODE.txt, trace-MODE.log) and read back from them by
load_run()."""

import json
import os
import time

import guest
import runchecks
from rolltest import qemutrace

HERE = os.path.dirname(os.path.abspath(__file__))
BOOT_TIMEOUT = 90
STEP_TIMEOUT = 20


class DriveError(Exception):
    """The guest did not say what was waited for: the message and the end of
    the transcript."""


# The kernel's parallel port modules, in the order they load, and the
# printer driver.
MODULES = ("parport.ko", "parport_pc.ko", "ppdev.ko", "lp.ko")

# The parallel port of each boot: at 0x378 but in the port278 boot.
IOBASE = {"port278": 0x278}

# The boots whose trace has the writes to timer 2 and port B too (every
# MMIO and I/O port write is traced; the trace keeps those of the 8254 and
# port B): the signals boot, where the guard puts timer 2 back.
TIMER_TRACED = ("signals",)


def keep_timer_writes(trace):
    """Reduces the trace of memory_region_ops_write to the 8254's and port
    B's writes; the other events' lines stay."""
    with open(trace, encoding="latin-1") as f:
        lines = [l for l in f if ":memory_region_ops_write " not in l or
                 qemutrace.is_timer_write(l.rstrip("\n"))]
    with open(trace, "w", encoding="latin-1") as f:
        f.writelines(lines)


def make_initramfs(path, busybox, steptest, modules_dir, rollpunch):
    """The guest's files: busybox, steptest, rollpunch with its records and
    songs in /punch, the modules from modules_dir as /lib/*.ko, init.sh as
    /init, and the users: root, and tester (uid 1000), whom the ppdev boot
    puts into group lp (gid 7) after its first run."""
    entries = guest.busybox_entries(busybox)
    with open(steptest, "rb") as f:
        program = f.read()
    entries.append(("steptest", guest.S_FILE | 0o755, program))
    entries.append(("steptest-suid", guest.S_FILE | 0o4755, program))  # owned by root
    with open(rollpunch, "rb") as f:
        entries.append(("rollpunch", guest.S_FILE | 0o755, f.read()))
    entries.append(("punch", guest.S_DIR | 0o755, b""))
    for name, data in runchecks.punch_files():
        entries.append(("punch/" + name, guest.S_FILE | 0o644, data))
    for m in MODULES:
        with open(os.path.join(modules_dir, m), "rb") as f:
            entries.append(("lib/" + m, guest.S_FILE | 0o644, f.read()))
    with open(os.path.join(HERE, "init.sh"), "rb") as f:
        entries.append(("init", guest.S_FILE | 0o755, f.read()))
    entries += [
        ("etc/passwd", guest.S_FILE | 0o644,
         "root:x:0:0:root:/root:/bin/sh\n"
         "tester:x:1000:1000:tester:/tmp:/bin/sh\n"),
        ("etc/group", guest.S_FILE | 0o644, "root:x:0:\nlp:x:7:\ntester:x:1000:\n"),
        ("etc/shells", guest.S_FILE | 0o644, "/bin/sh\n"),
    ]
    guest.write_initramfs(path, entries)


def wait_for(b, pattern, timeout, what):
    m, t = guest.expect(b, pattern, timeout)
    if m is None:
        tail = b.text[max(0, b.cursor - 200):]
        raise DriveError("timed out waiting for %s; transcript from the last match on:\n%r" %
                         (what, tail[-1500:]))
    return m, t


def us(t):
    return int(t * 1e6)


def type_answers(b, carriage):
    """Answers the two questions; returns the host time of the last answer."""
    wait_for(b, r"carriage[^\n]*\n", STEP_TIMEOUT, "the carriage question")
    guest.send(b, b"%d\r" % carriage)
    wait_for(b, r"roller[^\n]*\n", STEP_TIMEOUT, "the roller question")
    t = guest.send(b, b"%d\r" % runchecks.ROLLER_TIME)
    wait_for(b, r"key[^\n]*\n", STEP_TIMEOUT, "the line before the tests")
    return t


def wait_end(b, what, tty):
    """Waits for the guest's report after a run: returns the status, the host
    time it came and the timer read-back; the tty settings go to tty."""
    m, t_end = wait_for(b, r"@@ status (\d+)\n", STEP_TIMEOUT, what)
    status = int(m.group(1))
    m, _ = wait_for(b, r"@@ tty (\S+)\n", STEP_TIMEOUT, "the tty settings")
    tty.append(m.group(1))
    m, _ = wait_for(b, r"@@ timer2 (\w*) portb (\w*)\n", STEP_TIMEOUT, "the timer read-back")
    return status, t_end, (m.group(1), m.group(2))


def boot(opts, mode, drive):
    """Boots the guest in mode, runs drive(boot, opts) (which returns the
    run's fields but text and writes) and waits for QEMU to power off. Saves
    the run in opts.workdir; returns it read back."""
    trace = os.path.join(opts.workdir, "trace-%s.log" % mode)
    cmd = guest.qemu_command(opts.kernel, os.path.join(opts.workdir, "initrd.cpio"), trace,
                             "emumode=" + mode, IOBASE.get(mode),
                             ("memory_region_ops_write",) if mode in TIMER_TRACED else ())
    b = guest.start(cmd)
    fields = None
    try:
        fields = drive(b, opts)
    finally:
        status = guest.finish(b, 30 if fields else 2)
        with open(os.path.join(opts.workdir, "transcript-%s.txt" % mode), "w",
                  encoding="latin-1") as f:
            f.write(b.text)
    if mode in TIMER_TRACED:
        keep_timer_writes(trace)
    if status is None:
        raise DriveError("%s boot: QEMU did not power off; killed" % mode)
    with open(os.path.join(opts.workdir, "run-%s.json" % mode), "w") as f:
        json.dump(fields, f, indent=1)
    return load_run(opts.workdir, mode, opts.qemutrace)


def load_run(folder, mode, qemutrace_program):
    """A run saved by boot(), read back: the times from run-MODE.json, the
    transcript, and the trace through the qemutrace program."""
    with open(os.path.join(folder, "run-%s.json" % mode)) as f:
        fields = json.load(f)
    with open(os.path.join(folder, "transcript-%s.txt" % mode), encoding="latin-1") as f:
        fields["text"] = f.read()
    fields["writes"] = qemutrace.read_writes(
        qemutrace_program, os.path.join(folder, "trace-%s.log" % mode), qemutrace.DATA_REG)
    if mode == "travel":
        fields["travel"], fields["feed"] = tuple(fields["travel"]), tuple(fields["feed"])
        return runchecks.TravelRun(**fields)
    if mode == "punch":
        # Both registers: the punch's is the control register.
        fields["writes"] = qemutrace.read_writes(
            qemutrace_program, os.path.join(folder, "trace-%s.log" % mode))
        for k in ("punch", "kill", "resume"):
            fields[k] = tuple(fields[k])
        return runchecks.PunchRun(**fields)
    fields["tty"] = tuple(fields["tty"])
    if mode in TIMER_TRACED:
        fields["timer_writes"] = qemutrace.timer_writes(
            os.path.join(folder, "trace-%s.log" % mode))
    if mode in ("signals", "latency"):
        fields["timer"] = tuple(tuple(t) for t in fields["timer"])
        kind = runchecks.SignalsRun if mode == "signals" else runchecks.LatencyRun
        return kind(**fields)
    fields["timer"] = tuple(fields["timer"])
    if mode == "user":
        return runchecks.UserRun(**fields)
    fields["keys_us"] = tuple(fields["keys_us"])
    if mode == "ppdev":
        fields["suid"] = tuple(tuple(s) for s in fields["suid"])
        fields["held"] = tuple(tuple(h) for h in fields["held"])
        return runchecks.PpdevRun(**fields)
    return runchecks.DialogueRun(mode=mode, **fields)


def drive_dialogue(b, opts, mode="dialogue", timeout=BOOT_TIMEOUT):
    """Boot 1 (and the port278 boot, and the end of the ppdev boot): the
    whole dialogue, one key per test after its pause (or after
    opts.key_pause seconds where that is set)."""
    tty = []
    m, _ = wait_for(b, r"@@ tty (\S+)\n", timeout, "the guest to boot")
    tty.append(m.group(1))
    _, t_begin = wait_for(b, r"@@ begin %s\n" % mode, STEP_TIMEOUT, "the start marker")
    t_answers = type_answers(b, runchecks.CARRIAGE_TIME)
    keys_us = []
    for i, (pause, key) in enumerate(runchecks.KEYS):
        wait_for(b, r"[^\n]*\n", STEP_TIMEOUT, "announcement %d" % (i + 1))
        time.sleep(pause if opts.key_pause is None else opts.key_pause)
        keys_us.append(us(guest.send(b, key)))
    status, t_end, timer = wait_end(b, "steptest to end", tty)
    return dict(status=status, begin_us=us(t_begin), answers_us=us(t_answers),
                keys_us=keys_us, end_us=us(t_end), tty=tty, timer=timer)


def drive_user(b, opts):
    """Boot 2: steptest as a non-root user, then as root until Ctrl-C (after
    runchecks.CTRL_C_PAUSE or opts.key_pause seconds)."""
    tty = []
    m, _ = wait_for(b, r"@@ uid (\S*)\n", BOOT_TIMEOUT, "the guest to boot")
    uid = m.group(1)
    _, t_user = wait_for(b, r"@@ begin user\n", STEP_TIMEOUT, "the start marker")
    m, t_user_end = wait_for(b, r"@@ status (\d+)\n", STEP_TIMEOUT, "steptest as a user to end")
    status = int(m.group(1))
    wait_for(b, r"@@ end\n", STEP_TIMEOUT, "the output of steptest")
    m, _ = wait_for(b, r"@@ tty (\S+)\n", STEP_TIMEOUT, "the tty settings")
    tty.append(m.group(1))
    _, t_int = wait_for(b, r"@@ begin interrupt\n", STEP_TIMEOUT, "the interrupt run")
    t_answers = type_answers(b, runchecks.SHORT_TIME)
    wait_for(b, r"[^\n]*\n", STEP_TIMEOUT, "the first announcement")
    time.sleep(runchecks.CTRL_C_PAUSE if opts.key_pause is None else opts.key_pause)
    t_ctrl_c = guest.send(b, b"\x03")
    int_status, t_int_end, timer = wait_end(b, "steptest to end on Ctrl-C", tty)
    return dict(uid=uid, status=status, user_us=us(t_user), user_end_us=us(t_user_end),
                int_status=int_status, int_us=us(t_int), answers_us=us(t_answers),
                ctrl_c_us=us(t_ctrl_c), int_end_us=us(t_int_end), tty=tty, timer=timer)


def wait_user_run(b, name, timeout):
    """A run of init.sh's user(): the host times of its begin and status
    markers and the status; the output stays in the transcript."""
    _, t_begin = wait_for(b, r"@@ begin %s\n" % name, timeout, "the %s run" % name)
    m, t_end = wait_for(b, r"@@ status (\d+)\n", STEP_TIMEOUT, "the %s run to end" % name)
    wait_for(b, r"@@ end\n", STEP_TIMEOUT, "the output of the %s run" % name)
    return us(t_begin), us(t_end), int(m.group(1))


def drive_ppdev(b, opts):
    """The ppdev boot: steptest --parport as a user outside group lp, the
    user's groups and capabilities, --list, a set-user-ID root copy with a
    --port it refuses and one it takes, the dialogue as that user in group
    lp, and --parport refused with the printer driver on the port."""
    nogroup_us, nogroup_end_us, nogroup_status = wait_user_run(b, "nogroup", BOOT_TIMEOUT)
    m, _ = wait_for(b, r"@@ caps ([^\n]*)\n", STEP_TIMEOUT, "the user's groups")
    caps = m.group(1)
    _, _, list_status = wait_user_run(b, "list", STEP_TIMEOUT)
    suid = [wait_user_run(b, name, STEP_TIMEOUT) for name in ("suidrefused", "suidallowed")]
    fields = drive_dialogue(b, opts, "ppdev", STEP_TIMEOUT)
    held = [wait_user_run(b, name, STEP_TIMEOUT) for name in ("held", "heldlist")]
    fields.update(nogroup_status=nogroup_status, nogroup_us=nogroup_us,
                  nogroup_end_us=nogroup_end_us, caps=caps, list_status=list_status,
                  suid=suid, held=held)
    return fields


def drive_port278(b, opts):
    return drive_dialogue(b, opts, "port278")


def drive_latency(b, opts):
    """The latency boot: steptest --latency 5 as root on the serial line;
    --latency killed with SIGKILL a second into its run; --latency 2 as the
    user with no port to reach; --latency 5 through /dev/parport0 on the
    clock timer as the user in group lp."""
    tty, timer = [], []
    m, _ = wait_for(b, r"@@ tty (\S+)\n", BOOT_TIMEOUT, "the guest to boot")
    tty.append(m.group(1))
    _, t_begin = wait_for(b, r"@@ begin latency\n", STEP_TIMEOUT, "the latency run")
    status, t_end, read_back = wait_end(b, "the latency run to end", tty)
    timer.append(read_back)
    m, _ = wait_for(b, r"@@ tty (\S+)\n", STEP_TIMEOUT, "the tty settings")
    tty.append(m.group(1))
    _, t_kbegin = wait_for(b, r"@@ begin latencykill\n", STEP_TIMEOUT, "the killed run")
    _, t_kill = wait_for(b, r"@@ kill\n", STEP_TIMEOUT, "the kill")
    kstatus, t_kend, read_back = wait_end(b, "the killed run to end", tty)
    timer.append(read_back)
    noport_begin_us, noport_end_us, noport_status = wait_user_run(b, "latencynoport",
                                                                  STEP_TIMEOUT)
    clock_begin_us, clock_end_us, clock_status = wait_user_run(b, "latencyclock",
                                                               STEP_TIMEOUT)
    return dict(status=status, begin_us=us(t_begin), end_us=us(t_end),
                kill_begin_us=us(t_kbegin), kill_us=us(t_kill), kill_status=kstatus,
                kill_end_us=us(t_kend), noport_status=noport_status,
                noport_begin_us=noport_begin_us, noport_end_us=noport_end_us,
                clock_status=clock_status,
                clock_begin_us=clock_begin_us, clock_end_us=clock_end_us, tty=tty,
                timer=timer)


def drive_travel(b, opts):
    """The travel boot: steptest --travel, then --feed --half, through
    /dev/parport0 on the clock timer as the user in group lp."""
    travel = wait_user_run(b, "travel", BOOT_TIMEOUT)
    feed = wait_user_run(b, "feed", STEP_TIMEOUT)
    return dict(travel=travel, feed=feed)


def drive_punch(b, opts):
    """The punch boot: rollpunch with a small song, then the longer one
    killed in the middle and gone on with by --resume, all through
    /dev/parport0 on the clock timer as the user in group lp."""
    punch = wait_user_run(b, "punch", BOOT_TIMEOUT)
    _, t_begin = wait_for(b, r"@@ begin punchkill\n", STEP_TIMEOUT, "the killed run")
    _, t_kill = wait_for(b, r"@@ kill\n", STEP_TIMEOUT, "the kill")
    m, t_end = wait_for(b, r"@@ status (\d+)\n", STEP_TIMEOUT, "the killed run to end")
    wait_for(b, r"@@ end\n", STEP_TIMEOUT, "the output of the killed run")
    resume = wait_user_run(b, "punchresume", STEP_TIMEOUT)
    return dict(punch=punch, kill=(us(t_begin), us(t_kill), us(t_end), int(m.group(1))),
                resume=resume)


def drive_signals(b, opts):
    """The signals boot: steptest as root killed with SIGKILL in its first
    test; then ended by Ctrl-\\ in its first test; then by Ctrl-C during the
    first wait of a step time of LONGEST_TIME (both after
    runchecks.CTRL_C_PAUSE or opts.key_pause seconds); then killed again
    while it drives the port through ppdev."""
    pause = runchecks.CTRL_C_PAUSE if opts.key_pause is None else opts.key_pause
    tty, timer, f = [], [], {}
    for name, carriage, key in (("kill", runchecks.CARRIAGE_TIME, None),
                                ("quit", runchecks.CARRIAGE_TIME, b"\x1c"),
                                ("long", runchecks.LONGEST_TIME, b"\x03"),
                                ("ppdev", runchecks.CARRIAGE_TIME, None)):
        m, _ = wait_for(b, r"@@ tty (\S+)\n", BOOT_TIMEOUT if name == "kill" else STEP_TIMEOUT,
                        "the tty settings")
        tty.append(m.group(1))
        _, t = wait_for(b, r"@@ begin \w+\n", STEP_TIMEOUT, "the %s run" % name)
        f[name + "_begin_us"] = us(t)
        type_answers(b, carriage)
        if key is None:
            _, t = wait_for(b, r"@@ kill\n", STEP_TIMEOUT, "the kill")
            f[name + "_kill_us"] = us(t)
        else:
            wait_for(b, r"[^\n]*\n", STEP_TIMEOUT, "the first announcement")
            time.sleep(pause)
            f[name + "_key_us"] = us(guest.send(b, key))
        status, t, read_back = wait_end(b, "the %s run to end" % name, tty)
        f.update({name + "_status": status, name + "_end_us": us(t)})
        timer.append(read_back)
    f.update(tty=tty, timer=timer)
    return f
