#include "ramp.h"

#include <cmath>

namespace {

// The most steps a ramp up is counted to: no move is that long.
const int64_t rampmost = int64_t{1} << 52;

// When step k of the ramp up ends, unrounded: scale (sqrt(x0 + k) - sqrt(x0)),
// in the form that loses nothing to cancellation for either sign of sqrt(x0)
// (below 0, the curve's later pass through the start for every step but the
// start itself).
double rampat(const ramp &r, int64_t k) {
  double b = r.offset, s = std::sqrt(b * b + double(k));
  return k == 0 ? 0 : b > 0 ? r.scale * double(k) / (s + b) : r.scale * (s - b);
}

// The time of step k of the ramp up, unrounded: the first the start's.
double rampstep(const ramp &r, int64_t k) {
  double bb = r.offset * r.offset;
  return k == 1 ? double(r.start)
                : r.scale / (std::sqrt(bb + double(k)) + std::sqrt(bb + double(k - 1)));
}

int64_t nearest(double t) {
  return int64_t(std::floor(t + 0.5));
}

// Step i's end less the steps at the top before it (p the move's parts), in
// the one form each part has, so that two neighbouring steps are rounded
// alike.
int64_t rampoff(const ramp &r, const rampparts &p, int64_t i) {
  if (i <= p.up) {
    return nearest(rampat(r, i));
  }
  if (i <= p.up + p.top) {
    return nearest(rampat(r, p.up));
  }
  int64_t left = p.up + p.top + p.down - i;
  return nearest(rampat(r, p.up) + rampat(r, p.down) - rampat(r, left));
}

}  // namespace

ramp rampmake(int64_t top, int64_t start, double accel, int64_t hz) {
  ramp r{top, start, accel, hz, 0, 0, 0};
  if (start <= top || !(accel > 0)) {
    return r;
  }
  // In steps per unit^2: t(x) = sqrt(2x / a). The first step lasts start:
  // with q = start sqrt(a / 2), sqrt(x0 + 1) - sqrt(x0) = q, and so
  // sqrt(x0) = (1/q - q) / 2.
  double a = accel / (double(hz) * double(hz));
  double q = double(start) * std::sqrt(a / 2);
  r.scale = std::sqrt(2 / a);
  r.offset = (1 / q - q) / 2;
  // Step k lasts longer than top while sqrt(x0 + k) + sqrt(x0 + k - 1) < g,
  // g = scale / top: for x0 + k below ((g^2 + 1) / 2g)^2. Counted from there
  // and put right by the steps' own times.
  double g = r.scale / double(top);
  double s = (g * g + 1) / (2 * g);
  double k = std::ceil(s * s - r.offset * r.offset) - 1;
  r.steps = !(k < double(rampmost)) ? rampmost : k < 1 ? 1 : int64_t(k);
  while (r.steps > 1 && !(rampstep(r, r.steps) > double(top))) {
    r.steps--;
  }
  while (r.steps < rampmost && rampstep(r, r.steps + 1) > double(top)) {
    r.steps++;
  }
  return r;
}

rampparts rampsplit(const ramp &r, int64_t n) {
  rampparts p;
  p.up = r.steps < (n + 1) / 2 ? r.steps : (n + 1) / 2;
  p.down = r.steps < n / 2 ? r.steps : n / 2;
  p.top = n - p.up - p.down;
  return p;
}

int64_t rampend(const ramp &r, int64_t n, int64_t i) {
  rampparts p = rampsplit(r, n);
  int64_t attop = i <= p.up ? 0 : i <= p.up + p.top ? i - p.up : p.top;
  return rampoff(r, p, i) + attop * r.top;
}

int64_t rampinterval(const ramp &r, int64_t n, int64_t i) {
  rampparts p = rampsplit(r, n);
  int64_t d =
      i > p.up && i <= p.up + p.top ? r.top : rampoff(r, p, i) - rampoff(r, p, i - 1);
  return d < 1 ? 1 : d;
}

int64_t rampextra(const ramp &r, int64_t n) {
  rampparts p = rampsplit(r, n);
  return rampoff(r, p, n) - (p.up + p.down) * r.top;
}

int64_t rampstop(const ramp &r, int64_t n, int64_t i) {
  rampparts p = rampsplit(r, n);
  if (i <= 0) {
    return 0;
  }
  if (i <= p.up) {
    return 2 * i - 1;
  }
  if (i <= p.up + p.top) {
    return i + p.down;
  }
  return n;
}
