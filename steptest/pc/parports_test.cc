// The parallel ports Linux knows, read from a tree laid out as /proc/sys/dev
// and /dev are, and the pcspkr check on a /proc/modules of its own.
#include "parports.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "scratchtree.h"
#include "speaker.h"

namespace {

class Tree : public ScratchTree {
 protected:
  std::string list() {
    char *buf = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&buf, &size);
    parportsprint(f, root);
    std::fclose(f);
    std::string s(buf, size);
    free(buf);
    return s;
  }
};

const char parport[] = "/proc/sys/dev/parport/";

TEST_F(Tree, NoPorts) {
  EXPECT_TRUE(parportsknown(root).empty());
  file(std::string(parport) + "default/spintime", "500\n");
  EXPECT_TRUE(parportsknown(root).empty());
  EXPECT_EQ(list(),
            "no parallel ports known to Linux (none in /proc/sys/dev/parport; is the "
            "parport_pc module loaded?)\n");
}

// The motherboard's port with ppdev holding it, a PCIe card's with the
// printer driver attached, one whose base cannot be read; ordered by
// number, "default" left out.
TEST_F(Tree, Ports) {
  std::string p = parport;
  file(p + "parport10/base-addr", "56336\t0\n");
  file(p + "parport10/devices/active", "none\n");
  file(p + "parport10/devices/lp1/timeslice", "200\n");
  file(p + "parport0/base-addr", "888\t1912\n");
  file(p + "parport0/devices/active", "ppdev0\n");
  file(p + "parport0/devices/ppdev0/timeslice", "200\n");
  file(p + "parport2/devices/active", "none\n");
  file(p + "default/timeslice", "200\n");
  file("/dev/parport0", "");
  std::vector<parportinfo> ports = parportsknown(root);
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[0].name, "parport0");
  EXPECT_TRUE(ports[0].hasbase);
  EXPECT_EQ(ports[0].base, 0x378);
  EXPECT_EQ(ports[0].drivers, std::vector<std::string>{"ppdev0"});
  EXPECT_EQ(ports[0].active, "ppdev0");
  EXPECT_EQ(ports[1].number, 2);
  EXPECT_FALSE(ports[1].hasbase);
  EXPECT_EQ(ports[2].number, 10);
  EXPECT_EQ(ports[2].base, 0xdc10);
  EXPECT_EQ(ports[2].active, "");
  EXPECT_EQ(
      list(),
      "parport0  /dev/parport0  0x378  accessible  drivers: ppdev0 (held by ppdev0)\n"
      "parport2  /dev/parport2  ?  no device node (load the ppdev module)  drivers: "
      "none\n"
      "parport10  /dev/parport10  0xdc10  no device node (load the ppdev module)  "
      "drivers: lp1\n");
}

TEST_F(Tree, Pcspkr) {
  EXPECT_FALSE(pcspkrloaded(root));
  file(
      "/proc/modules",
      "ppdev 24576 0 - Live 0x0\npcspkr_extra 16384 0 - Live 0x0\nparport 69632 1 ppdev, "
      "Live 0x0\n");
  EXPECT_FALSE(pcspkrloaded(root));
  file("/proc/modules", "ppdev 24576 0 - Live 0x0\npcspkr 16384 0 - Live 0x0\n");
  EXPECT_TRUE(pcspkrloaded(root));
}

}  // namespace
