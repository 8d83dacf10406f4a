// rollini new: a first record for a new machine.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "atomicfile.h"
#include "command.h"
#include "messages.h"
#include "midi.h"
#include "newrecord.h"
#include "record.h"
#include "recordedit.h"
#include "settings.h"
#include "sizes.h"
#include "units.h"

namespace {

// Each enumerator is the index of its option in the list below, by which cmdvalue and cmdhas look
// it up. A new option goes into both lists at the same place.
enum { newscale, newnotes, newdistances, newmm, newhole, newheld };
const std::vector<cmdoption> options = {
    {"--scale", takesvalue, "NAME",
     "a built-in scale: musicbox15, musicbox20, musicbox30 or\n"
     "piano88"},
    {"--notes", takesvalue, "LIST",
     "the holes' notes, hole 1 first: names (F#4), numbers 0 to\n"
     "127, runs (F4..B5)"},
    {"--distances", takesvalue, "FIRST,PITCH",
     "hole 1 FIRST steps from the edge, each next one PITCH\n"
     "further (400,100; 6mm,2mm or 0.25in,0.1in by the machine's\n"
     "sizes)"},
    {"--mm", takesvalue, "C,R",
     "the millimetres of a carriage and of a roller step, saved as\n"
     "the machine's sizes"},
    {"--hole", takesvalue, "MM",
     "the punch's hole across, in millimetres, saved as the\n"
     "machine's size"},
    {"--held", takesnothing, nullptr,
     "the machine holds its notes (a player piano, an organ): saved\n"
     "as held = yes in its sizes file, as --scale piano88 does"}};

std::string scalenames() {
  std::string names;
  const std::vector<scale> &all = scales();
  for (size_t i = 0; i < all.size(); i++) {
    // The last name is joined with " or " and those between with a comma, so four names read "A,
    // B, C or D"; the first gets nothing before it.
    names += (i == 0                ? ""
              : i + 1 == all.size() ? " or "
                                    : ", ") +
             std::string(all[i].name);
  }
  return names;
}

// What new wrote, a line: "roll.ini: 30 holes, notes F3 to E6, at 296 to
// 3153 steps from the edge (6.01 to 64.01 mm), carriage movement limit 3251
// steps (66.00 mm)"; in mm only with the carriage's step known.
std::string wrote(const char *path, const unsigned char *rec, const machinesizes &sizes) {
  int holes = holesinuse(rec);
  const setting &nf = holefields[notefield], &df = holefields[distancefield];
  // Holes are counted from 1 here, so the last one in use has the index holes.
  int64_t first = shownvalue(df, 1, rec), last = shownvalue(df, holes, rec);
  int64_t limit = shownvalue(settingat(carriagelimit), 0, rec);
  auto mm = [&sizes](int64_t steps) { return steplength(steps, sizes.carriage, 2); };
  bool known = sizes.carriage != 0;
  std::string out = std::string(path) + ": " + std::to_string(holes) +
                    (holes == 1 ? " hole, note " : " holes, notes ") +
                    notename(int(shownvalue(nf, 1, rec)));
  if (holes > 1) {
    out += " to " + notename(int(shownvalue(nf, holes, rec)));
  }
  out += ", at " + std::to_string(first);
  if (holes > 1) {
    out += " to " + std::to_string(last);
  }
  // The singular is right only for a lone hole at step 1; two holes always make a span, which
  // takes "steps".
  out += holes == 1 && first == 1 ? " step" : " steps";
  out += " from the edge";
  if (known) {
    out += " (" + mm(first) + (holes > 1 ? " to " + mm(last) : std::string()) + " mm)";
  }
  out += ", carriage movement limit " + std::to_string(limit) + " steps";
  if (known) {
    out += " (" + mm(limit) + " mm)";
  }
  return out + "\n";
}

// Checks the whole command line first, then places the holes, takes the lock, places them again
// and saves the record and then the sizes. What it returns before editsave leaves both files as
// they were.
int makenew(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, options, {0, 1, nullptr, 0}, &line, &status)) {
    return status;
  }
  const char *path = recordoperand(line, 0);
  auto wrong = [](const std::string &what) { return commandusage("new", what); };
  const std::string *scalename = cmdvalue(line, newscale);
  const std::string *notelist = cmdvalue(line, newnotes);
  const std::string *distances = cmdvalue(line, newdistances);
  if (scalename != nullptr && notelist != nullptr) {
    return wrong("--scale and --notes exclude each other");
  }
  std::vector<int> notes;
  std::string error;
  if (notelist != nullptr && !parsenotes(*notelist, &notes, &error)) {
    return wrong("--notes: " + error);
  }
  // Either --held or the chosen scale can set this, and nothing on the command line clears it.
  bool held = cmdhas(line, newheld);
  if (scalename != nullptr) {
    for (const scale &s : scales()) {
      if (*scalename == s.name) {
        parsenotes(s.notes, &notes, &error);
        held = held || s.held;
      }
    }
    // The notes are still empty only if no scale bore the name, as --scale and --notes cannot both
    // be given.
    if (notes.empty()) {
      return wrong("--scale: no scale '" + *scalename + "' (" + scalenames() + ")");
    }
  }
  // With neither --scale nor --notes the first built-in scale stands in, so that place has a
  // number of holes to work with, also when --distances comes alone.
  if (notes.empty() && notelist == nullptr) {
    parsenotes(scales()[0].notes, &notes, &error);
  }

  planscale mm;
  if (!takemm(line, newmm, "new", &mm)) {
    return 2;
  }
  const std::string *holemm = cmdvalue(line, newhole);
  // 0 means that no --hole was given; it cannot be confused with a typed value, because readhole
  // refuses 0.
  uint64_t hole = 0;
  if (holemm != nullptr && !readhole(*holemm, &hole)) {
    return wrong("--hole " + holefault(*holemm));
  }

  int64_t first = defaultfirst, pitch = defaultpitch;
  const int64_t most = holefields[distancefield].max;
  const char form[] =
      "--distances takes FIRST,PITCH, each a number of steps from 1 or a length "
      "such as 6mm, as 400,100 or 6mm,2mm; not '";
  typedvalue typed[2];
  std::string why;
  size_t comma = distances != nullptr ? distances->find(',') : std::string::npos;
  // FIRST and PITCH are only read here, not yet turned into steps: a length in millimetres or
  // inches needs the carriage's step, which place loads.
  if (distances != nullptr &&
      (comma == std::string::npos ||
       !readtyped(distances->substr(0, comma), carriagevalue, "FIRST", &typed[0], &why) ||
       !readtyped(distances->substr(comma + 1), carriagevalue, "PITCH", &typed[1],
                  &why))) {
    return wrong(form + *distances + "'");
  }

  // The sizes this record's machine has, and those given here; the holes
  // placed by them. Once before the lock, so that a wrong command line is
  // one before anything is touched, and again under it, with the sizes as
  // the lock holds them: a calibrate may have saved new ones until then.
  const int holes = static_cast<int>(notes.size());
  machinesizes made;
  sizesfile sizesat;
  std::vector<int64_t> at;
  int64_t limit = 0;
  std::string warnings;
  // Fills made, sizesat, at, limit and warnings, and returns 0 or the exit status after its
  // message. It runs twice, so it has to start each of them afresh and must not lean on what the
  // first run left.
  auto place = [&]() {
    machinesizes sizes;
    if (!loadsizesof(path, &sizes, &sizesat)) {
      return 2;
    }
    // What was given on the command line goes over the sizes read from the file; sizes not given
    // keep the file's values, so that saving made does not lose them.
    made = withmm(sizes, mm);
    if (hole != 0) {
      made.hole = hole;
    }
    if (held) {
      made.held = 1;
    }
    // Without this the second run would add the same rounding warnings once more.
    warnings.clear();
    if (distances != nullptr) {
      int64_t *value[2] = {&first, &pitch};
      for (int i = 0; i < 2; i++) {
        std::string rounded;
        if (!convertvalue(typed[i], carriagevalue, made, sizesat.path.c_str(), 0,
                          value[i], &rounded, &why)) {
          return wrong("--distances " + why);
        }
        // A length can come out below one step or past the field's range even though it was typed
        // well, so the range is checked on the steps, and the message shows the steps that a
        // length gave.
        if (*value[i] < 1 || *value[i] > most) {
          return wrong(
              form + *distances + "'" +
              (typed[i].unit == unitmm || typed[i].unit == unitin
                   ? " (" + typed[i].text + " is " + std::to_string(*value[i]) + " steps)"
                   : std::string()));
        }
        if (!rounded.empty()) {
          warnings += "new: warning: --distances " + rounded + "\n";
        }
      }
    }
    // Each hole at its own nearest step, FIRST + (K - 1) PITCH as given, so
    // that the steps' rounding does not add up across the holes.
    at.clear();
    // The limit lies one PITCH past the last hole: with 400,100 and 15 holes, the holes lie at 400
    // to 1800 and the limit at 1900.
    limit = first + int64_t{holes} * pitch;
    if (distances == nullptr) {
      for (int k = 0; k < holes; k++) {
        at.push_back(first + int64_t{k} * pitch);
      }
    } else {
      // An unknown carriage step is 0, which would make the divisor d below 0 too; 1 takes its
      // place.
      uint64_t pm = made.carriage == 0 ? 1 : made.carriage;
      midiwide n0 = carriagefraction(typed[0], pm), n1 = carriagefraction(typed[1], pm);
      midiwide d = midiwide(picometres) * pm;
      auto nearest = [&](int k) {
        // Twice the fraction plus d, over 2d, rounds to the nearest step, a half upwards. With
        // FIRST 10 and PITCH 10.4 steps, k = 5 gives 62, where adding a rounded pitch of 10 five
        // times would give 60.
        return int64_t((2 * (n0 + uint64_t(k) * n1) + d) / (2 * d));
      };
      for (int k = 0; k < holes; k++) {
        at.push_back(nearest(k));  // FIRST and PITCH are at most 10^9 steps
      }
      limit = nearest(holes);
    }
    std::string given = distances != nullptr
                            ? *distances
                            : std::to_string(first) + "," + std::to_string(pitch);
    // back() must not be called on an empty list, hence the test.
    int64_t last = holes > 0 ? at.back() : first;
    // PITCH is at least one step, so the limit is never short of the last hole, and this one test
    // bounds every distance as well.
    if (limit > most) {
      return wrong("--distances " + given + ": hole " + std::to_string(holes) +
                   " would lie at " + std::to_string(last) +
                   " and the carriage limit at " + std::to_string(limit) + ", past " +
                   holefields[distancefield].range);
    }
    // Applies only when all 128 holes are in use. 400,100 puts hole 128 at 13100, which is 51 *
    // 256 + 44, and is refused; 256,256 puts it at 32768, which is 128 * 256, and passes.
    if (holes == holecount && (last & 0xFF) != 0) {
      return wrong("--distances " + given + ": hole 128 would lie at " +
                   std::to_string(last) +
                   ", but the record keeps only the upper three bytes of its distance, "
                   "so it must be a multiple of 256");
    }
    return 0;
  };
  if ((status = place()) != 0) {
    return status;
  }

  unsigned char rec[recordsize];
  recordedit edit;
  std::string message;
  // An existing record ends the run here with status 1, as new never replaces a file.
  if (editbegin(path, program, editmakeonly, true, rec, &edit, &message) != 0) {
    complain(message);
    return 1;
  }
  if ((status = place()) != 0) {
    return status;
  }
  // The sizes file is written only when the command line gave something for it; a scale that holds
  // its notes counts as that.
  bool sizesgiven = mm.given || hole != 0 || held;
  if (sizesgiven) {
    // Asked before the record is saved, so that a sizes file that cannot be updated stops the run
    // while there is nothing to take back.
    why = whynosavesizes(sizesat);
    if (!why.empty()) {
      complain(cannotupdate(sizesat.path.c_str(), why));
      return 1;
    }
  }
  // Printed once, after the second placing, whose steps are the ones saved.
  complain(warnings);
  // --mm, --hole and --held do not change the record itself, so with these alone it is still the
  // default one.
  if (scalename == nullptr && notelist == nullptr && distances == nullptr) {
    defaultrecord(rec);
  } else {
    // The casts to 32 bits lose nothing: place has refused a limit above the field's range, and no
    // hole lies past the limit.
    newrecordat(notes, std::vector<int32_t>(at.begin(), at.end()),
                static_cast<int32_t>(limit), rec);
  }
  // The record first, then the sizes: sizes that are not saved (failed,
  // changed meanwhile, or a stop signal first) take the new record away
  // again, so that the run leaves both files as they were or both written.
  // Once the record is made the stop signals are held; the sizes' save
  // takes one that came meanwhile as its stop.
  status = editsave(edit, rec, &message);
  if (status != 0) {
    complain(message);
    return status;
  }
  if (sizesgiven) {
    struct stat madest;
    // Taken between the two saves, so that unmakefile can be told which file this run made. If
    // lstat fails there is nothing to tell it by, and the record is left in place.
    bool known = lstat(path, &madest) == 0;
    int stopsignal;
    saveresult r = savesizes(sizesat, made, edit.target.c_str(), &stopsignal);
    status = saveended(r, stopsignal, sizesat.path.c_str(), &message);
    if (status != 0) {
      if (known) {
        unmakefile(path, madest);
      }
      complain(message);
      return status;
    }
  }
  // Both files are saved by now; if the line cannot be printed, the status is 1 and they stay.
  if (print(wrote(path, rec, made)) != 0) {
    return 1;
  }
  // There is no earlier record, hence nullptr, and the same sizes stand on both sides. A slip
  // gives status 1 with the record kept.
  return changechecked(path, nullptr, made, rec, made);
}

}  // namespace

extern const command newcommand = {
    "new",
    "new [FILE] [--scale NAME | --notes LIST] [--distances FIRST,PITCH]\n"
    "                    [--mm C,R] [--hole MM] [--held]\n",
    "  new     writes a first record; never replaces a file. Without options\n"
    "          the 88 keys of a piano; --scale musicbox15, musicbox20,\n"
    "          musicbox30 or piano88, or --notes C4,D4,G4 (names, numbers 0 to\n"
    "          127, runs such as F4..B5), hole 1 first; --distances puts hole 1\n"
    "          FIRST steps from the edge and each next one PITCH further\n"
    "          (default 400,100; 6mm,2mm in millimetres or 0.25in,0.1in in\n"
    "          inches, by the machine's sizes); the carriage limit is then\n"
    "          one PITCH past the last hole; --mm and --hole are saved as the\n"
    "          machine's sizes, and --held (as piano88) as held = yes, its\n"
    "          notes held; says what it wrote (the holes, their notes, their\n"
    "          span and the limit); exit 1 when check finds a slip in it, the\n"
    "          record saved\n",
    makenew};
