// The waits of both timers over the raw primitives.
#include "timer.h"

#include "hardware.h"
#include "ports.h"
#include "signals.h"

static timerkind timer = timerpit;
static bool timer2dead = false;
static int64_t lastbegan, lastdue, lastended;  // the last wait, ns

void timeruse(timerkind kind) {
  timer = kind;
}

bool timer2inuse() {
  return timer == timerpit;
}

bool timer2isdead() {
  return timer2dead;
}

void timerlast(int64_t *began, int64_t *due, int64_t *ended) {
  *began = lastbegan;
  *due = lastdue;
  *ended = lastended;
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

// The work run while the waits run: how long it took (the longest of any run
// lately: a sixteenth of it is forgotten at each wait, so that one run held
// up by the system does not keep the work out of the waits for long, while
// the slower runs of a wait's thousands are still counted) and when it last
// ran.
static int64_t worktook = 0;             // ns
static int64_t workran = INT64_MIN / 2;  // ns on the clock
static bool workdone;                    // it has run in this wait
constexpr int64_t workmarginns = 100;    // what is left of the wait after it

// Runs work when there is time for it to end before end (ns), or when it has
// not run in this wait nor for lookeveryns; with interrupts enabled
// (irqstate is the saved state of a wait that disabled them, or null). True
// when it may run again in this wait.
static bool dowork(void (*work)(), int64_t end, int *irqstate) {
  int64_t now = clockns();
  bool fits = now + worktook + workmarginns < end;
  if (!fits && (workdone || now - workran < lookeveryns)) {
    return false;
  }
  workdone = true;
  if (irqstate != nullptr) {
    irqrestore(*irqstate);
  }
  work();
  if (irqstate != nullptr) {
    *irqstate = irqsave();
  }
  workran = clockns();
  int64_t took = workran - now;
  worktook = took > worktook ? took : worktook;
  return fits;
}

// One wait of count ticks (0 runs 65,536) in mode 0, polling the output,
// with work run while it counts; the first of a wait (first) notes when it
// began. False when a stop or pause signal came or the timer has not run out
// within timer2deadns; the clock is read only every timer2pollsperclock
// polls once the work is done, so that the poll itself stays as tight as it
// was.
static bool singlewait(uint16_t count, void (*work)(), bool first) {
  int state = irqsave();
  portout(timercmdport, timer2oneshot);
  portout(timer2port, static_cast<unsigned char>(count & 0xFF));
  (void)portin(portb);  // a short pause between the two count bytes
  // The wait begins with the count's high byte: the clock is read before it,
  // so that a wait held up just after the write counts as late.
  int64_t start = clockns();
  portout(timer2port, static_cast<unsigned char>(count >> 8));
  if (first) {
    lastbegan = start;
  }
  int64_t end = start + tickstons(count == 0 ? 65536 : count);
  int polls = 0;
  bool ended = true;
  for (;;) {
    if (work != nullptr && !dowork(work, end, &state)) {
      work = nullptr;  // no time left for it in this wait
    }
    if ((portin(portb) & portbtimer2out) != 0) {
      break;
    }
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
  worktook = 0;
  workran = INT64_MIN / 2;
}

void timerfromnow() {
  clockstarted = false;
}

static bool clockwait(int64_t ticks, void (*work)()) {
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
  lastbegan = now;
  lastdue = end;
  for (;;) {
    if (work != nullptr && !dowork(work, end, nullptr)) {
      work = nullptr;
    }
    if (waitcut()) {
      return false;
    }
    now = clockns();
    if (now >= end) {
      lastended = now;
      return true;
    }
    if (end - now > clockspinns) {
      clocksleepuntil(end - clockspinns);
    } else {
      clockrelax();
    }
  }
}

bool timerdelay(int32_t n, void (*work)()) {
  workdone = false;
  worktook -= worktook / 16;
  uint32_t bits = static_cast<uint32_t>(n);
  int32_t hi = static_cast<int32_t>(bits >> 16);
  if (hi >= 0x8000) {
    hi -= 0x10000;  // the upper half as a signed 16-bit number
  }
  uint16_t r = static_cast<uint16_t>(bits & 0xFFFF);
  int64_t ticks = (r == 0 ? 65536 : r) + (hi > 0 ? int64_t{hi} * timerchunk : 0);
  if (!timer2inuse()) {
    return clockwait(ticks, work);
  }
  bool ok = true;
  for (int32_t i = 0; i < hi && ok; i++) {
    ok = singlewait(timerchunk, work, i == 0);
    if (i == 0) {
      lastdue = lastbegan + tickstons(ticks);
    }
  }
  if (ok) {
    ok = singlewait(r, work, hi <= 0);
    if (hi <= 0) {
      lastdue = lastbegan + tickstons(ticks);
    }
  }
  lastended = clockns();
  return ok;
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
