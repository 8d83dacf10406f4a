"""Helpers for running the real motor test programs: a pty with the program
as session leader on it, and reading its output until a given text."""

import fcntl
import os
import pty
import select
import subprocess
import termios
import time

QUESTIONS = (b"Stepper motor test program\n\n"
             b"Enter carriage step time (usec)\n"
             b"Enter roller step time (usec)\n"
             b"\nIn the following tests, press any key to go to next test\n")
ANNOUNCEMENTS = [
    b"Full stepping carriage motor out\n",
    b"Full stepping carriage motor in\n",
    b"Half stepping carriage motor out\n",
    b"Half stepping carriage motor in\n",
    b"Full stepping roll motor\n",
    b"Half stepping roll motor\n",
]
FINISHED = b"\nTests finished\n"
FINAL_STATE = b"simpc: data=0x00 portb=0x20 timer2 mode=3\n"

TIMEOUT = 20.0


def crlf(text):
    """Output as it arrives through a terminal (line ends become CR LF)."""
    return text.replace(b"\n", b"\r\n")


class Pty:
    """The program on a fresh pty: stdin and stdout on the terminal, which is
    its controlling terminal, stderr on a pipe."""

    def __init__(self, argv):
        self.master, self.slave = pty.openpty()
        self.before = termios.tcgetattr(self.slave)
        self.output = b""

        def ctty():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.proc = subprocess.Popen(argv, stdin=self.slave, stdout=self.slave,
                                     stderr=subprocess.PIPE, preexec_fn=ctty)

    def read_until(self, text):
        """Reads output until it ends with text; fails after TIMEOUT."""
        deadline = time.monotonic() + TIMEOUT
        while not self.output.endswith(text):
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; output so far %r" %
                                     (text, self.output))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                self.output += os.read(self.master, 4096)

    def send(self, data):
        os.write(self.master, data)

    def finish(self):
        """Waits for the end; returns (status, stderr). Reads what is left."""
        try:
            _, err = self.proc.communicate(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise
        while select.select([self.master], [], [], 0.1)[0]:
            self.output += os.read(self.master, 4096)
        return self.proc.returncode, err

    def termios(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def check(cond, what):
    if not cond:
        raise AssertionError(what)
