#include "options.h"

#include <string>
#include <vector>

#include "cmdline.h"
#include "errormsg.h"
#include "hardware.h"
#include "outputfile.h"
#include "recordfile.h"
#include "samefile.h"

// The options both programs share, from the latency test's wait to the dry run.
#define SHAREDHELP                                                                    \
  "  --period TICKS    the latency test's wait (1 to 65535; 1193, about 1 ms)\n"      \
  "  --histogram FILE  write the latency test's histogram to FILE as CSV\n"           \
  "  --travel [ROUNDS] the carriage from its mark at the baseline out by the\n"       \
  "                    record's span (carriage movement limit less baseline) and\n"   \
  "                    back, ROUNDS times (1): does it come back to its mark?\n"      \
  "  --measure         with --travel: after the first move out, type how far the\n"   \
  "                    carriage moved (mm) for the rollini calibrate command\n"       \
  "  --sweep           with --travel: back on the mark after a round? yes runs the\n" \
  "                    next at 90 % of its step time, no ends with the step time\n"   \
  "                    to store\n"                                                    \
  "  --feed INCREMENTS the roller on by INCREMENTS x the record's roller steps,\n"    \
  "                    then type how far the paper moved (mm)\n"                      \
  "  --steps N         the span (--travel) or the roller steps of an increment\n"     \
  "                    (--feed) instead of the record's\n"                            \
  "  --step-time TICKS the step time in ticks instead of the record's (us)\n"         \
  "  --half            half steps, for a machine that counts half steps\n"            \
  "  --song SONG.mid   the carriage and the roller as punching the song moves them\n" \
  "                    (rollini plan's model), the punch never fired\n"               \
  "  --transpose N, --channel N, --fold, --min-repeat K, --increment US\n"            \
  "                    with --song: as for rollini plan\n"                            \
  "  --from INCREMENT  with --song: start at that increment of the roll\n"

static const char hardwarehelp[] =
    "usage: steptest [--port ADDR | --parport DEV] [--timer pit|clock] [--record FILE]\n"
    "       steptest --latency [SECONDS] [--port ADDR | --parport DEV] [--timer "
    "pit|clock]\n"
    "                [--period TICKS] [--record FILE] [--histogram FILE]\n"
    "       steptest --travel [ROUNDS] [--measure] [--sweep] [--half] [--port ADDR |\n"
    "                --parport DEV] [--timer pit|clock] [--record FILE] [--steps N]\n"
    "                [--step-time TICKS]\n"
    "       steptest --feed INCREMENTS [--half] [--port ADDR | --parport DEV]\n"
    "                [--timer pit|clock] [--record FILE] [--steps N] [--step-time "
    "TICKS]\n"
    "       steptest --song SONG.mid --record FILE [--transpose N] [--channel N]\n"
    "                [--fold] [--min-repeat K] [--increment US] [--from INCREMENT]\n"
    "                [--half] [--port ADDR | --parport DEV] [--timer pit|clock]\n"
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
    "                    (its carriage and roller step times, microseconds); with\n"
    "                    --latency, a verdict for that record; for --travel and\n"
    "                    --feed the span and roller steps\n"
    "  --latency [SECONDS]\n"
    "                    with the coils off, time the waits for SECONDS (60) or\n"
    "                    until a key or Ctrl-C and tell how late they end: can\n"
    "                    this PC step the motors? With no port reachable: this\n"
    "                    PC's timing alone. Trust a run of 300 s or more, under\n"
    "                    the load the PC will have\n" SHAREDHELP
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
    "       steptest-sim --travel [ROUNDS] [--measure] [--sweep] [--half] [--timer\n"
    "                    pit|clock] [--vcd FILE] [--dead-timer] [--virtual-time]\n"
    "                    [--record FILE] [--steps N] [--step-time TICKS]\n"
    "       steptest-sim --feed INCREMENTS [--half] [the same options]\n"
    "       steptest-sim --song SONG.mid --record FILE [--transpose N] [--channel N]\n"
    "                    [--fold] [--min-repeat K] [--increment US] [--from INCREMENT]\n"
    "                    [--half] [the same options]\n"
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
    "  --record FILE     take the two step times from the setup record FILE, and\n"
    "                    for --travel and --feed the span and roller steps\n"
    "  --latency [SECONDS]\n"
    "                    the latency test, as steptest's, on the simulated "
    "PC\n" SHAREDHELP
    "  --virtual-time    the simulated PC's clock moves a tick at each port access\n"
    "                    and skips the sleeps, instead of running in real time: a\n"
    "                    run's times are the same at every run\n"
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
  opttravel,
  optfeed,
  optsteps,
  optsteptime,
  opthalf,
  optmeasure,
  optsweep,
  optvirtualtime,
  optsong,
  opttranspose,
  optchannel,
  optfold,
  optminrepeat,
  optincrement,
  optfrom,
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
    {{"--travel", takesnumber}, true, true},
    {{"--feed", takesvalue}, true, true},
    {{"--steps", takesvalue}, true, true},
    {{"--step-time", takesvalue}, true, true},
    {{"--half", takesnothing}, true, true},
    {{"--measure", takesnothing}, true, true},
    {{"--sweep", takesnothing}, true, true},
    {{"--virtual-time", takesnothing}, false, true},
    {{"--song", takesvalue}, true, true},
    {{"--transpose", takesvalue}, true, true},
    {{"--channel", takesvalue}, true, true},
    {{"--fold", takesnothing}, true, true},
    {{"--min-repeat", takesvalue}, true, true},
    {{"--increment", takesvalue}, true, true},
    {{"--from", takesvalue}, true, true},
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

