#include "cmdline.h"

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

bool parsecmdline(int count, char *const *words, const std::vector<cmdoption> &table,
                  cmdline *line, std::string *error) {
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
    int option = findoption(table, name);
    if (option < 0) {
      *error = "unknown option '" + name + "'";
      return false;
    }
    cmdgiven given{option, std::string()};
    if (!table[option].takesvalue) {
      if (eq != std::string::npos) {
        *error = "option '" + name + "' takes no value";
        return false;
      }
    } else if (eq != std::string::npos) {
      given.value = w.substr(eq + 1);
    } else if (i + 1 < count) {
      given.value = words[++i];  // whatever it looks like: "--transpose -12"
    } else {
      *error = "option '" + name + "' needs a value";
      return false;
    }
    line->options.push_back(given);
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
