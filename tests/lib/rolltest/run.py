"""The tests' own command line and reports."""

import sys
import tempfile


def take_args(count):
    """Removes the first count arguments (program paths given by CTest) from
    sys.argv, so that unittest.main() sees only its own, and returns them."""
    if len(sys.argv) <= count:
        sys.exit("usage: %s %s" % (sys.argv[0], " ".join(["ARG"] * count)))
    args = sys.argv[1:1 + count]
    del sys.argv[1:1 + count]
    return args


def assert_no_problems(case, what, problems):
    """Fails the test case with what and each problem on a line of its own;
    prints "ok: what" when there is none."""
    if problems:
        case.fail("\n    ".join([what] + [str(p) for p in problems]))
    print("ok: " + what)


def scratch_dir(case):
    """A temporary directory removed when the test case ends; its path."""
    tmp = tempfile.TemporaryDirectory()
    case.addCleanup(tmp.cleanup)
    return tmp.name
