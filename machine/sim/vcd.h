// A Value Change Dump (IEEE 1364 VCD, as read by GTKWave and PulseView) of
// the machine's lines: the eight data lines of the parallel port (carriage
// coils 0-3 on bits 0-3, roll coils 0-3 on bits 4-7), the timer 2 gate
// (port B bit 0), the speaker data (port B bit 1), the control register's
// four output bits as written (control0-control3: pins 1, 14, 16 and 17;
// bits 0, 1 and 3 inverted by the port) and the punch, 1 while its line is
// at its active level. Time stamps are nanoseconds.
//
// Every call that changes at least one line writes its own time step: a
// change that would fall on or before the previous time step (two writes
// within one nanosecond, or a clock that went back) is written 1 ns after
// it, so the order of the writes is kept and none is lost. Writes that
// change nothing write nothing.
#ifndef MACHINE_SIM_VCD_H_
#define MACHINE_SIM_VCD_H_

#include <cstdint>
#include <cstdio>

constexpr int vcdlinecount = 15;

struct vcdwriter {
  FILE *f;
  int64_t lastns;                  // time of the last time step written
  signed char line[vcdlinecount];  // 0, 1, or -1 while unknown
  int punchpin;                    // the punch's line (punchline.h), 0 for none
  bool punchhigh;                  // it fires at the high level
  bool flusheach;                  // each time step written out at once
};

// Writes the header and the initial values at time 0: the data and port B
// lines 0 when knownstart (a freshly reset PC), else unknown (x); the
// control register's bits unknown until written (as the PC's firmware and
// the kernel's driver leave them); the punch as those bits make it, and
// with no punch line (punchpin 0) never fired: 0 when knownstart, from the
// first write of the control register else. comment, when not null, goes into a $comment
// section; it must not contain "$end". Each time step is written out as it
// is made when flusheach is set (a dump read while the program runs, or
// after it was killed), else when the stream's buffer is full.
void vcdbegin(vcdwriter &w, FILE *f, bool knownstart, const char *comment,
              int punchpin = 0, bool punchhigh = true);

// A write to the parallel port's data register at time ns.
void vcddata(vcdwriter &w, int64_t ns, unsigned char value);

// A write to system control port B at time ns.
void vcdportb(vcdwriter &w, int64_t ns, unsigned char value);

// A write to the parallel port's control register at time ns.
void vcdcontrol(vcdwriter &w, int64_t ns, unsigned char value);

// Marks the end of the dump at time ns (at least the last time step) and
// flushes. True when everything was written without an error.
bool vcdend(vcdwriter &w, int64_t ns);

#endif  // MACHINE_SIM_VCD_H_
