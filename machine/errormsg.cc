#include "errormsg.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

void errormsg(const char *format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  // One write, as one fprintf does on unbuffered stderr: the line is never
  // split by other output.
  std::fprintf(stderr, "%s: %s\n", programname, text.data());
}
