"""The hardware steptest without port permission: one line on stderr, no
output, status 1. It is never run as root here: as root the test drops to
nobody first, so that ioperm is refused instead of driving this machine's
own ports."""

import os
import re
import shutil
import subprocess
import sys

from steptestlib import TIMEOUT, check

# The reason in brackets is the system's (EPERM normally; some sandboxes
# have no ioperm at all).
MESSAGE = re.compile(rb"steptest: no access to I/O ports 0x378, 0x42-0x43 and 0x61 "
                     rb"\([^()\n]+\): run as root or with CAP_SYS_RAWIO\n\Z")

for prog in sys.argv[1:]:
    argv = [prog]
    if os.geteuid() == 0:
        setpriv = shutil.which("setpriv")
        check(setpriv, "setpriv is needed to run the test as root")
        argv = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", prog]
    r = subprocess.run(argv, input=b"1000\n2000\n", capture_output=True, timeout=TIMEOUT)
    check(r.returncode == 1, "%s: status %r, stderr %r" % (prog, r.returncode, r.stderr))
    check(r.stdout == b"", "%s: stdout %r" % (prog, r.stdout))
    check(MESSAGE.match(r.stderr), "%s: stderr %r" % (prog, r.stderr))
print("ok")
