#!/usr/bin/env python3
"""Unit test of the QEMU trace log reader."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import qemutrace  # noqa: E402

LOG = """\
13992@1797797404.350627:parallel_ioport_write write [SW] addr 0x02 val 0xcc
13992@1797797404.350655:parallel_ioport_write write [SW] addr 0x00 val 0xaa
qemu-system-x86_64: terminating on signal 15
13992@1797797405.999999:parallel_ioport_write write [SW] addr 0x00 val 0x0c
13992@1797797406.004190:other_event x 1
13992@1797797406.004191:parallel_ioport_write write [HW] addr 0x00 val 0x60
"""


class QemuTraceTest(unittest.TestCase):
    def test_reads_writes_with_exact_microseconds(self):
        events, other = qemutrace.parse_events(LOG.splitlines(True))
        self.assertEqual(other, [(3, "qemu-system-x86_64: terminating on signal 15")])
        self.assertEqual([e.name for e in events].count("other_event"), 1)
        data = qemutrace.parallel_writes(events, qemutrace.DATA_REG)
        self.assertEqual([(w.t_us, w.val) for w in data],
                         [(1797797404350655, 0xAA), (1797797405999999, 0x0C),
                          (1797797406004191, 0x60)])
        self.assertEqual(qemutrace.intervals(data), [1649344, 4192])
        later = qemutrace.between(data, 1797797405999999, 1797797406004191)
        self.assertEqual([w.val for w in later], [0x0C])
        ctrl = qemutrace.parallel_writes(events, qemutrace.CONTROL_REG)
        self.assertEqual([w.val for w in ctrl], [0xCC])

    def test_garbled_write_is_an_error(self):
        events, _ = qemutrace.parse_events(
            ["1@1.000001:parallel_ioport_write write addr 0x00\n"])
        with self.assertRaises(ValueError):
            qemutrace.parallel_writes(events)

    def test_summary(self):
        s = qemutrace.summary([5, 1, 3, 2, 4] + [100])
        self.assertEqual((s["count"], s["median"], s["p99"], s["max"]),
                         (6, 3.5, 100, 100))
        self.assertIsNone(qemutrace.summary([]))


if __name__ == "__main__":
    unittest.main()
