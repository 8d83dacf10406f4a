"""The tests' own command line and reports."""

import os
import re
import shutil
import sys
import tempfile

# The top of the source tree, and the build folder the programs are taken
# from when a test is run by hand without arguments.
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))
BUILD = os.path.join(TOP, "build")

# What each argument of a test names, and where it is by default.
DEFAULTS = {
    "ROLLSETUP": os.path.join(BUILD, "rollsetup", "rollsetup"),
    "ROLLINI": os.path.join(BUILD, "rollini", "rollini"),
    "STEPTEST-SIM": os.path.join(BUILD, "steptest", "steptest-sim"),
    "STEPTEST": os.path.join(BUILD, "steptest", "steptest"),
    "STEPTEST-STATIC": os.path.join(BUILD, "steptest", "steptest-static"),
    "ROLLPUNCH-SIM": os.path.join(BUILD, "punch", "rollpunch-sim"),
    "ROLLPUNCH": os.path.join(BUILD, "punch", "rollpunch"),
    "ROLLPUNCH-STATIC": os.path.join(BUILD, "punch", "rollpunch-static"),
    "STEPBENCH": os.path.join(BUILD, "tools", "stepbench"),
    "TRACE2VCD": os.path.join(BUILD, "tools", "trace2vcd"),
    "QEMUTRACE": os.path.join(BUILD, "tools", "qemutrace"),
    "HELDFSYNC": os.path.join(BUILD, "tests", "rollini", "libheldfsync.so"),
    "GONELOCK": os.path.join(BUILD, "tests", "rollini", "libgonelock.so"),
    "FAULTS": os.path.join(BUILD, "tests", "rollini", "libfaults.so"),
    "CMAKE": "cmake",
    "BUILD-DIR": BUILD,
    "SOURCEDIR": TOP,
}
# The arguments that are not programs to run.
FOLDERS = ("BUILD-DIR", "SOURCEDIR")


def project_version():
    """The version in project() of the top-level CMakeLists.txt."""
    with open(os.path.join(TOP, "CMakeLists.txt")) as f:
        return re.search(r"^project\(rollpunch VERSION ([0-9.]+)", f.read(), re.M).group(1)


def usage(names, rest):
    """"usage: NAME.py [A [B [REST...]]] [unittest options]"."""
    words = ["[%s" % n for n in names] + (["[%s..." % rest] if rest else [])
    return "usage: %s %s [unittest options]" % (
        os.path.basename(sys.argv[0]), " ".join(words) + "]" * len(words))


def take_args(*names, rest=None, defaults=None):
    """Takes the test's own arguments (the programs CTest gives it) off
    sys.argv, so that unittest.main() sees only its own options (-v, -k
    PATTERN ...), and returns them as a list: one for each of names, then,
    with rest (a name), a list of every further one up to the first option.
    Left out, an argument is its default: the one in defaults (one for each
    of names, then a list for rest), else the one DEFAULTS has for its name,
    a program of the build in build/ (rest defaults only when no argument is
    given). --help prints the usage and the defaults; a program or folder of
    DEFAULTS that is not there ends the run with the usage."""
    defaults = list(defaults or [])
    given = []
    while len(sys.argv) > 1 + len(given) and not sys.argv[1 + len(given)].startswith("-") \
            and (rest or len(given) < len(names)):
        given.append(sys.argv[1 + len(given)])
    del sys.argv[1:1 + len(given)]

    def default(i):
        if i < len(defaults):
            return defaults[i]
        return [DEFAULTS[rest]] if i == len(names) else DEFAULTS[names[i]]

    allnames = names + ((rest,) if rest else ())
    args = [given[i] if i < len(given) else default(i) for i in range(len(names))]
    if rest:
        args.append(given[len(names):] if given else default(len(names)))
    if "-h" in sys.argv or "--help" in sys.argv:
        # Then unittest's own help, and the end.
        print(usage(names, rest))
        print("defaults:")
        for i, n in enumerate(allnames):
            print("  %-16s %s" % (n, " ".join(default(i)) if n == rest else default(i)))
        print()
        return args
    for n, a in zip(allnames, args):
        for path in (a if n == rest else [a]):
            if n not in DEFAULTS:
                continue  # not a path
            if n in FOLDERS:
                there = os.path.isdir(path)
            else:
                there = os.access(path, os.X_OK) if os.sep in path else shutil.which(path)
            if not there:
                sys.exit("%s\n%s: no %s at %s (build first, or give its path)" %
                         (usage(names, rest), os.path.basename(sys.argv[0]), n, path))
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
