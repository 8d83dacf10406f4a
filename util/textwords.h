// The small pieces of reading a line of text typed by a user and of quoting
// it back in a message.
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

#endif  // UTIL_TEXTWORDS_H_
