"""A program on a fresh pty: standard input and output on the terminal,
which is its controlling terminal (the program leads a session of its own),
standard error on a pipe or on the terminal too."""

import fcntl
import os
import pty
import select
import subprocess
import termios
import time

TIMEOUT = 20.0


def crlf(text):
    """Output as it arrives through a terminal (line ends become CR LF)."""
    return text.replace(b"\n", b"\r\n")


class Pty:
    """output: everything the program wrote to the terminal; mark: how much
    of it read_until() has matched already."""

    def __init__(self, argv, cwd=None, stderr_on_terminal=False):
        self.master, self.slave = pty.openpty()
        self.before = termios.tcgetattr(self.slave)
        self.output = b""
        self.mark = 0

        def ctty():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        err = self.slave if stderr_on_terminal else subprocess.PIPE
        self.proc = subprocess.Popen(argv, cwd=cwd, stdin=self.slave, stdout=self.slave,
                                     stderr=err, preexec_fn=ctty)

    def read_until(self, text, timeout=TIMEOUT):
        """Reads output until text appears after the mark, and moves the mark
        past it; fails after timeout seconds."""
        deadline = time.monotonic() + timeout
        while text not in self.output[self.mark:]:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("timed out waiting for %r; output so far %r" %
                                     (text, self.output[-300:]))
            if select.select([self.master], [], [], left)[0]:
                self.output += os.read(self.master, 4096)
        self.mark = self.output.index(text, self.mark) + len(text)

    def unmatched(self):
        """The output after the mark."""
        return self.output[self.mark:]

    def send(self, data):
        os.write(self.master, data)

    def finish(self, timeout=TIMEOUT):
        """Waits for the end, at most timeout seconds, reading the terminal
        and standard error meanwhile (a program that writes more than the
        terminal holds would otherwise wait for a reader); returns (status,
        stderr)."""
        deadline = time.monotonic() + timeout
        err = b""
        streams = [self.master] + ([self.proc.stderr] if self.proc.stderr else [])
        while self.proc.poll() is None:
            left = deadline - time.monotonic()
            if left <= 0:
                self.proc.kill()
                raise subprocess.TimeoutExpired(self.proc.args, timeout)
            for f in select.select(streams, [], [], min(left, 0.1))[0]:
                if f is self.master:
                    self.output += os.read(self.master, 4096)
                else:
                    chunk = os.read(f.fileno(), 4096)
                    err += chunk
                    if not chunk:
                        streams.remove(f)
        err += self.proc.communicate()[1] or b""
        while select.select([self.master], [], [], 0.1)[0]:
            self.output += os.read(self.master, 4096)
        return self.proc.returncode, err

    def termios(self):
        return termios.tcgetattr(self.slave)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        os.close(self.master)
        os.close(self.slave)
