#include "options.h"

#include <cstdio>
#include <cstring>

#include "errormsg.h"
#include "hardware.h"
#include "samefile.h"
#include "version.h"

static const char hardwarehelp[] =
    "usage: steptest [--port ADDR | --parport DEV] [--timer pit|clock] [--record FILE]\n"
    "       steptest --latency [SECONDS] [--port ADDR | --parport DEV] [--timer "
    "pit|clock]\n"
    "                [--period TICKS] [--record FILE] [--histogram FILE]\n"
    "       steptest --list | --help | --version\n"
    "\n"
    "Tests the carriage and roll stepper motors on a parallel port's data register.\n"
    "With no options: the port at 0x378 and timer 2, with raw port access (root).\n"
    "\n"
    "  --port ADDR       the data register at I/O address ADDR (hex 0x... or\n"
    "                    decimal) by raw port access; needs root\n"
    "  --parport DEV     the port through the kernel's ppdev driver: /dev/parportN,\n"
    "                    or just N; needs only access to the device node\n"
    "                    (Debian: group lp)\n"
    "  --timer pit       time the steps on timer channel 2 (the default; needs\n"
    "                    root)\n"
    "  --timer clock     time the steps on the system's monotonic clock (no\n"
    "                    privilege; for PCs whose timer 2 does not run)\n"
    "  --record FILE     take the two step times from the setup record FILE\n"
    "                    (its carriage and roller step times, microseconds)\n"
    "  --latency [SECONDS]\n"
    "                    with the coils off, time the waits for SECONDS (60) or\n"
    "                    until a key or Ctrl-C and tell how late they end: can\n"
    "                    this PC step the motors?\n"
    "  --period TICKS    the latency test's wait (1 to 65535; 1193, about 1 ms)\n"
    "  --histogram FILE  write the latency test's histogram to FILE as CSV\n"
    "  --list            show the parallel ports Linux knows, with their addresses\n"
    "  --help            show this text\n"
    "  --version         show the version\n"
    "\n"
    "A PCI or PCIe card: 'steptest --list' (or 'lspci -v') shows its address;\n"
    "  use --parport N, or --port with that address.\n"
    "Without root: usermod -aG lp USER, log in again, then\n"
    "  steptest --parport 0 --timer clock\n"
    "Secure Boot (kernel locked down) or no ioperm in the kernel: raw port\n"
    "  access is refused even to root; use --parport N --timer clock.\n"
    "Timer 2 does not run on this PC: use --timer clock.\n";

static const char simhelp[] =
    "usage: steptest-sim [--timer pit|clock] [--vcd FILE] [--dead-timer] [--record "
    "FILE]\n"
    "       steptest-sim --latency [SECONDS] [--timer pit|clock] [--vcd FILE]\n"
    "                    [--dead-timer] [--period TICKS] [--record FILE]\n"
    "                    [--histogram FILE]\n"
    "       steptest-sim --help | --version\n"
    "\n"
    "The motor test on a simulated PC (timer 2, port B and the data register).\n"
    "\n"
    "  --timer pit       time the steps on the simulated timer 2 (the default)\n"
    "  --timer clock     time the steps on the system's monotonic clock\n"
    "  --vcd FILE        write the coil lines, the gate and the speaker bit to FILE\n"
    "                    as a Value Change Dump\n"
    "  --dead-timer      the simulated timer's clock does not run (its waits never\n"
    "                    end)\n"
    "  --record FILE     take the two step times from the setup record FILE\n"
    "  --latency [SECONDS]\n"
    "                    the latency test, as steptest's, on the simulated PC\n"
    "  --period TICKS    the latency test's wait (1 to 65535; 1193, about 1 ms)\n"
    "  --histogram FILE  write the latency test's histogram to FILE as CSV\n"
    "  --help            show this text\n"
    "  --version         show the version\n";

// The options, which program takes them and whether they take a value.
enum valuekind { novalue, needsvalue, maybenumber };

struct optiondef {
  const char *name;
  valuekind value;
  bool hardware, sim;  // the programs that take it
};

static const optiondef optiondefs[] = {
    {"--port", needsvalue, true, false},  {"--parport", needsvalue, true, false},
    {"--timer", needsvalue, true, true},  {"--list", novalue, true, false},
    {"--vcd", needsvalue, false, true},   {"--dead-timer", novalue, false, true},
    {"--record", needsvalue, true, true}, {"--latency", maybenumber, true, true},
    {"--period", needsvalue, true, true}, {"--histogram", needsvalue, true, true},
    {"--help", novalue, true, true},      {"--version", novalue, true, true},
};
constexpr int optioncount = sizeof optiondefs / sizeof optiondefs[0];

// An I/O address: 0x followed by hex digits, or decimal digits; 1 to 0xffff.
static bool parseaddr(const char *s, uint16_t &addr) {
  int base = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s += 2;
  }
  if (*s == '\0') {
    return false;
  }
  unsigned long v = 0;
  for (; *s != '\0'; s++) {
    int d;
    if (*s >= '0' && *s <= '9') {
      d = *s - '0';
    } else if (base == 16 && *s >= 'a' && *s <= 'f') {
      d = *s - 'a' + 10;
    } else if (base == 16 && *s >= 'A' && *s <= 'F') {
      d = *s - 'A' + 10;
    } else {
      return false;
    }
    v = v * base + d;
    if (v > 0xFFFF) {
      return false;
    }
  }
  if (v == 0) {
    return false;
  }
  addr = static_cast<uint16_t>(v);
  return true;
}

