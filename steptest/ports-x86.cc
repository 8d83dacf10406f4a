// Raw port primitives for Linux on x86: ioperm on exactly the ports used,
// then inb/outb. Never iopl. The data register may instead be reached
// through ppdev (ppdev.h).
#include <linux/capability.h>
#include <poll.h>
#include <sys/io.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "errormsg.h"
#include "portaccess.h"
#include "ports.h"
#include "ppdev.h"
#include "signals.h"

// The ports to take, named for messages: "I/O ports 0x378, 0x42-0x43 and 0x61".
static std::string portsnamed(bool data, bool timer) {
  char buf[96];
  if (data && timer) {
    std::snprintf(buf, sizeof buf, "I/O ports %#x, %#x-%#x and %#x", ports.dataaddr,
                  timer2port, timer2port + timer2portcount - 1, portb);
  } else if (data) {
    std::snprintf(buf, sizeof buf, "I/O port %#x", ports.dataaddr);
  } else {
    std::snprintf(buf, sizeof buf, "I/O ports %#x-%#x and %#x", timer2port,
                  timer2port + timer2portcount - 1, portb);
  }
  return buf;
}

static bool rawaccess(bool data, bool timer) {
  if (data && privilegedcaller() && !portaddrallowed(ports.dataaddr, parportsknown(""))) {
    errormsg(
        "--port %#x refused: run with privileges its user lacks, this program opens only "
        "0x378, 0x278, 0x3bc and the base addresses of the parallel ports Linux knows "
        "(steptest --list)",
        ports.dataaddr);
    return false;
  }
  if ((data && ioperm(ports.dataaddr, 1, 1) != 0) ||
      (timer &&
       (ioperm(timer2port, timer2portcount, 1) != 0 || ioperm(portb, 1, 1) != 0))) {
    int err = errno;
    std::string text = rawrefusal(err, lockdownmode(""), portsnamed(data, timer));
    errormsg("%s", text.c_str());
    return false;
  }
  return true;
}

// Set-user-ID or file capabilities: keep the port permissions, give up the
// rest at once (the user and group IDs, and every capability of a caller
// who is not root).
static bool dropprivileges() {
  uid_t uid = getuid();
  gid_t gid = getgid();
  bool caps = privilegedcaller();
  if (geteuid() != uid || getegid() != gid || caps) {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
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

bool portsopen() {
  bool data = ports.ppdevnode == nullptr;
  bool timer = timer2inuse();
  if ((data || timer) && !rawaccess(data, timer)) {
    return false;
  }
  if (!dropprivileges()) {
    return false;
  }
  if (!data) {
    ports.ppdevfd = ppdevopen(ports.ppdevnode);
    if (ports.ppdevfd < 0) {
      return false;
    }
  }
  return true;
}

void portsclose() {
  if (ports.ppdevfd >= 0) {
    ppdevclose(ports.ppdevfd);
    ports.ppdevfd = -1;
  }
}

unsigned char portin(uint16_t port) {
  return inb(port);
}

void portout(uint16_t port, unsigned char value) {
  outb(value, port);
}

// Linux user space cannot disable interrupts (cli needs iopl 3, which this
// program never asks for). Nothing stands in for it: each wait is a poll of
// the timer output that tolerates being preempted, because the counter keeps
// running while the program is not; a preempted wait only ends late.
int irqsave() {
  return 0;
}

void irqrestore(int) {}

int64_t clockns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// ppoll sets the signal mask and sleeps in one step; its timeout is
// relative, and the busy-wait that follows takes up a late wake-up.
void clocksleepuntil(int64_t ns) {
  int64_t left = ns - clockns();
  if (left <= 0) {
    return;
  }
  timespec ts = {static_cast<time_t>(left / 1000000000),
                 static_cast<long>(left % 1000000000)};
  ppoll(nullptr, 0, &ts, &signalswaitmask);
}

void clockrelax() {
  __builtin_ia32_pause();
}
