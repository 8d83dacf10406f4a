/*
 * Looks for pcspkr in the kernel's module list and warns when it is there; an unreadable list
 * counts as not loaded.
 */
#include "speaker.h"

#include <cstdio>
#include <cstring>

#include "errormsg.h"

bool pcspkrloaded(const std::string &root) {
  std::string path = root + "/proc/modules";
  FILE *f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    return false;
  }
  char line[512];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f) != nullptr) {
    // The trailing space ends the name, so a longer name beginning with pcspkr does not match.
    found = std::strncmp(line, "pcspkr ", 7) == 0;
  }
  std::fclose(f);
  return found;
}

void pcspkrwarn(const std::string &root) {
  if (pcspkrloaded(root)) {
    errormsg(
        "warning: the pcspkr module is loaded; a beep reprograms "
        "timer 2 and upsets the step times (rmmod pcspkr, or use --timer "
        "clock)");
  }
}
