/*
 * Hashes bytes with 64-bit FNV-1a, and writes a hash as fixed-width hex text and reads it back.
 */
#include "hashof.h"

uint64_t hashof(const unsigned char *data, size_t size) {
  uint64_t h = 0xcbf29ce484222325u;
  for (size_t i = 0; i < size; i++) {
    h ^= data[i];
    h *= 0x100000001b3u;
  }
  return h;
}

std::string hashtext(uint64_t h) {
  const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  // Fills from the right, lowest four bits first, so small hashes keep leading zeros.
  for (int i = 15; i >= 0; i--, h >>= 4) {
    out[size_t(i)] = digits[h & 15];
  }
  return out;
}

bool readhash(const std::string &text, uint64_t *h) {
  if (text.size() != 16) {
    return false;
  }
  uint64_t v = 0;
  for (char c : text) {
    // Capitals are refused: each hash has one spelling.
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) {
      return false;
    }
    v = v << 4 | uint64_t(d);
  }
  *h = v;
  return true;
}
