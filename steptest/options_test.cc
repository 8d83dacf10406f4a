// The command lines of steptest and steptest-sim.
#include "options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Checks the command line parser by running tables of argument lists through parseoptions. A list
// the program takes is compared by turning the parsed options into one line of words, and a
// refused list by its exact error message. Each row names the program it is parsed for, since the
// same word can be an option of one and unknown to the other. Separate tests cover the request for
// help and options given more than once.
const optionsfor hw = optionshardware;
const optionsfor simu = optionssim;

// The options parsed, as the words of the fields that differ from no
// argument at all: "name=value", or the name alone for a flag, in the
// order of the struct.
std::string fields(const steptestoptions &o) {
  // The words come in the order of the calls below, whatever the order on the command line, so
  // "--timer pit --parport /dev/parport1" reads "parport=/dev/parport1 timer=pit". The expected
  // strings in the table depend on this order.
  std::string out;
  // Adds nothing when differs is false, even if a value is passed. A space goes before each word
  // but the first, and an empty value leaves out the "=": "--latency --port 0x278" first gives
  // "port=0x278", then "port=0x278 latency".
  auto word = [&out](const char *name, bool differs, const std::string &value = "") {
    if (differs) {
      out +=
          std::string(out.empty() ? "" : " ") + name + (value.empty() ? "" : "=" + value);
    }
  };
  // A plan as constructed, which supplies the default of minrepeat for the comparison below, so
  // that default is not repeated here.
  const planoptions plan;
  word("list", o.list);
  // Large enough for any 16-bit port: "0xffff" is six characters and the terminating null makes
  // seven.
  char port[8];
  std::snprintf(port, sizeof port, "0x%x", o.port);
  // Decided by the flag and not by the value, so that a port given as the default still shows:
  // "--port 888" reads "port=0x378", while no --port reads as nothing.
  word("port", o.portgiven, port);
  word("parport", !o.parport.empty(), o.parport);
  // As with the port, the flag decides, so an explicit "--timer pit" is still seen. Any kind other
  // than timerpit prints as clock.
  word("timer", o.timergiven, o.timer == timerpit ? "pit" : "clock");
  word("record", !o.record.empty(), o.record);
  word("latency", o.latency);
  // Compared with the default, so a plain --latency gives only "latency", and "--latency 5" adds
  // "seconds=5". Giving the default of 60 explicitly would leave no word.
  word("seconds", o.seconds != latencydefaultseconds, std::to_string(o.seconds));
  word("period", o.period != latencydefaultperiod, std::to_string(o.period));
  word("histogram", !o.histogram.empty(), o.histogram);
  word("vcd", !o.vcd.empty(), o.vcd);
  word("deadtimer", o.deadtimer);
  word("travel", o.travel);
  // Rounds are expected to be 0 without --travel and 1 with a plain --travel, so a travel line
  // shows its rounds even when no number was given: "travel rounds=1".
  word("rounds", o.rounds != 0, std::to_string(o.rounds));
  word("feed", o.feed != 0, std::to_string(o.feed));
  word("steps", o.steps != 0, std::to_string(o.steps));
  word("steptime", o.steptime != 0, std::to_string(o.steptime));
  word("half", o.half);
  word("measure", o.measure);
  word("sweep", o.sweep);
  word("virtualtime", o.virtualtime);
  word("song", !o.song.empty(), o.song);
  word("transpose", o.plan.transpose != 0, std::to_string(o.plan.transpose));
  word("channel", o.plan.channel != 0, std::to_string(o.plan.channel));
  word("fold", o.plan.fold);
  // One option, --min-repeat, fills either this field or the next, depending on whether its value
  // is a count or a length. When it is given twice, as "2.8mm" and then "3", only "minrepeat=3" is
  // expected, so the later form must also clear the earlier one.
  word("minrepeat", o.plan.minrepeat != plan.minrepeat, std::to_string(o.plan.minrepeat));
  // The length is held as a whole number with 1000000000 to the millimetre, so "2.8mm" shows as
  // 2800000000.
  word("minbridge", o.plan.minbridge != 0, std::to_string(o.plan.minbridge));
  // Held in microseconds whatever unit was typed: "60ms" shows as 60000 and a bare "100000" as
  // 100000.
  word("increment", o.plan.increment != 0, std::to_string(o.plan.increment));
  word("force", o.plan.force);
  word("from", o.from != 0, std::to_string(o.from));
  return out;
}

// A command line the program takes, and the fields it sets.
struct goodcase {
  optionsfor which;
  // The arguments after the program's name; the test puts a name in front.
  std::vector<const char *> args;
  // The exact text that fields must return, in its order of words; "" means that nothing differs
  // from an empty command line.
  const char *fields;
};

