/*
 * Turns the arguments of either program into one punchoptions, with a single table, optiondefs,
 * driving both the parsing and the help. punchoptionstake is the entry for main: it calls
 * punchoptionsparse, then checks the dump file against the files of the run, and ends with either
 * permission to go on or an exit status. punchoptionsparse narrows the table to the program's
 * rows, lets parsecmdline split the arguments, and hands each value to take or to the plan's own
 * parser. punchoptionssong runs last, copying into a songoptions what songrun needs.
 */
#include "punchoptions.h"

#include <vector>

#include "cmdline.h"
#include "dataout.h"
#include "errormsg.h"
#include "hardware.h"
#include "outputfile.h"
#include "plancmdline.h"
#include "record.h"
#include "recordfile.h"
#include "samefile.h"

namespace {

// Only the synopsis is written by hand; punchoptionshelp appends the option lines from optiondefs.
// A new option needs a row there and a mention here. The empty line at the end parts the text from
// those option lines.
const char hardwareusage[] =
    "usage: rollpunch SONG.mid [FILE] [--transpose N] [--channel N] [--fold]\n"
    "                 [--min-repeat K | Bmm] [--increment US] [--held | --struck]\n"
    "                 [--chain N] [--half] [--from INCREMENT] [--force]\n"
    "                 [--port ADDR | --parport DEV] [--timer pit|clock]\n"
    "       rollpunch --resume SONG.mid [FILE] [the options the job began with]\n"
    "       rollpunch --dry-run SONG.mid [FILE] [the same options]\n"
    "       rollpunch --help | --version\n"
    "\n"
    "Punches SONG.mid on the machine of the setup record FILE (roll.ini): the\n"
    "carriage and the roller as rollini plan plans it, the punch fired at each\n"
    "hole on its line of the port's control register (roll.mm: punchline). The\n"
    "roll's job is kept in FILE.job; after any stop, --resume goes on with it.\n"
    "With no --port or --parport: the record's LPT port through ppdev\n"
    "(LPT 1 is /dev/parport0).\n"
    "\n";

const char simusage[] =
    "usage: rollpunch-sim SONG.mid [FILE] [--transpose N] [--channel N] [--fold]\n"
    "                     [--min-repeat K | Bmm] [--increment US] [--held | --struck]\n"
    "                     [--chain N] [--half] [--from INCREMENT] [--force]\n"
    "                     [--timer pit|clock] [--vcd FILE] [--dead-timer]\n"
    "                     [--virtual-time]\n"
    "       rollpunch-sim --resume SONG.mid [FILE] [the options the job began with]\n"
    "       rollpunch-sim --dry-run SONG.mid [FILE] [the same options]\n"
    "       rollpunch-sim --help | --version\n"
    "\n"
    "rollpunch on a simulated PC (timer 2, port B, the data and control\n"
    "registers): the job, the punch line and every message as rollpunch's.\n"
    "\n";

// The options, in the order the help lists them.
enum {
  // These values index both optiondefs and given, so the order here and the order of the rows must
  // stay the same. This one value stands for however many rows planoptsadd supplies.
  optplan,  // the plan's rows (plancmdline.h)
  opthalf,
  optfrom,
  optdryrun,
  optresume,
  optport,
  optparport,
  opttimer,
  optvcd,
  optdeadtimer,
  optvirtualtime,
  optversion,
  optioncount
};

// Bits, so that a row is tested with &: --vcd is forsim (2), and 2 & forhardware (1) is 0, which
// keeps it out of rollpunch's parsing and help.
enum { forhardware = 1, forsim = 2, forboth = 3 };

struct optiondef {
  cmdoption option;
  int programs;
  // Replaces option.help in rollpunch-sim's help; null when one text serves both programs.
  const char *simhelp;
};

// The first row is a placeholder: its empty name is never parsed or printed, because both loops
// treat optplan apart and take the plan's rows instead.
const optiondef optiondefs[optioncount] = {
    {{"", takesnothing}, forboth, nullptr},
    {{"--half", takesnothing, nullptr,
      "half steps, for a machine that counts half steps"},
     forboth,
     nullptr},
    {{"--from", takesvalue, "INCREMENT",
      "begin the roll at that increment, the paper put there by\n"
      "hand"},
     forboth,
     nullptr},
    {{"--dry-run", takesnothing, nullptr,
      "the carriage and the roller as punching moves them, the punch\n"
      "never fired (steptest --song): no punch line, no job"},
     forboth,
     nullptr},
    {{"--resume", takesnothing, nullptr,
      "go on with the roll of FILE.job at its first increment not\n"
      "fully punched, after a stop, a kill or a power cut"},
     forboth,
     nullptr},
    {{"--port", takesvalue, "ADDR",
      "the data register at I/O address ADDR (hex 0x... or\n"
      "decimal) by raw port access, the control register two\n"
      "above it; needs root"},
     forhardware,
     nullptr},
    {{"--parport", takesvalue, "DEV",
      "the port through the kernel's ppdev driver: /dev/parportN,\n"
      "or just N; needs only access to the device node\n"
      "(Debian: group lp)"},
     forhardware,
     nullptr},
    {{"--timer", takesvalue, "pit|clock",
      "time the steps on timer channel 2 (pit, the default;\n"
      "needs root) or on the system's monotonic clock (clock: no\n"
      "privilege; for PCs whose timer 2 does not run)"},
     forboth,
     "time the steps on the simulated timer 2 (pit, the\n"
     "default) or on the system's monotonic clock (clock)"},
    {{"--vcd", takesvalue, "FILE",
      "write the coil lines, the gate, the speaker bit, the control\n"
      "register's outputs and the punch to FILE as a Value Change\n"
      "Dump, as the run goes"},
     forsim,
     nullptr},
    {{"--dead-timer", takesnothing, nullptr,
      "the simulated timer's clock does not run (its waits never\n"
      "end)"},
     forsim,
     nullptr},
    {{"--virtual-time", takesnothing, nullptr,
      "the simulated PC's clock moves a tick at each port access\n"
      "and skips the sleeps, instead of running in real time"},
     forsim,
     nullptr},
    {{"--version", takesnothing, nullptr, "show the version"}, forboth, nullptr},
};

int programof(punchprogram which) {
  return which == punchsim ? forsim : forhardware;
}

// Checks and stores the value of option k, any but the plan's. On a bad value it sets error and
// returns false. An option given twice is simply stored again, so the last one taken holds.
bool take(int k, const cmdgiven &g, punchoptions *o, std::string *error) {
  switch (k) {
    case opthalf:
      o->half = true;
      return true;
    case optfrom: {
      int64_t from;
      // The lower bound of 0 is what makes the cast to uint64_t below keep the value.
      if (!cmdnumber(g.value, 0, int64_t(songfrommax), &from)) {
        *error = "--from takes a number from 0 to " + std::to_string(songfrommax) +
                 ", not '" + g.value + "'";
        return false;
      }
      o->from = uint64_t(from);
      return true;
    }
    case optdryrun:
      o->dryrun = true;
      return true;
    case optresume:
      o->resume = true;
      return true;
    case optport:
      if (!dataaddrread(g.value.c_str(), &o->port)) {
        *error = "--port: '" + g.value +
                 "' is not an I/O address (0x1 to 0xffff in hex, or 1 to 65535)";
        return false;
      }
      // Kept apart from port, which has a default: main chooses raw access by this flag, even when
      // the address given equals the default.
      o->portgiven = true;
      return true;
    case optparport:
    case optvcd:
      if (g.value.empty()) {
        *error = std::string(k == optvcd ? "--vcd: no file" : "--parport: no device") +
                 " given";
        return false;
      }
      (k == optvcd ? o->vcd : o->parport) = g.value;
      return true;
    case opttimer:
      if (g.value != "pit" && g.value != "clock") {
        *error = "--timer: '" + g.value + "' is neither pit nor clock";
        return false;
      }
      o->timer = g.value == "pit" ? timerpit : timerclock;
      return true;
    case optdeadtimer:
      o->deadtimer = true;
      return true;
    case optvirtualtime:
      o->virtualtime = true;
      return true;
    case optversion:
      o->version = true;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool punchoptionsparse(int argc, const char *const *argv, punchprogram which,
                       punchoptions *opts, std::string *error) {
  *opts = punchoptions();
  opts->port = dataport;
  // The parser numbers options by their place in table, which differs between the programs; index
  // leads from that place back to the enum. With n plan rows, --timer is place n + 6 for rollpunch
  // but n + 4 for rollpunch-sim, and index gives opttimer for both.
  std::vector<cmdoption> table;
  std::vector<int> index;
  int planfirst = 0;
  for (int k = 0; k < optioncount; k++) {
    if ((optiondefs[k].programs & programof(which)) == 0) {
      continue;
    }
    if (k == optplan) {
      planfirst = planoptsadd(&table, planoptssong);
      // Grows index by one optplan entry for each row the plan has just added, keeping it as long
      // as table.
      index.resize(table.size(), optplan);
    } else {
      table.push_back(optiondefs[k].option);
      index.push_back(k);
    }
  }
  cmdline line;
  if (!parsecmdline(argc - 1, argv + 1, table, &line, error)) {
    return false;
  }
  opts->help = line.help;
  // Looked for before any value is read, so that --version works without a song and beside a bad
  // value such as --from x.
  for (const cmdgiven &g : line.options) {
    opts->version = opts->version || index[size_t(g.option)] == optversion;
  }
  if (opts->help || opts->version) {
    return true;
  }
  bool given[optioncount] = {};
  for (const cmdgiven &g : line.options) {
    int k = index[size_t(g.option)];
    given[k] = true;
    if (k == optplan) {
      // The plan's parser counts from its own first row, hence the subtraction of planfirst.
      if (!planopttake(planoptnth(planoptssong, g.option - planfirst), g.value,
                       &opts->plan, error)) {
        return false;
      }
    } else if (!take(k, g, opts, error)) {
      return false;
    }
  }
  if (line.operands.empty()) {
    *error = "no song given (SONG.mid [FILE])";
    return false;
  }
  if (line.operands.size() > 2) {
    *error = "unexpected argument '" + line.operands[2] + "' (SONG.mid [FILE])";
    return false;
  }
  opts->song = line.operands[0];
  opts->record = line.operands.size() > 1 ? line.operands[1] : recordfile;
  if (opts->song.empty() || opts->song == "-") {
    *error = "the song is a file's name (not standard input, where the keys come from)";
    return false;
  }
  if (opts->record.empty() || opts->record == "-") {
    *error = "the record is a file's name, not '" + opts->record + "'";
    return false;
  }
  const struct {
    int a, b;
  } excluded[] = {{optport, optparport}, {optdryrun, optresume}, {optresume, optfrom}};
  // Tested by presence, not value: --resume with --from 0 is refused too, though 0 is also the
  // default of from.
  for (const auto &e : excluded) {
    if (given[e.a] && given[e.b]) {
      *error = std::string(optiondefs[e.a].option.name) + " and " +
               optiondefs[e.b].option.name + " exclude each other";
      return false;
    }
  }
  return true;
}

std::string punchoptionshelp(punchprogram which) {
  bool sim = which == punchsim;
  std::string text = sim ? simusage : hardwareusage;
  for (int k = 0; k < optioncount; k++) {
    const optiondef &d = optiondefs[k];
    if ((d.programs & programof(which)) == 0) {
      continue;
    }
    if (k == optplan) {
      std::vector<cmdoption> plan;
      planoptsadd(&plan, planoptssong);
      text += cmdhelpof(plan);
      continue;
    }
    if (k == optversion) {
      // --help has no row in optiondefs, since parsecmdline reports it itself as line.help; its
      // line is put in just before --version.
      text += cmdhelpof({"--help", takesnothing, nullptr, "show this text"});
    }
    // A copy, so that the simulator's text can be swapped in while the table stays constant.
    cmdoption o = d.option;
    if (sim && d.simhelp != nullptr) {
      o.help = d.simhelp;
    }
    text += cmdhelpof(o);
  }
  return text;
}

// Sets status only when it returns false; after true the caller must give it a value itself.
bool punchoptionstake(int argc, char **argv, punchprogram which, punchoptions *opts,
                      int *status) {
  std::string error;
  bool ok = punchoptionsparse(argc, argv, which, opts, &error);
  if (ok && opts->vcd == "-") {
    error = "--vcd cannot write standard output, where the run's text goes";
    ok = false;
  }
  // The dump never replaces what the run reads or keeps.
  recordpart part;
  // After --help or --version the song and record names are still empty, so there is nothing to
  // compare.
  if (ok && !opts->vcd.empty() && !opts->help && !opts->version) {
    if (samefile(opts->vcd.c_str(), opts->song.c_str())) {
      error = "--vcd " + opts->vcd + " would replace the song the run reads";
      ok = false;
    } else if (recordpartof(opts->vcd.c_str(), opts->record.c_str(), &part)) {
      error = "--vcd " + opts->vcd + " would replace the " + part.what;
      ok = false;
    }
  }
  if (!ok) {
    *status = cmdusage(programname, error);
    return false;
  }
  // Tested before version, so --help wins when both are given.
  if (opts->help) {
    *status = cmdhelp(programname, punchoptionshelp(which).c_str());
    return false;
  }
  if (opts->version) {
    *status = cmdversion(programname);
    return false;
  }
  // An empty string means no objection, which is also the result when no dump is asked for.
  std::string why =
      opts->vcd.empty() ? std::string() : outputcheck(opts->vcd.c_str(), outputlive);
  if (!why.empty()) {
    errormsg("cannot write %s: %s", opts->vcd.c_str(), why.c_str());
    *status = 2;
    return false;
  }
  return true;
}

// The port, timer and simulator options stay behind for main to use. punch is dryrun inverted:
// --dry-run gives punch false.
songoptions punchoptionssong(const punchoptions &opts) {
  songoptions s;
  s.song = opts.song;
  s.record = opts.record;
  s.plan = opts.plan;
  s.half = opts.half;
  s.from = opts.from;
  s.punch = !opts.dryrun;
  s.resume = opts.resume;
  return s;
}
