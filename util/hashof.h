// A 64-bit hash of some bytes (FNV-1a), to tell a file's bytes from other
// bytes: a song or a record changed since a job began. Not proof against
// bytes made to match.
#ifndef UTIL_HASHOF_H_
#define UTIL_HASHOF_H_

#include <cstddef>
#include <cstdint>
#include <string>

uint64_t hashof(const unsigned char *data, size_t size);

// A hash as sixteen hex digits, and back: false for any other text.
std::string hashtext(uint64_t h);
bool readhash(const std::string &text, uint64_t *h);

#endif  // UTIL_HASHOF_H_
