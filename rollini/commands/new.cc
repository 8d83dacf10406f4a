// rollini new: a first record for a new machine.
#include <cstdint>
#include <string>
#include <vector>

#include "command.h"
#include "messages.h"
#include "newrecord.h"
#include "record.h"
#include "recordedit.h"
#include "settings.h"

namespace {

enum { newscale, newnotes, newdistances };
const std::vector<cmdoption> options = {
    {"--scale", takesvalue}, {"--notes", takesvalue}, {"--distances", takesvalue}};

std::string scalenames() {
  std::string names;
  const std::vector<scale> &all = scales();
  for (size_t i = 0; i < all.size(); i++) {
    names += (i == 0                ? ""
              : i + 1 == all.size() ? " or "
                                    : ", ") +
             std::string(all[i].name);
  }
  return names;
}

int makenew(int argc, char **argv) {
  cmdline line;
  int status;
  if (!takecommandline(argc, argv, options, {0, 1, nullptr, 0}, &line, &status)) {
    return status;
  }
  const char *path = recordoperand(line, 0);
  auto wrong = [](const std::string &what) {
    return cmdusage(program, std::string("new: ") + what);
  };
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
  if (scalename != nullptr) {
    for (const scale &s : scales()) {
      if (*scalename == s.name) {
        parsenotes(s.notes, &notes, &error);
      }
    }
    if (notes.empty()) {
      return wrong("--scale: no scale '" + *scalename + "' (" + scalenames() + ")");
    }
  }
  if (notes.empty() && notelist == nullptr) {
    parsenotes(scales()[0].notes, &notes, &error);
  }

  int64_t first = defaultfirst, pitch = defaultpitch;
  const int64_t most = holefields[distancefield].max;
  if (distances != nullptr) {
    size_t comma = distances->find(',');
    if (comma == std::string::npos ||
        !cmdnumber(distances->substr(0, comma), 1, most, &first) ||
        !cmdnumber(distances->substr(comma + 1), 1, most, &pitch)) {
      return wrong(
          "--distances takes FIRST,PITCH, two whole numbers of steps from 1, "
          "such as 400,100; not '" +
          *distances + "'");
    }
  }
  int64_t last = first + int64_t(notes.size() - 1) * pitch;
  if (last + pitch > most) {
    return wrong("--distances " + std::to_string(first) + "," + std::to_string(pitch) +
                 ": hole " + std::to_string(notes.size()) + " would lie at " +
                 std::to_string(last) + " and the carriage limit at " +
                 std::to_string(last + pitch) + ", past " +
                 holefields[distancefield].range);
  }
  if (notes.size() == static_cast<size_t>(holecount) && (last & 0xFF) != 0) {
    return wrong("--distances " + std::to_string(first) + "," + std::to_string(pitch) +
                 ": hole 128 would lie at " + std::to_string(last) +
                 ", but the record keeps only the upper three bytes of its distance, so "
                 "it must be a multiple of 256");
  }

  unsigned char rec[recordsize];
  recordedit edit;
  std::string message;
  if (editbegin(path, program, editmakeonly, true, rec, &edit, &message) != 0) {
    complain(message);
    return 1;
  }
  if (line.options.empty()) {
    defaultrecord(rec);
  } else {
    newrecord(notes, static_cast<int32_t>(first), static_cast<int32_t>(pitch), rec);
  }
  status = editsave(edit, rec, &message);
  complain(message);
  return status;
}

}  // namespace

extern const command newcommand = {
    "new", "new [FILE] [--scale NAME | --notes LIST] [--distances FIRST,PITCH]\n",
    "  new     writes a first record; never replaces a file. Without options\n"
    "          the 88 keys of a piano; --scale musicbox15, musicbox20,\n"
    "          musicbox30 or piano88, or --notes C4,D4,G4 (names, numbers 0 to\n"
    "          127, runs such as F4..B5), hole 1 first; --distances puts hole 1\n"
    "          FIRST steps from the edge and each next one PITCH further\n"
    "          (default 400,100); the carriage limit is then one PITCH past\n"
    "          the last hole\n",
    makenew};
