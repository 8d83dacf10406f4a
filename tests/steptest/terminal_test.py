"""steptest-sim in a real terminal (a pty): the dialogue, keys without echo
during the tests, the terminal restored after the run, and stop signals."""

import os
import select
import signal
import sys
import termios

from steptestlib import (ANNOUNCEMENTS, FINAL_STATE, FINISHED, QUESTIONS, Pty, check,
                         crlf)

PROG = sys.argv[1]


def answer(t):
    """Answers both questions, as typed (with echo)."""
    t.read_until(b"Enter carriage step time (usec)\r\n")
    t.send(b"1000\n")
    t.read_until(b"Enter roller step time (usec)\r\n")
    t.send(b"2000\n")
    t.read_until(crlf(ANNOUNCEMENTS[0]))


def test_whole_run():
    t = Pty([PROG])
    answer(t)
    mode = t.termios()
    check(not mode[3] & termios.ICANON, "canonical mode during the tests")
    check(not mode[3] & termios.ECHO, "echo during the tests")
    for k in range(1, 6):
        t.send(b"x")
        t.read_until(crlf(ANNOUNCEMENTS[k]))
    t.send(b"z")  # ends test 6 and stays unread
    status, err = t.finish()
    check(status == 0, "status %r" % status)
    check(err == FINAL_STATE, "stderr %r" % err)
    want = crlf(QUESTIONS.replace(b"(usec)\n", b"(usec)\n%s\n", 2) %
                (b"1000", b"2000") + b"".join(ANNOUNCEMENTS) + FINISHED)
    check(t.output == want, "transcript %r, want %r" % (t.output, want))
    check(t.termios() == t.before, "terminal not restored: %r" % t.termios())
    # The key that ended test 6 is still waiting on the terminal.
    raw = t.termios()
    raw[3] &= ~termios.ICANON
    termios.tcsetattr(t.slave, termios.TCSANOW, raw)
    check(select.select([t.slave], [], [], 1.0)[0], "no key left unread")
    left = os.read(t.slave, 10)
    check(left == b"z", "left unread: %r" % left)
    t.close()


def test_stop_during_tests(how, status_wanted):
    t = Pty([PROG])
    answer(t)
    t.send(b"x")
    t.read_until(crlf(ANNOUNCEMENTS[1]))
    t.send(b"x")
    t.read_until(crlf(ANNOUNCEMENTS[2]))
    if how == "ctrl-c":
        t.send(b"\x03")
    else:
        t.proc.send_signal(how)
    status, err = t.finish()
    check(status == status_wanted, "%s: status %r" % (how, status))
    check(err == FINAL_STATE, "%s: stderr %r" % (how, err))
    check(t.output.endswith(crlf(ANNOUNCEMENTS[2])), "%s: output %r" % (how, t.output))
    check(t.termios() == t.before, "%s: terminal not restored" % how)
    t.close()


def test_ctrl_c_during_questions():
    t = Pty([PROG])
    t.read_until(b"Enter carriage step time (usec)\r\n")
    t.send(b"12")
    t.read_until(b"12")
    t.send(b"\x03")
    status, err = t.finish()
    check(status == 130, "status %r" % status)
    check(err == FINAL_STATE, "stderr %r" % err)
    check(b"Enter roller" not in t.output, "went on to the second question")
    check(t.termios() == t.before, "terminal changed")
    t.close()


test_whole_run()
test_stop_during_tests("ctrl-c", 130)
test_stop_during_tests(signal.SIGTERM, 128 + signal.SIGTERM)
test_stop_during_tests(signal.SIGHUP, 128 + signal.SIGHUP)
test_ctrl_c_during_questions()
print("ok")
