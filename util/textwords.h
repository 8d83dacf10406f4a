// The small pieces of reading a line of text typed by a user, of quoting it
// back in a message, of a file name in a command printed for the user to
// type, and of a count in words.
#ifndef UTIL_TEXTWORDS_H_
#define UTIL_TEXTWORDS_H_

#include <string>

// A blank between words: space, tab, carriage return, vertical tab or form
// feed.
bool isblankchar(char c);

// s without the blanks it starts and ends with.
std::string trimblanks(const std::string &s);

// s in double quotes for a message, so that the message stays one readable
// line: a byte that does not print, a quote or a backslash written as \xNN,
// and only the first 20 characters shown, then "...".
std::string quoted(const std::string &s);

// A file name as one word of a shell command: as it is when it needs no
// quoting, else in single quotes; "./" before one that would read as an
// option ("-x.ini" is "./-x.ini").
std::string shellword(const std::string &name);

// A whole number as wide as the sums of a long song reach.
__extension__ typedef unsigned __int128 widenumber;

// n in decimal.
std::string number(widenumber n);

// A count with its noun: "1 track", "4 tracks".
std::string plural(widenumber n, const char *one, const char *many);

#endif  // UTIL_TEXTWORDS_H_
