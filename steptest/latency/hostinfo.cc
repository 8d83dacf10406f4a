#include "hostinfo.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

#include "firstline.h"

static long number(const std::string &text, long unknown) {
  char *end;
  long v = std::strtol(text.c_str(), &end, 10);
  return end != text.c_str() && *end == '\0' ? v : unknown;
}

hostinfo hostinfoof(const std::string &root) {
  hostinfo h;
  h.cpu = linevalue(root + "/proc/cpuinfo", "model name");
  utsname u;
  if (uname(&u) == 0) {
    h.kernel = std::string(u.release) + " " + u.version;
  }
  h.realtime = firstline(root + "/sys/kernel/realtime") == "1" ||
               h.kernel.find("PREEMPT_RT") != std::string::npos;
  h.governor = firstline(root + "/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
  // "... isolcpus=2,3 ..." (an argument after "--" is the init's, not the
  // kernel's).
  std::string cmdline = " " + firstline(root + "/proc/cmdline") + " ";
  size_t stop = cmdline.find(" -- ");
  size_t at = cmdline.find(" isolcpus=");
  if (at != std::string::npos && (stop == std::string::npos || at < stop)) {
    size_t from = at + std::strlen(" isolcpus=");
    h.isolcpus = cmdline.substr(from, cmdline.find(' ', from) - from);
  }
  h.rtruntime = number(firstline(root + "/proc/sys/kernel/sched_rt_runtime_us"), -2);
  h.rtperiod = number(firstline(root + "/proc/sys/kernel/sched_rt_period_us"), 0);
  return h;
}