// Rows meant to pin a rule use values at its edge or in its other spelling: port 65535 as the
// largest, "0XD010" with a capital X, and --latency followed by another option, which must not be
// taken as its seconds.
const goodcase goodcases[] = {
    // No arguments: the data port at 0x378 and timer 2.
    {hw, {}, ""},
    {simu, {}, ""},
    {hw, {"--port", "0xdc00"}, "port=0xdc00"},
    {hw, {"--port=0XD010", "--timer=clock"}, "port=0xd010 timer=clock"},
    {hw, {"--port", "888"}, "port=0x378"},
    {hw, {"--port", "65535"}, "port=0xffff"},
    {hw, {"--parport", "0", "--timer", "clock"}, "parport=0 timer=clock"},
    {hw,
     {"--timer", "pit", "--parport", "/dev/parport1"},
     "parport=/dev/parport1 timer=pit"},
    {hw, {"--list"}, "list"},
    {simu,
     {"--timer", "clock", "--vcd", "x.vcd", "--dead-timer"},
     "timer=clock vcd=x.vcd deadtimer"},
    // The latency test: SECONDS after --latency only when it is a number.
    {hw, {"--latency"}, "latency"},
    {hw, {"--latency", "5", "--timer", "clock"}, "timer=clock latency seconds=5"},
    {hw, {"--latency=86400", "--period=119"}, "latency seconds=86400 period=119"},
    {hw, {"--latency", "--port", "0x278"}, "port=0x278 latency"},
    {simu, {"--latency", "--record", "roll.ini"}, "record=roll.ini latency"},
    {hw, {"--record=x.ini"}, "record=x.ini"},
    {simu,
     {"--histogram", "h.csv", "--latency", "2"},
     "latency seconds=2 histogram=h.csv"},
    // The machine's own motion.
    {hw, {"--travel", "--record", "r"}, "record=r travel rounds=1"},
    {hw,
     {"--travel=4", "--sweep", "--measure", "--half", "--steps", "10", "--step-time",
      "100"},
     "travel rounds=4 steps=10 steptime=100 half measure sweep"},
    {hw, {"--feed", "3", "--record", "r", "--steps", "2"}, "record=r feed=3 steps=2"},
    {simu,
     {"--travel", "7", "--record", "r", "--virtual-time"},
     "record=r travel rounds=7 virtualtime"},
    // Given again, the last counts: --travel alone is one round.
    {hw, {"--travel", "3", "--record", "r", "--travel"}, "record=r travel rounds=1"},
    // A song's motion, with the plan's options.
    {hw,
     {"--song", "a.mid", "--record", "r.ini", "--fold", "--half", "--transpose=-12",
      "--channel", "3", "--min-repeat", "4", "--increment", "100000", "--from", "17"},
     "record=r.ini half song=a.mid transpose=-12 channel=3 fold minrepeat=4 "
     "increment=100000 from=17"},
    {simu, {"--song", "a.mid", "--record", "r.ini"}, "record=r.ini song=a.mid"},
    // --increment with its unit, as rollini set takes it; --force.
    {simu,
     {"--song", "a.mid", "--record", "r.ini", "--increment", "60ms", "--force"},
     "record=r.ini song=a.mid increment=60000 force"},
    {simu,
     {"--song", "a.mid", "--record", "r.ini", "--min-repeat", "2.8mm"},
     "record=r.ini song=a.mid minbridge=2800000000"},
    {simu,
     {"--song", "a.mid", "--record", "r.ini", "--min-repeat=2.8mm", "--min-repeat", "3"},
     "record=r.ini song=a.mid minrepeat=3"},
};

TEST(Options, Accepted) {
  for (const goodcase &c : goodcases) {
    // The parser gets argv as main does, with the program's name first, so the arguments under
    // test start at index 1.
    std::vector<const char *> argv = {"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const char *a : c.args) {
      line += std::string(" ") + a;
    }
    // Adds the command line to the message of any check that fails in this turn of the loop; the
    // source line alone would not tell which row it was.
    SCOPED_TRACE(line);
    // The struct gives its flags and numbers no initial values, so the checks below rely on
    // parseoptions setting the fields that the command line leaves out.
    steptestoptions o;
    std::string error;
    // Ends the test at the first refused row, since the options must not be read once parseoptions
    // has returned false.
    ASSERT_TRUE(
        parseoptions(static_cast<int>(argv.size()), argv.data(), c.which, o, error))
        << error;
    // Checked apart because help has no word in the text that fields builds.
    EXPECT_FALSE(o.help);
    EXPECT_EQ(fields(o), c.fields);
    // This has effect only when no port was given, where the port must be the default 0x378. A
    // given port is compared with itself here, its value being checked through fields above.
    EXPECT_EQ(o.port, o.portgiven ? o.port : 0x378);
    // A song does not count as the machine's own motion here: for a row with --song and neither
    // --travel nor --feed, motionasked must be false.
    EXPECT_EQ(motionasked(o), o.travel || o.feed > 0);
  }
}

