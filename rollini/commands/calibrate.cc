// rollini calibrate: the machine's sizes worked out from a measured move and
// saved beside the record.
#include <cstdint>
#include <string>
#include <vector>

#include "command.h"
#include "lock.h"
#include "messages.h"
#include "record.h"
#include "recordfile.h"
#include "reporttext.h"
#include "sizes.h"
#include "units.h"

namespace {

// The values are the places of the entries in options below, and cmdvalue finds an option's value
// by them, so both lists must keep the same order: calpaper is 3 because --paper-width is the
// fourth entry.
enum { calcarriage, calroller, calhole, calpaper, calleader, caltrailer };
const std::vector<cmdoption> options = {
    {"--carriage", takesvalue, "STEPS,MM",
     "the carriage moved STEPS steps and MM millimetres were\n"
     "measured (steptest --travel --measure)"},
    {"--roller", takesvalue, "STEPS,MM",
     "the roller fed STEPS steps and MM millimetres of paper were\n"
     "measured (steptest --feed)"},
    {"--hole", takesvalue, "MM", "the punch's hole across, in millimetres"},
    {"--paper-width", takesvalue, "MM", "the paper's width, in millimetres"},
    {"--leader", takesvalue, "MM", "the blank paper before the song, in millimetres"},
    {"--trailer", takesvalue, "MM", "the blank paper after the song, in millimetres"}};

// A millimetre is 1000000000 picometres, so the largest whole part makes 10^18 pm, which still
// fits a uint64_t with the fraction added.
const uint64_t mostmoved = 1000000000;  // millimetres, before the point
const int64_t moststeps = 1000000000;

// A measured length: a decimal number of millimetres, at most nine decimals,
// above 0, in picometres.
bool readmoved(const std::string &text, uint64_t *pm) {
  // scale is the worth of the latest decimal read, starting at a whole millimetre and falling
  // tenfold before each one: "2.82" gives whole 2 and frac 800000000 + 20000000, so 2820000000 pm.
  uint64_t whole = 0, frac = 0, scale = picometres;
  size_t i = 0;
  int digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
    whole = whole * 10 + uint64_t(text[i] - '0');
    // Tested after each digit, so whole stops growing long before it could overflow, however long
    // the text. The limit itself passes.
    if (whole > mostmoved) {
      return false;
    }
  }
  if (i < text.size() && text[i] == '.') {
    int places = 0;
    for (i++; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
      // A tenth decimal is refused even when it is 0: scale would have fallen to 0 and the digit
      // would be lost unseen.
      if (++places > 9) {
        return false;
      }
      scale /= 10;
      frac += uint64_t(text[i] - '0') * scale;
    }
  }
  *pm = whole * picometres + frac;
  // digits counts both sides of the point, so "2." and ".5" pass while "." and an empty text fail.
  // Anything left after the number fails too. *pm is written even on failure, so it counts only
  // when true is returned.
  return digits > 0 && i == text.size() && *pm > 0;
}

// The millimetres of --carriage or --roller STEPS,MM as calibrate reads and
// reports them: MM, or a length in inches as millimetres.
std::string movedmm(const std::string &value) {
  size_t comma = value.find(',');
  std::string mm = comma == std::string::npos ? value : value.substr(comma + 1);
  inchesasmm(mm, &mm);
  return mm;
}

