"""The hardware steptest refused: one message on stderr, no output, status 1,
for raw port access and for a --parport node that is not a port, each naming
'steptest --latency' as the way to judge the PC meanwhile (the user may open
no /dev/parportN: nobody never may). The latency test refused too where it
is asked for a port or for timer 2 in particular. It is never run as root
here: as root the test drops to nobody first, so that ioperm is refused
instead of driving this machine's own ports.

usage: nopermission_test.py [STEPTEST...]"""

import os
import shutil
import subprocess
import unittest

from rolltest import run
from rolltest.terminal import TIMEOUT

PROGRAMS, = run.take_args(rest="STEPTEST", defaults=[
    [run.DEFAULTS["STEPTEST"], run.DEFAULTS["STEPTEST-STATIC"]]])

# What every refusal for want of a port adds where no port is reachable.
MEANWHILE = rb"; meanwhile 'steptest --latency' judges this PC\n\Z"
# Raw access: EPERM (with no lockdown) or ENOSYS (a kernel without ioperm),
# whichever this machine's kernel gives.
RAW = (rb"steptest: (no access to %s \(Operation not permitted\): run as root, or use "
       rb"--parport N --timer clock as a member of the device's group \(lp\)|no raw port "
       rb"access in this kernel \(ioperm: Function not implemented\): use --parport N "
       rb"--timer clock)" + MEANWHILE)
ALL = rb"I/O ports 0x378, 0x42-0x43 and 0x61"
CASES = [
    ([], RAW % ALL),
    (["--port", "0x278", "--timer", "clock"], RAW % rb"I/O port 0x278"),
    (["--parport", "/dev/parport0", "--timer", "pit"], RAW % rb"I/O ports 0x42-0x43 and 0x61"),
    (["--parport", "/dev/null", "--timer", "clock"],
     rb"steptest: /dev/null: not a parallel port device \(ppdev, /dev/parportN\)" + MEANWHILE),
    (["--parport", "97", "--timer", "clock"],
     rb"steptest: /dev/parport97: no such device node: load the ppdev module \(modprobe "
     rb"ppdev\); 'steptest --list' shows the ports Linux knows" + MEANWHILE),
    # The latency test asked for timer 2 or for a port: not the PC alone.
    (["--latency", "1", "--timer", "pit"], RAW % ALL),
    (["--latency", "1", "--port", "0x378"], RAW % ALL),
    (["--latency", "1", "--parport", "97", "--timer", "clock"],
     rb"steptest: /dev/parport97: no such device node: load the ppdev module \(modprobe "
     rb"ppdev\); 'steptest --list' shows the ports Linux knows" + MEANWHILE),
]


class NoPermission(unittest.TestCase):
    def test_refused(self):
        self.assertTrue(PROGRAMS, "no program given")
        drop = []
        if os.geteuid() == 0:
            setpriv = shutil.which("setpriv")
            self.assertTrue(setpriv, "setpriv is needed to run the test as root")
            drop = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"]
        for prog in PROGRAMS:
            for args, message in CASES:
                with self.subTest(prog=prog, args=args):
                    r = subprocess.run(drop + [prog] + args, input=b"1000\n2000\n",
                                       capture_output=True, timeout=TIMEOUT)
                    self.assertEqual(r.returncode, 1, r.stderr)
                    self.assertEqual(r.stdout, b"")
                    self.assertRegex(r.stderr, message)


if __name__ == "__main__":
    unittest.main()
