// The command lines of steptest and steptest-sim.
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The same word can be good for one program and unknown to the other (--port only for hw, --vcd
// only for simu), so each row of the tables names the program whose options it is parsed against.
const optionsfor hw = optionshardware;
const optionsfor simu = optionssim;

// One command line that must be accepted, without the program's name, and what it must leave in
// the options. The later tests have row types of their own for the latency, motion and song
// fields, so a new field needs a check there or a column here.
struct goodcase {
  optionsfor which;
  std::vector<const char *> args;
  bool list;
  int port;  // -1: not given (0x378)
  const char *parport;
  timerkind timer;
  const char *vcd;
  bool deadtimer;
};

// Both ways of writing an address are here: hex after 0x or 0X, and decimal, up to 65535 = 0xffff.
// The row with 888 gives 3*256 + 7*16 + 8 = 0x378, the default's own value, so only portgiven
// tells it from a row without --port.
const goodcase goodcases[] = {
    // No arguments: the data port at 0x378 and timer 2.
    {hw, {}, false, -1, "", timerpit, "", false},
    {hw, {"--port", "0xdc00"}, false, 0xdc00, "", timerpit, "", false},
    {hw, {"--port=0XD010", "--timer=clock"}, false, 0xd010, "", timerclock, "", false},
    {hw, {"--port", "888"}, false, 0x378, "", timerpit, "", false},
    {hw, {"--port", "65535"}, false, 0xffff, "", timerpit, "", false},
    {hw, {"--parport", "0", "--timer", "clock"}, false, -1, "0", timerclock, "", false},
    {hw,
     {"--timer", "pit", "--parport", "/dev/parport1"},
     false,
     -1,
     "/dev/parport1",
     timerpit,
     "",
     false},
    {hw, {"--list"}, true, -1, "", timerpit, "", false},
    {simu, {}, false, -1, "", timerpit, "", false},
    {simu,
     {"--timer", "clock", "--vcd", "x.vcd", "--dead-timer"},
     false,
     -1,
     "",
     timerclock,
     "x.vcd",
     true},
};

TEST(Options, Accepted) {
  for (const goodcase &c : goodcases) {
    // The program's name takes place 0, so the options start at 1 as in a real argv. Unlike a real
    // argv this one has no null pointer after the last word: parseoptions has to stop by argc
    // alone.
    std::vector<const char *> argv = {"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string line;
    for (const char *a : c.args) {
      line += std::string(" ") + a;
    }
    SCOPED_TRACE(line);
    // Declared without an initialiser, so the flags and numbers hold no defined value until
    // parseoptions writes them. A row that leaves an option out thus needs its default to be set
    // by the parser itself.
    steptestoptions o;
    std::string error;
    // ASSERT and not EXPECT: after a refusal the options are not to be used, so the comparisons
    // below would mean nothing.
    ASSERT_TRUE(
        parseoptions(static_cast<int>(argv.size()), argv.data(), c.which, o, error))
        << error;
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.list, c.list);
    EXPECT_EQ(o.portgiven, c.port >= 0);
    // The port keeps its default 0x378 even when --parport is given; parport being non-empty is
    // what says that the port is not used.
    EXPECT_EQ(o.port, c.port >= 0 ? c.port : 0x378);
    EXPECT_EQ(o.parport, c.parport);
    EXPECT_EQ(o.timer, c.timer);
    EXPECT_EQ(o.vcd, c.vcd);
    EXPECT_EQ(o.deadtimer, c.deadtimer);
  }
}

// The latency test's options and --record. SECONDS after --latency is
// taken only when it is a number.
TEST(Options, LatencyAndRecord) {
  struct latencycase {
    optionsfor which;
    std::vector<const char *> args;
    bool latency;
    int64_t seconds;
    int32_t period;
    const char *record, *histogram;
    int port;
  };
  // 60 and 1193 are written out, so a change of latencydefaultseconds or latencydefaultperiod
  // shows up here, and they are expected even without --latency. In "--latency --port 0x278" the
  // word after --latency is no number, so it stays an option and the length stays 60. "--histogram
  // h.csv --latency 2" has the dependent option first: whether two options go together can be
  // judged only after the last word is read.
  const latencycase cases[] = {
      {hw, {}, false, 60, 1193, "", "", -1},
      {hw, {"--latency"}, true, 60, 1193, "", "", -1},
      {hw, {"--latency", "5", "--timer", "clock"}, true, 5, 1193, "", "", -1},
      {hw, {"--latency=86400", "--period=119"}, true, 86400, 119, "", "", -1},
      {hw, {"--latency", "--port", "0x278"}, true, 60, 1193, "", "", 0x278},
      {simu, {"--latency", "--record", "roll.ini"}, true, 60, 1193, "roll.ini", "", -1},
      {hw, {"--record=x.ini"}, false, 60, 1193, "x.ini", "", -1},
      {simu, {"--histogram", "h.csv", "--latency", "2"}, true, 2, 1193, "", "h.csv", -1},
  };
  for (const latencycase &c : cases) {
    std::vector<const char *> argv = {"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The first word is enough to name the row, but several rows share it. The test for empty is
    // needed since args[0] of an empty vector is undefined.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    steptestoptions o;
    std::string error;
    ASSERT_TRUE(
        parseoptions(static_cast<int>(argv.size()), argv.data(), c.which, o, error))
        << error;
    EXPECT_EQ(o.latency, c.latency);
    EXPECT_EQ(o.seconds, c.seconds);
    EXPECT_EQ(o.period, c.period);
    EXPECT_EQ(o.record, c.record);
    EXPECT_EQ(o.histogram, c.histogram);
    EXPECT_EQ(o.port, c.port >= 0 ? c.port : 0x378);
  }
}

// One command line that must be refused, with the whole message expected for it. Changing the
// wording of a message in the parser means changing it here too.
struct badcase {
  optionsfor which;
  std::vector<const char *> args;
  const char *error;
};

// Joins its argument to the text around it as adjacent string literals, so the argument must
// itself be a literal and not a variable.
#define NOTADDR(a) \
  "--port: '" a "' is not an I/O address (0x1 to 0xffff in hex, or 1 to 65535)"

// Many rows sit one step outside a range: 65536 for a port or a period, 1000001 rounds, 2147483648
// ticks where steptime is an int32_t. Twenty nines overflow even 64 bits and must not wrap into a
// valid port, and " 888" is refused though strtol would skip the space. "--latency 0" takes the 0
// as its value and refuses it, rather than calling it an unexpected argument. "--list --travel"
// also lacks a record, so it fixes which of the two messages comes first.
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
     "--min-repeat takes a number from 1 to 1000000000, not '0'"},
    {hw,
     {"--song", "s.mid", "--record", "r", "--increment", "x"},
     "--increment takes a number from 1 to 1000000000, not 'x'"},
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

// Runs each bad row through the parser and compares the complete message. The checks are EXPECT,
// so one row wrongly accepted does not hide the rows after it, and the expected message serves as
// the row's name in the output.
TEST(Options, Refused) {
  for (const badcase &c : badcases) {
    std::vector<const char *> argv = {"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    steptestoptions o;
    std::string error;
    EXPECT_FALSE(
        parseoptions(static_cast<int>(argv.size()), argv.data(), c.which, o, error))
        << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(Options, Motion) {
  // The columns rounds, feed and steps are separate from travel because 0 stands for "not given"
  // in them. Rounds is expected to be 0 without --travel and 1 with --travel alone.
  struct motioncase {
    optionsfor which;
    std::vector<const char *> args;
    bool travel;
    int64_t rounds, feed, steps;
    int32_t steptime;
    bool half, measure, sweep, virtualtime;
  };
  // The step count and time come either from a record or from --steps with --step-time, so each
  // moving row has --record or both of those. With "--feed 3 --record r --steps 2" the steps are 2
  // while steptime stays 0, which leaves the time to the record.
  const motioncase cases[] = {
      {hw, {}, false, 0, 0, 0, 0, false, false, false, false},
      {hw, {"--travel", "--record", "r"}, true, 1, 0, 0, 0, false, false, false, false},
      {hw,
       {"--travel=4", "--sweep", "--measure", "--half", "--steps", "10", "--step-time",
        "100"},
       true,
       4,
       0,
       10,
       100,
       true,
       true,
       true,
       false},
      {hw,
       {"--feed", "3", "--record", "r", "--steps", "2"},
       false,
       0,
       3,
       2,
       0,
       false,
       false,
       false,
       false},
      {simu,
       {"--travel", "7", "--record", "r", "--virtual-time"},
       true,
       7,
       0,
       0,
       0,
       false,
       false,
       false,
       true},
      // Given again, the last counts: --travel alone is one round.
      {hw,
       {"--travel", "3", "--record", "r", "--travel"},
       true,
       1,
       0,
       0,
       0,
       false,
       false,
       false,
       false},
  };
  for (const motioncase &c : cases) {
    std::vector<const char *> argv = {"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    steptestoptions o;
    std::string error;
    ASSERT_TRUE(
        parseoptions(static_cast<int>(argv.size()), argv.data(), c.which, o, error))
        << error;
    EXPECT_EQ(o.travel, c.travel);
    EXPECT_EQ(o.rounds, c.rounds);
    EXPECT_EQ(o.feed, c.feed);
    EXPECT_EQ(o.steps, c.steps);
    EXPECT_EQ(o.steptime, c.steptime);
    EXPECT_EQ(o.half, c.half);
    EXPECT_EQ(o.measure, c.measure);
    EXPECT_EQ(o.sweep, c.sweep);
    EXPECT_EQ(o.virtualtime, c.virtualtime);
    // The expected answer is worked out from the row and not from the parsed options: true for a
    // --travel row or for a feed above 0, false for the row without arguments.
    EXPECT_EQ(motionasked(o), c.travel || c.feed > 0);
  }
}

TEST(Options, Song) {
  const char *argv[] = {"steptest",    "--song", "a.mid",        "--record",
                        "r.ini",       "--fold", "--half",       "--transpose=-12",
                        "--channel",   "3",      "--min-repeat", "4",
                        "--increment", "100000", "--from",       "17"};
  steptestoptions o;
  std::string error;
  // 16 is the number of words in argv, program name included; a word added to the array is not
  // parsed until this count goes up with it.
  ASSERT_TRUE(parseoptions(16, argv, optionshardware, o, error)) << error;
  EXPECT_EQ(o.song, "a.mid");
  EXPECT_EQ(o.record, "r.ini");
  EXPECT_TRUE(o.fold);
  EXPECT_TRUE(o.half);
  EXPECT_EQ(o.transpose, -12);
  EXPECT_EQ(o.channel, 3);
  EXPECT_EQ(o.minrepeat, 4);
  EXPECT_EQ(o.increment, 100000);
  EXPECT_EQ(o.from, 17);
  // A song is not counted as the machine's own motion, even with --half, which the two share.
  // Callers have to look at song as well, as main does when it works out moving.
  EXPECT_FALSE(motionasked(o));
  // Not given: rollini plan's defaults.
  const char *plain[] = {"steptest-sim", "--song", "a.mid", "--record", "r.ini"};
  // The same o is parsed into again on purpose of the checks below: it still holds -12, 3, 4,
  // 100000 and 17 from the first call, so the defaults appear only if parseoptions resets every
  // one of these fields.
  ASSERT_TRUE(parseoptions(5, plain, optionssim, o, error)) << error;
  EXPECT_EQ(o.transpose, 0);
  // 0 can only mean "not given" here, since --channel 0 is refused; the same holds for an
  // increment of 0. For --from, 0 is also a value the user may give.
  EXPECT_EQ(o.channel, 0);
  EXPECT_EQ(o.minrepeat, 2);
  EXPECT_EQ(o.increment, 0);
  EXPECT_EQ(o.from, 0);
  EXPECT_FALSE(o.fold || o.half);
}

// -h is --help. With other words, even wrong values, it still asks for the
// help; a word that is no option of the program is the error.
TEST(Options, Help) {
  // These rows carry the program's name themselves, so they go to the parser as they are. In the
  // last one --version comes first and help must still be set.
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
  // The unknown word stands after --help, so the parser may not return as soon as it has seen
  // --help; it has to read on to the end.
  const char *bad[] = {"steptest", "--help", "--bogus"};
  steptestoptions o;
  std::string error;
  EXPECT_FALSE(parseoptions(3, bad, optionshardware, o, error));
}

// An option given again counts as given last.
TEST(Options, LastOneCounts) {
  // Mixes the two ways of giving a value, so "--timer=pit" must override "--timer clock". The
  // closing --latency is the last word of the array: the look for a number after it has to check
  // argc first, as there is no element 11 to read.
  const char *argv[] = {"steptest",  "--timer",     "clock",    "--port",
                        "0x278",     "--timer=pit", "--port",   "0x3bc",
                        "--latency", "5",           "--latency"};
  steptestoptions o;
  std::string error;
  ASSERT_TRUE(parseoptions(11, argv, optionshardware, o, error)) << error;
  EXPECT_EQ(o.timer, timerpit);
  EXPECT_EQ(o.port, 0x3bc);
  // The second --latency has no number and brings the length back to the default; the 5 of the
  // first one is not kept.
  EXPECT_EQ(o.seconds, latencydefaultseconds);
}

}  // namespace
