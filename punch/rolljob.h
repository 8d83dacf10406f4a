// The job of a punching run (job.h) as the run makes it: the roll it is
// (the song's bytes, the record's and the options that make the plan), and
// what differs between a job found and the one this run would begin.
#ifndef PUNCH_ROLLJOB_H_
#define PUNCH_ROLLJOB_H_

#include <cstdint>
#include <string>
#include <vector>

#include "job.h"
#include "plan.h"

// The job of the roll of the song and the record named, planned with plan
// and punched in half steps or not, nothing of it punched yet: rec the
// record's 670 bytes, songbytes the song's, increments the plan's.
jobstate rolljobof(const std::string &song, const std::string &record,
                   const planoptions &plan, bool half, const unsigned char *rec,
                   const std::vector<unsigned char> &songbytes, uint64_t increments);

// Why the job found, in the file at path, is not the roll of this run's
// (now): the first of the song, the record, the options and the roll's
// length that differs, in one line after "--resume: "; empty when none
// does.
std::string rolljobdiffers(const jobstate &found, const jobstate &now,
                           const std::string &path);

#endif  // PUNCH_ROLLJOB_H_
