// rollini plan: what a song punches on the roll, as text, JSON and a
// picture.
#include "plan.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "command.h"
#include "messages.h"
#include "midi.h"
#include "outputfile.h"
#include "plancmdline.h"
#include "planjson.h"
#include "planpages.h"
#include "planpdf.h"
#include "plansvg.h"
#include "plantext.h"
#include "record.h"
#include "recordfile.h"
#include "samefile.h"
#include "songfile.h"
#include "units.h"

namespace {

// The plan's options, then its own.
enum {
  planmm = planoptsin(planoptsplan),
  planpicture,
  planasjson,
  planpdfout,
  planpagesize
};
const std::vector<cmdoption> options = planoptswith(
    planoptsplan, {mmoption,
                   {"--svg", takesvalue, "OUT.svg",
                    "writes the roll as a picture, at true size with the\n"
                    "machine's sizes"},
                   {"--json", takesnothing, nullptr, "the report as one JSON object"},
                   {"--pdf", takesvalue, "OUT.pdf",
                    "writes the roll as pages to print at true size (with the\n"
                    "machine's sizes, or --mm)"},
                   {"--page", takesvalue, "SIZE",
                    "the size of --pdf's pages: a4 (the default), a3, letter\n"
                    "or WxHmm (such as 420x297mm)"}});

// A picture of the roll to write: the output, open, and the name it was
// given; none when name is nullptr.
struct pictureout {
  outputfile out;
  const char *name = nullptr;
};

// The plan of the song at songname on the record at path, the pictures
// written to svg and pdf (those named: open) and committed, then the report.
// Returns the status; the pictures are whole and named only when the report
// follows them.
int planto(pictureout *svg, pictureout *pdf, const pagesize &page, const char *songname,
           const char *path, planoptions opt, bool json) {
  unsigned char rec[recordsize];
  if (!load(path, rec)) {
    return 2;
  }
  machinesizes sizes;
  sizesfile sizesat;
  if (!loadsizesof(path, &sizes, &sizesat)) {
    return 2;
  }
  opt.sizes = sizes;
  // The pages are at true size, or not made.
  if (pdf->name != nullptr && !planlengths(plansizes(opt))) {
    machinesizes s = plansizes(opt);
    complain(
        "plan: --pdf draws the roll at true size and needs " +
        std::string(s.carriage == 0 ? "carriagemm, the millimetres of a carriage step"
                                    : "") +
        (s.carriage == 0 && s.roller == 0 ? ", and " : "") +
        (s.roller == 0 ? "rollermm, the millimetres of a roller step" : "") + ", which " +
        sizesat.path + " does not give (rollini calibrate, or --mm C,R)");
    return 2;
  }
  std::vector<finding> findings = checkrecord(rec, plansizes(opt));
  for (const finding &f : findings) {
    if (f.error) {
      fputs(checktext(path, rec, findings).c_str(), stderr);
      return 2;
    }
  }
  // A likely slip of units in the record (an increment time in ms typed as
  // us) makes the whole plan wrong: said first, and the plan is not clean;
  // so does one in --increment.
  std::string warnings = checkwarnings(path, findings);
  fputs(warnings.c_str(), stderr);
  std::string why;
  if (!planbridge(&opt, plansizes(opt), rec, sizesat.path, &why) ||
      !planspeed(&opt, plansizes(opt), rec, sizesat.path, &why)) {
    complain("plan: " + why);
    return 2;
  }
  std::string said;  // the record's, above
  std::vector<std::string> optionslips;
  slipsallowed(path, findings, opt.increment, true, &said, &optionslips);
  for (const std::string &o : optionslips) {
    complain("plan: warning: " + o);
    warnings += o;
  }
  midisong song;
  if (!loadsong(songname, &song, complain)) {
    return 2;
  }
  planresult result;
  if (!plansong(song, rec, opt, &result, &why)) {
    complain(std::string(shownas(songname)) + ": " + why);
    return 2;
  }
  if (result.noteons == 0) {
    return nonoteons(songname, song, opt.channel);
  }
  if (pdf->name != nullptr && !planpdf(pdf->out.stream, shownas(songname), path, song,
                                       rec, result, opt, page, &why)) {
    complain("plan: --pdf " + std::string(pdf->name) + ": " + why);
    return 2;
  }
  if (svg->name != nullptr) {
    plansvg(svg->out.stream, shownas(songname), path, song, rec, result, opt);
  }
  // Both named once both are whole.
  for (pictureout *p : {svg, pdf}) {
    if (p->name != nullptr && !outputcommit(&p->out, &why)) {
      complain(std::string("Cannot write ") + p->name + ": " + why);
      return 2;
    }
  }
  if (json) {
    planjson(stdout, shownas(songname), path, song, rec, result, opt);
  } else {
    plantext(stdout, shownas(songname), path, song, rec, result, opt);
  }
  if (flushed() != 0) {
    return 2;
  }
  return planclean(result) && warnings.empty() ? 0 : 1;
}

int plan(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, options, {1, 2, "SONG.mid", 1}, &line, &status)) {
    return status;
  }
  planoptions opt;
  std::string why;
  if (!planoptsread(line, 0, planoptsplan, &opt, &why)) {
    return commandusage("plan", why);
  }
  if (!takemm(line, planmm, "plan", &opt.mm)) {
    return 2;
  }
  const char *songname = line.operands[0].c_str();
  const char *path = recordoperand(line, 1);
  pictureout svg, pdf;
  const struct {
    int option;
    const char *word, *what;
    pictureout *picture;
  } pictures[] = {{planpicture, "--svg", "the picture", &svg},
                  {planpdfout, "--pdf", "the pages", &pdf}};
  for (const auto &p : pictures) {
    const std::string *name = cmdvalue(line, p.option);
    if (name == nullptr) {
      continue;
    }
    if (name->empty()) {
      return commandusage(
          "plan", std::string(p.word) + " takes the name of " + p.what + " to write");
    }
    if (isstdin(name->c_str())) {
      return commandusage(
          "plan",
          std::string(p.word) + " cannot write standard output, where the report goes");
    }
    // A picture never replaces what it is made from, nor the record's lock.
    std::string what = replacedinput(name->c_str(), songname, path);
    if (!what.empty()) {
      return commandusage(
          "plan", std::string(p.word) + " " + *name + " would replace the " + what);
    }
    p.picture->name = name->c_str();
  }
  if (svg.name != nullptr && pdf.name != nullptr &&
      (std::string(svg.name) == pdf.name || samefile(svg.name, pdf.name))) {
    return commandusage("plan", "--svg and --pdf name the same file");
  }
  pagesize page;
  pageread("a4", &page);
  const std::string *size = cmdvalue(line, planpagesize);
  if (size != nullptr && pdf.name == nullptr) {
    return commandusage("plan",
                        "--page is the size of the pages of --pdf, which is "
                        "not given");
  }
  if (size != nullptr && !pageread(*size, &page)) {
    return commandusage("plan",
                        "--page takes a4, a3, letter or WxHmm (such as 420x297mm, each "
                        "way from 120 to 5000 mm), not '" +
                            *size + "'");
  }
  // Opened before any work, so that a name that cannot take a picture is
  // refused at once; given up on any failure before they are whole.
  for (pictureout *p : {&svg, &pdf}) {
    if (p->name != nullptr && !outputopen(&p->out, p->name, 0, &why)) {
      complain(std::string("Cannot write ") + p->name + ": " + why);
      outputdrop(&svg.out);
      return 2;
    }
  }
  status = planto(&svg, &pdf, page, songname, path, opt, cmdhas(line, planasjson));
  outputdrop(&svg.out);  // nothing once it is whole and named
  outputdrop(&pdf.out);
  return status;
}

}  // namespace

