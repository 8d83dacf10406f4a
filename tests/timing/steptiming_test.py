"""The emulated-PC test's step timing figures on a small made-up QEMU trace
read through qemutrace: steps of 1,000 ticks (838.1 us) with known
intervals.

usage: steptiming_test.py [QEMUTRACE]"""

import os
import tempfile
import unittest

from rolltest import qemutrace, run, steptiming

QEMUTRACE, = run.take_args("QEMUTRACE")

# Intervals 840, 838, 900, 838, 839 us between six steps; a write before and
# after that are not steps of the test, a control register write and a line
# that is no trace event.
TIMES = [0, 1000, 1840, 2678, 3578, 4416, 5255, 9000]
VALUES = [12, 6, 3, 9, 12, 6, 3, 0]
STEPS = [1, 2, 3, 4, 5, 6]
WANT_US = 1000 * 1e6 / 1193182


def trace_text():
    lines = ["qemu-system-x86_64: a line that is not a trace event\n",
             "77@1797797400.999999:parallel_ioport_write write [SW] addr 0x02 val 0xcc\n"]
    for t, v in zip(TIMES, VALUES):
        lines.append("77@%d.%06d:parallel_ioport_write write [SW] addr 0x00 val 0x%02x\n" %
                     (1797797401 + t // 1000000, t % 1000000, v))
    return "".join(lines)


class StepTiming(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "made-up.trace")
            with open(path, "w") as f:
                f.write(trace_text())
            cls.writes = qemutrace.read_writes(QEMUTRACE, path, qemutrace.DATA_REG)

    def test_trace_read_to_the_microsecond(self):
        self.assertEqual([w.val for w in self.writes], VALUES)
        self.assertEqual([w.t_us - 1797797401000000 for w in self.writes], TIMES)

    def test_step_errors(self):
        errors = steptiming.step_errors(self.writes, STEPS, 1000)
        self.assertEqual([round(e + WANT_US) for e in errors], [840, 838, 900, 838, 839])

    def test_report(self):
        # Median of 838, 838, 839, 840, 900 is 839 us: +0.9 us = +1.1 ticks;
        # p99 and max 900 us: +61.9 us = +73.9 ticks; 5 intervals in 4255 us.
        self.assertEqual(
            steptiming.report("test 1", self.writes, STEPS, 1000),
            "test 1: wait 1000 ticks (838.1 us), 5 intervals: error median +0.9 us "
            "(+1.1 ticks), p99 +61.9 us (+73.9 ticks), max +61.9 us (+73.9 ticks); "
            "1175.1 steps/s (requested 1193.2)")
        self.assertIsNone(steptiming.report("test 2", self.writes, [3], 1000))

    def test_refused_trace_raises_with_the_message(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "bad.trace")
            with open(path, "w") as f:
                f.write("77@1.000001:parallel_ioport_write write addr 0x00\n")
            with self.assertRaisesRegex(RuntimeError, r"^qemutrace: .*bad\.trace:1: "):
                qemutrace.read_writes(QEMUTRACE, path)

    def test_summary(self):
        s = steptiming.summary([5, 1, 3, 2, 4] + [100])
        self.assertEqual((s["count"], s["median"], s["p99"], s["max"]), (6, 3.5, 100, 100))
        self.assertIsNone(steptiming.summary([]))


if __name__ == "__main__":
    unittest.main()
