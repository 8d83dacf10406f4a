#include "punchline.h"

#include "dataout.h"
#include "hardware.h"

static int linepin = 0;  // 0: no punch line
static bool linehigh = true;

// The register's bit of pin, and whether the port inverts it; false when pin
// is none of the outputs.
static bool pinbit(int pin, unsigned char *bit, bool *inverted) {
  for (const controlpin &p : controlpins) {
    if (p.pin == pin) {
      *bit = p.bit;
      *inverted = p.inverted;
      return true;
    }
  }
  return false;
}

bool punchlinepin(int pin) {
  unsigned char bit;
  bool inverted;
  return pinbit(pin, &bit, &inverted);
}

unsigned char punchlinebyte(int pin, bool activehigh, bool on) {
  // Every output low: an inverted bit set, the others clear.
  unsigned char b = controlinverted;
  unsigned char bit = 0;
  bool inverted = false;
  if (pinbit(pin, &bit, &inverted)) {
    bool high = on == activehigh;
    b = static_cast<unsigned char>(high != inverted ? b | bit : b & ~bit);
  }
  return b;
}

void punchlineuse(int pin, bool activehigh) {
  linepin = punchlinepin(pin) ? pin : 0;
  linehigh = activehigh;
}

int punchlinepinof() {
  return linepin;
}

bool punchlinehigh() {
  return linehigh;
}

void punchlineoff() {
  if (linepin != 0) {
    controlout(punchlinebyte(linepin, linehigh, false));
  }
}

void punchlineon() {
  if (linepin != 0) {
    controlout(punchlinebyte(linepin, linehigh, true));
  }
}