extern const command plancommand = {
    "plan",
    "plan SONG.mid [FILE] [--transpose N] [--channel N] [--fold]\n"
    "                    [--min-repeat K | Bmm] [--increment US] [--mm C,R]\n"
    "                    [--held | --struck] [--chain N]\n"
    "                    [--svg OUT.svg] [--pdf OUT.pdf [--page SIZE]] [--json]\n",
    "  plan    what SONG.mid (\"-\" for standard input) punches: each note-on's\n"
    "          increment and hole, notes missing (--fold: moved by octaves to a\n"
    "          hole), a hole struck twice in one increment (merged) or again\n"
    "          within K - 1 increments (too close, K default 2; or leaving a\n"
    "          bridge of paper under B mm), the shortest repeat, the roll's\n"
    "          length and the paper's speed (with the machine's sizes, or\n"
    "          --mm) and the punching time; --increment US in place of the\n"
    "          record's increment time; --held punches each note as a chain\n"
    "          to its note-off (the default with held = yes in the sizes\n"
    "          file), --struck as one punch, and a pedal's hole (sustainhole,\n"
    "          softhole) is held while it is down; --svg writes the roll as a\n"
    "          picture, at true size with the sizes, --pdf as pages to print\n"
    "          at true size (--page a4, a3, letter or WxHmm; a4 if not given),\n"
    "          --json the report as JSON; exit 1 on any finding or slip of\n"
    "          units\n",
    plan};
