"""Runs the real rollsetup in a scratch directory."""
import os
import shutil
import subprocess
import tempfile

from rolltest import run

PROGRAM = os.path.abspath(run.take_args("ROLLSETUP")[0])


class Run:
    def __init__(self, stdout, status, file, others):
        self.stdout = stdout
        self.status = status
        self.file = file  # bytes of roll.ini afterwards, or None
        self.others = others  # other names in the directory


def rollsetup(record, stdin=b"", preexec=None, timeout=20):
    d = tempfile.mkdtemp(prefix="rollsetup.")
    try:
        path = os.path.join(d, "roll.ini")
        if record is not None:
            with open(path, "wb") as f:
                f.write(record)
        p = subprocess.run([PROGRAM], input=stdin, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, cwd=d, timeout=timeout,
                           preexec_fn=preexec)
        file = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                file = f.read()
        others = sorted(n for n in os.listdir(d) if n != "roll.ini")
        if p.stderr:
            raise AssertionError("unexpected stderr: %r" % p.stderr)
        return Run(p.stdout, p.returncode, file, others)
    finally:
        shutil.rmtree(d)
