/*
 * Asks on the console and reads replies a line at a time. askyesno repeats its question until a
 * trimmed reply is a yes or a no, or readanswer reports that input ended or was interrupted.
 */
#include "question.h"

#include <unistd.h>

#include "console.h"
#include "signals.h"

bool readanswer(std::string *answer, int before) {
  answer->clear();
  bool got = true;
  for (;;) {
    int c = consolegetc();
    if (c < 0) {
      // Text cut off by the end of input still counts as an answer, unless a stop or a new request
      // came.
      got = !answer->empty() && stopcame() == 0 && requestcount() == before;
      break;
    }
    if (c == '\n') {
      break;
    }
    *answer += static_cast<char>(c);
  }
  if (stopcame() == 0 && !isatty(0)) {
    consoleout((*answer + "\n").c_str());
  } else if (stopcame() == 0 && !got) {
    consoleout("\n");  // the line the terminal did not end
  }
  return got;
}

std::string trimmed(const std::string &s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) {
    return "";
  }
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

char askyesno(const char *question) {
  // Taken once, so a request that came during an earlier round still counts.
  int before = requestcount();
  for (;;) {
    consoleout(question);
    std::string answer;
    if (!readanswer(&answer, before)) {
      return 0;
    }
    std::string a = trimmed(answer);
    if (a == "y" || a == "Y" || a == "yes" || a == "Yes" || a == "YES") {
      return 'y';
    }
    if (a == "n" || a == "N" || a == "no" || a == "No" || a == "NO") {
      return 'n';
    }
    consoleout("Please answer y or n.\n");
  }
}
