/*
 * Turns trace text into register writes with small parsers that share a cursor, p: each moves it
 * past what it accepted and returns false at the first mismatch. traceline chains them in field
 * order, so each starts where the last one stopped. tracefile feeds it line by line and ends at
 * the first write it cannot read, leaving the earlier ones in the caller's vector.
 */
#include "qemutrace.h"

#include <cstring>

static const char traceevent[] = "parallel_ioport_write";

// Reads decimal digits at p: at least one, at most maxdigits.
static bool digits(const char *&p, int maxdigits, int64_t &v, int &count) {
  v = 0;
  count = 0;
  while (*p >= '0' && *p <= '9') {
    if (count == maxdigits) {
      return false;
    }
    v = v * 10 + (*p++ - '0');
    count++;
  }
  return count > 0;
}

// Reads "0x" and one or two hex digits at p, followed by a space or the end.
static bool hexbyte(const char *&p, int &v) {
  if (p[0] != '0' || p[1] != 'x') {
    return false;
  }
  p += 2;
  v = 0;
  int count = 0;
  for (;; p++) {
    int d;
    if (*p >= '0' && *p <= '9') {
      d = *p - '0';
    } else if (*p >= 'a' && *p <= 'f') {
      d = *p - 'a' + 10;
    } else if (*p >= 'A' && *p <= 'F') {
      d = *p - 'A' + 10;
    } else {
      break;
    }
    // 0x100 fails here, at its third digit.
    if (++count > 2) {
      return false;
    }
    v = v * 16 + d;
  }
  return count > 0 && (*p == ' ' || *p == '\0' || *p == '\n' || *p == '\r');
}

static bool expect(const char *&p, const char *text) {
  size_t n = std::strlen(text);
  if (std::strncmp(p, text, n) != 0) {
    return false;
  }
  p += n;
  return true;
}

bool tracetime(const char *s, const char **end, int64_t &ns) {
  const char *p = s;
  int64_t sec, frac = 0;
  int n;
  if (!digits(p, 12, sec, n)) {
    return false;
  }
  n = 0;
  if (*p == '.') {
    p++;
    if (!digits(p, 9, frac, n)) {
      return false;
    }
  }
  // n counts the fraction digits read: for 12.5, frac is 5 and n is 1, so eight rounds make it
  // 500000000 ns.
  for (; n < 9; n++) {
    frac *= 10;
  }
  ns = sec * 1000000000 + frac;
  *end = p;
  return true;
}

bool tracetimearg(const char *s, int64_t &ns) {
  const char *end;
  return tracetime(s, &end, ns) && *end == '\0';
}

int traceline(const char *line, tracewrite &w) {
  const char *event = std::strstr(line, traceevent);
  if (event == nullptr) {
    return 0;
  }
  const char *p = line;
  int64_t pid, ns;
  int n;
  // p must land exactly on the event's name: a space after the colon makes the line unreadable,
  // not one of another kind.
  if (!digits(p, 10, pid, n) || *p++ != '@' || !tracetime(p, &p, ns) || *p++ != ':' ||
      p != event) {
    return -1;
  }
  p += sizeof traceevent - 1;
  // " write [SW] addr 0x00 val 0x0c": the bracketed mode is not used.
  if (!expect(p, " write [")) {
    return -1;
  }
  p = std::strchr(p, ']');
  // hexbyte leaves p on the space that " val " begins with; text after the value's own space is
  // ignored.
  if (p == nullptr || !expect(p, "] addr ") || !hexbyte(p, w.reg) ||
      !expect(p, " val ") || !hexbyte(p, w.value)) {
    return -1;
  }
  w.ns = ns;
  return 1;
}

// Reads one line of any length; false at the end of input.
static bool readline(FILE *f, std::string &line) {
  line.clear();
  int c;
  while ((c = std::getc(f)) != EOF) {
    if (c == '\n') {
      return true;
    }
    line += static_cast<char>(c);
  }
  // A last line without a newline still counts.
  return !line.empty();
}

long tracefile(FILE *f, std::vector<tracewrite> &writes, std::string &bad) {
  std::string line;
  long lineno = 0;
  while (readline(f, line)) {
    lineno++;
    tracewrite w;
    int r = traceline(line.c_str(), w);
    if (r < 0) {
      bad = line;
      return lineno;
    }
    if (r > 0) {
      w.line = lineno;
      writes.push_back(w);
    }
  }
  // getc returns EOF at the end and on an error alike; ferror tells them apart.
  return std::ferror(f) ? -1 : 0;
}
