#include "options.h"

#include <cstdio>
#include <cstring>

#include "errormsg.h"
#include "hardware.h"

static const char hardwareusage[] =
    "usage: steptest [--port ADDR | --parport DEV] [--timer pit|clock] | --list | "
    "--help\n";
static const char simusage[] =
    "usage: steptest-sim [--timer pit|clock] [--vcd FILE] [--dead-timer] | --help\n";

static const char hardwarehelp[] =
    "usage: steptest [--port ADDR | --parport DEV] [--timer pit|clock] | --list | "
    "--help\n"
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
    "  --list            show the parallel ports Linux knows, with their addresses\n"
    "  --help            show this text\n"
    "\n"
    "A PCI or PCIe card: 'steptest --list' (or 'lspci -v') shows its address;\n"
    "  use --parport N, or --port with that address.\n"
    "Without root: usermod -aG lp USER, log in again, then\n"
    "  steptest --parport 0 --timer clock\n"
    "Secure Boot (kernel locked down) or no ioperm in the kernel: raw port\n"
    "  access is refused even to root; use --parport N --timer clock.\n"
    "Timer 2 does not run on this PC: use --timer clock.\n";

static const char simhelp[] =
    "usage: steptest-sim [--timer pit|clock] [--vcd FILE] [--dead-timer] | --help\n"
    "\n"
    "The motor test on a simulated PC (timer 2, port B and the data register).\n"
    "\n"
    "  --timer pit       time the steps on the simulated timer 2 (the default)\n"
    "  --timer clock     time the steps on the system's monotonic clock\n"
    "  --vcd FILE        write the coil lines, the gate and the speaker bit to FILE\n"
    "                    as a Value Change Dump\n"
    "  --dead-timer      the simulated timer's clock does not run (its waits never\n"
    "                    end)\n"
    "  --help            show this text\n";

// The usage line: "usage: steptest [...]\n".
static const char *usageline(optionsfor which) {
  return which == optionssim ? simusage : hardwareusage;
}

// The --help text.
static const char *helptext(optionsfor which) {
  return which == optionssim ? simhelp : hardwarehelp;
}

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

bool parseoptions(int argc, const char *const *argv, optionsfor which,
                  steptestoptions &opts, std::string &error) {
  opts = steptestoptions();
  opts.port = dataport;
  opts.timer = timerpit;
  bool timergiven = false, vcdgiven = false, parportgiven = false;
  bool sim = which == optionssim;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    std::string name = arg, value;
    bool hasvalue = false;
    size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasvalue = true;
    }
    bool takesvalue = name == "--timer" || (sim && name == "--vcd") ||
                      (!sim && (name == "--port" || name == "--parport"));
    bool flag =
        name == "--help" || (!sim && name == "--list") || (sim && name == "--dead-timer");
    if (!takesvalue && !flag) {
      error = "unknown option '" + arg + "'";
      return false;
    }
    if (flag && hasvalue) {
      error = name + " takes no value";
      return false;
    }
    if (takesvalue && !hasvalue) {
      if (i + 1 >= argc) {
        error = name + " needs a value";
        return false;
      }
      value = argv[++i];
    }
    if (name == "--help") {
      opts.help = true;
    } else if (name == "--list") {
      opts.list = true;
    } else if (name == "--dead-timer") {
      opts.deadtimer = true;
    } else if ((name == "--port" && opts.portgiven) ||
               (name == "--parport" && parportgiven) ||
               (name == "--timer" && timergiven) || (name == "--vcd" && vcdgiven)) {
      error = name + " given twice";
      return false;
    } else if (name == "--port") {
      if (!parseaddr(value.c_str(), opts.port)) {
        error = "--port: '" + value +
                "' is not an I/O address (0x1 to 0xffff in hex, or 1 to 65535)";
        return false;
      }
      opts.portgiven = true;
    } else if (name == "--parport") {
      if (value.empty()) {
        error = "--parport: no device given";
        return false;
      }
      opts.parport = value;
      parportgiven = true;
    } else if (name == "--timer") {
      if (value == "pit") {
        opts.timer = timerpit;
      } else if (value == "clock") {
        opts.timer = timerclock;
      } else {
        error = "--timer: '" + value + "' is neither pit nor clock";
        return false;
      }
      timergiven = true;
    } else if (name == "--vcd") {
      if (value.empty()) {
        error = "--vcd: no file given";
        return false;
      }
      opts.vcd = value;
      vcdgiven = true;
    }
  }
  if (opts.portgiven && parportgiven) {
    error = "--port and --parport exclude each other";
    return false;
  }
  if (opts.list && (opts.portgiven || parportgiven || timergiven)) {
    error = "--list takes no other option";
    return false;
  }
  return true;
}

bool takeoptions(int argc, char **argv, optionsfor which, steptestoptions &opts,
                 int &status) {
  std::string error;
  if (!parseoptions(argc, argv, which, opts, error)) {
    errormsg("%s", error.c_str());
    std::fputs(usageline(which), stderr);
    status = 2;
    return false;
  }
  if (opts.help) {
    std::fputs(helptext(which), stdout);
    status = 0;
    return false;
  }
  return true;
}
