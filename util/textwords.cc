#include "textwords.h"

namespace {

const size_t shownchars = 20;

}  // namespace

bool isblankchar(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimblanks(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isblankchar(s[b])) {
    b++;
  }
  while (e > b && isblankchar(s[e - 1])) {
    e--;
  }
  return s.substr(b, e - b);
}

std::string quoted(const std::string &s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); i++) {
    if (i == shownchars) {
      out += "...";
      break;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
      out += std::string("\\x") + hex[c >> 4] + hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}
