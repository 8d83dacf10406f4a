// Reading QEMU's trace lines of parallel port writes.
#include "qemutrace.h"

#include <gtest/gtest.h>

// Runs each sample through traceline. The time stamps have no fraction or one of 1, 6 or 9 digits,
// each scaled to nanoseconds, and one of 10 digits, which must be refused.
TEST(QemuTrace, Lines) {
  // In rows whose result is 0 or -1 the last three fields are fillers that nothing reads.
  struct {
    const char *line;
    int result;
    int64_t ns;
    int reg, value;
  } cases[] = {
      {"13992@1797797404.350655:parallel_ioport_write write [SW] addr 0x00 val 0x0c", 1,
       1797797404350655000, 0, 0x0c},
      {"7@12.5:parallel_ioport_write write [HW] addr 0x02 val 0xCC\r", 1, 12500000000, 2,
       0xcc},
      {"7@0.000000001:parallel_ioport_write write [SW] addr 0x0 val 0xff extra", 1, 1, 0,
       0xff},
      // Other lines are not writes.
      {"", 0, 0, 0, 0},
      {"13992@1797797404.350655:pic_ioport_write write addr 0x20 val 0x11", 0, 0, 0, 0},
      {"qemu-system-x86_64: terminating on signal 15", 0, 0, 0, 0},
      // A write that cannot be read.
      {"parallel_ioport_write write [SW] addr 0x00 val 0x0c", -1, 0, 0, 0},
      {"13992@1797797404:parallel_ioport_write write [SW] addr 0x00 val 0x0c", 1,
       1797797404000000000, 0, 0x0c},
      {"13992@1797797404.3506551234:parallel_ioport_write write [SW] addr 0x00 val 0x0c",
       -1, 0, 0, 0},
      {"13992@1797797404.350655:parallel_ioport_write write [SW] addr 0x00 val 0x100", -1,
       0, 0, 0},
      {"13992@1797797404.350655:parallel_ioport_write write [SW] addr 0x00 val", -1, 0, 0,
       0},
      {"13992@1797797404.350655:parallel_ioport_write write [SW] addr 0x00 val 0xzz", -1,
       0, 0, 0},
      {"13992@1797797404.350655: parallel_ioport_write write [SW] addr 0x00 val 0x0c", -1,
       0, 0, 0},
      {"x@1.0:parallel_ioport_write write [SW] addr 0x00 val 0x0c", -1, 0, 0, 0},
  };
  for (const auto &c : cases) {
    // No accepted line can give -5, so a field that traceline left unset fails its comparison
    // below.
    tracewrite w = {-5, -5, -5, -5};
    EXPECT_EQ(traceline(c.line, w), c.result) << c.line;
    // A refused line can leave w partly filled: with val 0x100, w.reg is set before the value
    // fails. The fields therefore count only when the result is 1.
    if (c.result == 1) {
      EXPECT_EQ(w.ns, c.ns) << c.line;
      EXPECT_EQ(w.reg, c.reg) << c.line;
      EXPECT_EQ(w.value, c.value) << c.line;
    }
  }
}