// What the options of the machine's own motion go with: one run of the
// four (the latency test, --travel, --feed, --song) at most; --measure and
// --sweep with --travel; the counts with either motion, --half with them
// and --song; without a record both figures on the command line; the plan's
// options and --from with --song, which needs a record.
static bool motionrules(const bool *given, const steptestoptions &opts,
                        std::string &error) {
  const int runs[] = {optlatency, opttravel, optfeed, optsong};
  int first = -1;
  for (int k : runs) {
    if (!given[k]) {
      continue;
    }
    if (first >= 0) {
      error = std::string(optiondefs[first].option.name) + " and " +
              optiondefs[k].option.name + " exclude each other";
      return false;
    }
    first = k;
  }
  for (int k : {optmeasure, optsweep}) {
    if (given[k] && !opts.travel) {
      error = std::string(optiondefs[k].option.name) + " goes with --travel";
      return false;
    }
  }
  bool moving = motionasked(opts);
  for (int k : {optsteps, optsteptime}) {
    if (given[k] && !moving) {
      error = std::string(optiondefs[k].option.name) + " goes with --travel or --feed";
      return false;
    }
  }
  if (given[opthalf] && !moving && opts.song.empty()) {
    error = "--half goes with --travel, --feed or --song";
    return false;
  }
  for (int k : {opttranspose, optchannel, optfold, optminrepeat, optincrement, optfrom}) {
    if (given[k] && opts.song.empty()) {
      error = std::string(optiondefs[k].option.name) + " goes with --song";
      return false;
    }
  }
  if (!opts.song.empty() && opts.record.empty()) {
    error = "--song needs --record FILE";
    return false;
  }
  if (moving && opts.record.empty() && (opts.steps == 0 || opts.steptime == 0)) {
    error = std::string(opts.travel ? "--travel" : "--feed") +
            " needs --record FILE, or --steps N and --step-time TICKS";
    return false;
  }
  return true;
}

bool motionasked(const steptestoptions &opts) {
  return opts.travel || opts.feed > 0;
}