// One step's size from --carriage or --roller STEPS,MM; false after the
// usage error.
bool stepsize(const std::string &option, const std::string &value, uint64_t *pm,
              std::string *note) {
  size_t comma = value.find(',');
  int64_t steps;
  uint64_t moved;
  // The order matters: the missing comma is caught before comma is used to cut the text. The range
  // from 1 also keeps steps from being a zero divisor below.
  if (comma == std::string::npos ||
      !cmdnumber(value.substr(0, comma), 1, moststeps, &steps) ||
      !readmoved(movedmm(value), &moved)) {
    commandusage("calibrate",
                 option +
                     " takes STEPS,MM: the steps the motor moved, a whole number "
                     "from 1 to 1000000000, and the millimetres measured, above 0 "
                     "with at most nine decimals (such as 100,2.82); not '" +
                     value + "'");
    return false;
  }
  // Rounded to the nearest picometre, a half going up. Both sides are doubled so that half of an
  // odd step count is not cut off: 2.82 mm in 100 steps is (5640000000 + 100) / 200 = 28200000 pm
  // a step.
  midiwide per = (2 * midiwide(moved) + uint64_t(steps)) / (2 * uint64_t(steps));
  std::string mm = movedmm(value);
  // Less than half a picometre a step rounds to 0, as 0.000000001 mm in 3 steps does: (2 + 3) / 6
  // is 0.
  if (per == 0 || per > sizemaxmm * picometres) {
    commandusage("calibrate", option + " " + value + ": " + mm + " mm in " +
                                  std::to_string(steps) + " steps is " +
                                  (per == 0 ? "under 0.000000001" : "over 1000") +
                                  " mm a step, which no size can be");
    return false;
  }
  *pm = uint64_t(per);
  // How far the rounded step, taken over the whole move, lands from what was measured; the smaller
  // is taken from the larger, so off never goes below zero. 1 mm in 3 steps gives 333333333 pm a
  // step, 999999999 pm in all, so off is 1 pm.
  midiwide off = per * uint64_t(steps) > moved ? per * uint64_t(steps) - moved
                                               : moved - per * uint64_t(steps);
  // The caller hands the same string in for both options and adds it to its warnings after each,
  // so a note left from the carriage would be said again for the roller.
  note->clear();
  if (roundedoff(off, moved)) {
    *note = "calibrate: warning: " + option + " " + value + ": " + mm + " mm in " +
            std::to_string(steps) + " steps is " +
            decimals(moved, midiwide(steps) * picometres, 12) +
            " mm a step, rounded to " + mmtext(*pm) + " (" + percentoff(off, moved) +
            " " + (per * uint64_t(steps) > moved ? "more" : "less") + ")\n";
  }
  return true;
}

// The sizes file's key of a size.
const sizekey *keyof(uint64_t machinesizes::*size) {
  // The member pointers are compared, not the values they lead to. calibrate uses the result
  // without a test for nullptr, so a size it handles must have its entry in sizekeys.
  for (const sizekey &k : sizekeys) {
    if (k.size == size) {
      return &k;
    }
  }
  return nullptr;
}

