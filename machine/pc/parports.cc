/*
 * Lists the parallel ports found in the kernel's proc tree and tells which of their device nodes
 * the caller may open. parportsknown reads the tree afresh on each call, and both parportreachable
 * and parportsprint start from its list. They then try each node with stat before access, so that
 * a missing node is told apart from one that refuses the caller. For a refusal, nodeowners gives
 * the group and mode, with the group's name looked up by groupname.
 */
#include "parports.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "firstline.h"

static const char parportdir[] = "/proc/sys/dev/parport";

// A directory that cannot be opened gives the same empty list as an empty one, so callers need no
// error path.
static std::vector<std::string> direntries(const std::string &path) {
  std::vector<std::string> names;
  DIR *d = opendir(path.c_str());
  if (d == nullptr) {
    return names;
  }
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] != '.') {
      names.push_back(e->d_name);
    }
  }
  closedir(d);
  // readdir promises no order; sorting keeps the drivers in a fixed one.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<parportinfo> parportsknown(const std::string &root) {
  std::vector<parportinfo> ports;
  std::string dir = root + parportdir;
  for (const std::string &name : direntries(dir)) {
    const char *digits = name.c_str() + 7;
    char *end;
    // "parport10" leaves the digits "10"; a bare "parport" has none and is skipped.
    if (name.compare(0, 7, "parport") != 0 || *digits == '\0') {
      continue;
    }
    long number = std::strtol(digits, &end, 10);
    // The whole rest must be a number: "parport1x" stops at the x and is skipped.
    if (*end != '\0' || number < 0 || number > 255) {
      continue;
    }
    parportinfo p = {name, static_cast<int>(number), false, 0, {}, ""};
    // "888 1912": the base address and the ECP registers' base, in decimal.
    std::string line = firstline(dir + "/" + name + "/base-addr");
    // Parsing stops at the blank after the first number: "888 1912" gives 888, 0x378. The range
    // check lets the cast to 16 bits lose nothing.
    long base = std::strtol(line.c_str(), &end, 10);
    if (end != line.c_str() && base > 0 && base <= 0xFFFF) {
      p.hasbase = true;
      p.base = static_cast<uint16_t>(base);
    }
    std::string devices = dir + "/" + name + "/devices";
    for (const std::string &d : direntries(devices)) {
      // "active" sits among the drivers' entries but names the holder.
      if (d != "active") {
        p.drivers.push_back(d);
      }
    }
    line = firstline(devices + "/active");
    if (line != "none") {
      p.active = line;
    }
    ports.push_back(p);
  }
  // By number, since the sort by name puts parport10 before parport2.
  std::sort(ports.begin(), ports.end(), [](const parportinfo &a, const parportinfo &b) {
    return a.number < b.number;
  });
  return ports;
}

bool parportreachable(const std::string &root, std::string *why) {
  std::vector<parportinfo> ports = parportsknown(root);
  if (ports.empty()) {
    *why = "no parallel port known to Linux";
    return false;
  }
  std::string nodes;
  for (const parportinfo &p : ports) {
    std::string node = root + "/dev/" + p.name;
    struct stat st;
    std::string state;
    if (stat(node.c_str(), &st) != 0) {
      state = "no device node";
    } else if (access(node.c_str(), R_OK | W_OK) == 0) {
      // One port that opens is enough; *why is then left untouched.
      return true;
    } else {
      state = "not accessible (" + nodeowners(st) + ")";
    }
    nodes += (nodes.empty() ? "/dev/" : ", /dev/") + p.name + ": " + state;
  }
  *why = nodes;
  return false;
}

// The name of group gid from /etc/group (read directly: the name service
// switch is not there in a statically linked program); its number if none.
std::string groupname(unsigned gid) {
  FILE *f = std::fopen("/etc/group", "r");
  std::string name = std::to_string(gid);
  if (f == nullptr) {
    return name;
  }
  char line[1024];
  while (std::fgets(line, sizeof line, f) != nullptr) {
    // name:password:gid:members
    char *colon = std::strchr(line, ':');
    char *second = colon != nullptr ? std::strchr(colon + 1, ':') : nullptr;
    if (second == nullptr) {
      continue;
    }
    char *end;
    unsigned long g = std::strtoul(second + 1, &end, 10);
    // For "lp:x:7:" the number between the second and third colons is 7, and the name is the text
    // before the first. An empty or malformed number never matches.
    if (end != second + 1 && *end == ':' && g == gid) {
      name.assign(line, colon);
      break;
    }
  }
  std::fclose(f);
  return name;
}

std::string nodeowners(const struct stat &st) {
  char mode[16];
  // The mask drops the file type bits and leaves the permissions, such as 0660.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "group " + groupname(st.st_gid) + ", mode " + mode;
}

void parportsprint(FILE *out, const std::string &root) {
  std::vector<parportinfo> ports = parportsknown(root);
  if (ports.empty()) {
    std::fprintf(out,
                 "no parallel ports known to Linux (none in %s; is the parport_pc "
                 "module loaded?)\n",
                 parportdir);
    return;
  }
  for (const parportinfo &p : ports) {
    std::string node = root + "/dev/" + p.name;
    // This string hides the function of the same name, hence ::access below.
    std::string access;
    struct stat st;
    if (stat(node.c_str(), &st) != 0) {
      access = "no device node (load the ppdev module)";
    } else if (::access(node.c_str(), R_OK | W_OK) == 0) {
      access = "accessible";
    } else {
      access = "not accessible (" + nodeowners(st) + ")";
    }
    char base[16] = "?";
    if (p.hasbase) {
      std::snprintf(base, sizeof base, "%#x", static_cast<unsigned>(p.base));
    }
    std::string drivers;
    for (const std::string &d : p.drivers) {
      drivers += (drivers.empty() ? "" : ",") + d;
    }
    std::fprintf(out, "%s  /dev/%s  %s  %s  drivers: %s", p.name.c_str(), p.name.c_str(),
                 base, access.c_str(), drivers.empty() ? "none" : drivers.c_str());
    if (!p.active.empty()) {
      std::fprintf(out, " (held by %s)", p.active.c_str());
    }
    std::fputc('\n', out);
  }
}
