"""Installing puts every program and its man page in place, and each man
page formats without a warning."""

import os
import shutil
import subprocess
import sys
import tempfile

CMAKE, BUILD = sys.argv[1], sys.argv[2:3]
PROGRAMS = sys.argv[3:]


def check(ok, what):
    if not ok:
        raise AssertionError(what)


with tempfile.TemporaryDirectory() as root:
    subprocess.run([CMAKE, "--install", BUILD[0], "--prefix", root], check=True,
                   stdout=subprocess.DEVNULL)
    for name in PROGRAMS:
        prog = os.path.join(root, "bin", name)
        check(os.access(prog, os.X_OK), "%s not installed" % prog)
        page = os.path.join(root, "share", "man", "man1", name + ".1")
        check(os.path.isfile(page), "%s not installed" % page)
        if shutil.which("groff"):
            r = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True)
            check(r.returncode == 0 and r.stderr == b"", "%s: %r" % (page, r.stderr))
print("ok")
