// What a PC offers a program that steps motors in software, as Linux tells
// it: the CPU, the kernel and whether it is a real-time (PREEMPT_RT) one, the
// CPU frequency governor, the CPUs kept from the scheduler (isolcpus) and the
// real-time throttling that stops a busy real-time program. Read from a tree
// rooted at root: "" for this system (tests give a tree of their own).
#ifndef STEPTEST_LATENCY_HOSTINFO_H_
#define STEPTEST_LATENCY_HOSTINFO_H_

#include <string>

struct hostinfo {
  std::string cpu;     // the first "model name" of /proc/cpuinfo, "" if none
  std::string kernel;  // release and version ("6.1.0-28-amd64 #1 SMP ..."), "" if unknown
  bool realtime;       // PREEMPT_RT: /sys/kernel/realtime is 1, or the version says so
  std::string governor;  // of CPU 0, "" when there is no cpufreq
  std::string isolcpus;  // the isolcpus= of the kernel command line, "" if none
  long rtruntime;        // kernel.sched_rt_runtime_us (-1: no throttling), -2 if unknown
  long rtperiod;         // kernel.sched_rt_period_us, 0 if unknown
};

// The kernel's release and version come from uname(); the rest from root.
hostinfo hostinfoof(const std::string &root);

#endif  // STEPTEST_LATENCY_HOSTINFO_H_
