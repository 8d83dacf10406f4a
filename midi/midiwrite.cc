#include "midiwrite.h"

#include <algorithm>

namespace {

const int textmeta = 0x01;
const int namemeta = 0x03;
const int tempometa = 0x51;
const int metermeta = 0x58;
const int endoftrack = 0x2f;
const int noteon = 0x90;
const int controlchange = 0xb0;

void put(miditrack *t, const std::string &b) {
  t->size += b.size();
  if (!t->countonly) {
    t->bytes += b;
  }
}

// A variable-length number: 7 bits a byte, most significant first, the top
// bit set on all but the last.
std::string varlen(uint32_t v) {
  std::string s(1, char(v & 0x7f));
  while ((v >>= 7) != 0) {
    s.insert(s.begin(), char(0x80 | (v & 0x7f)));
  }
  return s;
}

std::string big(uint64_t v, int bytes) {
  std::string s;
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    s += char((v >> shift) & 0xff);
  }
  return s;
}

// The delta time before an event, the waits longer than one delta time
// spent in empty text events first.
void delta(miditrack *t) {
  const std::string filler = varlen(midimaxdelta) + char(0xff) + char(textmeta) + char(0);
  if (t->countonly && t->wait > midimaxdelta) {
    // Counted at once: a wait of 2^28 - 1 ticks a filler takes no time.
    midiwide fillers = (t->wait - 1) / midimaxdelta;
    t->size += fillers * filler.size();
    t->wait -= fillers * midimaxdelta;
    t->running = 0;
  }
  while (t->wait > midimaxdelta) {
    put(t, filler);
    t->wait -= midimaxdelta;
    t->running = 0;
  }
  put(t, varlen(uint32_t(t->wait)));
  t->wait = 0;
}

uint64_t gcd(uint64_t a, uint64_t b) {
  while (b != 0) {
    uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// A channel event of status with its two data bytes, the status byte left
// out when it is the running one.
void channelevent(miditrack *t, int status, int first, int second) {
  delta(t);
  std::string b;
  if (status != t->running) {
    b += char(status);
    t->running = status;
  }
  put(t, b + char(first) + char(second));
}

}  // namespace

miditiming miditimingfor(uint32_t incrementus, uint64_t wantedus) {
  // The tempos are the multiples D x g, D from 1 to 32767 and at most 2^24 - 1,
  // of the divisors g of the increment: for each g the nearest are the
  // multiples on either side of wantedus.
  uint64_t best = 0, bestoff = UINT64_MAX;
  auto consider = [&](uint64_t g) {
    uint64_t most = std::min<uint64_t>(midimaxdivision, midimaxtempo / g);
    if (most == 0) {
      return;
    }
    for (uint64_t d : {wantedus / g, wantedus / g + 1}) {
      d = std::max<uint64_t>(1, std::min(d, most));
      uint64_t u = d * g;
      uint64_t off = u > wantedus ? u - wantedus : wantedus - u;
      if (off < bestoff || (off == bestoff && u < best)) {
        best = u;
        bestoff = off;
      }
    }
  };
  for (uint64_t i = 1; i * i <= incrementus; i++) {
    if (incrementus % i == 0) {
      consider(i);
      consider(incrementus / i);
    }
  }
  uint64_t g = gcd(best, incrementus);
  return {uint32_t(best), int(best / g), g, incrementus / g};
}

std::string midiheader(int ticksperquarter, uint32_t tracksize) {
  return std::string("MThd") + big(6, 4) + big(0, 2) + big(1, 2) +
         big(uint64_t(ticksperquarter), 2) + "MTrk" + big(tracksize, 4);
}

void midiwritewait(miditrack *t, midiwide ticks) {
  t->wait += ticks;
}

void midiwritenote(miditrack *t, int channel, int note, int velocity) {
  channelevent(t, noteon | channel, note, velocity);
}

void midiwritecontrol(miditrack *t, int channel, int controller, int value) {
  channelevent(t, controlchange | channel, controller, value);
}

void midiwritemeta(miditrack *t, int type, const std::string &data) {
  delta(t);
  put(t, std::string(1, char(0xff)) + char(type) + varlen(uint32_t(data.size())) + data);
  t->running = 0;
}

void midiwritename(miditrack *t, const std::string &name) {
  midiwritemeta(t, namemeta, name);
}

void midiwritetempo(miditrack *t, uint32_t usperquarter) {
  midiwritemeta(t, tempometa, big(usperquarter, 3));
}

void midiwritemeter(miditrack *t, int numerator, int denominator) {
  // 24 MIDI clocks a metronome click, 8 thirty-second notes a quarter.
  midiwritemeta(t, metermeta,
                std::string(1, char(numerator)) + char(denominator) + char(24) + char(8));
}

void midiwriteend(miditrack *t) {
  midiwritemeta(t, endoftrack, "");
}
