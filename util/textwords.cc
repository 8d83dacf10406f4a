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

std::string shellword(const std::string &name) {
  std::string word = name.compare(0, 1, "-") == 0 ? "./" + name : name;
  if (!word.empty() &&
      word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTU"
                             "VWXYZ0123456789_./+,:=@%-") == std::string::npos) {
    return word;
  }
  std::string out = "'";
  for (char c : word) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

std::string number(widenumber n) {
  std::string s;
  do {
    s += char('0' + int(n % 10));
    n /= 10;
  } while (n > 0);
  return std::string(s.rbegin(), s.rend());
}

std::string plural(widenumber n, const char *one, const char *many) {
  return number(n) + " " + (n == 1 ? one : many);
}
