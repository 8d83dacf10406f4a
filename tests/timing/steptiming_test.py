"""The emulated-PC test's step timing figures on a small made-up trace:
steps of 1,000 ticks (838.1 us) with known intervals."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "emulated-pc"))
import qemutrace  # noqa: E402
import steptiming  # noqa: E402

# Intervals 840, 838, 900, 838, 839 us between six steps; a write before and
# after that are not steps of the test.
times = [0, 1000, 1840, 2678, 3578, 4416, 5255, 9000]
writes = [qemutrace.PortWrite(t, qemutrace.DATA_REG, v)
          for t, v in zip(times, [12, 6, 3, 9, 12, 6, 3, 0])]
seg = [1, 2, 3, 4, 5, 6]
want = 1000 * 1e6 / 1193182
errors = steptiming.step_errors(writes, seg, 1000)
assert [round(e + want) for e in errors] == [840, 838, 900, 838, 839], errors

line = steptiming.report("test 1", writes, seg, 1000)
print(line)
# Median of 838, 838, 839, 840, 900 is 839 us: +0.9 us = +1.1 ticks; p99 and
# max 900 us: +61.9 us = +73.9 ticks; 5 intervals in 4255 us.
expected = ("test 1: wait 1000 ticks (838.1 us), 5 intervals: error median +0.9 us "
            "(+1.1 ticks), p99 +61.9 us (+73.9 ticks), max +61.9 us (+73.9 ticks); "
            "1175.1 steps/s (requested 1193.2)")
assert line == expected, "\n%s\n%s" % (line, expected)
assert steptiming.report("test 2", writes, [3], 1000) is None
print("ok")