bool parseoptions(int argc, const char *const *argv, optionsfor which,
                  steptestoptions &opts, std::string &error) {
  opts = steptestoptions();
  opts.port = dataport;
  opts.timer = timerpit;
  opts.seconds = latencydefaultseconds;
  opts.period = latencydefaultperiod;
  opts.minrepeat = songminrepeat;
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
      case opthalf:
      case optmeasure:
      case optsweep:
      case optvirtualtime:
        (k == opthalf      ? opts.half
         : k == optmeasure ? opts.measure
         : k == optsweep   ? opts.sweep
                           : opts.virtualtime) = true;
        break;
      case opttravel:
        opts.travel = true;
        opts.rounds = 1;
        if (g.hasvalue && !parsecount(value, 1, motionmaxcount, opts.rounds)) {
          error = "--travel: '" + value + "' is not a number of rounds (1 to " +
                  std::to_string(motionmaxcount) + ")";
          return false;
        }
        break;
      case optfeed:
        if (!parsecount(value, 1, motionmaxcount, opts.feed)) {
          error = "--feed: '" + value + "' is not a number of increments (1 to " +
                  std::to_string(motionmaxcount) + ")";
          return false;
        }
        break;
      case optsteps:
        if (!parsecount(value, 1, motionmaxsteps, opts.steps)) {
          error = "--steps: '" + value + "' is not a number of steps (1 to " +
                  std::to_string(motionmaxsteps) + ")";
          return false;
        }
        break;
      case optfold:
        opts.fold = true;
        break;
      case optsong:
        if (value.empty() || value == "-") {
          error =
              "--song takes the name of a song file (not standard input, where the "
              "keys come from)";
          return false;
        }
        opts.song = value;
        break;
      case opttranspose:
      case optchannel:
      case optminrepeat:
      case optincrement:
      case optfrom: {
        // As rollini plan takes them.
        const struct {
          int option;
          int64_t lo, hi;
          int64_t *to;
        } numbers[] = {
            {opttranspose, -songtransposemax, songtransposemax, &opts.transpose},
            {optchannel, 1, 16, &opts.channel},
            {optminrepeat, 1, songplanmax, &opts.minrepeat},
            {optincrement, 1, songplanmax, &opts.increment},
            {optfrom, 0, songfrommax, &opts.from}};
        for (const auto &n : numbers) {
          if (n.option == k && !cmdnumber(value, n.lo, n.hi, n.to)) {
            error = name + " takes a number from " + std::to_string(n.lo) + " to " +
                    std::to_string(n.hi) + ", not '" + value + "'";
            return false;
          }
        }
        break;
      }
      case optsteptime: {
        int64_t ticks;
        if (!parsecount(value, 1, INT32_MAX, ticks)) {
          error = "--step-time: '" + value + "' is not a number of ticks (1 to " +
                  std::to_string(INT32_MAX) + ")";
          return false;
        }
        opts.steptime = static_cast<int32_t>(ticks);
        break;
      }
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
  return motionrules(given, opts, error);
}

// The files the program writes, each with its option and what standard
// output has instead.
struct outputoption {
  const char *option;
  const std::string &file;
  const char *stdoutholds;
  int flags;
};

static std::vector<outputoption> outputsof(const steptestoptions &opts) {
  return {{"--histogram", opts.histogram, "the summary", 0},
          {"--vcd", opts.vcd, "the motor test", outputlive}};
}

bool takeoptions(int argc, char **argv, optionsfor which, steptestoptions &opts,
                 int &status) {
  std::string error;
  bool ok = parseoptions(argc, argv, which, opts, error);
  // Nor does an output go to standard output, which has the test itself.
  for (const outputoption &o : outputsof(opts)) {
    if (ok && o.file == "-") {
      error = std::string(o.option) + " cannot write standard output, where " +
              o.stdoutholds + " goes";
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

// Why the output o cannot be one of the run's files: the record or the
// song it reads, the record's sizes or lock file, or an output before it in
// outputs; empty when it is none.
static std::string clash(const outputoption &o, const std::vector<outputoption> &outputs,
                         const steptestoptions &opts) {
  std::string as = std::string(o.option) + " " + o.file;
  recordpart part;
  if (!opts.song.empty() && samefile(o.file.c_str(), opts.song.c_str())) {
    return as + " would replace the song --song reads";
  }
  if (!opts.record.empty() && samefile(o.file.c_str(), opts.record.c_str())) {
    return as + " would replace the record --record reads";
  }
  if (!opts.record.empty() && recordpartof(o.file.c_str(), opts.record.c_str(), &part)) {
    return as + " would replace the " + part.what;
  }
  for (const outputoption &before : outputs) {
    if (&before.file == &o.file) {
      break;
    }
    if (!before.file.empty() && samefile(o.file.c_str(), before.file.c_str())) {
      return std::string(before.option) + " " + before.file + " and " + as +
             " would be one file";
    }
  }
  return std::string();
}

bool takefiles(const steptestoptions &opts, int &status) {
  // What the program writes never replaces what it reads, nor the record's
  // lock, nor another of its outputs.
  std::string error;
  std::vector<outputoption> outputs = outputsof(opts);
  for (const outputoption &o : outputs) {
    if (error.empty() && !o.file.empty()) {
      error = clash(o, outputs, opts);
    }
  }
  if (!error.empty()) {
    status = cmdusage(programname, error);
    return false;
  }
  // An output that cannot be written is refused before any work: a FIFO, a
  // device, a folder, a name in no folder.
  for (const outputoption &o : outputsof(opts)) {
    std::string why =
        o.file.empty() ? std::string() : outputcheck(o.file.c_str(), o.flags);
    if (!why.empty()) {
      errormsg("cannot write %s: %s", o.file.c_str(), why.c_str());
      status = 2;
      return false;
    }
  }
  return true;
}
