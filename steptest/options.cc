/*
 * Turns the command line of steptest or steptest-sim into a steptestoptions, builds the help text
 * from the same table, and refuses output files that would overwrite an input or each other.
 * takeoptions is the way in: it calls parseoptions, which lets each option's handler store its
 * value and then checks how the options combine, and it prints an error, the help or the version
 * itself. One table serves both programs, and a bit mask in each row tells which of them takes it.
 * takefiles looks at the file system, which the parsing leaves alone, so it needs the options
 * already filled in.
 */
#include "options.h"

#include <string>
#include <vector>

#include "cmdline.h"
#include "dataout.h"
#include "errormsg.h"
#include "hardware.h"
#include "outputfile.h"
#include "plancmdline.h"
#include "recordfile.h"
#include "samefile.h"

namespace {

// The synopsis is written by hand and optionshelp puts the table's rows after it, so an option
// added to the table must be added here as well to show in the usage lines.
const char hardwareusage[] =
    "usage: steptest [--port ADDR | --parport DEV] [--timer pit|clock] [--record FILE]\n"
    "       steptest --latency [SECONDS] [--port ADDR | --parport DEV] [--timer "
    "pit|clock]\n"
    "                [--period TICKS] [--record FILE] [--histogram FILE]\n"
    "       steptest --travel [ROUNDS] [--measure] [--sweep [--accel]] [--half]\n"
    "                [--port ADDR | --parport DEV] [--timer pit|clock] [--record FILE]\n"
    "                [--steps N] [--step-time TICKS]\n"
    "       steptest --feed INCREMENTS [--half] [--port ADDR | --parport DEV]\n"
    "                [--timer pit|clock] [--record FILE] [--steps N] [--step-time "
    "TICKS]\n"
    "       steptest --song SONG.mid --record FILE [--transpose N] [--channel N]\n"
    "                [--fold] [--min-repeat K | Bmm] [--increment US] [--force]\n"
    "                [--held | --struck] [--chain N] [--from INCREMENT] [--half]\n"
    "                [--port ADDR | --parport DEV]\n"
    "                [--timer pit|clock]\n"
    "       steptest --list | --help | --version\n"
    "\n"
    "Tests the carriage and roll stepper motors on a parallel port's data register.\n"
    "With no options: the port at 0x378 and timer 2, with raw port access (root).\n"
    "\n";

// optionshelp puts this after the last option row, for steptest alone.
const char hardwarenotes[] =
    "\n"
    "A PCI or PCIe card: 'steptest --list' (or 'lspci -v') shows its address;\n"
    "  use --parport N, or --port with that address.\n"
    "Without root: usermod -aG lp USER, log in again, then\n"
    "  steptest --parport 0 --timer clock\n"
    "Secure Boot (kernel locked down) or no ioperm in the kernel: raw port\n"
    "  access is refused even to root; use --parport N --timer clock.\n"
    "Timer 2 does not run on this PC: use --timer clock.\n";

const char simusage[] =
    "usage: steptest-sim [--timer pit|clock] [--vcd FILE] [--dead-timer] [--record "
    "FILE]\n"
    "       steptest-sim --latency [SECONDS] [--timer pit|clock] [--vcd FILE]\n"
    "                    [--dead-timer] [--period TICKS] [--record FILE]\n"
    "                    [--histogram FILE]\n"
    "       steptest-sim --travel [ROUNDS] [--measure] [--sweep [--accel]] [--half]\n"
    "                    [--timer pit|clock] [--vcd FILE] [--dead-timer]\n"
    "                    [--virtual-time] [--record FILE] [--steps N]\n"
    "                    [--step-time TICKS]\n"
    "       steptest-sim --feed INCREMENTS [--half] [the same options]\n"
    "       steptest-sim --song SONG.mid --record FILE [--transpose N] [--channel N]\n"
    "                    [--fold] [--min-repeat K | Bmm] [--increment US] [--force]\n"
    "                    [--held | --struck] [--chain N] [--from INCREMENT]\n"
    "                    [--half] [the same options]\n"
    "       steptest-sim --help | --version\n"
    "\n"
    "The motor test on a simulated PC (timer 2, port B and the data register).\n"
    "\n";

// The options, in the order the help lists them; each row of the table
// below is the one of its name here.
enum {
  // These values index optiondefs and the given array in parseoptions, so a new name must go in at
  // the same position as its new row. A row out of place would run another option's handler
  // without a compile error.
  optport,
  optparport,
  opttimer,
  optvcd,
  optdeadtimer,
  optrecord,
  optlatency,
  optperiod,
  opthistogram,
  opttravel,
  optmeasure,
  optsweep,
  optaccel,
  optfeed,
  optsteps,
  optsteptime,
  opthalf,
  optsong,
  // This one value stands for a whole group of command line options, so given[optsongplan] tells
  // that at least one of them was used but not which one.
  optsongplan,  // the plan's options for --song, the plan's own rows
  optfrom,
  optlist,
  optvirtualtime,
  optversion,
  // Must stay last: it is the size of optiondefs and of the given array, and the bound of the
  // loops over them.
  optioncount
};

// Which programs take an option.
enum { forhardware = 1, forsim = 2, forboth = 3 };

// An option: its name, value and help (steptest's), the programs that take
// it, steptest-sim's help where it differs, and what its value does.
struct optiondef {
  cmdoption option;
  // A mask of the bits forhardware and forsim, tested against programof. An option whose bit is
  // not set is left out of the program's parse table and its help alike, so it is refused there as
  // unknown.
  int programs;
  // Null where steptest's help text holds for both programs.
  const char *simhelp;
  // Stores the value in opts and returns true, or sets error and returns false, which ends the
  // parse. It is null in the plan's row, whose options parseoptions sends to planopttake instead.
  bool (*take)(const cmdgiven &given, steptestoptions &opts, std::string &error);
};

// A whole decimal number from lo to hi, digits only.
bool parsecount(const std::string &s, int64_t lo, int64_t hi, int64_t &v) {
  // The digit test comes first so that a sign, a space or a hex prefix is refused whatever
  // cmdnumber would make of it: '+5' and '0x10' both fail here. An empty string passes this test
  // and is left for cmdnumber to judge. When the digit test fails, v is not written.
  return s.find_first_not_of("0123456789") == std::string::npos &&
         cmdnumber(s, lo, hi, &v);
}

// The value of an option that names a file (or a device), not empty.
bool takefile(const char *option, const char *what, const std::string &value,
              std::string &to, std::string &error) {
  // An empty name has to be refused because an empty string in steptestoptions means that the
  // option was not given; let through, it would silently switch the option off.
  if (value.empty()) {
    error = std::string(option) + ": no " + what + " given";
    return false;
  }
  to = value;
  return true;
}

// The handlers, one an option.

bool takeport(const cmdgiven &g, steptestoptions &o, std::string &error) {
  if (!dataaddrread(g.value.c_str(), &o.port)) {
    error = "--port: '" + g.value +
            "' is not an I/O address (0x1 to 0xffff in hex, or 1 to 65535)";
    return false;
  }
  // Kept apart from port, which has a default: --port with the default address still counts as
  // asked for. It then excludes --parport, and main does not fall back to a latency test without a
  // port.
  o.portgiven = true;
  return true;
}

bool takeparport(const cmdgiven &g, steptestoptions &o, std::string &error) {
  return takefile("--parport", "device", g.value, o.parport, error);
}

bool taketimer(const cmdgiven &g, steptestoptions &o, std::string &error) {
  // Tells a --timer pit that was typed from the default, which is the same value. main gives up
  // timer 2 for the clock, when raw access is refused, just where pit was not asked for.
  o.timergiven = true;
  if (g.value == "pit") {
    o.timer = timerpit;
  } else if (g.value == "clock") {
    o.timer = timerclock;
  } else {
    error = "--timer: '" + g.value + "' is neither pit nor clock";
    return false;
  }
  return true;
}

bool takevcd(const cmdgiven &g, steptestoptions &o, std::string &error) {
  return takefile("--vcd", "file", g.value, o.vcd, error);
}

bool takedeadtimer(const cmdgiven &, steptestoptions &o, std::string &) {
  o.deadtimer = true;
  return true;
}

bool takerecord(const cmdgiven &g, steptestoptions &o, std::string &error) {
  return takefile("--record", "file", g.value, o.record, error);
}

bool takelatency(const cmdgiven &g, steptestoptions &o, std::string &error) {
  o.latency = true;
  // Set again here so that a bare --latency after '--latency 300' goes back to the default, as the
  // last one given counts.
  o.seconds = latencydefaultseconds;
  if (g.hasvalue && !parsecount(g.value, 1, 100000000, o.seconds)) {
    error = "--latency: '" + g.value + "' is not a number of seconds (1 to 100000000)";
    return false;
  }
  return true;
}

bool takeperiod(const cmdgiven &g, steptestoptions &o, std::string &error) {
  // parsecount writes an int64_t while period has 32 bits, hence the local. The upper limit of
  // 65535 makes the cast below lossless.
  int64_t ticks;
  if (!parsecount(g.value, 1, 65535, ticks)) {
    error = "--period: '" + g.value + "' is not a number of ticks (1 to 65535)";
    return false;
  }
  o.period = static_cast<int32_t>(ticks);
  return true;
}

bool takehistogram(const cmdgiven &g, steptestoptions &o, std::string &error) {
  return takefile("--histogram", "file", g.value, o.histogram, error);
}

bool taketravel(const cmdgiven &g, steptestoptions &o, std::string &error) {
  o.travel = true;
  // As with --latency, the number may be left out; a bare --travel means one round, also when an
  // earlier --travel gave another number.
  o.rounds = 1;
  if (g.hasvalue && !parsecount(g.value, 1, motionmaxcount, o.rounds)) {
    error = "--travel: '" + g.value + "' is not a number of rounds (1 to " +
            std::to_string(motionmaxcount) + ")";
    return false;
  }
  return true;
}

bool takemeasure(const cmdgiven &, steptestoptions &o, std::string &) {
  o.measure = true;
  return true;
}

bool takesweep(const cmdgiven &, steptestoptions &o, std::string &) {
  o.sweep = true;
  return true;
}

bool takeaccel(const cmdgiven &, steptestoptions &o, std::string &) {
  o.accel = true;
  return true;
}

bool takefeed(const cmdgiven &g, steptestoptions &o, std::string &error) {
  // There is no separate flag for --feed: a feed above 0 is what marks it as asked for (see
  // motionasked), so the lower limit of 1 must stay.
  if (!parsecount(g.value, 1, motionmaxcount, o.feed)) {
    error = "--feed: '" + g.value + "' is not a number of increments (1 to " +
            std::to_string(motionmaxcount) + ")";
    return false;
  }
  return true;
}

bool takesteps(const cmdgiven &g, steptestoptions &o, std::string &error) {
  // The lower limit of 1 keeps 0 free to mean that no --steps was given, which motionrules relies
  // on; --step-time does the same.
  if (!parsecount(g.value, 1, motionmaxsteps, o.steps)) {
    error = "--steps: '" + g.value + "' is not a number of steps (1 to " +
            std::to_string(motionmaxsteps) + ")";
    return false;
  }
  return true;
}

bool takesteptime(const cmdgiven &g, steptestoptions &o, std::string &error) {
  int64_t ticks;
  // The upper limit is the largest value steptime can hold, so the cast below cannot change the
  // number.
  if (!parsecount(g.value, 1, INT32_MAX, ticks)) {
    error = "--step-time: '" + g.value + "' is not a number of ticks (1 to " +
            std::to_string(INT32_MAX) + ")";
    return false;
  }
  o.steptime = static_cast<int32_t>(ticks);
  return true;
}

bool takehalf(const cmdgiven &, steptestoptions &o, std::string &) {
  o.half = true;
  return true;
}

bool takesong(const cmdgiven &g, steptestoptions &o, std::string &error) {
  if (g.value.empty() || g.value == "-") {
    error =
        "--song takes the name of a song file (not standard input, where the keys "
        "come from)";
    return false;
  }
  o.song = g.value;
  return true;
}

bool takefrom(const cmdgiven &g, steptestoptions &o, std::string &error) {
  int64_t from;
  // Unlike the counts, 0 is a valid value here, the start of the roll. The number goes straight to
  // cmdnumber, without parsecount's digit test.
  if (!cmdnumber(g.value, 0, int64_t(songfrommax), &from)) {
    error = "--from takes a number from 0 to " + std::to_string(songfrommax) + ", not '" +
            g.value + "'";
    return false;
  }
  // The range check has ruled out negative numbers, so the conversion to unsigned keeps the value.
  o.from = uint64_t(from);
  return true;
}

bool takelist(const cmdgiven &, steptestoptions &o, std::string &) {
  o.list = true;
  return true;
}

bool takevirtualtime(const cmdgiven &, steptestoptions &o, std::string &) {
  o.virtualtime = true;
  return true;
}

bool takeversion(const cmdgiven &, steptestoptions &o, std::string &) {
  o.version = true;
  return true;
}

// Rows are found by position, not by name, so their order must be that of the enum above. The
// compiler refuses a row too many, but not one too few: the rows after the gap would move up and
// the last one be filled with zeros, whose programs mask of 0 hides it from both programs.
const optiondef optiondefs[optioncount] = {
    {{"--port", takesvalue, "ADDR",
      "the data register at I/O address ADDR (hex 0x... or\n"
      "decimal) by raw port access; needs root"},
     forhardware,
     nullptr,
     takeport},
    {{"--parport", takesvalue, "DEV",
      "the port through the kernel's ppdev driver: /dev/parportN,\n"
      "or just N; needs only access to the device node\n"
      "(Debian: group lp)"},
     forhardware,
     nullptr,
     takeparport},
    {{"--timer", takesvalue, "pit|clock",
      "time the steps on timer channel 2 (pit, the default;\n"
      "needs root) or on the system's monotonic clock (clock: no\n"
      "privilege; for PCs whose timer 2 does not run)"},
     forboth,
     "time the steps on the simulated timer 2 (pit, the\n"
     "default) or on the system's monotonic clock (clock)",
     taketimer},
    {{"--vcd", takesvalue, "FILE",
      "write the coil lines, the gate and the speaker bit to FILE\n"
      "as a Value Change Dump"},
     forsim,
     nullptr,
     takevcd},
    {{"--dead-timer", takesnothing, nullptr,
      "the simulated timer's clock does not run (its waits never\n"
      "end)"},
     forsim,
     nullptr,
     takedeadtimer},
    {{"--record", takesvalue, "FILE",
      "take the two step times from the setup record FILE\n"
      "(its carriage and roller step times, microseconds); with\n"
      "--latency, a verdict for that record; for --travel and\n"
      "--feed the span and roller steps"},
     forboth,
     "take the two step times from the setup record FILE, and\n"
     "for --travel and --feed the span and roller steps",
     takerecord},
    {{"--latency", takesnumber, "[SECONDS]",
      "with the coils off, time the waits for SECONDS (60) or\n"
      "until a key or Ctrl-C and tell how late they end: can\n"
      "this PC step the motors? With no port reachable: this\n"
      "PC's timing alone. Trust a run of 300 s or more, under\n"
      "the load the PC will have"},
     forboth,
     "the latency test, as steptest's, on the simulated PC",
     takelatency},
    {{"--period", takesvalue, "TICKS",
      "the latency test's wait (1 to 65535; 1193, about 1 ms)"},
     forboth,
     nullptr,
     takeperiod},
    {{"--histogram", takesvalue, "FILE",
      "write the latency test's histogram to FILE as CSV"},
     forboth,
     nullptr,
     takehistogram},
    {{"--travel", takesnumber, "[ROUNDS]",
      "the carriage from its mark at the baseline out by the\n"
      "record's span (carriage movement limit less baseline) and\n"
      "back, ROUNDS times (1): does it come back to its mark?"},
     forboth,
     nullptr,
     taketravel},
    {{"--measure", takesnothing, nullptr,
      "with --travel: after the first move out, type how far the\n"
      "carriage moved (mm) for the rollini calibrate command"},
     forboth,
     nullptr,
     takemeasure},
    {{"--sweep", takesnothing, nullptr,
      "with --travel: back on the mark after a round? yes runs the\n"
      "next at 90 % of its step time, no ends with the step time\n"
      "to store"},
     forboth,
     nullptr,
     takesweep},
    {{"--accel", takesnothing, nullptr,
      "with --sweep: the step time kept, each yes runs the next\n"
      "round at 125 % of the carriage's acceleration, no ends with\n"
      "the acceleration to store; needs the carriage's ramp start\n"
      "(carriagestart in the record's sizes file)"},
     forboth,
     nullptr,
     takeaccel},
    {{"--feed", takesvalue, "INCREMENTS",
      "the roller on by INCREMENTS x the record's roller steps,\n"
      "then type how far the paper moved (mm)"},
     forboth,
     nullptr,
     takefeed},
    {{"--steps", takesvalue, "N",
      "the span (--travel) or the roller steps of an increment\n"
      "(--feed) instead of the record's"},
     forboth,
     nullptr,
     takesteps},
    {{"--step-time", takesvalue, "TICKS",
      "the step time in ticks instead of the record's (us)"},
     forboth,
     nullptr,
     takesteptime},
    {{"--half", takesnothing, nullptr,
      "half steps, for a machine that counts half steps"},
     forboth,
     nullptr,
     takehalf},
    {{"--song", takesvalue, "SONG.mid",
      "the carriage and the roller as punching the song moves them\n"
      "(rollini plan's model), the punch never fired; with the\n"
      "plan's options that follow (rollpunch punches it; rollpunch\n"
      "--dry-run is this run)"},
     forboth,
     nullptr,
     takesong},
    {{"", takesnothing}, forboth, nullptr, nullptr},  // the plan's rows (plancmdline.h)
    {{"--from", takesvalue, "INCREMENT",
      "with --song: start at that increment of the roll"},
     forboth,
     nullptr,
     takefrom},
    {{"--list", takesnothing, nullptr,
      "show the parallel ports Linux knows, with their addresses"},
     forhardware,
     nullptr,
     takelist},
    {{"--virtual-time", takesnothing, nullptr,
      "the simulated PC's clock moves a tick at each port access\n"
      "and skips the sleeps, instead of running in real time: a\n"
      "run's times are the same at every run"},
     forsim,
     nullptr,
     takevirtualtime},
    {{"--version", takesnothing, nullptr, "show the version"},
     forboth,
     nullptr,
     takeversion},
};

int programof(optionsfor which) {
  return which == optionssim ? forsim : forhardware;
}

// What the options of the machine's own motion go with: one run of the
// four (the latency test, --travel, --feed, --song) at most; --measure and
// --sweep with --travel, --accel with --sweep and a record; the counts with either
// motion, --half with them and --song; without a record both figures on the command line;
// the plan's options (plangiven names the first given) and --from with --song, which
// needs a record.
bool motionrules(const bool *given, const char *plangiven, const steptestoptions &opts,
                 std::string &error) {
  // The order here decides the order of the names in the message, whatever the order typed:
  // '--feed 5 --latency' gives '--latency and --feed exclude each other'.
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
  // A --sweep without --travel was refused by the loop above, so testing sweep alone is enough to
  // be sure of both.
  if (given[optaccel] && !opts.sweep) {
    error = "--accel goes with --travel --sweep";
    return false;
  }
  if (given[optaccel] && opts.record.empty()) {
    error = "--accel needs --record FILE, whose sizes file gives the carriage's ramp";
    return false;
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
  // Either entry may be null, when no such option was given, and is then skipped. The plan's
  // option is named first if both are out of place.
  for (const char *name : {plangiven, given[optfrom] ? "--from" : nullptr}) {
    if (name != nullptr && opts.song.empty()) {
      error = std::string(name) + " goes with --song";
      return false;
    }
  }
  if (!opts.song.empty() && opts.record.empty()) {
    error = "--song needs --record FILE";
    return false;
  }
  // A 0 means not given, as both handlers refuse it. One figure alone is not enough: '--travel
  // --steps 400' without a record is refused because steptime is still 0.
  if (moving && opts.record.empty() && (opts.steps == 0 || opts.steptime == 0)) {
    error = std::string(opts.travel ? "--travel" : "--feed") +
            " needs --record FILE, or --steps N and --step-time TICKS";
    return false;
  }
  return true;
}

}  // namespace

bool motionasked(const steptestoptions &opts) {
  return opts.travel || opts.feed > 0;
}

// Hands on the part of the options that a song run needs. The song and record names may be empty
// here; motionrules is what ties them together.
songoptions songoptionsof(const steptestoptions &opts) {
  songoptions s;
  s.song = opts.song;
  s.record = opts.record;
  s.plan = opts.plan;
  s.half = opts.half;
  s.from = opts.from;
  return s;
}

bool parseoptions(int argc, const char *const *argv, optionsfor which,
                  steptestoptions &opts, std::string &error) {
  // Clears whatever the caller's structure held before the defaults go in, so the result depends
  // on this command line alone. On failure opts may be partly filled and is not to be used.
  opts = steptestoptions();
  opts.port = dataport;
  opts.timer = timerpit;
  opts.seconds = latencydefaultseconds;
  opts.period = latencydefaultperiod;
  opts.plan = planoptions();
  // The program's own options, the plan's for --song among them; the others
  // are unknown to it. index holds each one's row.
  std::vector<cmdoption> table;
  // Runs parallel to table: g.option is a position in table, and index turns it into the enum's
  // value. The two differ once a row is left out. For steptest, --vcd and --dead-timer are
  // skipped, so --record is at position 3 while optrecord is 5.
  std::vector<int> index;
  int planfirst = 0;
  for (int k = 0; k < optioncount; k++) {
    if ((optiondefs[k].programs & programof(which)) == 0) {
      continue;
    }
    if (k == optsongplan) {
      // planfirst is subtracted from a position in table further down to get the option's number
      // within the plan's own group.
      planfirst = planoptsadd(&table, planoptssong);
      // planoptsadd appended several rows at once, so index is filled up to the same length, each
      // new entry pointing to the plan's row. Without this the entries after them would be
      // shifted.
      index.resize(table.size(), optsongplan);
    } else {
      table.push_back(optiondefs[k].option);
      index.push_back(k);
    }
  }
  cmdline line;
  if (!parsecmdline(argc - 1, argv + 1, table, &line, &error)) {
    return false;
  }
  // Help and version are settled before any handler runs, so a bad value beside them does no harm:
  // '--version --period x' still shows the version. A line that parsecmdline itself refuses has
  // already failed above.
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
  // The first plan option given, by name, because the shared row in optiondefs has an empty name
  // that would be no use in motionrules' message.
  const char *plangiven = nullptr;
  for (const cmdgiven &g : line.options) {
    int k = index[size_t(g.option)];
    given[k] = true;
    if (k == optsongplan) {
      plangiven = plangiven != nullptr ? plangiven : table[size_t(g.option)].name;
      // The plan's options have no handler in this table; the number within the group finds the
      // definition and the value goes into opts.plan.
      if (!planopttake(planoptnth(planoptssong, g.option - planfirst), g.value,
                       &opts.plan, &error)) {
        return false;
      }
    } else if (!optiondefs[k].take(g, opts, error)) {
      return false;
    }
  }
  // These checks wait until all handlers have run, so the order in which the options were typed
  // does not matter.
  if (opts.portgiven && !opts.parport.empty()) {
    error = "--port and --parport exclude each other";
    return false;
  }
  int others = 0;
  for (int k = 0; k < optioncount; k++) {
    // Counts rows, not uses: an option typed twice adds 1, and so do several of the plan's options
    // together. --list itself is left out, so a repeated --list is accepted.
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
  return motionrules(given, plangiven, opts, error);
}

std::string optionshelp(optionsfor which) {
  bool sim = which == optionssim;
  std::string text = sim ? simusage : hardwareusage;
  for (int k = 0; k < optioncount; k++) {
    const optiondef &d = optiondefs[k];
    if ((d.programs & programof(which)) == 0) {
      continue;
    }
    if (k == optsongplan) {
      std::vector<cmdoption> plan;
      // The same call as in parseoptions, so the help lists the very options that the parser takes
      // for --song.
      planoptsadd(&plan, planoptssong);
      text += cmdhelpof(plan);
      continue;
    }
    // --help has no row in optiondefs, as parsecmdline reports it by itself in line.help. Its help
    // is therefore added by hand, just before that of --version.
    if (k == optversion) {
      text += cmdhelpof({"--help", takesnothing, nullptr, "show this text"});
    }
    // A copy, because the table is constant and the simulator's text may have to replace the help.
    cmdoption o = d.option;
    if (sim && d.simhelp != nullptr) {
      o.help = d.simhelp;
    }
    text += cmdhelpof(o);
  }
  return text + (sim ? "" : hardwarenotes);
}

// The files the program writes, each with its option and what standard
// output has instead.
struct outputoption {
  const char *option;
  // A reference into the caller's steptestoptions, which must outlive this entry. clash also uses
  // the string's address to tell the outputs apart, so a copy of the string would not do.
  const std::string &file;
  const char *stdoutholds;
  // Handed to outputcheck as it stands; the dump, which is written while the program runs, has
  // outputlive.
  int flags;
};

static std::vector<outputoption> outputsof(const steptestoptions &opts) {
  // An output whose option was not given is listed too, with an empty name, so those who walk the
  // list must expect that. The order matters to clash, which compares an output with those before
  // it.
  return {{"--histogram", opts.histogram, "the summary", 0},
          {"--vcd", opts.vcd, "the motor test", outputlive}};
}

// False means that the program ends now with status as its exit status, which is the case after
// help and version as well as after an error. On true, status has not been set.
bool takeoptions(int argc, char **argv, optionsfor which, steptestoptions &opts,
                 int &status) {
  std::string error;
  bool ok = parseoptions(argc, argv, which, opts, error);
  // Nor does an output go to standard output, which has the test itself.
  for (const outputoption &o : outputsof(opts)) {
    // With --help or --version no handler has run, so the names are empty and this cannot get in
    // the way of either.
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
    status = cmdhelp(programname, optionshelp(which).c_str());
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
  // Filled in by recordpartof when the file is one of those that go with the record; its what is
  // the wording for the message.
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
    // Stops at the output itself, so a pair is compared once, at the later of the two. With
    // '--histogram out --vcd out' the histogram passes and the clash is reported when --vcd is
    // looked at.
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
    // Once a clash is found the rest are skipped, so the first one is what the user reads. Outputs
    // not given have no name to compare.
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
    // An empty why means no objection, which is also the result for an output that was not asked
    // for.
    std::string why =
        o.file.empty() ? std::string() : outputcheck(o.file.c_str(), o.flags);
    if (!why.empty()) {
      errormsg("cannot write %s: %s", o.file.c_str(), why.c_str());
      // The same status with which steptest-sim ends when its dump cannot be opened; a clash of
      // names ends with cmdusage's status instead.
      status = 2;
      return false;
    }
  }
  return true;
}
