"""The README's examples of the travel test and the measured moves: each
"$ steptest ..." run in the folder the example names, by steptest-sim on
its virtual clock (the port options, which the simulated PC has none of,
left out) on a pty, the answers the example shows typed at its questions,
and what the terminal then shows compared line by line with the example
(the live line as it is left: its last rewrite).

usage: readme_test.py [STEPTEST-SIM]"""

import os
import re
import select
import unittest

from rolltest import run
from rolltest.terminal import TIMEOUT, Pty

SIM, = run.take_args("STEPTEST-SIM")
PROMPTS = ("Back on the mark? [y/n] ", "(Enter skips): ")


def examples():
    """(folder, arguments, shown lines) of every steptest example."""
    with open(os.path.join(run.TOP, "README.md")) as f:
        readme = f.read()
    found = re.findall(r"```\n\$ cd (\S+)\n\$ steptest ([^\n]*)\n(.*?)```", readme, re.S)
    return [(folder, args.split(), shown.split("\n")[:-1]) for folder, args, shown in found]


def answers(shown):
    """What the example types: the rest of each line that ends with a
    question."""
    out = []
    for line in shown:
        for p in PROMPTS:
            if p in line:
                out.append(line.split(p, 1)[1])
    return out


def screen(output):
    """The lines a terminal shows of output: of each line the text after its
    last carriage return, without the blanks at its end."""
    return [line.split("\r")[-1].rstrip() for line in output.decode().split("\r\n")]


class Readme(unittest.TestCase):
    def test_examples(self):
        found = examples()
        self.assertEqual(sorted(a[0] for _, a, _ in found),
                         ["--feed", "--travel", "--travel", "--travel"])
        for folder, args, shown in found:
            with self.subTest(args=args):
                t = Pty([SIM, "--virtual-time", *args], cwd=os.path.join(run.TOP, folder))
                self.addCleanup(t.close)
                for answer in answers(shown):
                    while not any(p.encode() in t.unmatched() for p in PROMPTS):
                        self.assertTrue(select.select([t.master], [], [], TIMEOUT)[0],
                                        t.output[-300:])
                        t.output += os.read(t.master, 4096)
                    t.mark = max(t.output.rfind(p.encode()) + len(p) for p in PROMPTS)
                    t.send(answer.encode() + b"\n")
                status, _ = t.finish()
                self.assertEqual(status, 0)
                self.assertEqual(screen(t.output), shown + [""])


if __name__ == "__main__":
    unittest.main()
