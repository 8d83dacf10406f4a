// One line of the trace log that QEMU writes with
//   -d trace:parallel_ioport_write -msg timestamp=on -D FILE
// for example
//   13992@1797797404.350655:parallel_ioport_write write [SW] addr 0x00 val 0x0c
// (PID@SECONDS.FRACTION, the host's wall clock; addr is the register offset
// from the port's base, 0x00 the data register).
#ifndef TOOLS_QEMUTRACE_H_
#define TOOLS_QEMUTRACE_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int tracedatareg = 0x00;  // data register offset

struct tracewrite {
  int64_t ns;  // time stamp in nanoseconds
  int reg;     // register offset
  int value;
  long line;  // line number in the trace (set by tracefile)
};

// Reads a time stamp "SECONDS" or "SECONDS.FRACTION" (up to 9 fraction
// digits) at s into nanoseconds; *end is set after it. False when there is
// none.
bool tracetime(const char *s, const char **end, int64_t &ns);

// The same for a whole argument (--from SECONDS): false unless all of s is
// a time stamp.
bool tracetimearg(const char *s, int64_t &ns);

// 1: a parallel port register write, filled into w. 0: a line of another
// kind (other events, messages, empty lines). -1: a parallel_ioport_write
// line that cannot be read (no time stamp, fields missing or out of range).
int traceline(const char *line, tracewrite &w);

// Reads a whole trace from f: its parallel port register writes in trace
// order. 0 when all was read; the line number of a parallel_ioport_write
// line that cannot be read (its text in bad); -1 on a read error (errno).
long tracefile(FILE *f, std::vector<tracewrite> &writes, std::string &bad);

// What is said of a line that cannot be read.
constexpr char tracebadline[] =
    "cannot read this parallel_ioport_write line (written with -msg timestamp=on?)";

#endif  // TOOLS_QEMUTRACE_H_
