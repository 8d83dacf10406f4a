"""The emulated-PC test's checks on a run recorded in the emulated PC
(fixture/: the serial transcripts, QEMU's traces read through qemutrace,
the times of the keys): the recorded runs pass every check, and each check
finds the fault put into a copy of them.

usage: runchecks_test.py [QEMUTRACE]"""

import os
import unittest

import drive
import runchecks as rc
from rolltest import motor, run

QEMUTRACE, = run.take_args("QEMUTRACE")
FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture")

DIALOGUE_CHECKS = (rc.check_dialogue_text, rc.check_port_writes, rc.check_key_timing,
                   rc.check_step_interval, lambda r: rc.check_tty(r.tty),
                   lambda r: rc.check_timer(r.timer, "at the end"))
USER_CHECKS = (rc.check_refusal, rc.check_interrupt_text, rc.check_interrupt,
               lambda r: rc.check_timer(r.timer, "after Ctrl-C"))
PPDEV_CHECKS = (rc.check_dialogue_text, rc.check_port_writes, rc.check_key_timing,
                rc.check_step_interval, lambda r: rc.check_tty(r.tty), rc.check_nogroup,
                rc.check_unprivileged, rc.check_list, rc.check_suid_port, rc.check_held)
SIGNALS_CHECKS = (rc.check_killed, rc.check_quit, rc.check_stop_in_wait,
                  rc.check_killed_ppdev) + tuple(
    (lambda r, k=k: rc.check_timer(r.timer[k], "after run %d" % (k + 1))) for k in range(4))
TRAVEL_CHECKS = (rc.check_travel, rc.check_travel_interval, rc.check_feed)
PUNCH_CHECKS = (rc.check_punch, rc.check_punch_killed, rc.check_punch_resumed)
LATENCY_CHECKS = (rc.check_latency, rc.check_latency_clock, rc.check_latency_killed,
                  rc.check_latency_noport) + tuple(
    (lambda r, k=k: rc.check_timer(r.timer[k], "after run %d" % (k + 1))) for k in range(2))


def steps_of(r, test):
    """The indexes into r.writes of the steps of test (0-based)."""
    writes, segs, _ = rc.dialogue_steps(r)
    first = r.writes.index(writes[0])
    return [first + k for k in segs[test]]


def set_value(r, index, val):
    writes = list(r.writes)
    writes[index] = writes[index]._replace(val=val)
    return r._replace(writes=writes)


def stretch(r, test, factor, stretched=lambda n: True):
    """Makes the intervals n of a test's steps for which stretched(n) holds
    (all of them by default) factor times as long, moving the later writes
    with it."""
    writes = list(r.writes)
    idx = steps_of(r, test)
    shift = 0
    for n, (a, b) in enumerate(zip(idx, idx[1:])):
        if stretched(n):
            shift += int((r.writes[b].t_us - r.writes[a].t_us) * (factor - 1))
        writes[b] = writes[b]._replace(t_us=writes[b].t_us + shift)
    for k in range(idx[-1] + 1, len(writes)):
        writes[k] = writes[k]._replace(t_us=writes[k].t_us + shift)
    keys = r.keys_us[:test] + tuple(k + shift for k in r.keys_us[test:])
    return r._replace(writes=writes, keys_us=keys, end_us=r.end_us + shift)


def regular(r, test, period_us):
    """The writes of a test's steps exactly period_us apart, the later writes
    moved with the last."""
    writes = list(r.writes)
    idx = steps_of(r, test)
    start = writes[idx[0]].t_us
    for n, k in enumerate(idx):
        writes[k] = writes[k]._replace(t_us=start + round(n * period_us))
    shift = writes[idx[-1]].t_us - r.writes[idx[-1]].t_us
    for k in range(idx[-1] + 1, len(writes)):
        writes[k] = writes[k]._replace(t_us=writes[k].t_us + shift)
    keys = r.keys_us[:test] + tuple(k + shift for k in r.keys_us[test:])
    return r._replace(writes=writes, keys_us=keys, end_us=r.end_us + shift)


