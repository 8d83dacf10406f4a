// "rollini plan"'s report as text.
#ifndef ROLLINI_PLANTEXT_H_
#define ROLLINI_PLANTEXT_H_

#include <cstdio>
#include <string>
#include <vector>

#include "midi.h"
#include "plan.h"

// Writes to out the report of plan, the plan of song (read from songname) on
// rec (read from recordname) with opt, as plansong made it: the figures,
// then each finding as a second walk of the plan finds it. The caller sees
// to out's errors.
void plantext(FILE *out, const char *songname, const char *recordname,
              const midisong &song, const unsigned char *rec, const planresult &plan,
              const planoptions &opt);

// The report's first lines: the song, its note-ons, the roll, the
// increments and the options, then the counts of the plan (plancounts).
std::string plansummary(const char *songname, const char *recordname,
                        const midisong &song, const unsigned char *rec,
                        const planresult &plan, const planoptions &opt);

// The song's length and how its beats fall on the plan's increments: "Song:
// 32.400 s to its last note-on", "Beats: 600 ms, 9 to 10 increments apart:
// uneven", and for uneven beats the increment times that make them whole,
// with the rollini set that stores the nearest in the record recordname.
std::string songtext(const char *recordname, const midisong &song,
                     const planresult &plan);

// A beat of units as milliseconds, to three decimals without trailing
// zeros: "600", "166.667".
std::string beatms(midiwide units, uint64_t unit);

// Of the increment times that make the beats whole, the one nearest to
// increment (the lower on a tie); 0 for none.
uint64_t beatnearest(const planbeats &b, uint64_t increment);

// The counts of the plan, a line each: punched (folded), merged, missing,
// too close; with held notes their chains; each pedal's presses and punches.
std::string plancounts(const planresult &plan);

// A pedal's name (0 sustain, 1 soft), as the reports say it: "sustain".
std::string planpedalname(int pedal);

// What hole k of rec plays, as a picture labels its track: its note's name,
// or its pedal's ("sustain").
std::string plantrackname(const planresult &plan, const unsigned char *rec, int k);

// The roll's line: its increments, roller steps, punches and holes used.
std::string planroll(const planresult &plan, const unsigned char *rec);

// The blank paper of sizes: "a leader of 300 mm and a trailer of 100 mm",
// "a leader of 300 mm", or empty for none.
std::string planblank(const machinesizes &sizes);

// What a picture of the roll says it was planned with, for its heading, one
// fact a string: the transposition, the folding, the least repeat, the
// increment, the hole's size, the paper's width and the blank paper; held
// notes and the pedals' holes.
std::vector<std::string> planfacts(const unsigned char *rec, const planresult &plan,
                                   const planoptions &opt);

#endif  // ROLLINI_PLANTEXT_H_