// A whole decimal number from lo to hi, digits only.
static bool parsecount(const std::string &s, int64_t lo, int64_t hi, int64_t &v) {
  if (s.empty() || s.size() > 18 ||
      s.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  v = std::stoll(s);
  return v >= lo && v <= hi;
}

static bool isnumber(const char *s) {
  return *s != '\0' && std::strspn(s, "0123456789") == std::strlen(s);
}

bool parseoptions(int argc, const char *const *argv, optionsfor which,
                  steptestoptions &opts, std::string &error) {
  opts = steptestoptions();
  opts.port = dataport;
  opts.timer = timerpit;
  opts.seconds = latencydefaultseconds;
  opts.period = latencydefaultperiod;
  bool sim = which == optionssim;
  bool given[optioncount] = {};
  bool endofoptions = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (!endofoptions && arg[0] == '-' && arg.compare(0, 2, "--") != 0) {
      error = "unknown option '" + arg + "'";
      return false;
    }
    if (endofoptions || arg.compare(0, 2, "--") != 0) {
      error = "unexpected argument '" + arg + "'";  // neither program takes any
      return false;
    }
    if (arg == "--") {
      endofoptions = true;
      continue;
    }
    std::string name = arg, value;
    bool hasvalue = false;
    size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasvalue = true;
    }
    int k = 0;
    while (k < optioncount && (name != optiondefs[k].name ||
                               !(sim ? optiondefs[k].sim : optiondefs[k].hardware))) {
      k++;
    }
    if (k == optioncount) {
      error = "unknown option '" + arg + "'";
      return false;
    }
    const optiondef &d = optiondefs[k];
    if (d.value == novalue && hasvalue) {
      error = name + " takes no value";
      return false;
    }
    if (d.value == needsvalue && !hasvalue) {
      if (i + 1 >= argc) {
        error = name + " needs a value";
        return false;
      }
      value = argv[++i];
      hasvalue = true;
    }
    if (d.value == maybenumber && !hasvalue && i + 1 < argc && isnumber(argv[i + 1])) {
      value = argv[++i];
      hasvalue = true;
    }
    if (given[k]) {
      error = name + " given twice";
      return false;
    }
    given[k] = true;
    if (name == "--help") {
      opts.help = true;
    } else if (name == "--version") {
      opts.version = true;
    } else if (name == "--list") {
      opts.list = true;
    } else if (name == "--dead-timer") {
      opts.deadtimer = true;
    } else if (name == "--port") {
      if (!parseaddr(value.c_str(), opts.port)) {
        error = "--port: '" + value +
                "' is not an I/O address (0x1 to 0xffff in hex, or 1 to 65535)";
        return false;
      }
      opts.portgiven = true;
    } else if (name == "--timer") {
      if (value == "pit") {
        opts.timer = timerpit;
      } else if (value == "clock") {
        opts.timer = timerclock;
      } else {
        error = "--timer: '" + value + "' is neither pit nor clock";
        return false;
      }
    } else if (name == "--latency") {
      opts.latency = true;
      if (hasvalue && !parsecount(value, 1, 100000000, opts.seconds)) {
        error = "--latency: '" + value + "' is not a number of seconds (1 to 100000000)";
        return false;
      }
    } else if (name == "--period") {
      int64_t ticks;
      if (!parsecount(value, 1, 65535, ticks)) {
        error = "--period: '" + value + "' is not a number of ticks (1 to 65535)";
        return false;
      }
      opts.period = static_cast<int32_t>(ticks);
    } else if (value.empty()) {
      error = name + ": no " + (name == "--parport" ? "device" : "file") + " given";
      return false;
    } else if (name == "--parport") {
      opts.parport = value;
    } else if (name == "--record") {
      opts.record = value;
    } else if (name == "--histogram") {
      opts.histogram = value;
    } else if (name == "--vcd") {
      opts.vcd = value;
    }
  }
  if (opts.portgiven && !opts.parport.empty()) {
    error = "--port and --parport exclude each other";
    return false;
  }
  int others = 0;
  for (int k = 0; k < optioncount; k++) {
    const char *n = optiondefs[k].name;
    others += given[k] && std::strcmp(n, "--list") != 0 &&
              std::strcmp(n, "--help") != 0 && std::strcmp(n, "--version") != 0;
    if (given[k] && !opts.latency &&
        (std::strcmp(n, "--period") == 0 || std::strcmp(n, "--histogram") == 0)) {
      error = std::string(n) + " goes with --latency";
      return false;
    }
  }
  if (opts.list && others > 0) {
    error = "--list takes no other option";
    return false;
  }
  return true;
}

bool takeoptions(int argc, char **argv, optionsfor which, steptestoptions &opts,
                 int &status) {
  std::string error;
  bool ok = parseoptions(argc, argv, which, opts, error);
  // What the program writes never replaces the record it reads.
  const struct {
    const char *option;
    const std::string &file;
  } outputs[] = {{"--histogram", opts.histogram}, {"--vcd", opts.vcd}};
  for (const auto &o : outputs) {
    if (ok && !opts.record.empty() && !o.file.empty() &&
        samefile(o.file.c_str(), opts.record.c_str())) {
      error = std::string(o.option) + " " + o.file +
              " would replace the record --record reads";
      ok = false;
    }
  }
  if (!ok) {
    errormsg("%s", error.c_str());
    std::fprintf(stderr, "Try '%s --help' for more information.\n", programname);
    status = 2;
    return false;
  }
  if (opts.help) {
    std::fputs(which == optionssim ? simhelp : hardwarehelp, stdout);
    status = 0;
    return false;
  }
  if (opts.version) {
    std::printf("%s (rollpunch) %s\n", programname, rollpunchversion);
    status = 0;
    return false;
  }
  return true;
}
