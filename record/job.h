// The job of a roll being punched, kept beside its record ("roll.ini.job"
// beside "roll.ini": one roll at a time on one machine): what the roll is
// (the song's name, size and a hash of its bytes; the record's hash; the
// options that make its plan), how many increments are fully punched, and
// whether the roller has gone on past the last of them (past the leader,
// when none is). A small text file of "key = value" lines:
//
//   # The roll being punched on roll.ini (rollpunch --resume goes on with it)
//   song = odetojoy.mid
//   songsize = 1234
//   songhash = 0123456789abcdef
//   record = roll.ini
//   recordhash = 0123456789abcdef
//   option transpose = -12
//   increments = 271
//   punched = 12
//   advanced = yes
//
// Names are written with \xNN for a byte that does not print, a backslash
// or a quote. Saved as the record is, whole and synced, under the record's
// lock (which removes what a killed run left of it); read only from a
// regular file.
#ifndef RECORD_JOB_H_
#define RECORD_JOB_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lock.h"  // jobsuffix, joblimit

// The job file of the record at record (the file a save of the record
// replaces): "roll.ini.job".
std::string jobpath(const char *record);

struct jobstate {
  std::string song;  // as the run named it
  uint64_t songsize = 0, songhash = 0;
  std::string record;
  uint64_t recordhash = 0;
  // The options that make the roll, each a name and its value, in order.
  std::vector<std::pair<std::string, std::string>> options;
  uint64_t increments = 0;  // the roll's
  uint64_t punched = 0;     // increments 0 to punched - 1 are fully punched
  bool advanced = false;    // the roller has gone on past the last of them
};

// The file's text, and back: false with why ("roll.ini.job:3: ...", name
// the file's), for a text that is not a job's.
std::string jobtext(const jobstate &j);
bool parsejob(const std::string &text, const std::string &name, jobstate *j,
              std::string *why);

enum jobresult {
  jobnone,   // no job file
  jobfound,  // read into *j
  jobbad,    // why says why, in one line naming the file
};

// Reads the job of the record at record (the file a save of it replaces).
// Only a regular file is read, never opened when it is anything else; a
// symbolic link is followed, but not to a missing file, nor to the record,
// its sizes file or its lock, nor (for root) one another user could swap.
jobresult loadjob(const char *record, jobstate *j, std::string *why);

// Whether the job file of record can be written: none there yet, or one
// this user may replace, with no other hard link. Empty, or why not in one
// line.
std::string whynosavejob(const char *record);

// Saves j as the job of record, whole and synced, its temporary noted in the
// record's lock, which the caller holds. A stop signal that comes meanwhile
// does not stop the save: it is taken, and its number put in *stopsignal (0
// when none came) for the caller to carry out; the signal mask is as it
// was. False, with why, when the file cannot be written; the job file is
// then as it was.
bool savejob(const char *record, const jobstate &j, int *stopsignal, std::string *why);

// Removes the job file of record, the roll done, and syncs its folder.
// False, with why, when it cannot be removed.
bool removejob(const char *record, std::string *why);

#endif  // RECORD_JOB_H_