// All values given are read and checked before the lock is taken, so a mistyped one ends the run
// with no file touched. Only then are the saved sizes loaded, changed where an option was given,
// and written back.
int calibrate(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, options, {0, 1, nullptr, 0}, &line, &status)) {
    return status;
  }
  const char *path = recordoperand(line, 0);
  const std::string *carriage = cmdvalue(line, calcarriage);
  const std::string *roller = cmdvalue(line, calroller);
  const std::string *hole = cmdvalue(line, calhole);
  // The paper's lengths, each as the sizes file takes it.
  const struct {
    const char *option;
    int index;
    uint64_t machinesizes::*size;
  } lengths[] = {{"--paper-width", calpaper, &machinesizes::paper},
                 {"--leader", calleader, &machinesizes::leader},
                 {"--trailer", caltrailer, &machinesizes::trailer}};
  bool any = carriage != nullptr || roller != nullptr || hole != nullptr;
  for (const auto &l : lengths) {
    any = any || cmdvalue(line, l.index) != nullptr;
  }
  if (!any) {
    return commandusage("calibrate",
                        "give --carriage STEPS,MM, --roller STEPS,MM, --hole MM, "
                        "--paper-width MM, --leader MM or --trailer MM");
  }
  // Holds only what this run was given. Its other members are never copied to the sizes saved, so
  // a size without an option keeps its value from the file.
  machinesizes measured;
  std::string warnings, note;
  if (carriage != nullptr) {
    if (!stepsize("--carriage", *carriage, &measured.carriage, &note)) {
      return 2;
    }
    warnings += note;
  }
  if (roller != nullptr) {
    if (!stepsize("--roller", *roller, &measured.roller, &note)) {
      return 2;
    }
    warnings += note;
  }
  if (hole != nullptr && !readhole(*hole, &measured.hole)) {
    return commandusage("calibrate", "--hole " + holefault(*hole));
  }
  for (const auto &l : lengths) {
    const std::string *given = cmdvalue(line, l.index);
    const sizekey *k = keyof(l.size);
    std::string why, mm = given != nullptr ? *given : std::string();
    inchesasmm(mm, &mm);  // a length typed in inches, as the file's mm
    if (given != nullptr && !readsize(*k, mm, &(measured.*(l.size)), &why)) {
      return commandusage("calibrate", std::string(l.option) + " " + why);
    }
  }

  // The sizes are saved under the record's lock, which needs no record.
  std::string target = filetarget(path), why;
  // Taken before the sizes are loaded and not after, so that another program that takes the same
  // lock cannot change them between the reading and the saving.
  if (lockrecord(target.c_str(), path, program, &why) != locked) {
    complain(why);
    return 1;
  }
  machinesizes sizes;
  sizesfile f;
  if (!loadsizesof(path, &sizes, &f)) {
    return 2;
  }
  why = whynosavesizes(f);
  if (!why.empty()) {
    complain(cannotupdate(f.path.c_str(), why));
    return 1;
  }
  // The sizes as loaded, kept for the old values in the report and for the comparison with the new
  // ones at the end.
  machinesizes before = sizes;
  std::string report;
  const struct {
    uint64_t machinesizes::*size;
    const std::string *given;
  } keys[] = {{&machinesizes::carriage, carriage},
              {&machinesizes::roller, roller},
              {&machinesizes::hole, hole},
              {&machinesizes::paper, cmdvalue(line, calpaper)},
              {&machinesizes::leader, cmdvalue(line, calleader)},
              {&machinesizes::trailer, cmdvalue(line, caltrailer)}};
  for (const auto &g : keys) {
    if (g.given == nullptr) {
      continue;
    }
    const sizekey &k = *keyof(g.size);
    uint64_t was = before.*g.size, now = measured.*g.size;
    sizes.*g.size = now;
    // A length as the file has it; one that takes 0 is 0 when left out.
    auto shown = [&k](uint64_t pm) {
      // For a key that does not take 0, a 0 means that the size was never set; for one that does,
      // it is a real length and is shown as such.
      if (pm == 0 && !k.zero) {
        return std::string("unknown");
      }
      return mmtext(pm) + (k.length ? "mm" : "");
    };
    report += f.path + ": " + k.key + " " + shown(was) +
              (was == now ? " (unchanged)" : " -> " + shown(now));
    // Only these two are worked out from a move, so their line also says which one. stepsize has
    // accepted the text by now, so the comma is there.
    if (g.size == &machinesizes::carriage || g.size == &machinesizes::roller) {
      size_t comma = g.given->find(',');
      report +=
          ", " + movedmm(*g.given) + " mm in " + g.given->substr(0, comma) + " steps";
    }
    report += "\n";
  }
  complain(warnings);
  int stopsignal;
  saveresult r = savesizes(f, sizes, target.c_str(), &stopsignal);
  std::string message;
  status = saveended(r, stopsignal, f.path.c_str(), &message);
  complain(message);
  // The report is printed only after a save that succeeded, as the left side skips print
  // otherwise. When print itself fails the status is 1, though the sizes are already saved.
  if (status != 0 || print(report) != 0) {
    return status != 0 ? status : 1;
  }
  // What the new sizes make of the record, when there is one to read.
  unsigned char rec[recordsize];
  // A record that cannot be loaded is no failure here: the sizes were saved without it, and there
  // is nothing to check them against.
  if (loadrecord(path, rec) != loadok) {
    return 0;
  }
  // The same rec stands for before and after, so a difference in the findings can come from the
  // sizes alone.
  return changechecked(path, rec, before, rec, sizes);
}

}  // namespace

// A const object at namespace scope is private to its file by default; extern lets the rest of the
// program refer to this one.
extern const command calibratecommand = {
    "calibrate",
    "calibrate [FILE] [--carriage STEPS,MM] [--roller STEPS,MM]\n"
    "                    [--hole MM] [--paper-width MM] [--leader MM]\n"
    "                    [--trailer MM]\n",
    "  calibrate\n"
    "          saves the machine's sizes in FILE's sizes file (roll.mm beside\n"
    "          roll.ini) from a measured move: the motor moved STEPS steps\n"
    "          and MM millimetres were measured; --hole the punch's hole\n"
    "          across; the paper's width, and the blank paper before the\n"
    "          song and after it; each MM also in inches (0.0625in); prints\n"
    "          the old and the new value; exit 1 when check finds a slip the\n"
    "          new sizes made, the sizes saved\n",
    calibrate};
