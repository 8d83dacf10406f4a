/*
 * Gathers the commands into one table and does the work they share around their own. A command's
 * entry first hands its argv to takecommandline, which parses it, answers --help and counts the
 * operands; on true the entry goes on, with takemm and recordoperand reading from the parsed line.
 * Faults of the command line go through commandusage, whose 2 becomes the exit status. The usage
 * texts are joined from the strings in the command structs. changechecked comes last, after a
 * save, and compares the record and sizes from before with those after.
 */
#include "command.h"

#include <cstdio>

#include "check.h"
#include "messages.h"
#include "record.h"

namespace {

const char intro[] =
    "Shows, exports, imports, creates, sets or checks FILE (default roll.ini),\n"
    "the 670-byte setup record of the roll-punching machine, keeps the\n"
    "machine's sizes in millimetres beside it (roll.mm), or fits a MIDI song to\n"
    "its holes, plans its roll and writes the song the roll will play.\n"
    "\n";

const char outro[] =
    "  --help     shows this text\n"
    "  --version  shows the version\n"
    "\n"
    "Options take their value as --name VALUE or --name=VALUE; --mm C,R gives\n"
    "the millimetres of a carriage and a roller step for one run. The keys,\n"
    "the units, the scales and the defaults are listed in rollini(1).\n";

const char commandoutro[] =
    "Options take their value as --name VALUE or --name=VALUE; FILE is roll.ini\n"
    "unless given. Every command: rollini --help; in full, with the keys, the\n"
    "units, the scales and the defaults: rollini(1).\n";

const command *commandnamed(const std::string &name) {
  for (size_t i = 0; i < commandcount; i++) {
    if (name == commands[i]->name) {
      return commands[i];
    }
  }
  return nullptr;
}

}  // namespace

const cmdoption mmoption = {
    "--mm", takesvalue, "C,R",
    "the millimetres of a carriage and of a roller step for this\n"
    "run, in place of the sizes file's (such as 0.05,0.1)"};

// A new command needs its entry here as well as its declaration in the header: the usage text and
// commandnamed both walk this table, and commandcount follows from its length.
const command *const commands[] = {
    &showcommand,      &exportcommand, &importcommand, &newcommand,     &setcommand,
    &calibratecommand, &fitcommand,    &plancommand,   &arrangecommand, &checkcommand};
const size_t commandcount = sizeof commands / sizeof commands[0];

std::string usage() {
  std::string text;
  for (size_t i = 0; i < commandcount; i++) {
    const command *c = commands[i];
    // The text is empty for the first command alone, which gets "Usage: "; the others get seven
    // blanks, the same width, so that the synopses line up.
    text += std::string(text.empty() ? "Usage: " : "       ") + "rollini " + c->synopsis;
  }
  text += "       rollini --help | --version\n\n";
  text += intro;
  for (size_t i = 0; i < commandcount; i++) {
    text += commands[i]->description;
  }
  return text + outro;
}

std::string usageof(const command &c, const std::vector<cmdoption> &options) {
  std::string text = std::string("Usage: rollini ") + c.synopsis + "\n" + c.description +
                     "\n" + cmdhelpof(options) +
                     cmdhelpof({"--help", takesnothing, nullptr, "shows this text"});
  return text + "\n" + commandoutro;
}

int commandusage(const char *command, const std::string &message) {
  fprintf(stderr, "%s: %s: %s\nTry '%s %s --help' for more information.\n", program,
          command, message.c_str(), program, command);
  return 2;
}

bool takecommandline(int argc, char **argv, const std::vector<cmdoption> &options,
                     const operands &o, cmdline *line, int *status) {
  std::string error;
  const char *name = argv[0];
  *status = 2;
  if (!parsecmdline(argc - 1, argv + 1, options, line, &error)) {
    commandusage(name, error);
    return false;
  }
  // Help is answered before the operands are counted, so that "fit --help" works without a song.
  if (line->help) {
    const command *c = commandnamed(argv[0]);
    *status = cmdhelp(program, (c != nullptr ? usageof(*c, options) : usage()).c_str());
    return false;
  }
  int n = static_cast<int>(line->operands.size());
  // o.first may be nullptr when o.least is 0, since n is then never below it and the message is
  // not built.
  if (n < o.least) {
    commandusage(name, std::string("missing ") + o.first + " operand");
    return false;
  }
  // The operand at index o.most is the first one too many: with most 1 and operands a, b and c,
  // the message names b.
  if (n > o.most) {
    commandusage(name, "extra operand '" + line->operands[size_t(o.most)] + "'");
    return false;
  }
  // "-" is standard input, which a record is never read from or written to:
  // a file of that name is "./-".
  if (n > o.record && line->operands[size_t(o.record)] == "-") {
    commandusage(name,
                 "the record must be a file, not standard input or output ('-'); ./- "
                 "names a file called -");
    return false;
  }
  return true;
}

bool takemm(const cmdline &line, int option, const char *command, planscale *mm) {
  const std::string *v = cmdvalue(line, option);
  // Without --mm this is skipped and *mm stays as the caller made it, which is no error.
  if (v != nullptr && !planparsemm(v->c_str(), mm)) {
    commandusage(command,
                 "--mm takes the millimetres of a carriage step and of a roller step, "
                 "C,R, each above 0 and at most 1000 (e.g. 0.05,0.1), not '" +
                     *v + "'");
    return false;
  }
  return true;
}

bool readhole(const std::string &text, uint64_t *pm) {
  // The copy is there for a text that is not in inches: inchesasmm's result is not looked at, and
  // readmm judges whatever mm then holds.
  std::string mm = text;
  inchesasmm(text, &mm);
  return readmm(mm, pm) == mmok;
}

std::string holefault(const std::string &text) {
  std::string mm;
  if (!inchesasmm(text, &mm)) {
    return mmfault(text);
  }
  // The fault opens with the value it was given, which is cut off here to put the text as typed in
  // its place: for 100in, mm is "2540", the four characters go, and "100in (2540 mm): at most 1000
  // mm" is left.
  std::string fault = mmfault(mm);  // "2540: at most 1000 mm"
  return text + " (" + mm + " mm)" + fault.substr(mm.size());
}

// The pointer may lead into line's own operand, so line must outlive it and keep its operands
// unchanged.
const char *recordoperand(const cmdline &line, size_t at) {
  return line.operands.size() > at ? line.operands[at].c_str() : recordfile;
}

int changechecked(const char *path, const unsigned char *before,
                  const machinesizes &sizesbefore, const unsigned char *after,
                  const machinesizes &sizesafter, bool outsidesaid) {
  std::vector<finding> caused = checkcaused(before, sizesbefore, after, sizesafter);
  std::vector<finding> shown;
  for (const finding &f : caused) {
    if (!(outsidesaid && f.outside)) {
      shown.push_back(f);
    }
  }
  complain(checklines(path, shown));
  // The status counts every finding caused, those held back from the output too: a change whose
  // one finding was already said by import prints nothing here and still returns 1.
  return caused.empty() ? 0 : 1;
}