struct badcase {
  optionsfor which;
  std::vector<const char *> args;
  // The whole message, compared character by character, without the program's name or a line end.
  const char *error;
};

// Builds the message by joining adjacent string literals, so the argument must itself be a literal
// and not a variable. NOTADDR("0x") begins "--port: '0x' is not an I/O address".
#define NOTADDR(a) \
  "--port: '" a "' is not an I/O address (0x1 to 0xffff in hex, or 1 to 65535)"

// A row with two faults also fixes which one is reported: "--list --travel" lacks a record too,
// yet the message must be the one about --list. Numbers are tried just outside their range, such
// as port 65536, which would wrap to 0 in 16 bits. An option of the other program must read as
// unknown, and after "--" even "--list" is a plain argument.
const badcase badcases[] = {
    {hw, {"--bogus"}, "unknown option '--bogus'"},
    {hw, {"1000"}, "unexpected argument '1000'"},
    {hw, {"--", "--list"}, "unexpected argument '--list'"},
    {hw, {"--port"}, "option '--port' needs a value"},
    {hw, {"--port", "0x"}, NOTADDR("0x")},
    {hw, {"--port", "0378x"}, NOTADDR("0378x")},
    {hw, {"--port", "0x10000"}, NOTADDR("0x10000")},
    {hw, {"--port", "65536"}, NOTADDR("65536")},
    {hw, {"--port", "-888"}, NOTADDR("-888")},
    {hw, {"--port", "0"}, NOTADDR("0")},
    {hw, {"--port", " 888"}, NOTADDR(" 888")},
    {hw, {"--port", "99999999999999999999"}, NOTADDR("99999999999999999999")},
    {hw,
     {"--port", "0x378", "--parport", "0"},
     "--port and --parport exclude each other"},
    {hw, {"--parport="}, "--parport: no device given"},
    {hw, {"--timer", "tsc"}, "--timer: 'tsc' is neither pit nor clock"},
    {hw, {"--timer"}, "option '--timer' needs a value"},
    {hw, {"--list", "--timer", "clock"}, "--list takes no other option"},
    {hw, {"--list=yes"}, "option '--list' takes no value"},
    {hw, {"--vcd", "x.vcd"}, "unknown option '--vcd'"},
    {hw, {"--dead-timer"}, "unknown option '--dead-timer'"},
    {simu, {"--port", "0x378"}, "unknown option '--port'"},
    {simu, {"--parport", "0"}, "unknown option '--parport'"},
    {simu, {"--list"}, "unknown option '--list'"},
    {simu, {"--vcd"}, "option '--vcd' needs a value"},
    {hw,
     {"--latency", "0"},
     "--latency: '0' is not a number of seconds (1 to 100000000)"},
    {hw, {"--latency=x"}, "--latency: 'x' is not a number of seconds (1 to 100000000)"},
    {simu,
     {"--latency", "--period", "65536"},
     "--period: '65536' is not a number of ticks (1 to 65535)"},
    {hw,
     {"--latency", "--period=0"},
     "--period: '0' is not a number of ticks (1 to 65535)"},
    {hw, {"--period", "100"}, "--period goes with --latency"},
    {simu, {"--histogram", "h.csv"}, "--histogram goes with --latency"},
    {hw, {"--latency", "--histogram="}, "--histogram: no file given"},
    {hw, {"--record"}, "option '--record' needs a value"},
    {hw, {"--list", "--record", "roll.ini"}, "--list takes no other option"},
    {hw, {"--version=1"}, "option '--version' takes no value"},
    {hw, {"--travel", "0"}, "--travel: '0' is not a number of rounds (1 to 1000000)"},
    {simu,
     {"--travel=1000001"},
     "--travel: '1000001' is not a number of rounds (1 to 1000000)"},
    {hw, {"--feed"}, "option '--feed' needs a value"},
    {hw, {"--feed", "x"}, "--feed: 'x' is not a number of increments (1 to 1000000)"},
    {hw,
     {"--travel", "--steps", "0"},
     "--steps: '0' is not a number of steps (1 to 1000000000)"},
    {hw,
     {"--travel", "--step-time", "2147483648"},
     "--step-time: '2147483648' is not a number of ticks (1 to 2147483647)"},
    {hw,
     {"--travel", "--feed", "1", "--record", "r"},
     "--travel and --feed exclude each other"},
    {simu,
     {"--travel", "--latency", "--record", "r"},
     "--latency and --travel exclude each other"},
    {hw, {"--measure"}, "--measure goes with --travel"},
    {hw, {"--feed", "2", "--sweep", "--record", "r"}, "--sweep goes with --travel"},
    {hw, {"--half", "--record", "r"}, "--half goes with --travel, --feed or --song"},
    {hw, {"--song", "s.mid"}, "--song needs --record FILE"},
    {hw,
     {"--song=", "--record", "r"},
     "--song takes the name of a song file (not standard input, where the keys come "
     "from)"},
    {simu,
     {"--song", "-", "--record", "r"},
     "--song takes the name of a song file (not standard input, where the keys come "
     "from)"},
    {hw,
     {"--song", "s.mid", "--travel", "--record", "r"},
     "--travel and --song exclude each other"},
    {hw, {"--transpose", "3", "--record", "r"}, "--transpose goes with --song"},
    {hw, {"--fold"}, "--fold goes with --song"},
    {hw, {"--travel", "--record", "r", "--from", "3"}, "--from goes with --song"},
    {hw,
     {"--song", "s.mid", "--record", "r", "--transpose", "25"},
     "--transpose takes a number from -24 to 24, not '25'"},
    {hw,
     {"--song", "s.mid", "--record", "r", "--channel", "0"},
     "--channel takes a number from 1 to 16, not '0'"},
    {simu,
     {"--song", "s.mid", "--record", "r", "--min-repeat", "0"},
     "--min-repeat takes a number of increments from 1 to 1000000000 or the bridge of "
     "paper between two holes of one track, above 0 and at most 1000 mm (such as "
     "2.8mm), not '0'"},
    {hw,
     {"--song", "s.mid", "--record", "r", "--increment", "x"},
     "--increment takes a time from 1 to 1000000000 us (such as 120000, 60ms or 0.06s) "
     "or "
     "the paper's speed (such as 35.56mm/s or tempo70), not 'x'"},
    {hw,
     {"--song", "s.mid", "--record", "r", "--from", "-1"},
     "--from takes a number from 0 to 1000000000000000000, not '-1'"},
    {hw,
     {"--song", "s.mid", "--record", "r", "--steps", "3"},
     "--steps goes with --travel or --feed"},
    {hw, {"--latency", "--steps", "5"}, "--steps goes with --travel or --feed"},
    {hw, {"--step-time", "5"}, "--step-time goes with --travel or --feed"},
    {hw,
     {"--travel"},
     "--travel needs --record FILE, or --steps N and --step-time TICKS"},
    {simu,
     {"--feed", "3", "--steps", "4"},
     "--feed needs --record FILE, or --steps N and --step-time TICKS"},
    {hw, {"--virtual-time"}, "unknown option '--virtual-time'"},
    {hw, {"--list", "--travel"}, "--list takes no other option"},
};

