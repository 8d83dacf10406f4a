"""The examples of the travel test, the measured moves and a song's motion
where a reader finds them, the README and the EXAMPLES of steptest(1):
each "$ steptest ..." run in the folder the example names, by steptest-sim
on its virtual clock, and each "$ steptest-sim ..." as it is, on a pty, the answers the example shows typed at its questions (a key
at the request for one), and what the terminal then shows compared line by
line with the example (the live line as it is left: its last rewrite).

usage: readme_test.py [STEPTEST-SIM]"""

import os
import re
import unittest

from rolltest import examples, run
from rolltest.terminal import TIMEOUT, Pty

SONG_TIMEOUT = 300  # seconds for the dry run of the example song

SIM, = run.take_args("STEPTEST-SIM")
PROMPTS = ("Back on the mark? [y/n] ", "(Enter skips): ")
START = "Press a key to start, Ctrl-C to leave with nothing moved."


def steptest_examples():
    """(folder, arguments, shown lines) of every steptest example."""
    found = re.findall(r"```\n\$ cd (\S+)\n\$ (steptest|steptest-sim) ([^\n]*)\n(.*?)```",
                       examples.shown("steptest/steptest.1"), re.S)
    return [(folder, args.split() if program == "steptest-sim" else
             ["--virtual-time"] + args.split(), shown.split("\n")[:-1])
            for folder, program, args, shown in found]


def answers(shown):
    """What the example types: the rest of each line that ends with a
    question, and a key (which shows nothing) at the request for one."""
    out = []
    for line in shown:
        for p in PROMPTS:
            if p in line:
                # A [y/n] answer is one key on a terminal; a figure a line.
                out.append((p, line.split(p, 1)[1] + ("" if "[y/n]" in p else "\n")))
        if line == START:
            out.append((START, " "))
    return out


def screen(output):
    """The lines a terminal shows of output: of each line the text after its
    last carriage return, without the blanks at its end."""
    return [line.split("\r")[-1].rstrip() for line in output.decode().split("\r\n")]


class Readme(unittest.TestCase):
    def test_examples(self):
        found = steptest_examples()
        self.assertEqual(sorted(a[1] for _, a, _ in found),
                         ["--feed", "--song", "--travel", "--travel", "--travel", "--travel"])
        for folder, args, shown in found:
            with self.subTest(args=args):
                t = Pty([SIM, *args], cwd=os.path.join(run.TOP, folder))
                self.addCleanup(t.close)
                for prompt, answer in answers(shown):
                    t.read_until(prompt.encode())
                    t.send(answer.encode())
                # The song's run on the virtual clock is all busy work: about
                # 7 s here, 20 s in the sanitizer build, more on a loaded PC.
                status, _ = t.finish(timeout=SONG_TIMEOUT if "--song" in args else TIMEOUT)
                self.assertEqual(status, 0)
                self.assertEqual(screen(t.output), shown + [""])


if __name__ == "__main__":
    unittest.main()
