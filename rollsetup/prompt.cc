#include "prompt.h"

#include <cctype>
#include <cstdlib>

#include "record.h"

FILE *answers = stdin;
FILE *screen = stdout;

namespace {

const char *recordname = recordfile;  // as the end of input names it

}  // namespace

void promptrecord(const char *shown) {
  recordname = shown;
}

int readanswer(char input[inputsize]) {
  fflush(screen);  // the prompt is on the screen before the operator answers
  int len = 0;
  bool any = false;
  bool crlast = false;  // the last character kept was a carriage return
  int c;
  while ((c = getc(answers)) != EOF) {
    any = true;
    if (c == '\n') {
      break;
    }
    crlast = false;
    if (len < inputsize - 1) {
      input[len++] = static_cast<char>(c);
      crlast = c == '\r';
    }
  }
  if (!any) {
    fprintf(screen, "\nEnd of input : %s not updated\n", recordname);
    fflush(screen);
    exit(1);
  }
  if (crlast && c == '\n') {
    len--;
  }
  input[len] = '\0';
  return len;
}

parseresult parsenumber(const char *input, int bits, int32_t *z) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(input);
  while (isspace(*p)) {
    p++;
  }
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') {
    p++;
  }
  if (!isdigit(*p)) {
    return parsednone;
  }
  const int64_t limit = int64_t{1} << (bits - 1);  // |lowest| of the width
  int64_t magnitude = 0;
  bool overflow = false;
  for (; isdigit(*p); p++) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > limit) {
      overflow = true;
      magnitude = limit + 1;  // stays small enough never to overflow itself
    }
  }
  if (overflow || (!negative && magnitude == limit)) {
    return parsedoverflow;
  }
  *z = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return parsedok;
}

namespace {

void rangemessage(const setting &s) {
  fprintf(screen, "Valid range : %s inclusive\n", s.range);
}

}  // namespace

void getbyte(const setting &s, int hole) {
  char input[inputsize];
  int16_t z;
  bool updating;
  do {
    updating = false;
    int shown = static_cast<int>(shownvalue(s, hole, inibyte));
    if (hole > 0) {
      fprintf(screen, s.prompt, hole, shown);
    } else {
      fprintf(screen, s.prompt, shown);
    }
    if (readanswer(input) == 0) {
      break;
    }
    // An answer with no number in it leaves n at the value shown, so it is
    // checked as if that value had been typed: a value in range is kept, one
    // out of range (as loaded from the file) is refused.
    int32_t n = shown;
    parseresult r = parsenumber(input, 16, &n);
    z = static_cast<int16_t>(n);
    if (r == parsedoverflow || !editoraccepts(s, z)) {
      rangemessage(s);
      updating = true;
    } else {
      setshown(s, hole, z, inibyte);
    }
  } while (updating);
}

void getlong(const setting &s, int hole) {
  char input[inputsize];
  int32_t z;
  bool updating;
  do {
    updating = false;
    z = static_cast<int32_t>(shownvalue(s, hole, inibyte));
    fprintf(screen, "%s [%ld] : ", s.prompt, static_cast<long>(z));
    if (readanswer(input) == 0) {
      break;
    }
    // As in getbyte, an answer with no number leaves z at the value shown.
    if (parsenumber(input, 32, &z) == parsedoverflow || !editoraccepts(s, z)) {
      rangemessage(s);
      updating = true;
    } else {
      setshown(s, hole, z, inibyte);
    }
  } while (updating);
}
