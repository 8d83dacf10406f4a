// rollini: the setup record "roll.ini" as text. Shows it at a glance, exports
// it as "key = value" lines, imports such lines back into the record, writes
// a first record for a new machine, checks its hole table, fits a MIDI
// song's notes to the holes and plans the roll it punches. Each command is a
// file of its own in commands/; this is the table that finds it.
#include <new>
#include <string>

#include "cmdline.h"
#include "command.h"
#include "messages.h"

namespace {

enum { versionoption };
const std::vector<cmdoption> options = {{"--version", takesnothing}};

}  // namespace

int main(int argc, char **argv) {
  std::set_new_handler(outofmemory);
  if (argc < 2) {
    return cmdusage(program, "no command given");
  }
  std::string first = argv[1];
  for (size_t i = 0; i < commandcount; i++) {
    if (first == commands[i]->name) {
      return commands[i]->run(argc - 1, argv + 1);
    }
  }
  if (first.empty() || first[0] != '-' || first == "-") {
    return cmdusage(program, "unknown command '" + first + "'");
  }
  // Options before any command: --help or --version, alone.
  cmdline line;
  std::string error;
  if (!parsecmdline(argc - 1, argv + 1, options, &line, &error)) {
    return cmdusage(program, error);
  }
  if (line.help) {
    return cmdhelp(program, usage().c_str());
  }
  if (!line.operands.empty()) {
    return cmdusage(program, "extra operand '" + line.operands[0] + "'");
  }
  return cmdversion(program);
}
