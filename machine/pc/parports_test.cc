// The parallel ports Linux knows, read from a tree laid out as /proc/sys/dev
// and /dev are, and the pcspkr check on a /proc/modules of its own.
#include "parports.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Whether a port's node may be opened, and why none is reachable: no port
// known, a port without its node, a node the caller may not open (mode
// 0444: not writable, checked as nobody where the test runs as root, whom
// access() never refuses), and one it may.
TEST_F(Tree, Reachable) {
  std::string why;
  EXPECT_FALSE(parportreachable(root, &why));
  EXPECT_EQ(why, "no parallel port known to Linux");
  std::string p = parport;
  file(p + "parport0/base-addr", "888\t1912\n");
  file(p + "parport1/base-addr", "632\t1656\n");
  EXPECT_FALSE(parportreachable(root, &why));
  EXPECT_EQ(why, "/dev/parport0: no device node, /dev/parport1: no device node");
  file("/dev/parport1", "");
  ASSERT_EQ(chmod((root + "/dev/parport1").c_str(), 0444), 0);
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
      _exit(3);
    }
    std::string childwhy;
    bool reachable = parportreachable(root, &childwhy);
    std::string out = (reachable ? "yes " : "no ") + childwhy;
    _exit(write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0
                                                                                    : 4);
  }
  close(fds[1]);
  char buf[256];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(status, 0);
  struct stat st;
  ASSERT_EQ(stat((root + "/dev/parport1").c_str(), &st), 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0),
            "no /dev/parport0: no device node, /dev/parport1: not accessible (" +
                nodeowners(st) + ")");
  ASSERT_EQ(chmod((root + "/dev/parport1").c_str(), 0666), 0);
  EXPECT_TRUE(parportreachable(root, &why));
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
