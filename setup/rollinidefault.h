// The record that "rollini new" writes for a new machine.
#ifndef SETUP_ROLLINIDEFAULT_H_
#define SETUP_ROLLINIDEFAULT_H_

// Fills rec with the defaults: LPT port 1, MIDI channel 1, baseline 240,
// carriage movement limit 9500, carriage step time 2000, roller steps per
// increment 40, roller step time 3000, time value of a roller increment
// 120000, punch time 15000, 88 notes; hole K (1 to 88) plays MIDI note 20 + K
// (21 to 108, the keys of a piano) at 300 + 100 K steps from the edge.
// Holes 89 to 128 are unused and all zero.
void defaultrecord(unsigned char *rec);

#endif  // SETUP_ROLLINIDEFAULT_H_
