/*
 * Turns the words of a command line into planoptions. planoptsadd or planoptswith lays out the
 * rows of a set as a table; planoptsread maps an option's index in that table back to its row with
 * planoptnth and has planopttake store the value. The row number ties these together: it indexes
 * planopts and numbers, and picks the bit of a set and the case of the switch. A bridge of paper
 * or a paper speed is only kept while reading; planbridge and planspeed turn it into increments or
 * microseconds afterwards, with the sizes and the record at hand.
 */
#include "plancmdline.h"

#include <cstdint>

#include "fit.h"
#include "midi.h"
#include "record.h"
#include "units.h"

const cmdoption planopts[planoptcount] = {
    {"--transpose", takesvalue, "N", "the song transposed by N semitones (-24 to 24; 0)"},
    {"--channel", takesvalue, "N",
     "the note-ons of MIDI channel N alone (1 to 16); without it\n"
     "those of every channel but 10, the drums"},
    {"--fold", takesnothing, nullptr,
     "a note with no hole moved by octaves to one that has"},
    {"--min-repeat", takesvalue, "K | Bmm",
     "a punch fewer than K increments (2) after its hole's last is\n"
     "too close; or one that leaves a bridge of paper under B mm\n"
     "(such as 2.8mm or 0.11in, with the machine's sizes)"},
    {"--increment", takesvalue, "US",
     "increments of US microseconds (1 to 1000000000; also 60ms,\n"
     "0.06s, the paper's speed 35.56mm/s or tempo70) in place of\n"
     "the record's increment time"},
    {"--held", takesnothing, nullptr,
     "each note held: a chain of punches from its note-on to its\n"
     "note-off, as a player piano or an organ plays it (the\n"
     "default with held = yes in the sizes file)"},
    {"--struck", takesnothing, nullptr,
     "each note struck: one punch, as a music box plays it (the\n"
     "default without held = yes)"},
    {"--chain", takesvalue, "N",
     "the punches of a held note's or a pedal's chain N\n"
     "increments apart (1 to 1000000000; 1, a slot)"},
    {"--keep-close", takesnothing, nullptr, "the punches too close kept, not left out"},
    {"--force", takesnothing, nullptr,
     "a record in which rollini check warns of a likely slip of\n"
     "units (or an --increment that is one) used all the same"},
};

namespace {

// The limits of the rows that take a whole number; {0, 0} for the others
// (--min-repeat reads its own).
struct limits {
  // Both ends are allowed values. planopttake reads a row as a number only when lo is below hi.
  int64_t lo, hi;
};
// Indexed by row like planopts, so a new row needs an entry at the same place in both.
const limits numbers[planoptcount] = {
    {-fitspan, fitspan},
    {1, midichannels},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
    {1, int64_t(planlimit)},
    {0, 0},
    {0, 0},
};

bool takenumber(int row, const std::string &value, int64_t *v, std::string *error) {
  const limits &l = numbers[row];
  if (cmdnumber(value, l.lo, l.hi, v)) {
    return true;
  }
  *error = std::string(planopts[row].name) + " takes a number from " +
           std::to_string(l.lo) + " to " + std::to_string(l.hi) + ", not '" + value + "'";
  return false;
}

// A value with a unit goes to minbridge, a bare count to minrepeat: "2.8mm" is read as the length
// 2.8, "3" as three increments. A length that readmm refuses is not tried as a count but falls
// through to the message.
bool takeminrepeat(const std::string &value, planoptions *opt, std::string *error) {
  const std::string mm = "mm";
  int64_t k;
  uint64_t bridge;
  std::string bridgemm;  // the bridge in millimetres, as typed or from inches
  bool length = value.size() > mm.size() &&
                value.compare(value.size() - mm.size(), mm.size(), mm) == 0;
  if (inchesasmm(value, &bridgemm)) {
    length = true;
  } else if (length) {
    bridgemm = value.substr(0, value.size() - mm.size());
  }
  if (length && readmm(bridgemm, &bridge) == mmok) {
    opt->minbridge = bridge;
    return true;
  }
  if (!length && cmdnumber(value, 1, int64_t(planlimit), &k)) {
    opt->minrepeat = uint64_t(k);
    // Drops a bridge given earlier, which planbridge would otherwise turn into increments and
    // write over this count.
    opt->minbridge = 0;
    return true;
  }
  *error = "--min-repeat takes a number of increments from 1 to " +
           std::to_string(planlimit) +
           " or the bridge of paper between two holes of one track, above 0 and at "
           "most 1000 mm (such as 2.8mm), not '" +
           value + "'";
  return false;
}

// What --increment takes, for the message of a value it does not.
std::string incrementform(const std::string &value) {
  return "--increment takes a time from 1 to " + std::to_string(planlimit) +
         " us (such as 120000, 60ms or 0.06s) or the paper's speed (such as "
         "35.56mm/s or tempo70), not '" +
         value + "'";
}

// A time is converted at once, so 60ms is stored as 60000; a speed waits in incrementspeed for
// planspeed.
bool takeincrement(const std::string &value, planoptions *opt, std::string *error) {
  typedvalue t;
  std::string why, note;
  int64_t us;
  if (!readtyped(value, incrementvalue, "--increment", &t, &why)) {
    *error = incrementform(value);
    return false;
  }
  // Forgets a speed given earlier, or planspeed would later replace the time given last.
  opt->incrementspeed = typedvalue();
  if (needsrollersteps(t)) {
    // A speed is not converted here, so the range check below never sees it; one without digits or
    // below zero is refused now.
    if (t.digits == 0 || t.negative) {
      *error = incrementform(value);
      return false;
    }
    opt->incrementspeed = t;
    // Zero stands for no time given by option, until planspeed fills it in.
    opt->increment = 0;
    return true;
  }
  // A plain time needs no machine sizes or roller steps, hence the empty ones. us is compared only
  // after the conversion has succeeded.
  if (!convertvalue(t, incrementvalue, machinesizes(), "", 0, &us, &note, &why) ||
      us < 1 || us > int64_t(planlimit)) {
    *error = incrementform(value);
    return false;
  }
  opt->increment = uint64_t(us);
  return true;
}

}  // namespace

