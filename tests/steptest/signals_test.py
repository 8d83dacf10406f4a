"""steptest-sim and what ends or pauses it from outside, each time with the
simulated ports' final state and the terminal checked: Ctrl-Z and fg (and
bg, and kill) under an interactive bash, Ctrl-Z with no shell to continue
the program, SIGSTOP and SIGCONT, a reader of standard output that goes away,
Ctrl-C during a step time of 2147483647 ticks (both timers), SIGTERM with
standard output a full pipe, the stop signals blocked by the parent, Ctrl-Z
with standard input a pipe, SIGKILL (the guard restores the terminal and
says so), and standard descriptors closed at the start.

usage: signals_test.py [STEPTEST-SIM]"""

import os
import pty
import select
import signal
import subprocess
import termios
import time
import unittest

from rolltest import motor, run, vcdread
from rolltest.proc import ended, process_state, wait_until
from rolltest.terminal import TIMEOUT, Pty, crlf

PROG, = run.take_args("STEPTEST-SIM")
QUESTIONS, ANNOUNCEMENTS, ALL = motor.QUESTIONS_OUT, motor.ANNOUNCEMENTS_OUT, motor.WHOLE_RUN_OUT
PROMPT = b"PROMPT> "
CARRIAGE, ROLLER = 20000, 12000  # 16.8 and 10 ms steps
LONGEST = 2147483647  # about 30 minutes a step
KEY_PAUSE = 0.2  # seconds from an announcement to the key that ends the test


def answer(t, carriage=CARRIAGE):
    """Answers both questions on the pty t and waits for test 1."""
    t.read_until(b"Enter carriage step time (usec)\r\n")
    t.send(b"%d\n" % carriage)
    t.read_until(b"Enter roller step time (usec)\r\n")
    t.send(b"%d\n" % ROLLER)
    t.read_until(crlf(ANNOUNCEMENTS[0]))


def data_writes(vcd):
    """The (ns, byte) of every data port write in a VCD file, which may be
    one flushed while the program runs."""
    with open(vcd) as f:
        _, _, initial, steps = vcdread.parse(f.read())
    return vcdread.data_writes(vcdread.replay(initial, steps), 0)


def raw_mode(attrs):
    return not attrs[3] & (termios.ICANON | termios.ECHO)


def children(pid):
    with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
        return [int(c) for c in f.read().split()]


def wchan(pid):
    """Where in the kernel the process waits ("anon_pipe_write" ...)."""
    with open("/proc/%d/wchan" % pid) as f:
        return f.read()


def fill_pipe(w):
    """Fills the pipe whose write end is w, through a description of its
    own (so that w stays blocking for the program that shares it)."""
    fd = os.open("/proc/self/fd/%d" % w, os.O_WRONLY | os.O_NONBLOCK)
    try:
        while True:
            os.write(fd, b"x" * 4096)
    except BlockingIOError:
        pass
    finally:
        os.close(fd)


