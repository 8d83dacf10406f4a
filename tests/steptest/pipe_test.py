"""steptest-sim with standard input on a pipe or a file: no terminal
settings, keys read from the pipe, its end counting as a key."""

import select
import signal
import subprocess
import sys
import time

from steptestlib import ANNOUNCEMENTS, FINAL_STATE, FINISHED, QUESTIONS, TIMEOUT, check

PROG = sys.argv[1]
ALL = QUESTIONS + b"".join(ANNOUNCEMENTS) + FINISHED


def test_input_ends():
    for given in [b"1000\n2000\n", b"", b"1000 2000 abc", b"x\n"]:
        r = subprocess.run([PROG], input=given, capture_output=True, timeout=TIMEOUT)
        check(r.returncode == 0, "%r: status %r" % (given, r.returncode))
        check(r.stdout == ALL, "%r: stdout %r" % (given, r.stdout))
        check(r.stderr == FINAL_STATE, "%r: stderr %r" % (given, r.stderr))


def start_first_test(answers):
    """The program on pipes, answered and waiting in its first test; returns
    it, what it printed so far and the deadline of the test."""
    p = subprocess.Popen([PROG], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    p.stdin.write(answers)
    p.stdin.flush()
    out = b""
    want = QUESTIONS + ANNOUNCEMENTS[0]
    deadline = time.monotonic() + TIMEOUT
    while out != want and time.monotonic() < deadline:
        if select.select([p.stdout], [], [], 0.1)[0]:
            out += p.stdout.read1(4096)
    check(out == want, "stdout %r" % out)
    return p, out, deadline


def test_keys_on_pipe():
    p, out, deadline = start_first_test(b"1000\n2000\n")
    time.sleep(0.2)
    check(p.poll() is None, "test 1 did not wait for a key")
    p.stdin.write(b"k")
    p.stdin.flush()
    out += p.stdout.read1(4096)
    while not out.endswith(ANNOUNCEMENTS[1]) and time.monotonic() < deadline:
        out += p.stdout.read1(4096)
    time.sleep(0.2)
    check(p.poll() is None, "test 2 did not wait for a key")
    p.stdin.close()  # the end of input ends the remaining tests
    p.stdin = None
    rest, err = p.communicate(timeout=TIMEOUT)
    check(out + rest == ALL, "stdout %r" % (out + rest))
    check(err == FINAL_STATE, "stderr %r" % err)
    check(p.returncode == 0, "status %r" % p.returncode)


def test_signal_as_input_ends():
    # SIGTERM during a wait and the end of input right after it: both are seen
    # at the next key test, and the signal must win.
    p, out, _ = start_first_test(b"1000000\n2000\n")  # steps of 0.84 s
    time.sleep(0.2)
    p.send_signal(signal.SIGTERM)
    p.stdin.close()
    p.stdin = None
    rest, err = p.communicate(timeout=TIMEOUT)
    check(p.returncode == 128 + signal.SIGTERM, "status %r" % p.returncode)
    check(out + rest == QUESTIONS + ANNOUNCEMENTS[0], "stdout %r" % (out + rest))
    check(err == FINAL_STATE, "stderr %r" % err)


test_input_ends()
test_keys_on_pipe()
test_signal_as_input_ends()
print("ok")
