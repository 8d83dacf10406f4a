// rollini arrange: the song as the roll will punch it, written as a MIDI
// file.
#include "arrange.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check.h"
#include "command.h"
#include "messages.h"
#include "midi.h"
#include "outputfile.h"
#include "plan.h"
#include "plancmdline.h"
#include "record.h"
#include "reporttext.h"
#include "sizes.h"
#include "songfile.h"

namespace {

// The plan's options alone.
const std::vector<cmdoption> options = planoptswith(planoptsarrange, {});

// The arrangement of the song at songname on the record at path, written to
// out (open, for outname). Returns the status; out is whole and named only
// when the report follows it.
int arrangeto(outputfile *out, const char *outname, const char *songname,
              const char *path, planoptions opt) {
  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 2;
  }
  // The machine's sizes: whether its notes are held, its pedals' holes (the
  // record checked with them, as plan checks it).
  machinesizes sizes;
  sizesfile sizesat;
  if (!loadsizesof(path, &sizes, &sizesat)) {
    return 2;
  }
  opt.sizes = sizes;
  std::vector<finding> findings = checkrecord(rec, sizes);
  for (const finding &f : findings) {
    if (f.error) {
      fputs(checktext(path, rec, findings).c_str(), stderr);
      return 2;
    }
  }
  // --min-repeat as a length and --increment as a speed take the sizes too.
  std::string why;
  if (!planbridge(&opt, sizes, rec, sizesat.path, &why) ||
      !planspeed(&opt, sizes, rec, sizesat.path, &why)) {
    complain("arrange: " + why);
    return 2;
  }
  // A likely slip of units, in the record or in --increment, makes a song
  // that no one meant: said, and refused unless --force.
  std::string slips;
  std::vector<std::string> optionslips;
  bool allowed =
      slipsallowed(path, findings, opt.increment, opt.force, &slips, &optionslips);
  fputs(slips.c_str(), stderr);
  for (const std::string &o : optionslips) {
    complain("arrange: warning: " + o);
  }
  if (!allowed) {
    complain(
        "arrange: nothing written for the likely slip of units above (--force writes "
        "the song all the same)");
    return 1;
  }
  midisong song;
  if (!loadsong(songname, &song, complain)) {
    return 2;
  }
  arrangement a;
  if (!arrangesong(song, shownas(songname), path, rec, opt, &a, &why)) {
    complain(std::string(shownas(songname)) + ": " + why);
    return 2;
  }
  if (a.plan.noteons == 0) {
    return nonoteons(songname, song, opt.channel);
  }
  // The song must stay one that fit and plan read back.
  if (a.size > songlimit) {
    complain(std::string(shownas(songname)) + ": the arranged song would be " +
             number(a.size) + " bytes, past the " + std::to_string(songlimit >> 20) +
             " MiB a song may have; nothing written");
    return 2;
  }
  arrangewrite(out->stream, song, rec, opt, a);
  const char *shown = isstdin(outname) ? "stdout" : outname;
  if (!outputcommit(out, &why)) {
    complain(std::string("Cannot write ") + shown + ": " + why);
    return 2;
  }
  std::string report = arrangetext(shownas(songname), path, shown, song, rec, a, opt);
  // With the song on standard output, the report goes to standard error.
  if (isstdin(outname)) {
    fputs(report.c_str(), stderr);
  } else {
    fputs(report.c_str(), stdout);
    if (flushed() != 0) {
      return 2;
    }
  }
  return arrangewhole(a, opt) ? 0 : 1;
}

int arrange(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, options, {1, 3, "SONG.mid", 2}, &line, &status)) {
    return status;
  }
  if (line.operands.size() < 2) {
    return commandusage("arrange", "missing OUT.mid operand");
  }
  // The punches too close are left out unless --keep-close keeps them.
  planoptions opt = arrangeplan();
  std::string why;
  if (!planoptsread(line, 0, planoptsarrange, &opt, &why)) {
    return commandusage("arrange", why);
  }
  const char *songname = line.operands[0].c_str();
  const char *outname = line.operands[1].c_str();
  const char *path = recordoperand(line, 2);
  // The song never replaces what it is made from, nor the record's lock.
  std::string what = replacedinput(outname, songname, path);
  if (!what.empty()) {
    return commandusage("arrange",
                        std::string(isstdin(outname) ? "standard output" : outname) +
                            " would replace the " + what);
  }
  // Opened before any work, so that a name that cannot take the song is
  // refused at once; given up on any failure before it is whole.
  outputfile out;
  if (!outputopen(&out, outname, outputmaystdout | outputbinary, &why)) {
    complain(std::string("Cannot write ") + (isstdin(outname) ? "stdout" : outname) +
             ": " + why);
    return 2;
  }
  status = arrangeto(&out, outname, songname, path, opt);
  outputdrop(&out);  // nothing once it is whole and named
  return status;
}

}  // namespace

extern const command arrangecommand = {
    "arrange",
    "arrange SONG.mid OUT.mid [FILE] [--transpose N] [--channel N]\n"
    "                       [--fold] [--min-repeat K | Bmm] [--increment US]\n"
    "                       [--held | --struck] [--chain N] [--keep-close]\n"
    "                       [--force]\n",
    "  arrange writes OUT.mid (\"-\" for standard output), the song as the roll\n"
    "          punches it: a note-on for each punch of the plan (of each chain,\n"
    "          with held notes), with the note of its hole, on the record's\n"
    "          channel, at the start of its increment, off one increment after\n"
    "          its last punch; each pedal's press as its controller at 127,\n"
    "          then 0; merged note-ons are one, missing ones and punches too\n"
    "          close (unless --keep-close) are left out; plan's options; a\n"
    "          record with a likely slip of units is refused (status 1) unless\n"
    "          --force; exit 1 if anything is left out\n",
    arrange};
