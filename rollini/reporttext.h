// The pieces the reports of fit and plan are made of, besides the whole
// numbers and the counts with their noun of textwords.h: decimals and times,
// printf into one line, transpositions and notes as the reports write them,
// and names made safe for JSON and XML.
#ifndef ROLLINI_REPORTTEXT_H_
#define ROLLINI_REPORTTEXT_H_

#include <string>

#include "midi.h"
#include "textwords.h"

// The printf of format, up to 511 characters.
std::string line(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A transposition: "0", "+5", "-12".
std::string signedsemitones(int t);

// A note by name and number: "C4 (60)".
std::string notewithnumber(int note);

// When a note-on comes: its bar and beat when the song has a time signature,
// then the milliseconds from the start as seconds: "3:2, 4.250 s", "4.250 s".
std::string attime(bool barknown, uint64_t bar, uint64_t beat, uint64_t ms);

// n / scale with that many decimals, rounded to the nearest (halves up):
// decimals(1234, 1000, 2) is "1.23".
std::string decimals(midiwide n, midiwide scale, int places);

// Microseconds as h:mm:ss, to the nearest second (halves up).
std::string hms(midiwide us);

// name with whatever is not UTF-8 or not allowed in XML and JSON text (bytes
// below 0x20 but tab) as '?'.
std::string textutf8(const std::string &name);

#endif  // ROLLINI_REPORTTEXT_H_
