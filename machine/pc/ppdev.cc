// The ppdev port: open, claim, release.
#include "ppdev.h"

#include <fcntl.h>
#include <linux/major.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "errormsg.h"
#include "parports.h"

// Only a non-empty string of digits counts as a number: "0" gives "/dev/parport0", while "", "0a"
// and "/dev/parport0" come back unchanged.
std::string ppdevpath(const char *arg) {
  const char *p = arg;
  while (*p >= '0' && *p <= '9') {
    p++;
  }
  if (p != arg && *p == '\0') {
    return std::string("/dev/parport") + arg;
  }
  return arg;
}

// The drivers other than ppdev attached to parport number n, as "lp0, ...";
// "" when there are none or that cannot be read.
static std::string otherdrivers(int n) {
  std::string names;
  for (const parportinfo &p : parportsknown("")) {
    if (p.number != n) {
      continue;
    }
    for (const std::string &d : p.drivers) {
      // Compares the first five characters, so a numbered name such as "ppdev0" is left out too.
      if (d.compare(0, 5, "ppdev") != 0) {
        names += (names.empty() ? "" : ", ") + d;
      }
    }
  }
  return names;
}

// What a refusal adds when no port at all is reachable: the way to judge
// the PC meanwhile.
static const char *meanwhile() {
  std::string why;
  return parportreachable("", &why) ? "" : latencymeanwhile;
}

// Attached drivers are looked up before err is judged, because a named holder gives the user
// something to unload whatever the errno. err comes in as a parameter, since the lookup may change
// errno.
static void claimfailed(const std::string &path, int minornumber, int err) {
  std::string holders = otherdrivers(minornumber);
  if (!holders.empty()) {
    errormsg(
        "%s: the port is held by another driver (%s): unload it "
        "(for the printer driver lp: rmmod lp) and try again",
        path.c_str(), holders.c_str());
  } else if (err == EBUSY) {
    errormsg(
        "%s: the port is busy (another program has claimed it): "
        "end that program and try again",
        path.c_str());
  } else {
    errormsg(
        "%s: cannot claim the port (%s): it may have gone; "
        "'steptest --list' shows the ports Linux knows",
        path.c_str(), std::strerror(err));
  }
}

int ppdevopen(const std::string &path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    struct stat st;
    // stat supplies the group that owns the node, for the advice. When it fails too, as with a
    // directory that may not be searched, the plain message at the end is used.
    if (err == EACCES && stat(path.c_str(), &st) == 0) {
      std::string name = groupname(st.st_gid);
      errormsg(
          "%s: %s (%s): join group %s (usermod -aG %s USER, "
          "then log in again) or run as root%s",
          path.c_str(), std::strerror(err), nodeowners(st).c_str(), name.c_str(),
          name.c_str(), meanwhile());
    } else if (err == ENOENT) {
      errormsg(
          "%s: no such device node: load the ppdev module "
          "(modprobe ppdev); 'steptest --list' shows the ports Linux knows%s",
          path.c_str(), meanwhile());
    } else if (err == ENXIO || err == ENODEV) {
      errormsg(
          "%s: no such parallel port (%s); 'steptest --list' shows "
          "the ports Linux knows%s",
          path.c_str(), std::strerror(err), meanwhile());
    } else {
      errormsg("%s: %s%s", path.c_str(), std::strerror(err), meanwhile());
    }
    return -1;
  }
  struct stat st;
  // The path may name any file, so the node is checked to be a ppdev character device before it
  // gets ppdev's ioctls.
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || major(st.st_rdev) != PP_MAJOR) {
    errormsg("%s: not a parallel port device (ppdev, /dev/parportN)%s", path.c_str(),
             meanwhile());
    close(fd);
    return -1;
  }
  // For ppdev the minor is the N of /dev/parportN, which otherdrivers compares with each known
  // port's number.
  int n = static_cast<int>(minor(st.st_rdev));
  // PPEXCL only marks the descriptor; PPCLAIM then registers it as exclusive, so the order
  // matters.
  if (ioctl(fd, PPEXCL) != 0 || ioctl(fd, PPCLAIM) != 0) {
    claimfailed(path, n, errno);
    close(fd);
    return -1;
  }
  return fd;
}

void ppdevclose(int fd) {
  ioctl(fd, PPRELEASE);
  close(fd);
}