class JobControl(unittest.TestCase):
    """Ctrl-Z typed to a job of an interactive bash: bash leads the
    terminal's session, so the program's process group is not orphaned and
    the stop is real."""

    def start(self):
        """bash on a pty running the program as a job, with its VCD and
        stderr in files; returns the pty and the terminal mode at bash's
        prompt."""
        tmp = run.scratch_dir(self)
        self.vcd, self.err = os.path.join(tmp, "run.vcd"), os.path.join(tmp, "err")
        t = Pty(["env", "PS1=" + PROMPT.decode(), "TERM=dumb", "bash", "--norc", "--noprofile",
                 "--noediting", "-i"], stderr_on_terminal=True)
        self.addCleanup(t.close)
        t.read_until(PROMPT)
        t.send(b"set -b\n")  # job changes reported at once
        t.read_until(PROMPT)
        shell_mode = t.termios()
        t.send(b"%s --vcd %s 2>%s\n" % (PROG.encode(), self.vcd.encode(), self.err.encode()))
        t.read_until(b"Enter carriage step time (usec)\r\n")
        return t, shell_mode

    def stop(self, t):
        """Types Ctrl-Z; returns the stopped program's pid and the data port
        writes up to the stop (the VCD is flushed before it)."""
        t.send(b"\x1a")
        t.read_until(b"Stopped")
        t.read_until(PROMPT)
        prog = [c for c in children(t.proc.pid) if process_state(c) == "T"]
        self.assertEqual(len(prog), 1, "one stopped child of bash")
        writes = data_writes(self.vcd)
        self.assertEqual(writes[-1][1], 0, "coils on while stopped: %r" % writes[-4:])
        return prog[0], writes

    def fg(self, t):
        t.send(b"fg\n")
        t.read_until(b"fg\r\n")
        t.read_until(b"\r\n")  # bash names the job

    def finish(self, t, shell_mode, status, final):
        """The end of the job: the terminal as at bash's prompt, the status
        (unless None: seen already) and stderr; returns the data port bytes
        of the whole run."""
        t.read_until(PROMPT)
        self.assertEqual(t.termios(), shell_mode, "terminal not restored")
        if status is not None:
            t.send(b"echo status=$?\n")
            t.read_until(b"status=%d\r\n" % status)
        with open(self.err, "rb") as f:
            self.assertEqual(f.read(), final)
        return [b for _, b in data_writes(self.vcd)]

    def test_ctrl_z_bg_fg(self):
        t, shell_mode = self.start()
        t.send(b"%d\n" % CARRIAGE)
        t.read_until(b"Enter roller step time (usec)\r\n")
        t.send(b"%d\n" % ROLLER)
        t.read_until(crlf(ANNOUNCEMENTS[0]))
        time.sleep(0.3)
        prog, writes = self.stop(t)
        t_stopped = time.monotonic()  # the coils went off before bash said so
        self.assertGreater(len(writes), 3)
        pattern = writes[-2][1]

        # Continued in the background, it stops again at once, as the
        # terminal would stop it for setting its mode; the coils stay off.
        t.send(b"bg\n")
        t.read_until(b" &\r\n")
        t.read_until(b"Stopped")
        self.assertEqual(process_state(prog), "T")
        time.sleep(0.3)

        t_fg = time.monotonic()
        self.fg(t)
        shown = t.mark
        wait_until(lambda: raw_mode(t.termios()), "the tests' terminal mode after fg")
        time.sleep(0.3)
        t.send(b"x")
        t.read_until(crlf(ANNOUNCEMENTS[1]))
        self.assertEqual(t.output[shown:t.mark], crlf(ANNOUNCEMENTS[1]), "a key echoed")
        # Each key a while after its announcement, so that every test has
        # stepped at least once even when a loaded machine is slow to
        # schedule the program.
        for k in range(2, 6):
            time.sleep(KEY_PAUSE)
            t.send(b"x")
            t.read_until(crlf(ANNOUNCEMENTS[k]))
        time.sleep(KEY_PAUSE)
        t.send(b"\n")  # ends test 6 and is read: no empty command line for bash
        t.read_until(motor.FINISHED.encode().replace(b"\n", b"\r\n"))
        values = self.finish(t, shell_mode, 0, motor.SIM_FINAL_STATE)

        # The whole run: the pattern of the last step before Ctrl-Z, 0 until
        # fg (none while in the background), the same pattern again, and the
        # tests going on from that phase; without the pause's two writes a
        # run of six tests as usual.
        writes = data_writes(self.vcd)
        k = next(i for i in range(1, len(values)) if values[i] == 0)
        self.assertEqual((values[k - 1], values[k + 1]), (pattern, pattern))
        # The coils went off before the stop was seen and came back after fg
        # was typed, whatever the load; both clocks are CLOCK_MONOTONIC.
        paused = (writes[k + 1][0] - writes[k][0]) / 1e9
        self.assertGreater(paused, t_fg - t_stopped - 0.001, "coils back before fg")
        rest = values[:k] + values[k + 2:]
        self.assertEqual(rest[0], motor.HOLD)
        per_test, end = motor.split_tests(rest[1:])
        self.assertEqual(rest[1 + end:], [0])
        self.assertTrue(all(per_test), [len(s) for s in per_test])

    def test_ctrl_z_at_a_question(self):
        # The holding pattern goes off while stopped and comes back with fg;
        # the question goes on in the terminal's normal mode.
        t, shell_mode = self.start()
        _, writes = self.stop(t)
        self.assertEqual([b for _, b in writes], [motor.HOLD, 0])
        self.fg(t)
        t.send(b"%d\n" % CARRIAGE)
        t.read_until(b"%d\r\nEnter roller step time (usec)\r\n" % CARRIAGE)
        t.send(b"%d\n" % ROLLER)
        t.read_until(crlf(ANNOUNCEMENTS[0]))
        time.sleep(0.2)  # a Ctrl-C at once may come before the first step
        t.send(b"\x03")
        values = self.finish(t, shell_mode, 130, motor.SIM_FINAL_STATE)
        self.assertEqual(values[:4], [motor.HOLD, 0, motor.HOLD, motor.coil_byte(False, 2)])

    def test_killed_while_stopped(self):
        # bash's kill sends SIGCONT after SIGTERM to a stopped job: the
        # program ends with the coils left off, never putting them back on.
        # Its end is seen in /proc: bash, getting the job's continuation and
        # its exit at almost the same moment, at times keeps calling it
        # stopped and never reaps it (its status for SIGTERM is checked in
        # the terminal tests).
        t, shell_mode = self.start()
        t.send(b"%d\n%d\n" % (CARRIAGE, ROLLER))
        t.read_until(crlf(ANNOUNCEMENTS[0]))
        time.sleep(0.2)
        prog, _ = self.stop(t)
        t.send(b"kill %1\n")
        wait_until(lambda: ended(prog), "the program's end")
        t.send(b"\n")
        values = self.finish(t, shell_mode, None, motor.SIM_FINAL_STATE)
        self.assertEqual(values.index(0), len(values) - 1, "coils on after the pause")


