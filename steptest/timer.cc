// The waits of both timers over the raw primitives.
#include "timer.h"

#include "hardware.h"
#include "ports.h"
#include "signals.h"

static timerkind timer = timerpit;
static bool timer2dead = false;

void timeruse(timerkind kind) {
  timer = kind;
}

bool timer2inuse() {
  return timer == timerpit;
}

bool timer2isdead() {
  return timer2dead;
}

void timer2on() {
  if (!timer2inuse()) {
    return;
  }
  int state = irqsave();
  unsigned char b = portin(portb);
  b = static_cast<unsigned char>((b & ~portbspeaker) | portbgate);
  portout(portb, b);
  irqrestore(state);
}

// One wait of count ticks (0 runs 65,536) in mode 0, polling the output.
// False when a stop or pause signal came or the timer has not run out
// within timer2deadns; the clock is read only every timer2pollsperclock
// polls, so that the poll itself stays as tight as it was.
static bool singlewait(uint16_t count) {
  int state = irqsave();
  portout(timercmdport, timer2oneshot);
  portout(timer2port, static_cast<unsigned char>(count & 0xFF));
  (void)portin(portb);  // a short pause between the two count bytes
  portout(timer2port, static_cast<unsigned char>(count >> 8));
  int64_t start = clockns();
  int polls = 0;
  bool ended = true;
  while ((portin(portb) & portbtimer2out) == 0) {
    if (waitcut()) {
      ended = false;
      break;
    }
    if (++polls == timer2pollsperclock) {
      polls = 0;
      if (clockns() - start > timer2deadns) {
        // The output once more, read after the clock: the program may have
        // been stopped or preempted between the poll and the clock read,
        // while the timer ran out.
        if ((portin(portb) & portbtimer2out) == 0) {
          timer2dead = true;
          ended = false;
        }
        break;
      }
    }
  }
  irqrestore(state);
  return ended;
}

// The clock timer's deadlines: the end of the previous wait is origin plus
// the ticks counted since origin, so that no rounding accumulates.
static bool clockstarted = false;
static int64_t clockorigin;  // ns
static int64_t clockticks;   // ticks from origin to the previous deadline

void timerrestart() {
  clockstarted = false;
  timer2dead = false;
}

static bool clockwait(int64_t ticks) {
  int64_t now = clockns();
  int64_t deadline = clockticks + ticks;
  if (!clockstarted || clockorigin + tickstons(deadline) <= now) {
    // First wait, or this deadline has passed already (the program was
    // preempted, or did other things between the steps): count from now
    // rather than fire the missed steps in a burst.
    clockstarted = true;
    clockorigin = now;
    deadline = ticks;
  }
  clockticks = deadline;
  int64_t end = clockorigin + tickstons(deadline);
  for (;;) {
    if (waitcut()) {
      return false;
    }
    now = clockns();
    if (now >= end) {
      return true;
    }
    if (end - now > clockspinns) {
      clocksleepuntil(end - clockspinns);
    } else {
      clockrelax();
    }
  }
}

bool timerdelay(int32_t n) {
  uint32_t bits = static_cast<uint32_t>(n);
  int32_t hi = static_cast<int32_t>(bits >> 16);
  if (hi >= 0x8000) {
    hi -= 0x10000;  // the upper half as a signed 16-bit number
  }
  uint16_t r = static_cast<uint16_t>(bits & 0xFFFF);
  if (!timer2inuse()) {
    int64_t ticks = (r == 0 ? 65536 : r) + (hi > 0 ? int64_t{hi} * timerchunk : 0);
    return clockwait(ticks);
  }
  for (int32_t i = 0; i < hi; i++) {
    if (!singlewait(timerchunk)) {
      return false;
    }
  }
  return singlewait(r);
}

void timer2off() {
  if (!timer2inuse()) {
    return;
  }
  int state = irqsave();
  portout(timercmdport, timer2square);
  unsigned char b = portin(portb);
  b = static_cast<unsigned char>(b & ~(portbgate | portbspeaker));
  portout(portb, b);
  irqrestore(state);
}
