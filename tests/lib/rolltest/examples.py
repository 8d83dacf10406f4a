"""The examples the README and the man pages show a reader: blocks of
commands typed at a "$ " prompt, each followed by what it prints, which the
tests run and compare byte for byte where the examples live.

In the README an example is a fenced block. In a man page it is a block of
its EXAMPLES section between ".nf" and ".fi", written in roff: blocks() gives
those as the fenced blocks the README writes, unescaped as man shows them,
so that one reading serves both."""

import os
import re

from rolltest import run

# The examples' folder as a man page's source names it; configured, it is
# the one the package installs.
DOCDIR = "@CMAKE_INSTALL_FULL_DOCDIR@"


def unroff(line):
    """A line of a man page's no-fill block as man shows it."""
    line = line.replace("\\-", "-").replace("\\e", "\\").replace("\\(aq", "'")
    return line[2:] if line.startswith("\\&") else line


def manblocks(page, docdir=DOCDIR):
    """The no-fill blocks of the EXAMPLES section of the man page source
    page (its text) as fenced blocks, one after the other; docdir/examples
    is named examples, as the README of the source tree names it (with
    docdir None, an installed page's folder is left as it is)."""
    section = page.split("\n.SH EXAMPLES\n", 1)[1].split("\n.SH ", 1)[0]
    out = ""
    for block in re.findall(r"^\.nf\n(.*?)^\.fi$", section, re.S | re.M):
        lines = [unroff(line) for line in block.split("\n")[:-1]]
        if docdir is not None:
            lines = [line.replace(docdir + "/examples", "examples") for line in lines]
        out += "```\n" + "".join(line + "\n" for line in lines) + "```\n\n"
    return out


def shown(*manpages, readme=True, top=run.TOP, docdir=DOCDIR):
    """The README of the tree at top (when readme) and the EXAMPLES of the
    man page sources named (paths from top, such as "rollini/rollini.1"), as
    one text of fenced blocks for the tests' own reading."""
    text = ""
    if readme:
        with open(os.path.join(top, "README.md")) as f:
            text = f.read()
    for page in manpages:
        with open(os.path.join(top, page)) as f:
            text += "\n" + manblocks(f.read(), docdir)
    return text