class Signals(unittest.TestCase):
    def test_output_lost(self):
        # Standard output on a pipe whose reader goes away after the
        # questions (as with "| head -n 6"); keys on the terminal. The next
        # write fails: coils off, the message, status 1.
        master, slave = pty.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        before = termios.tcgetattr(slave)
        p = subprocess.Popen([PROG], stdin=slave, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, start_new_session=True)
        self.addCleanup(p.kill)
        os.write(master, b"1000\n2000\n")
        out = b""
        while out.count(b"\n") < QUESTIONS.count(b"\n"):
            self.assertTrue(select.select([p.stdout], [], [], TIMEOUT)[0], out)
            out += os.read(p.stdout.fileno(), 1)
        self.assertEqual(out, QUESTIONS)
        p.stdout.close()
        deadline = time.monotonic() + TIMEOUT
        while p.poll() is None and time.monotonic() < deadline:
            os.write(master, b"k")  # the next announcement is the write that fails
            time.sleep(0.1)
        p.stdout = None
        _, err = p.communicate(timeout=TIMEOUT)
        self.assertEqual(p.returncode, 1)
        self.assertEqual(err, b"steptest-sim: cannot write to standard output: Broken pipe\n" +
                         motor.SIM_FINAL_STATE)
        self.assertEqual(termios.tcgetattr(slave), before, "terminal not restored")

    def test_stop_with_output_stuck(self):
        # Standard output a pipe that is full and that nobody reads, at the
        # first line (the holding pattern on, the signals blocked but for the
        # waits) and at test 2's announcement: SIGTERM ends the stuck write
        # at once, the coils off, status 128 + 15.
        for stuck in ("first line", "test 2"):
            with self.subTest(stuck=stuck):
                r, w = os.pipe()
                self.addCleanup(os.close, r)
                self.addCleanup(os.close, w)
                if stuck == "first line":
                    fill_pipe(w)
                p = subprocess.Popen([PROG], stdin=subprocess.PIPE, stdout=w,
                                     stderr=subprocess.PIPE)
                self.addCleanup(p.kill)
                if stuck == "test 2":
                    p.stdin.write(b"1000\n2000\n")
                    p.stdin.flush()
                    out = b""
                    while out != QUESTIONS + ANNOUNCEMENTS[0]:
                        self.assertTrue(select.select([r], [], [], TIMEOUT)[0], out)
                        out += os.read(r, 4096)
                    fill_pipe(w)
                    p.stdin.write(b"k")
                    p.stdin.flush()
                wait_until(lambda: "pipe_write" in wchan(p.pid), "the write to block")
                t0 = time.monotonic()
                p.send_signal(signal.SIGTERM)
                _, err = p.communicate(timeout=TIMEOUT)
                self.assertLess(time.monotonic() - t0, 5.0)
                self.assertEqual((p.returncode, err),
                                 (128 + signal.SIGTERM, motor.SIM_FINAL_STATE))

    def test_stop_signals_blocked_by_the_parent(self):
        # Started with the stop signals blocked (a mask its parent left it):
        # each one at a question still ends it.
        stops = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT)
        for signo in stops:
            with self.subTest(signal=signo.name):
                p = subprocess.Popen([PROG], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE,
                                     preexec_fn=lambda: signal.pthread_sigmask(
                                         signal.SIG_BLOCK, stops))
                self.addCleanup(p.kill)
                first = motor.BANNER + motor.ASK_CARRIAGE
                self.assertEqual(p.stdout.read(len(first)), first.encode())
                time.sleep(0.2)  # at the wait for the answer
                p.send_signal(signo)
                p.wait(timeout=TIMEOUT)  # standard input left open: no end of input
                self.assertEqual((p.returncode, p.stderr.read()),
                                 (128 + signo, motor.SIM_FINAL_STATE))
                p.stdin.close()
                p.stdout.close()

    def test_ctrl_z_with_input_a_pipe(self):
        # SIGTSTP and SIGCONT with standard input a pipe, in a process group
        # of its own that is not orphaned (so that it does stop): no terminal
        # has a foreground group to wait for, so it goes on, and the end of
        # the input ends the tests.
        p = subprocess.Popen([PROG], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, preexec_fn=os.setpgrp)
        self.addCleanup(p.kill)
        p.stdin.write(b"1000\n2000\n")
        p.stdin.flush()
        want = QUESTIONS + ANNOUNCEMENTS[0]
        self.assertEqual(p.stdout.read(len(want)), want)
        p.send_signal(signal.SIGTSTP)
        wait_until(lambda: process_state(p.pid) == "T", "the stop")
        p.send_signal(signal.SIGCONT)
        wait_until(lambda: process_state(p.pid) not in ("T", "t"), "going on")
        time.sleep(0.2)
        self.assertNotIn(process_state(p.pid), ("T", "t"), "stopped again")
        p.stdin.close()
        p.stdin = None
        rest, err = p.communicate(timeout=TIMEOUT)
        self.assertEqual((p.returncode, want + rest, err), (0, ALL, motor.SIM_FINAL_STATE))

    def test_ctrl_c_during_longest_wait(self):
        # The wait of the first step would take half an hour; Ctrl-C ends it
        # at once. The bound is generous: the emulated-PC test measures it.
        # The clock timer leaves port B as the simulated PC starts it.
        for timer, final in (("pit", motor.SIM_FINAL_STATE),
                             ("clock", b"simpc: data=0x00 portb=0x00 timer2 mode=3\n")):
            with self.subTest(timer=timer):
                t = Pty([PROG, "--timer", timer])
                self.addCleanup(t.close)
                answer(t, LONGEST)
                time.sleep(0.3)
                t.send(b"\x03")
                t0 = time.monotonic()
                status, err = t.finish()
                self.assertLess(time.monotonic() - t0, 5.0)
                self.assertEqual(status, 130)
                self.assertEqual(err, final)
                self.assertEqual(t.termios(), t.before, "terminal not restored")

    def test_orphaned_ctrl_z(self):
        # The program leads its own session: nothing could continue it, so
        # Ctrl-Z does not stop it; the coils go off for a moment and the test
        # goes on in the tests' terminal mode.
        tmp = run.scratch_dir(self)
        vcd = os.path.join(tmp, "run.vcd")
        t = Pty([PROG, "--vcd", vcd])
        self.addCleanup(t.close)
        answer(t)
        time.sleep(0.2)
        t.send(b"\x1a")
        time.sleep(0.3)
        self.assertNotEqual(process_state(t.proc.pid), "T")
        wait_until(lambda: raw_mode(t.termios()), "the tests' terminal mode after the pause")
        t.send(b"x")
        t.read_until(crlf(ANNOUNCEMENTS[1]))
        t.send(b"\x03")
        status, err = t.finish()
        self.assertEqual((status, err), (130, motor.SIM_FINAL_STATE))
        values = [b for _, b in data_writes(vcd)]
        k = values.index(0)
        self.assertLess(k, len(values) - 1, "no pause")
        self.assertEqual(values[k - 1], values[k + 1], "the pattern back after the pause")

    def test_sigstop_sigcont(self):
        # SIGSTOP cannot be caught; SIGCONT puts the tests' terminal mode back
        # (here after the terminal was set to normal mode meanwhile, as a
        # shell would) and a key ends the test.
        t = Pty([PROG])
        self.addCleanup(t.close)
        answer(t)
        t.proc.send_signal(signal.SIGSTOP)
        wait_until(lambda: process_state(t.proc.pid) == "T", "the stop")
        termios.tcsetattr(t.slave, termios.TCSANOW, t.before)
        t.proc.send_signal(signal.SIGCONT)
        wait_until(lambda: raw_mode(t.termios()), "the tests' terminal mode after SIGCONT")
        t.send(b"x")
        t.read_until(crlf(ANNOUNCEMENTS[1]))
        t.send(b"\x03")
        status, err = t.finish()
        self.assertEqual((status, err), (130, motor.SIM_FINAL_STATE))
        self.assertEqual(t.termios(), t.before, "terminal not restored")

    def test_killed(self):
        # SIGKILL in the tests' terminal mode: the guard restores the terminal
        # and says that the test ended abnormally.
        t = Pty([PROG])
        self.addCleanup(t.close)
        answer(t)
        self.assertTrue(raw_mode(t.termios()))
        t.proc.send_signal(signal.SIGKILL)
        status, err = t.finish()
        self.assertEqual(status, -signal.SIGKILL)
        self.assertEqual(err, b"steptest-sim: the motor test ended abnormally; "
                         b"the coils are off\n")
        self.assertEqual(t.termios(), t.before, "terminal not restored")

    def test_descriptors_closed(self):
        # Descriptors 0-2 closed at the start: /dev/null takes their place,
        # so the VCD file gets none of them and holds nothing but the dump.
        tmp = run.scratch_dir(self)
        vcd = os.path.join(tmp, "run.vcd")
        for closed in ((2,), (1,), (0, 1, 2)):
            with self.subTest(closed=closed):
                r = subprocess.run([PROG, "--vcd", vcd], input=b"1000\n2000\n",
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   preexec_fn=lambda: [os.close(fd) for fd in closed],
                                   timeout=TIMEOUT)
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stdout, b"" if 1 in closed else ALL)
                self.assertEqual(r.stderr, b"" if 2 in closed else motor.SIM_FINAL_STATE)
                with open(vcd, "rb") as f:
                    self.assertNotIn(b"simpc:", f.read())
                values = [b for _, b in data_writes(vcd)]
                self.assertEqual((values[0], values[-1]), (motor.HOLD, 0))


if __name__ == "__main__":
    unittest.main()
