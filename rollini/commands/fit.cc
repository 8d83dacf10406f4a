// rollini fit: which note-ons of a song have no hole, as the song is and
// transposed.
#include "fit.h"

#include <cstdint>
#include <vector>

#include "command.h"
#include "messages.h"
#include "midi.h"
#include "plan.h"
#include "plancmdline.h"
#include "record.h"
#include "songfile.h"

namespace {

// The plan's options that a fit takes, alone.
const std::vector<cmdoption> options = planoptswith(planoptsfit, {});

// Status 2 stands for a wrong command line, an input that cannot be read or output that cannot be
// written; 1 for a song with missing notes or no note-ons to punch; 0 for a song whose notes all
// have holes.
int fit(int argc, char **argv) {
  cmdline line;
  int status;
  // The song is operand 0 and the record operand 1, so "-" is refused for the record and still
  // allowed for the song.
  if (!takecommandline(argc, argv, options, {1, 2, "SONG.mid", 1}, &line, &status)) {
    return status;
  }
  planoptions plan;
  std::string why;
  if (!planoptsread(line, 0, planoptsfit, &plan, &why)) {
    return commandusage("fit", why);
  }
  fitoptions opt = planfitpart(plan);
  const char *songname = line.operands[0].c_str();
  const char *path = recordoperand(line, 1);

  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 2;
  }
  // The pedals' holes, from the machine's sizes.
  machinesizes sizes;
  sizesfile sizesat;
  if (!loadsizesof(path, &sizes, &sizesat)) {
    return 2;
  }
  plan.sizes = sizes;
  // The fit's part is taken again now that plan holds the machine's sizes; the one above was made
  // before they were read.
  opt = planfitpart(plan);
  midisong song;
  if (!loadsong(songname, &song, complain)) {
    return 2;
  }
  fitresult result = fitsong(song, rec, opt);
  // Asked before missingat, because a song with nothing to punch has no note to miss, and an empty
  // list alone would read as a fit.
  if (result.noteons == 0) {
    return nonoteons(songname, song, opt.channel);
  }
  if (print(fittext(shownas(songname), path, song, result, opt)) != 0) {
    return 2;
  }
  return result.missingat.empty() ? 0 : 1;
}

}  // namespace

extern const command fitcommand = {
    "fit", "fit SONG.mid [FILE] [--transpose N] [--channel N]\n",
    "  fit     counts the note-ons of the MIDI file SONG.mid (\"-\" for standard\n"
    "          input) that have no hole, as the song is and transposed by -24\n"
    "          to +24 semitones, and lists the notes missing at N semitones\n"
    "          (default 0); channel 10 (drums) is left out unless --channel\n"
    "          takes it; counts the sustain and soft pedals' changes, and\n"
    "          says the roll's holes for them; exit 1 if any is missing or\n"
    "          none is left\n",
    fit};
