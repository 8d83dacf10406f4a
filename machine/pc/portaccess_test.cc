// Raw port access: the rule for a privileged program's --port, and the
// reasons given for a refusal.
#include "portaccess.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "errormsg.h"

// The messages of these tests begin as the motor test's do.
const char programname[] = "steptest";

namespace {

parportinfo port(uint16_t base) {
  return {"parport", 0, true, base, {}, ""};
}

// A privileged caller may open the standard addresses and those Linux
// lists, nothing else: not the other registers of a listed port, not a
// port whose base could not be read, not the disk controller.
TEST(PortAccess, PrivilegedPortRule) {
  parportinfo unreadable = {"parport2", 2, false, 0, {}, ""};
  const std::vector<parportinfo> none;
  const std::vector<parportinfo> pcie = {port(0x378), port(0xdc00), unreadable};
  struct rulecase {
    uint16_t addr;
    const std::vector<parportinfo> *known;
    bool allowed;
  };
  const rulecase cases[] = {
      {0x378, &none, true},   {0x278, &none, true},   {0x3bc, &none, true},
      {0xdc00, &none, false}, {0xdc00, &pcie, true},  {0xdc01, &pcie, false},
      {0xdc02, &pcie, false}, {0x1f0, &pcie, false},  {0xcf8, &pcie, false},
      {0x379, &pcie, false},  {0x0, &pcie, false},    {0x42, &none, false},
      {0x61, &none, false},   {0xffff, &pcie, false},
  };
  for (const rulecase &c : cases) {
    SCOPED_TRACE(c.addr);
    EXPECT_EQ(portaddrallowed(c.addr, *c.known), c.allowed);
  }
}

TEST(PortAccess, RefusalReasons) {
  const std::string what = "I/O ports 0x378, 0x42-0x43 and 0x61";
  struct refusalcase {
    int err;
    const char *lockdown;
    const char *text;
  };
  const refusalcase cases[] = {
      {EPERM, "",
       "no access to I/O ports 0x378, 0x42-0x43 and 0x61 (Operation not permitted): run "
       "as "
       "root, or use --parport N --timer clock as a member of the device's group (lp)"},
      {EPERM, "none",
       "no access to I/O ports 0x378, 0x42-0x43 and 0x61 (Operation not permitted): run "
       "as "
       "root, or use --parport N --timer clock as a member of the device's group (lp)"},
      {EPERM, "integrity",
       "raw port access refused (ioperm: Operation not permitted): the kernel is locked "
       "down (/sys/kernel/security/lockdown: integrity, as with Secure Boot) and refuses "
       "it even to root: use --parport N --timer clock"},
      {EPERM, "confidentiality",
       "raw port access refused (ioperm: Operation not permitted): the kernel is locked "
       "down (/sys/kernel/security/lockdown: confidentiality, as with Secure Boot) and "
       "refuses it even to root: use --parport N --timer clock"},
      {ENOSYS, "integrity",
       "no raw port access in this kernel (ioperm: Function not implemented): use "
       "--parport N --timer clock"},
      {EINVAL, "",
       "no access to I/O ports 0x378, 0x42-0x43 and 0x61 (Invalid argument): run as "
       "root, "
       "or use --parport N --timer clock as a member of the device's group (lp)"},
  };
  for (const refusalcase &c : cases) {
    SCOPED_TRACE(std::to_string(c.err) + " " + c.lockdown);
    EXPECT_EQ(rawrefusal(c.err, c.lockdown, what), c.text);
  }
}

// The short reason a run without a port gives for the refused raw access.
TEST(PortAccess, RawReason) {
  EXPECT_EQ(rawreason(ENOSYS, "integrity"), "ioperm: Function not implemented");
  EXPECT_EQ(rawreason(EPERM, ""), "ioperm: Operation not permitted");
  EXPECT_EQ(rawreason(EPERM, "none"), "ioperm: Operation not permitted");
  EXPECT_EQ(rawreason(EPERM, "integrity"),
            "ioperm: Operation not permitted, the kernel locked down (integrity)");
}

TEST(PortAccess, LockdownMode) {
  char dir[] = "/tmp/lockdown-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string root = dir;
  EXPECT_EQ(lockdownmode(root), "");  // no such file: not known
  std::string path = root + "/sys/kernel/security";
  ASSERT_EQ(system(("mkdir -p " + path).c_str()), 0);
  const char *files[][2] = {
      {"[none] integrity confidentiality\n", "none"},
      {"none [integrity] confidentiality\n", "integrity"},
      {"none integrity [confidentiality]\n", "confidentiality"},
      {"garbage\n", ""},
  };
  for (const auto &f : files) {
    FILE *out = std::fopen((path + "/lockdown").c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(f[0], out);
    std::fclose(out);
    EXPECT_EQ(lockdownmode(root), f[1]) << f[0];
  }
  ASSERT_EQ(system(("rm -rf " + root).c_str()), 0);
}

}  // namespace
