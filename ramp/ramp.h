// The speed ramp of a move: when each step of a move of n steps ends, from
// rest at the start step time up to the top step time at a constant
// acceleration, on at the top, and down again the same way to stop on the
// move's last step (a trapezoid; a triangle for a move too short to reach
// the top). The machine's moves step by it in timer ticks and the plan's
// estimate sums it in microseconds: one schedule, in the units of a clock.
//
// From rest, a constant acceleration a (steps/s^2) makes its x-th step at
// t(x) = sqrt(2x / a). The ramp takes that schedule from the point x0 whose
// next step lasts the start step time: step k of the ramp up ends at
// t(x0 + k) - t(x0). (With an acceleration so high that even its first step
// from rest is shorter than the start, x0 is negative: the one curve of
// constant acceleration whose first step lasts the start step time.) The
// ramp up is its steps that last longer than the top step time; the ramp
// down, the ramp up backwards. Each step's end time is rounded to the
// clock's unit (never an interval), so that no rounding adds up over a move.
#ifndef RAMP_RAMP_H_
#define RAMP_RAMP_H_

#include <cstdint>

struct ramp {
  int64_t top;    // the step time at speed, in the clock's units (at least 1)
  int64_t start;  // the step time from rest and back to rest; none or no longer
                  // than top: no ramp
  double accel;   // steps/s^2; 0: no ramp
  int64_t hz;     // the clock's units in a second
  // Made by rampmake from the above:
  int64_t steps;  // the steps of the ramp up (those longer than top); 0: none
  double scale;   // sqrt(2 / a), a in steps per unit^2: t(x) = scale sqrt(x)
  double offset;  // sqrt(x0), negative for an x0 below 0
};

// The ramp of moves at top with start and accel on a clock of hz units a
// second; no ramp (every step top) unless start is longer than top and
// accel above 0.
ramp rampmake(int64_t top, int64_t start, double accel, int64_t hz);

// How a move of n steps falls into the ramp: its steps up, at the top, and
// down (up is down, or one more when n is odd and too short for the top).
struct rampparts {
  int64_t up, top, down;
};
rampparts rampsplit(const ramp &r, int64_t n);

// When step i (0 to n) of a move of n steps ends, from the move's start, in
// the clock's units: rounded to the nearest (halves up). Step 0 ends at 0.
int64_t rampend(const ramp &r, int64_t n, int64_t i);

// The time of step i (1 to n) of a move of n steps: rampend(i) less
// rampend(i - 1), without the move's whole time (which may be far longer
// than any step's); at least 1.
int64_t rampinterval(const ramp &r, int64_t n, int64_t i);

// The time a move of n steps takes beyond n x top: what the ramps add.
int64_t rampextra(const ramp &r, int64_t n);

// The steps of a move of n that is to stop as soon as it can once step i is
// made: i with no ramp, else i and the ramp down from the speed it has then
// (on the ramp up, one step fewer than it made up; at the top, the whole
// ramp down; on the ramp down, what is left of it); never beyond n. Its
// first i steps end at the same rampend times with the new count as with n.
int64_t rampstop(const ramp &r, int64_t n, int64_t i);

#endif  // RAMP_RAMP_H_
