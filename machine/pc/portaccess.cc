/*
 * Takes permission for the port registers with ioperm and then gives up the privileges that call
 * needed. rawaccess has to come first, because ioperm needs privilege, and dropprivileges after
 * it; both ask privilegedcaller whether the program runs with rights its user lacks. A refused
 * ioperm passes its errno and the lockdown mode to rawrefusal for the full message, while
 * rawreason builds a shorter one from the same two values.
 */
#include "portaccess.h"

#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/io.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errormsg.h"
#include "firstline.h"
#include "hardware.h"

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

// True when the program runs with privileges its real user lacks
// (set-user-ID or set-group-ID, or file capabilities) and that user is not
// root.
static bool privilegedcaller() {
  return getauxval(AT_SECURE) != 0 && getuid() != 0;
}

std::string lockdownmode(const std::string &root) {
  // "none [integrity] confidentiality"
  std::string line = firstline(root + "/sys/kernel/security/lockdown");
  // For "none [integrity] confidentiality" open is 5 and close is 15, so the nine characters from
  // 6 are returned. With no '[' the second search starts at npos and finds nothing either.
  size_t open = line.find('['), close = line.find(']', open);
  if (open == std::string::npos || close == std::string::npos) {
    return "";
  }
  return line.substr(open + 1, close - open - 1);
}

std::string rawrefusal(int err, const std::string &lockdown, const std::string &what) {
  std::string reason = std::strerror(err);
  // Tested before the lockdown, since a kernel without ioperm refuses whatever the mode: ENOSYS
  // with "integrity" gives this message.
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

std::string rawreason(int err, const std::string &lockdown) {
  std::string reason = std::string("ioperm: ") + std::strerror(err);
  if (err == EPERM && !lockdown.empty() && lockdown != "none") {
    reason += ", the kernel locked down (" + lockdown + ")";
  }
  return reason;
}

// The ports to take, named for messages: "I/O ports 0x378, 0x42-0x43 and
// 0x61"; the data and control registers as "0x378-0x37a".
static std::string portsnamed(uint16_t addr, bool data, bool control, bool timer) {
  char buf[96], regs[32];
  if (control) {
    std::snprintf(regs, sizeof regs, "%#x-%#x", addr, addr + controloffset);
  } else {
    std::snprintf(regs, sizeof regs, "%#x", addr);
  }
  if (data && timer) {
    std::snprintf(buf, sizeof buf, "I/O ports %s, %#x-%#x and %#x", regs, timer2port,
                  timer2port + timer2portcount - 1, portb);
  } else if (data) {
    std::snprintf(buf, sizeof buf, "I/O port%s %s", control ? "s" : "", regs);
  } else {
    std::snprintf(buf, sizeof buf, "I/O ports %#x-%#x and %#x", timer2port,
                  timer2port + timer2portcount - 1, portb);
  }
  return buf;
}

bool rawaccess(uint16_t addr, bool data, bool timer, std::string *refusal, int *err,
               bool control) {
  // Checked before the ioperm calls, so a refused address gets no permission. An err of 0 tells
  // the caller that this rule refused it, not the kernel.
  if (data && privilegedcaller() && !portaddrallowed(addr, parportsknown(""))) {
    char text[256];
    std::snprintf(
        text, sizeof text,
        "--port %#x refused: run with privileges its user lacks, this program opens only "
        "0x378, 0x278, 0x3bc and the base addresses of the parallel ports Linux knows "
        "(steptest --list)",
        addr);
    *refusal = text;
    *err = 0;
    return false;
  }
  // With control the range runs from addr to the control register, so the status register between
  // them is included. The chain stops at the first failure, leaving that call's errno, which is
  // saved before lockdownmode reads a file and may change it.
  if ((data && ioperm(addr, control ? controloffset + 1 : 1, 1) != 0) ||
      (timer &&
       (ioperm(timer2port, timer2portcount, 1) != 0 || ioperm(portb, 1, 1) != 0))) {
    *err = errno;
    *refusal = rawrefusal(*err, lockdownmode(""), portsnamed(addr, data, control, timer));
    return false;
  }
  return true;
}

bool dropprivileges() {
  uid_t uid = getuid();
  gid_t gid = getgid();
  bool caps = privilegedcaller();
  // File capabilities leave the IDs equal, so comparing IDs alone would miss them; caps covers
  // that case.
  if (geteuid() != uid || getegid() != gid || caps) {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    // The group goes first: once the user ID is no longer root, setresgid may be refused. Setting
    // the real, effective and saved IDs together leaves no saved ID to return to. capset with
    // empty sets then clears capabilities that unchanged IDs would leave in place.
    if (setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0 ||
        geteuid() != uid || getegid() != gid ||
        (caps && syscall(SYS_capset, &header, none) != 0)) {
      errormsg("cannot drop privileges to uid %u gid %u (%s)", static_cast<unsigned>(uid),
               static_cast<unsigned>(gid), std::strerror(errno));
      return false;
    }
  }
  return true;
}
