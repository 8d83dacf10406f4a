#include "options.h"

#include <string>
#include <vector>

#include "cmdline.h"
#include "errormsg.h"
#include "hardware.h"
#include "samefile.h"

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
    "                    (its carriage and roller step times, microseconds);\n"
    "                    with --latency, a verdict for that record\n"
    "  --latency [SECONDS]\n"
    "                    with the coils off, time the waits for SECONDS (60) or\n"
    "                    until a key or Ctrl-C and tell how late they end: can\n"
    "                    this PC step the motors? With no port reachable: this\n"
    "                    PC's timing alone. Trust a run of 300 s or more, under\n"
    "                    the load the PC will have\n"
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

// The options and the programs that take them.
struct optiondef {
  cmdoption option;
  bool hardware, sim;
};

enum {
  optport,
  optparport,
  opttimer,
  optlist,
  optvcd,
  optdeadtimer,
  optrecord,
  optlatency,
  optperiod,
  opthistogram,
  optversion,
  optioncount
};

static const optiondef optiondefs[optioncount] = {
    {{"--port", takesvalue}, true, false},
    {{"--parport", takesvalue}, true, false},
    {{"--timer", takesvalue}, true, true},
    {{"--list", takesnothing}, true, false},
    {{"--vcd", takesvalue}, false, true},
    {{"--dead-timer", takesnothing}, false, true},
    {{"--record", takesvalue}, true, true},
    {{"--latency", takesnumber}, true, true},
    {{"--period", takesvalue}, true, true},
    {{"--histogram", takesvalue}, true, true},
    {{"--version", takesnothing}, true, true},
};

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
  return s.find_first_not_of("0123456789") == std::string::npos &&
         cmdnumber(s, lo, hi, &v);
}

bool parseoptions(int argc, const char *const *argv, optionsfor which,
                  steptestoptions &opts, std::string &error) {
  opts = steptestoptions();
  opts.port = dataport;
  opts.timer = timerpit;
  opts.seconds = latencydefaultseconds;
  opts.period = latencydefaultperiod;
  bool sim = which == optionssim;
  // The program's own options; the others are unknown to it.
  std::vector<cmdoption> table;
  std::vector<int> index;
  for (int k = 0; k < optioncount; k++) {
    if (sim ? optiondefs[k].sim : optiondefs[k].hardware) {
      table.push_back(optiondefs[k].option);
      index.push_back(k);
    }
  }
  cmdline line;
  if (!parsecmdline(argc - 1, argv + 1, table, &line, &error)) {
    return false;
  }
  opts.help = line.help;
  for (const cmdgiven &g : line.options) {
    opts.version = opts.version || index[size_t(g.option)] == optversion;
  }
  if (opts.help || opts.version) {
    return true;
  }
  if (!line.operands.empty()) {
    error =
        "unexpected argument '" + line.operands[0] + "'";  // neither program takes any
    return false;
  }
  // In the order given, so that an option given again counts as given last.
  bool given[optioncount] = {};
  for (const cmdgiven &g : line.options) {
    int k = index[size_t(g.option)];
    const std::string name = optiondefs[k].option.name;
    const std::string &value = g.value;
    given[k] = true;
    switch (k) {
      case optlist:
        opts.list = true;
        break;
      case optdeadtimer:
        opts.deadtimer = true;
        break;
      case optport:
        if (!parseaddr(value.c_str(), opts.port)) {
          error = "--port: '" + value +
                  "' is not an I/O address (0x1 to 0xffff in hex, or 1 to 65535)";
          return false;
        }
        opts.portgiven = true;
        break;
      case opttimer:
        opts.timergiven = true;
        if (value == "pit") {
          opts.timer = timerpit;
        } else if (value == "clock") {
          opts.timer = timerclock;
        } else {
          error = "--timer: '" + value + "' is neither pit nor clock";
          return false;
        }
        break;
      case optlatency:
        opts.latency = true;
        opts.seconds = latencydefaultseconds;
        if (g.hasvalue && !parsecount(value, 1, 100000000, opts.seconds)) {
          error =
              "--latency: '" + value + "' is not a number of seconds (1 to 100000000)";
          return false;
        }
        break;
      case optperiod: {
        int64_t ticks;
        if (!parsecount(value, 1, 65535, ticks)) {
          error = "--period: '" + value + "' is not a number of ticks (1 to 65535)";
          return false;
        }
        opts.period = static_cast<int32_t>(ticks);
        break;
      }
      default:
        if (value.empty()) {
          error = name + ": no " + (k == optparport ? "device" : "file") + " given";
          return false;
        }
        (k == optparport  ? opts.parport
         : k == optrecord ? opts.record
         : k == optvcd    ? opts.vcd
                          : opts.histogram) = value;
        break;
    }
  }
  if (opts.portgiven && !opts.parport.empty()) {
    error = "--port and --parport exclude each other";
    return false;
  }
  int others = 0;
  for (int k = 0; k < optioncount; k++) {
    others += given[k] && k != optlist;
    if (given[k] && !opts.latency && (k == optperiod || k == opthistogram)) {
      error = std::string(optiondefs[k].option.name) + " goes with --latency";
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
    status = cmdusage(programname, error);
    return false;
  }
  if (opts.help) {
    status = cmdhelp(programname, which == optionssim ? simhelp : hardwarehelp);
    return false;
  }
  if (opts.version) {
    status = cmdversion(programname);
    return false;
  }
  return true;
}