// The size before appending is the index of the first row added, so the table may already hold
// other options.
int planoptsadd(std::vector<cmdoption> *table, unsigned set) {
  int first = static_cast<int>(table->size());
  for (int k = 0; k < planoptcount; k++) {
    if ((set & 1u << k) != 0) {
      table->push_back(planopts[k]);
    }
  }
  return first;
}

std::vector<cmdoption> planoptswith(unsigned set, const std::vector<cmdoption> &own) {
  std::vector<cmdoption> table;
  planoptsadd(&table, set);
  table.insert(table.end(), own.begin(), own.end());
  return table;
}

// The count goes down only on rows in the set, as && skips n-- for the others. With planoptssong,
// n = 8 is used up by rows 0 to 7, row 8 is not in the set, and row 9 is returned. Past the last
// row the result is -1.
int planoptnth(unsigned set, int n) {
  for (int k = 0; k < planoptcount; k++) {
    if ((set & 1u << k) != 0 && n-- == 0) {
      return k;
    }
  }
  return -1;
}

// row must be a real row, from 0 to planoptcount - 1, since it indexes numbers before the switch
// can turn it away.
bool planopttake(int row, const std::string &value, planoptions *opt,
                 std::string *error) {
  int64_t v = 0;
  if (numbers[row].lo < numbers[row].hi && !takenumber(row, value, &v, error)) {
    return false;
  }
  switch (row) {
    case planopttranspose:
      opt->transpose = static_cast<int>(v);
      break;
    case planoptchannel:
      opt->channel = static_cast<int>(v);
      break;
    case planoptfold:
      opt->fold = true;
      break;
    case planoptminrepeat:
      return takeminrepeat(value, opt, error);
    case planoptincrement:
      return takeincrement(value, opt, error);
    case planoptheld:
    case planoptstruck:
      // Both flags write the one field, so the later of the two on the line counts.
      opt->held = row == planoptheld ? 1 : 0;
      break;
    case planoptchain:
      opt->chain = static_cast<uint64_t>(v);
      break;
    case planoptkeepclose:
      opt->leaveclose = false;
      break;
    case planoptforce:
      opt->force = true;
      break;
    default:
      return false;
  }
  return true;
}

bool planoptsread(const cmdline &line, int first, unsigned set, planoptions *opt,
                  std::string *error) {
  for (const cmdgiven &g : line.options) {
    // Options before first, or past the rows of the set, are the command's own: they get -1 and
    // are passed over.
    int row = g.option < first ? -1 : planoptnth(set, g.option - first);
    if (row >= 0 && !planopttake(row, g.value, opt, error)) {
      return false;
    }
  }
  return true;
}

bool planbridge(planoptions *opt, const machinesizes &sizes, const unsigned char *rec,
                const std::string &sizesname, std::string *why) {
  if (opt->minbridge == 0) {
    return true;
  }
  if (sizes.roller == 0 || sizes.hole == 0) {
    *why = "--min-repeat " + mmtext(opt->minbridge) + "mm needs " +
           (sizes.roller == 0 ? "rollermm, the millimetres of a roller step" : "") +
           (sizes.roller == 0 && sizes.hole == 0 ? ", and " : "") +
           (sizes.hole == 0 ? "holemm, the punch's hole across" : "") + ", which " +
           sizesname + " does not give (rollini calibrate)";
    return false;
  }
  // The product is the paper's advance in one increment, widened before multiplying so that it is
  // not cut to 64 bits. minbridge stays set, and the JSON report still gives it.
  opt->minrepeat =
      planminrepeatof(opt->minbridge, sizes.hole,
                      midiwide(uint64_t(longat(rec, rollersteps))) * sizes.roller);
  return true;
}

bool planspeed(planoptions *opt, const machinesizes &sizes, const unsigned char *rec,
               const std::string &sizesname, std::string *why) {
  const typedvalue &t = opt->incrementspeed;
  if (!needsrollersteps(t)) {
    return true;
  }
  int64_t us;
  std::string note;
  if (!convertvalue(t, incrementvalue, sizes, sizesname.c_str(), longat(rec, rollersteps),
                    &us, &note, why)) {
    *why = "--increment " + *why;
    return false;
  }
  // The range can only be checked here for a speed: paper that advances 2.4 mm an increment at 40
  // mm/s takes 60000 us, but a very slow speed can go past the limit.
  if (us < 1 || us > int64_t(planlimit)) {
    *why = "--increment " + t.text + " is " + std::to_string(us) +
           " us an increment, past 1 to " + std::to_string(planlimit);
    return false;
  }
  opt->increment = uint64_t(us);
  return true;
}
