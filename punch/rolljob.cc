/*
 * Turns what makes a roll (the song's bytes, the record's, the options, the plan's length) into a
 * jobstate, and compares two of these to tell whether a punching run may go on with a saved job.
 * takejob builds one with rolljobof for each punching run and, on --resume, passes it to
 * rolljobdiffers with the job loaded from disk. File names serve the messages only, so a renamed
 * song with the same bytes still matches.
 */
#include "rolljob.h"

#include "hashof.h"
#include "record.h"
#include "sizes.h"
#include "textwords.h"

jobstate rolljobof(const std::string &song, const std::string &record,
                   const planoptions &p, bool half, const unsigned char *rec,
                   const std::vector<unsigned char> &songbytes, uint64_t increments) {
  jobstate j;
  j.song = song;
  j.songsize = songbytes.size();
  j.songhash = hashof(songbytes.data(), songbytes.size());
  j.record = record;
  j.recordhash = hashof(rec, recordsize);
  // Values are kept as text and later compared as text, so a changed key or wording here makes
  // jobs saved before it differ. A nonzero minbridge is written as a length and hides minrepeat.
  j.options = {
      {"transpose", std::to_string(p.transpose)},
      {"channel",
       p.channel == 0 ? std::string("every one but 10") : std::to_string(p.channel)},
      {"fold", p.fold ? "yes" : "no"},
      {"min-repeat",
       p.minbridge != 0 ? mmtext(p.minbridge) + "mm" : std::to_string(p.minrepeat)},
      {"increment",
       p.increment == 0 ? std::string("the record's") : std::to_string(p.increment)},
      {"half", half ? "yes" : "no"},
      {"held", planheld(p) ? "yes" : "no"},
      {"chain", std::to_string(p.chain)},
      // The pedals' holes make the roll as the options do; none is the
      // job's of a file that has no pedals.
      {sustainkey,
       p.sizes.sustainhole != 0 ? std::to_string(p.sizes.sustainhole) : "none"},
      {softkey, p.sizes.softhole != 0 ? std::to_string(p.sizes.softhole) : "none"},
  };
  j.increments = increments;
  return j;
}

std::string rolljobdiffers(const jobstate &found, const jobstate &now,
                           const std::string &path) {
  const std::string job = "the job in " + path;
  if (found.songsize != now.songsize || found.songhash != now.songhash) {
    return now.song + " is not the song " + job + " is punching (" + found.song + ", " +
           plural(found.songsize, "byte", "bytes") + "; this one " +
           (found.songsize != now.songsize ? plural(now.songsize, "byte", "bytes")
                                           : std::string("the same size, other bytes")) +
           ")";
  }
  if (found.recordhash != now.recordhash) {
    return now.record + " is not the record " + job +
           " was begun on: its bytes have changed since";
  }
  // Goes by this run's names first, then by the found job's entries past their end. An option
  // missing on one side counts as "none": a job without a sustain entry matches a run whose
  // sustainhole is 0.
  for (size_t i = 0; i < found.options.size() || i < now.options.size(); i++) {
    const std::string none = "none";
    const std::string &name =
        i < now.options.size() ? now.options[i].first : found.options[i].first;
    std::string theirs = none;
    for (const auto &o : found.options) {
      theirs = o.first == name ? o.second : theirs;
    }
    std::string ours = i < now.options.size() ? now.options[i].second : none;
    if (theirs != ours) {
      if (name == sustainkey || name == softkey) {
        return job + " is punched with other pedals (" + name +
               " of the sizes file: the job's " + theirs + ", this run's " + ours +
               "); set it back as the job was begun";
      }
      return job + " is punched with other options (--" + name + ": the job's " + theirs +
             ", this run's " + ours + "); give the options it was begun with";
    }
  }
  // The job's punched count is an index into the plan's increments, so it holds only for a plan of
  // the same length.
  if (found.increments != now.increments) {
    return job + " is a roll of " + plural(found.increments, "increment", "increments") +
           ", this one of " + number(now.increments);
  }
  return std::string();
}