TEST(Options, Refused) {
  for (const badcase &c : badcases) {
    std::vector<const char *> argv = {"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    steptestoptions o;
    std::string error;
    // An expectation and not an assertion, so one row wrongly accepted does not hide the rows
    // after it. The expected message is printed to identify the row.
    EXPECT_FALSE(
        parseoptions(static_cast<int>(argv.size()), argv.data(), c.which, o, error))
        << c.error;
    EXPECT_EQ(error, c.error);
  }
}

// -h is --help. With other words, even wrong values, it still asks for the
// help; a word that is no option of the program is the error.
TEST(Options, Help) {
  // These rows carry their own program name. The third has both a wrong timer and a stray word
  // after -h, either of which would be refused without the request for help.
  const std::vector<std::vector<const char *>> good = {
      {"steptest", "--timer", "clock", "--help"},
      {"steptest", "-h"},
      {"steptest", "--timer", "tsc", "-h", "x"},
      {"steptest", "--version", "--help"},
  };
  for (const auto &argv : good) {
    steptestoptions o;
    std::string error;
    ASSERT_TRUE(parseoptions(int(argv.size()), argv.data(), optionshardware, o, error))
        << error;
    EXPECT_TRUE(o.help);
  }
  // An unknown option is refused even when --help comes before it, so the parser cannot stop at
  // the first --help. Only the refusal is checked, not its message.
  const char *bad[] = {"steptest", "--help", "--bogus"};
  steptestoptions o;
  std::string error;
  EXPECT_FALSE(parseoptions(3, bad, optionshardware, o, error));
}

// An option given again counts as given last.
TEST(Options, LastOneCounts) {
  const char *argv[] = {"steptest",  "--timer",     "clock",    "--port",
                        "0x278",     "--timer=pit", "--port",   "0x3bc",
                        "--latency", "5",           "--latency"};
  steptestoptions o;
  std::string error;
  // The count must match the number of words in the array above, so adding or removing a word
  // means changing it too.
  ASSERT_TRUE(parseoptions(11, argv, optionshardware, o, error)) << error;
  EXPECT_EQ(o.timer, timerpit);
  EXPECT_EQ(o.port, 0x3bc);
  // The second --latency has no number, so it must bring back the default of 60 and not keep the 5
  // given before it.
  EXPECT_EQ(o.seconds, latencydefaultseconds);
}

}  // namespace
