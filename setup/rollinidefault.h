// The record that "rollini new" writes for a new machine.
#ifndef SETUP_ROLLINIDEFAULT_H_
#define SETUP_ROLLINIDEFAULT_H_

// Fills rec with the defaults: every setting its initial value from the
// settings table (88 notes); hole K of those plays MIDI note 20 + K (21 to
// 108, the keys of a piano) at 300 + 100 K steps from the edge. The holes past
// the count are all zero.
void defaultrecord(unsigned char *rec);

#endif  // SETUP_ROLLINIDEFAULT_H_