def disturb(r, test, late):
    """The writes of a test's steps as a host's stalls leave them on the clock
    timer: late(n) gives ("late", f), the step n made f periods late and the
    next one on time again, or ("restart", f), the step n and every later
    write f periods late (the count starts again from then), or None."""
    writes = list(r.writes)
    idx = steps_of(r, test)
    period = (r.writes[idx[-1]].t_us - r.writes[idx[0]].t_us) / (len(idx) - 1)
    shift = 0
    for n, k in enumerate(idx):
        kind, f = late(n) or (None, 0)
        if kind == "restart":
            shift += int(f * period)
        writes[k] = writes[k]._replace(
            t_us=writes[k].t_us + shift + (int(f * period) if kind == "late" else 0))
    for k in range(idx[-1] + 1, len(writes)):
        writes[k] = writes[k]._replace(t_us=writes[k].t_us + shift)
    keys = r.keys_us[:test] + tuple(k + shift for k in r.keys_us[test:])
    return r._replace(writes=writes, keys_us=keys, end_us=r.end_us + shift)


def stall(r, test, by_us):
    """A host that held QEMU back by_us at the end of a test: nothing between
    its last step and its key, which comes by_us later, and every later write
    and key by_us later too."""
    idx = steps_of(r, test)
    writes = list(r.writes)
    for k in range(idx[-1] + 1, len(writes)):
        writes[k] = writes[k]._replace(t_us=writes[k].t_us + by_us)
    keys = r.keys_us[:test] + tuple(k + by_us for k in r.keys_us[test:])
    return r._replace(writes=writes, keys_us=keys, end_us=r.end_us + by_us)


def move_key(r, test, by_us):
    keys = list(r.keys_us)
    keys[test] += by_us
    return r._replace(keys_us=tuple(keys))


