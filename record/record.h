// The setup record of the punching machine, kept in "roll.ini".
//
// The file is exactly these 670 bytes: no header, no version, no checksum.
// Single-byte fields are unsigned; long fields are signed 32-bit two's
// complement, most significant byte first. Every offset is named here once.
#ifndef RECORD_RECORD_H_
#define RECORD_RECORD_H_

#include <cstdint>

const int recordsize = 670;

// The record's file when a program is given none: in the current folder.
const char recordfile[] = "roll.ini";
const int longsize = 4;
const int holecount = 128;  // entries in each hole table, whatever notecount says

// Single bytes.
const int lptindex = 0;     // parallel port number minus 1
const int midichannel = 1;  // MIDI channel minus 1
const int notecount = 30;   // number of holes in use

// Longs.
const int baseline = 2;
const int carriagelimit = 6;
const int carriagesteptime = 10;
const int rollersteps = 14;
const int rollersteptime = 18;
const int incrementtime = 22;
const int punchtime = 26;

// Hole tables: the note of hole k (1 to 128) is the byte at 30 + k, its
// distance from the edge the long at 155 + 4k.
const int holenote = 31;       // hole 1
const int holedistance = 159;  // hole 1

inline int holenoteat(int k) {
  return holenote + (k - 1);
}

inline int holedistanceat(int k) {
  return holedistance + longsize * (k - 1);
}

// Hole 128's distance would run from 667 to 670: its last byte lies past the
// record. The codec reads such a byte as 0 and never writes it.

// The holes in use: holes 1 to the count byte, but no more than the 128 the
// tables hold.
int holesinuse(const unsigned char *rec);

// The record being edited.
extern unsigned char inibyte[recordsize];

// The long at address, assembled most significant byte first and read as
// signed. Bytes past the record count as 0.
int32_t longat(const unsigned char *rec, int address);

// Stores value at address, most significant byte first; bytes that would fall
// past the record are dropped.
void setlong(unsigned char *rec, int address, int32_t value);

#endif  // RECORD_RECORD_H_
