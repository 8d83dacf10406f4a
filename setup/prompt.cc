#include "prompt.h"

#include <cctype>
#include <cstdlib>

#include "record.h"

FILE *answers = stdin;
FILE *screen = stdout;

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
    fputs("\nEnd of input : roll.ini not updated\n", screen);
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

void getbyte(const char *format, int hole, int address, int bias, int lo, int hi,
             const char *rangemessage) {
  char input[inputsize];
  int16_t z;
  bool updating;
  do {
    updating = false;
    int shown = inibyte[address] + bias;
    if (hole > 0) {
      fprintf(screen, format, hole, shown);
    } else {
      fprintf(screen, format, shown);
    }
    if (readanswer(input) == 0) {
      break;
    }
    int32_t n = shown;
    parseresult r = parsenumber(input, 16, &n);
    z = static_cast<int16_t>(n);
    if (r == parsedoverflow || z < lo || z > hi) {
      fputs(rangemessage, screen);
      updating = true;
    } else {
      inibyte[address] = static_cast<unsigned char>(z - bias);
    }
  } while (updating);
}

void getlong(const char *message, int address) {
  char input[inputsize];
  int32_t z;
  bool updating;
  do {
    updating = false;
    z = longat(inibyte, address);
    fprintf(screen, "%s [%ld] : ", message, static_cast<long>(z));
    if (readanswer(input) == 0) {
      break;
    }
    if (parsenumber(input, 32, &z) == parsedoverflow || z < longmin || z > longmax) {
      fputs("Valid range : 1 to 1,000,000,000 inclusive\n", screen);
      updating = true;
    } else {
      setlong(inibyte, address, z);
    }
  } while (updating);
}