class Recorded(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dialogue = drive.load_run(FIXTURE, "dialogue", QEMUTRACE)
        cls.user = drive.load_run(FIXTURE, "user", QEMUTRACE)
        cls.signals = drive.load_run(FIXTURE, "signals", QEMUTRACE)
        cls.ppdev = drive.load_run(FIXTURE, "ppdev", QEMUTRACE)
        cls.latency = drive.load_run(FIXTURE, "latency", QEMUTRACE)
        cls.travel = drive.load_run(FIXTURE, "travel", QEMUTRACE)
        cls.punch = drive.load_run(FIXTURE, "punch", QEMUTRACE)

    def test_recorded_runs_pass_every_check(self):
        for r, checks in ((self.dialogue, DIALOGUE_CHECKS), (self.user, USER_CHECKS),
                          (self.signals, SIGNALS_CHECKS), (self.ppdev, PPDEV_CHECKS),
                          (self.latency, LATENCY_CHECKS), (self.travel, TRAVEL_CHECKS),
                          (self.punch, PUNCH_CHECKS)):
            for check in checks:
                problems, what = check(r)
                self.assertEqual(problems, [], what)
        self.assertEqual([len(s) > 10 for s in rc.dialogue_steps(self.dialogue)[1]], [True] * 6)

    def test_faults_in_the_dialogue_run(self):
        d = self.dialogue
        t1 = steps_of(d, 0)
        last = steps_of(d, 5)[-1]
        end = d.writes[last + 1]
        cases = (
            # what, the run with the fault, the check, a text of its problems
            ("a step with the wrong pattern", set_value(d, t1[5], 0xff), rc.check_port_writes,
             "write #6 is ff, expected 0c (first step of test 2)"),
            ("a test that makes no step", d._replace(writes=[
                w for k, w in enumerate(d.writes) if k not in steps_of(d, 2)]),
             rc.check_port_writes, "(first step of test 3)"),
            ("coils left on", d._replace(writes=d.writes[:last + 1] + d.writes[last + 2:]),
             rc.check_port_writes, "or 00 as the last write"),
            ("a write after the end",
             d._replace(writes=d.writes + [end._replace(t_us=d.end_us + 5, val=0x0c)]),
             rc.check_port_writes, "data writes after steptest ended: 0c"),
            ("steps long after the key", move_key(d, 1, -200000), rc.check_key_timing,
             "test 2 still stepped"),
            ("steps ending long before the key", move_key(d, 3, 200000), rc.check_key_timing,
             "test 4 stopped"),
            ("steps before the answers", d._replace(answers_us=d.writes[t1[3]].t_us),
             rc.check_key_timing, "test 1 stepped"),
            ("twice the wait", stretch(stretch(d, 0, 2), 1, 2),
             rc.check_step_interval, "(allowed 0.98 to 1.25)"),
            ("full steps 30 % slow", stretch(stretch(d, 0, 1.3), 1, 1.3),
             rc.check_step_interval, "(allowed 0.98 to 1.25)"),
            ("full steps 5 % fast", stretch(stretch(d, 0, 0.95), 1, 0.95),
             rc.check_step_interval, "(allowed 0.98 to 1.25)"),
            ("half the wait", stretch(stretch(d, 0, 0.5), 1, 0.5),
             rc.check_step_interval, "(allowed 0.98 to 1.25)"),
            ("an announcement misspelt", d._replace(text=d.text.replace("roll motor", "rol motor")),
             rc.check_dialogue_text, "- 'Full stepping roll motor\\n'"),
            ("terminal left raw", d._replace(tty=(d.tty[0], d.tty[0] + "x")),
             lambda r: rc.check_tty(r.tty), "after:  "),
            ("timer 2 left in mode 0", d._replace(timer=("30", d.timer[1])),
             lambda r: rc.check_timer(r.timer, "at the end"), "counter 2 is 30"),
            ("speaker left on", d._replace(timer=(d.timer[0], "23")),
             lambda r: rc.check_timer(r.timer, "at the end"), "port 0x61 is 23"),
        )
        for what, faulty, check, problem in cases:
            with self.subTest(what):
                problems, _ = check(faulty)
                self.assertIn(problem, "\n".join(problems))

    def test_low_end_holds_through_host_stalls(self):
        # QEMU off the CPU lengthens intervals, never shortens them: every
        # fifth full-step interval four times as long moves the mean by 60 %;
        # seven of ten made 1.87 times as long (the intervals locked on to
        # the host's scheduling) move the median too. The low end stays.
        for what, stretched, factor, median in (
                ("every fifth", lambda n: n % 5 == 0, 4, r"1\.0"),
                ("seven of ten", lambda n: n % 10 < 7, 1.87, r"1\.[89]")):
            with self.subTest(what):
                d = stretch(stretch(self.dialogue, 0, factor, stretched), 1, factor, stretched)
                problems, what = rc.check_step_interval(d)
                self.assertEqual(problems, [])
                self.assertRegex(what, r"p5 [0-9.]+ us, ratio 1\.0.*; median [0-9.]+ us, "
                                 r"ratio %s" % median)

    def test_key_timing_holds_through_host_stalls(self):
        # QEMU held back for most of a second before a key: the test's last
        # step comes long before the key, and what follows after it.
        for test in (1, 5):
            with self.subTest(test=test + 1):
                problems, _ = rc.check_key_timing(stall(self.dialogue, test, 714000))
                self.assertEqual(problems, [])

    def test_faults_in_the_user_run(self):
        u = self.user
        cases = (
            ("run as root", u._replace(uid="0"), rc.check_refusal, "not a non-root uid"),
            ("accepted", u._replace(status=0), rc.check_refusal, "status 0, expected 1"),
            ("another message",
             u._replace(text=u.text.replace("Operation not permitted", "Permission denied")),
             rc.check_refusal, "stderr: expected"),
            ("a write as the user", u._replace(writes=[
                u.writes[0]._replace(t_us=u.user_us + 1)] + u.writes), rc.check_refusal,
             "data writes: "),
            ("Ctrl-C not seen", u._replace(int_status=0), rc.check_interrupt,
             "status 0, expected 130"),
            ("coils off too early", u._replace(ctrl_c_us=u.int_end_us), rc.check_interrupt,
             "coils were switched off before Ctrl-C"),
            ("terminal changed", u._replace(tty=(u.tty[0], "x")), rc.check_interrupt,
             "terminal settings changed"),
            ("question left out", u._replace(text=u.text.replace("Enter roller", "Enter rol")),
             rc.check_interrupt_text, "Enter rol"),
        )
        for what, faulty, check, problem in cases:
            with self.subTest(what):
                problems, _ = check(faulty)
                self.assertIn(problem, "\n".join(problems))

    def test_faults_in_the_signals_run(self):
        g = self.signals
        killed = rc.run_writes(g, g.kill_begin_us, g.kill_end_us)
        k_off = g.writes.index(killed[-1])
        long_run = rc.run_writes(g, g.long_begin_us, g.long_end_us)
        l_off = g.writes.index(long_run[-1])
        p_off = g.writes.index(rc.run_writes(g, g.ppdev_begin_us, g.ppdev_end_us)[-1])

        def without(r, k):
            return r._replace(writes=r.writes[:k] + r.writes[k + 1:])

        # The guard's command for timer 2 and its write to port B.
        tw = g.timer_writes
        g_cmd = max(k for k, w in enumerate(tw) if w.reg == rc.TIMER_CMD_PORT and
                    w.t_us < g.kill_end_us)
        g_portb = max(k for k, w in enumerate(tw) if w.reg == rc.PORT_B and
                      w.t_us < g.kill_end_us)

        def timer_changed(k, val=None):
            changed = tw[:k] + ([tw[k]._replace(val=val)] if val is not None else []) + \
                tw[k + 1:]
            return g._replace(timer_writes=changed)

        cases = (
            ("no guard: coils left on", without(g, k_off), rc.check_killed,
             "or 00 as the last write"),
            ("not killed", g._replace(kill_status=0), rc.check_killed, "expected 137"),
            ("the coils off before the kill",
             g._replace(kill_kill_us=killed[-1].t_us + 200000),
             rc.check_killed, "before the kill"),
            ("the guard silent",
             g._replace(text=g.text.replace(rc.GUARD_MESSAGE, "")), rc.check_killed,
             "no 'steptest: the motor test ended abnormally"),
            ("terminal left raw after the kill", g._replace(tty=("x",) + g.tty[1:]),
             rc.check_killed, "terminal settings changed"),
            ("the guard leaves timer 2 in mode 0", timer_changed(g_cmd), rc.check_killed,
             "the last command for timer 2 after the kill is b0, expected b6"),
            ("the guard puts timer 2 in mode 2", timer_changed(g_cmd, 0xB4), rc.check_killed,
             "the last command for timer 2 after the kill is b4, expected b6"),
            ("the guard leaves the gate open", timer_changed(g_portb, tw[g_portb].val | 1),
             rc.check_killed, "the last write to port 0x61 after the kill is 21"),
            ("the guard leaves port B", timer_changed(g_portb), rc.check_killed,
             "the last write to port 0x61 after the kill is none"),
            ("Ctrl-\\ not seen", g._replace(quit_status=0), rc.check_quit, "expected 131"),
            ("Ctrl-\\ leaves the terminal", g._replace(tty=g.tty[:3] + ("x",) + g.tty[4:]),
             rc.check_quit, "terminal settings changed"),
            ("the wait not cut short", g._replace(long_key_us=g.long_key_us - 150000),
             rc.check_stop_in_wait, "coils off 15"),
            ("Ctrl-C not seen", g._replace(long_status=0), rc.check_stop_in_wait,
             "expected 130"),
            ("no wait at all", g._replace(writes=g.writes[:l_off] + [
                g.writes[l_off - 1]._replace(t_us=g.writes[l_off].t_us - 1, val=0x03)] +
                g.writes[l_off:]), rc.check_stop_in_wait, "2 steps, expected 1"),
            ("no guard on ppdev: coils left on", without(g, p_off), rc.check_killed_ppdev,
             "or 00 as the last write"),
            ("the guard silent on ppdev", g._replace(text=g.text[::-1].replace(
                rc.GUARD_MESSAGE[::-1], "", 1)[::-1]), rc.check_killed_ppdev,
             "no 'steptest: the motor test ended abnormally"),
            ("timer 2 left by the guard in mode 0",
             g._replace(timer=(("30", "00"),) + g.timer[1:]),
             lambda r: rc.check_timer(r.timer[0], "after the guard"), "counter 2 is 30"),
        )
        for what, faulty, check, problem in cases:
            with self.subTest(what):
                problems, _ = check(faulty)
                self.assertIn(problem, "\n".join(problems))


    def test_faults_in_the_ppdev_run(self):
        p = self.ppdev
        first = p.writes.index(rc.dialogue_steps(p)[0][0])
        cases = (
            ("accepted outside the group", p._replace(nogroup_status=0), rc.check_nogroup,
             "status 0, expected 1"),
            ("a write outside the group", p._replace(writes=[
                p.writes[first]._replace(t_us=p.nogroup_us + 1)] + p.writes),
             rc.check_nogroup, "data writes: 0c"),
            ("another reason", p._replace(text=p.text.replace(
                "Permission denied (group lp", "Operation not permitted (group lp")),
             rc.check_nogroup, "stderr: expected"),
            ("a capability", p._replace(caps="1000 7 CapEff: 0000000000200000"),
             rc.check_unprivileged, "effective capabilities '0000000000200000'"),
            ("not in group lp", p._replace(caps="1000 CapEff: 0000000000000000"),
             rc.check_unprivileged, "groups '1000'"),
            ("the port at another address", p._replace(text=p.text.replace(
                "/dev/parport0  0x378", "/dev/parport0  0x278")), rc.check_list, "0x278"),
            ("--list failed", p._replace(list_status=1), rc.check_list, "status 1"),
            ("--port 0x1f0 taken", p._replace(suid=((p.suid[0][0], p.suid[0][1], 0),
                                                     p.suid[1])),
             rc.check_suid_port, "status 0, expected 1"),
            ("--port 0x378 refused", p._replace(suid=(p.suid[0], (p.suid[1][0],
                                                                   p.suid[1][1], 1))),
             rc.check_suid_port, "--port 0x378: status 1"),
            ("claimed with lp on the port",
             p._replace(held=((p.held[0][0], p.held[0][1], 0), p.held[1])), rc.check_held,
             "status 0, expected 1"),
            ("lp not named", p._replace(text=p.text.replace("another driver (lp)",
                                                             "another driver ()")),
             rc.check_held, "stderr: expected"),
            ("lp not listed", p._replace(text=p.text.replace("accessible  drivers: lp",
                                                              "accessible  drivers: none")),
             rc.check_held, "drivers: none"),
            ("a write by the refused copy", p._replace(writes=[
                p.writes[first]._replace(t_us=p.suid[0][0] + 1)] + p.writes),
             rc.check_suid_port, "data writes: 0c"),
            # The clock timer's mode is held to 0.5 %; timer 2's low end to 0.98-1.25.
            ("full steps 1 % slow on the clock timer", stretch(stretch(p, 0, 1.01), 1, 1.01),
             rc.check_step_interval, "(allowed 0.995 to 1.005)"),
        )
        for what, faulty, check, problem in cases:
            with self.subTest(what):
                problems, _ = check(faulty)
                self.assertIn(problem, "\n".join(problems))
        slow = stretch(stretch(self.dialogue, 0, 1.03), 1, 1.03)
        self.assertEqual(rc.check_step_interval(slow)[0], [])

    def test_clock_mode_holds_through_host_stalls(self):
        # The full steps of the recorded run made exact, then of every ten
        # four start the count again 0.2 to 0.5 periods late and two are
        # 0.35 and 0.45 periods late with the next one on time: six
        # intervals of ten long, two short, two at the wait. The median
        # moves by a third; the mode stays.
        def late(n):
            m = n % 10
            return (("restart", 0.2 + 0.1 * m) if m < 4 else
                    ("late", 0.35) if m == 5 else ("late", 0.45) if m == 7 else None)
        wait_us = rc.CARRIAGE_TIME * 1e6 / rc.TICK_HZ
        p = self.ppdev
        for test in (0, 1):
            p = disturb(regular(p, test, wait_us), test, late)
        problems, what = rc.check_step_interval(p)
        self.assertEqual(problems, [])
        self.assertRegex(what, r"mode [0-9.]+ us, ratio (0\.99[5-9]|1\.00[0-4]).*; median [0-9.]+ "
                         r"us, ratio 1\.[1-3]")


    def test_faults_in_the_latency_run(self):
        r = self.latency
        run_writes = rc.run_writes(r, r.begin_us, r.end_us)
        first = r.writes.index(run_writes[0])
        killed = rc.run_writes(r, r.kill_begin_us, r.kill_end_us)
        guard = r.writes.index(killed[-1])
        clock = r.writes.index(rc.run_writes(r, r.clock_begin_us, r.clock_end_us)[0])

        def coil_on_after(k):
            return r._replace(writes=r.writes[:k + 1] + [
                r.writes[k]._replace(t_us=r.writes[k].t_us + 1, val=motor.HOLD)] +
                r.writes[k + 1:])

        section = rc.section(r.text, "@@ begin latency\n", "@@ status")
        noport = rc.section(r.text, "@@ begin latencynoport\n", "@@ end\n")
        before_noport = r.writes.index(killed[-1])  # the guard's 0, the last before it
        cases = (
            ("a coil on during the run", coil_on_after(first), rc.check_latency,
             "expected 00 alone"),
            ("no 0 at the start", r._replace(writes=r.writes[:first] + r.writes[first + 1:]),
             rc.check_latency, "data writes , expected 00 alone"),
            ("the status against the verdict", r._replace(status=1 - r.status),
             rc.check_latency, "with the verdict"),
            ("no line of figures", r._replace(text=r.text.replace(
                section, section.replace(" waits   lateness us: min ", " waits "))),
             rc.check_latency, "no line of figures"),
            ("no summary", r._replace(text=r.text.replace("Latency test: 5.", "Latency: 5.", 1)),
             rc.check_latency, "no 'Latency test"),
            ("an unusable run's stall not named", r._replace(text=r.text.replace(
                section, section.replace("The worst stall came ", "The worst came "))),
             rc.check_latency, "'unusable' without the worst stall named"),
            ("terminal left raw", r._replace(tty=(r.tty[0], "x") + r.tty[2:]),
             rc.check_latency, "terminal settings changed"),
            ("a coil on through ppdev", coil_on_after(clock), rc.check_latency_clock,
             "expected 00 alone"),
            ("no guard: no 0 after the kill",
             r._replace(writes=r.writes[:guard] + r.writes[guard + 1:]),
             rc.check_latency_killed, "expected 00 00"),
            ("the guard silent",
             r._replace(text=r.text.replace(rc.GUARD_MESSAGE, "")),
             rc.check_latency_killed, "no 'steptest: the motor test ended abnormally"),
            ("a port write with no port", r._replace(writes=r.writes[:before_noport + 1] + [
                r.writes[before_noport]._replace(t_us=r.noport_begin_us + 1000)] +
                r.writes[before_noport + 1:]), rc.check_latency_noport, "expected none"),
            ("no first line with no port", r._replace(text=r.text.replace(
                noport, noport.replace("@@ stdout\n" + rc.NOPORT, "@@ stdout\n"))),
             rc.check_latency_noport, "first line"),
            ("the first line said again", r._replace(text=r.text.replace(
                noport, noport.replace("\nConditions:", rc.NOPORT + "\nConditions:"))),
             rc.check_latency_noport, "said 2 times"),
            ("status 2 with no port", r._replace(noport_status=2), rc.check_latency_noport,
             "status 2 with the verdict"),
            ("no reason with no port", r._replace(text=r.text.replace(
                noport, noport.replace("none reachable", "none"))), rc.check_latency_noport,
             "no '\\nConditions"),
            ("timer 2 left on", r._replace(timer=(("b0", "21"),) + r.timer[1:]),
             lambda x: rc.check_timer(x.timer[0], "after --latency"), "counter 2 is b0"),
        )
        for what, faulty, check, problem in cases:
            with self.subTest(what):
                problems, _ = check(faulty)
                self.assertIn(problem, "\n".join(problems))

    def test_faults_in_the_travel_run(self):
        r = self.travel
        writes = rc.run_writes(r, r.travel[0], r.travel[1])
        first = r.writes.index(writes[0])
        turn = first + 1 + rc.TRAVEL_STEPS  # the first step back

        def without(k):
            return r._replace(writes=r.writes[:k] + r.writes[k + 1:])

        def slower(factor):
            # Every interval of the travel factor times as long.
            out = list(r.writes)
            t0 = writes[0].t_us
            for k in range(first, first + len(writes)):
                out[k] = out[k]._replace(t_us=t0 + int((out[k].t_us - t0) * factor))
            return r._replace(writes=out)

        feed = rc.run_writes(r, r.feed[0], r.feed[1])
        feedfirst = r.writes.index(feed[0])
        cases = (
            ("a step back lost", without(turn), rc.check_travel,
             "write #201 is 03, expected 09"),
            ("a step out more", r._replace(writes=r.writes[:turn] + [
                r.writes[turn - 1]._replace(val=motor.coil_byte(False, 2 * 201))] +
                r.writes[turn:]), rc.check_travel, "write #201 is 06, expected 09"),
            ("the coils left on", without(first + len(writes) - 1), rc.check_travel,
             "missing, expected 00"),
            ("both motors in one write", set_value(r, first + 3, 0x99), rc.check_travel,
             "write #3 is 99"),
            ("a failed run", r._replace(travel=r.travel[:2] + (1,)), rc.check_travel,
             "status 1, expected 0"),
            ("another text", r._replace(text=r.text.replace("2 rounds, 800", "2 rounds, 801")),
             rc.check_travel, "differs"),
            ("steps 1 % slow", slower(1.01), rc.check_travel_interval,
             "(allowed 0.995 to 1.005)"),
            ("a roller step lost", without(feedfirst + 50), rc.check_feed, "write #50 is"),
            ("full roller steps", set_value(r, feedfirst + 1, motor.coil_byte(True, 2)),
             rc.check_feed, "write #1 is 60, expected 40"),
        )
        for what, faulty, check, problem in cases:
            with self.subTest(what):
                problems, _ = check(faulty)
                self.assertIn(problem, "\n".join(problems))

    def test_faults_in_the_punch_run(self):
        r = self.punch
        writes = rc.run_writes(r, r.punch[0], r.punch[1])
        first = r.writes.index(writes[0])
        control = [k for k in range(first, first + len(writes))
                   if r.writes[k].reg == 2]
        fires = [k for k in control if r.writes[k].val & rc.OUTPUTS == rc.PUNCH_FIRE]
        kill = rc.run_writes(r, r.kill[0], r.kill[2])
        kill_last = r.writes.index(kill[-1])

        def without(*ks):
            return r._replace(writes=[w for k, w in enumerate(r.writes) if k not in ks])

        def moved(k, to):
            # The write k moved to just before the write at to.
            w = list(r.writes)
            moving = w.pop(k)
            w.insert(to if to < k else to - 1, moving._replace(t_us=w[to - 1].t_us))
            return r._replace(writes=w)

        cases = (
            ("no rest before the first step", without(*[k for k in control if k < fires[0]]),
             rc.check_punch, "was not put at rest"),
            ("a punch lost", without(fires[2], fires[2] + 1), rc.check_punch,
             "4 pulses, expected 5"),
            ("the punch left on", without(fires[-1] + 1, *[k for k in control if k > fires[-1]]),
             rc.check_punch, "never put at rest"),
            ("a step while the punch fires", moved(fires[0] + 2, fires[0] + 1), rc.check_punch,
             "while the punch fires"),
            ("a short punch", r._replace(writes=r.writes[:fires[1] + 1] + [
                r.writes[fires[1] + 1]._replace(t_us=r.writes[fires[1]].t_us + 15000)] +
                r.writes[fires[1] + 2:]), rc.check_punch, "shorter than the punch time"),
            ("another pin", set_value(r, fires[0], 0x1A), rc.check_punch,
             "control register written 1a"),
            ("the guard's rest lost", without(kill_last - 1), rc.check_punch_killed,
             "expected the control register at rest, then the coils off"),
            ("a killed run's status", r._replace(kill=r.kill[:3] + (0,)),
             rc.check_punch_killed, "status 0, expected 137"),
            ("the roll not done", r._replace(text=r.text.replace(
                "long.ini.job is removed", "long.ini.job is kept")), rc.check_punch_resumed,
             "the roll not done"),
        )
        for what, faulty, check, problem in cases:
            with self.subTest(what):
                problems, _ = check(faulty)
                self.assertIn(problem, "\n".join(problems))


if __name__ == "__main__":
    unittest.main()
