#include "cmdline.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "version.h"

namespace {

int findoption(const std::vector<cmdoption> &table, const std::string &name) {
  for (size_t i = 0; i < table.size(); i++) {
    if (name == table[i].name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool isnumber(const char *s) {
  return *s != '\0' && strspn(s, "0123456789") == strlen(s);
}

// Ends a run that printed to standard output: a full disk or a closed pipe
// is said, not hidden behind status 0.
int flushed(const char *program) {
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "%s: cannot write standard output: %s\n", program, strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

bool parsecmdline(int count, const char *const *words,
                  const std::vector<cmdoption> &table, cmdline *line,
                  std::string *error) {
  bool options = true;
  for (int i = 0; i < count; i++) {
    std::string w = words[i];
    if (!options || w == "-" || w.empty() || w[0] != '-') {
      line->operands.push_back(w);
      continue;
    }
    if (w == "--") {
      options = false;
      continue;
    }
    size_t eq = w.compare(0, 2, "--") == 0 ? w.find('=') : std::string::npos;
    std::string name = w.substr(0, eq);
    bool help = name == "-h" || name == "--help";
    int option = help ? -1 : findoption(table, name);
    if (!help && option < 0) {
      *error = "unknown option '" + name + "'";
      return false;
    }
    cmdtakes takes = help ? takesnothing : table[option].takes;
    cmdgiven given{option, std::string(), eq != std::string::npos};
    if (takes == takesnothing && given.hasvalue) {
      *error = "option '" + name + "' takes no value";
      return false;
    }
    if (given.hasvalue) {
      given.value = w.substr(eq + 1);
    } else if (takes == takesvalue && i + 1 < count) {
      given.value = words[++i];  // whatever it looks like: "--transpose -12"
      given.hasvalue = true;
    } else if (takes == takesvalue) {
      *error = "option '" + name + "' needs a value";
      return false;
    } else if (takes == takesnumber && i + 1 < count && isnumber(words[i + 1])) {
      given.value = words[++i];
      given.hasvalue = true;
    }
    if (help) {
      line->help = true;
    } else {
      line->options.push_back(given);
    }
  }
  return true;
}

const std::string *cmdvalue(const cmdline &line, int option) {
  const std::string *value = nullptr;
  for (const cmdgiven &g : line.options) {
    if (g.option == option) {
      value = &g.value;
    }
  }
  return value;
}

bool cmdhas(const cmdline &line, int option) {
  for (const cmdgiven &g : line.options) {
    if (g.option == option) {
      return true;
    }
  }
  return false;
}

bool cmdnumber(const std::string &text, int64_t lo, int64_t hi, int64_t *value) {
  size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) {
    return false;
  }
  // The magnitude, held once it is past any int64_t: then out of range.
  const uint64_t past = uint64_t(INT64_MAX) + 1;
  uint64_t v = 0;
  for (size_t j = i; j < text.size(); j++) {
    if (text[j] < '0' || text[j] > '9') {
      return false;
    }
    v = v > past / 10 ? past + 1 : std::min(past + 1, 10 * v + uint64_t(text[j] - '0'));
  }
  bool negative = text[0] == '-';
  if (v > past || (v == past && !negative)) {
    return false;
  }
  int64_t n = negative ? int64_t(0 - v) : int64_t(v);
  if (n < lo || n > hi) {
    return false;
  }
  *value = n;
  return true;
}

int cmdusage(const char *program, const std::string &message) {
  fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program,
          message.c_str(), program);
  return 2;
}

int cmdversion(const char *program) {
  printf("%s (rollpunch) %s\n", program, rollpunchversion);
  return flushed(program);
}

int cmdhelp(const char *program, const char *text) {
  fputs(text, stdout);
  return flushed(program);
}

std::string cmdhelpof(const cmdoption &option) {
  if (option.help == nullptr) {
    return "";
  }
  const size_t column = 20;
  std::string out = std::string("  ") + option.name;
  if (option.value != nullptr) {
    out += std::string(" ") + option.value;
  }
  out += out.size() < column ? std::string(column - out.size(), ' ')
                             : "\n" + std::string(column, ' ');
  for (const char *c = option.help; *c != '\0'; c++) {
    out += *c;
    if (*c == '\n' && c[1] != '\0') {
      out += std::string(column, ' ');
    }
  }
  return out + (out.back() == '\n' ? "" : "\n");
}

std::string cmdhelpof(const std::vector<cmdoption> &table) {
  std::string out;
  for (const cmdoption &o : table) {
    out += cmdhelpof(o);
  }
  return out;
}
