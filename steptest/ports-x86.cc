// Raw port primitives for Linux on x86: ioperm on exactly the ports used,
// then inb/outb. Never iopl.
#include <sys/io.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "errormsg.h"
#include "ports.h"

bool portsopen() {
  if (ioperm(dataport, 1, 1) != 0 || ioperm(timer2port, timer2portcount, 1) != 0 ||
      ioperm(portb, 1, 1) != 0) {
    int err = errno;
    errormsg(
        "no access to I/O ports %#x, %#x-%#x and %#x (%s): "
        "run as root or with CAP_SYS_RAWIO",
        dataport, timer2port, timer2port + timer2portcount - 1, portb,
        std::strerror(err));
    return false;
  }
  // Set-user-ID root: keep the port permissions, give up root at once.
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (geteuid() != uid || getegid() != gid) {
    if (setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0 ||
        geteuid() != uid || getegid() != gid) {
      errormsg("cannot drop privileges to uid %u gid %u (%s)", static_cast<unsigned>(uid),
               static_cast<unsigned>(gid), std::strerror(errno));
      return false;
    }
  }
  return true;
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
