#include "portaccess.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const uint16_t standardparports[3] = {0x378, 0x278, 0x3bc};

bool portaddrallowed(uint16_t addr, const std::vector<parportinfo> &known) {
  for (uint16_t a : standardparports) {
    if (addr == a) {
      return true;
    }
  }
  for (const parportinfo &p : known) {
    if (p.hasbase && p.base == addr) {
      return true;
    }
  }
  return false;
}

bool privilegedcaller() {
  return getauxval(AT_SECURE) != 0 && getuid() != 0;
}

std::string lockdownmode(const std::string &root) {
  std::string path = root + "/sys/kernel/security/lockdown";
  FILE *f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    return "";
  }
  char buf[128];
  bool ok = std::fgets(buf, sizeof buf, f) != nullptr;
  std::fclose(f);
  if (!ok) {
    return "";
  }
  // "none [integrity] confidentiality"
  const char *open = std::strchr(buf, '[');
  const char *close = open != nullptr ? std::strchr(open, ']') : nullptr;
  if (close == nullptr) {
    return "";
  }
  return std::string(open + 1, close);
}

std::string rawrefusal(int err, const std::string &lockdown, const std::string &what) {
  std::string reason = std::strerror(err);
  if (err == ENOSYS) {
    return "no raw port access in this kernel (ioperm: " + reason +
           "): use --parport N --timer clock";
  }
  if (err == EPERM && !lockdown.empty() && lockdown != "none") {
    return "raw port access refused (ioperm: " + reason +
           "): the kernel is locked down (/sys/kernel/security/lockdown: " + lockdown +
           ", as with Secure Boot) and refuses it even to root: use --parport N "
           "--timer clock";
  }
  return "no access to " + what + " (" + reason +
         "): run as root, or use --parport N --timer clock as a member of the "
         "device's group (lp)";
}
