// The timer routines and the data port write, over the raw primitives.
#include "ports.h"

void dataout(unsigned char value) {
  portout(dataport, value);
}

void timer2on() {
  int state = irqsave();
  unsigned char b = portin(portb);
  b = static_cast<unsigned char>((b & ~portbspeaker) | portbgate);
  portout(portb, b);
  irqrestore(state);
}

// One wait of count ticks (0 runs 65,536) in mode 0, polling the output.
static void singlewait(uint16_t count) {
  int state = irqsave();
  portout(timercmdport, timer2oneshot);
  portout(timer2port, static_cast<unsigned char>(count & 0xFF));
  (void)portin(portb);  // a short pause between the two count bytes
  portout(timer2port, static_cast<unsigned char>(count >> 8));
  while ((portin(portb) & portbtimer2out) == 0) {
  }
  irqrestore(state);
}

void timerdelay(int32_t n) {
  uint32_t bits = static_cast<uint32_t>(n);
  int32_t hi = static_cast<int32_t>(bits >> 16);
  if (hi >= 0x8000) {
    hi -= 0x10000;  // the upper half as a signed 16-bit number
  }
  for (int32_t i = 0; i < hi; i++) {
    singlewait(timerchunk);
  }
  singlewait(static_cast<uint16_t>(bits & 0xFFFF));
}

void timer2off() {
  int state = irqsave();
  portout(timercmdport, timer2square);
  unsigned char b = portin(portb);
  b = static_cast<unsigned char>(b & ~(portbgate | portbspeaker));
  portout(portb, b);
  irqrestore(state);
}
