// The parallel ports Linux knows: each parportN under
// /proc/sys/dev/parport with its base address and the drivers attached to
// it, and its device node /dev/parportN.
#ifndef MACHINE_PC_PARPORTS_H_
#define MACHINE_PC_PARPORTS_H_

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct parportinfo {
  std::string name;  // "parport0"
  int number;
  bool hasbase;  // base-addr could be read
  uint16_t base;
  std::vector<std::string> drivers;  // attached devices, e.g. "lp0", "ppdev0"
  std::string active;                // the one that has claimed it; "" for none
};

// The ports listed under ROOT/proc/sys/dev/parport, by number. ROOT is ""
// for the running system (a test gives a tree of its own).
std::vector<parportinfo> parportsknown(const std::string &root);

// Whether the caller may open the device node of a port Linux knows (under
// ROOT, as parportsknown): true when it may open one; else false, with why
// none is reachable ("no parallel port known to Linux", "/dev/parport0: no
// device node", "/dev/parport0: not accessible (group lp, mode 0660)").
bool parportreachable(const std::string &root, std::string *why);

// What a refusal for want of a port adds when no port is reachable at all:
// the way to judge the PC meanwhile.
constexpr char latencymeanwhile[] = "; meanwhile 'steptest --latency' judges this PC";

// The name of a group, or its number when /etc/group does not name it.
std::string groupname(unsigned gid);

// "group lp, mode 0660": who may open a device node.
std::string nodeowners(const struct stat &st);

// Prints the --list lines, one a port: name, device node, base address,
// whether the caller may open the node, the attached drivers. Says so when
// there is none.
void parportsprint(FILE *out, const std::string &root);

#endif  // MACHINE_PC_PARPORTS_H_
