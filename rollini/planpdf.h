// The roll a plan punches on printed pages at true size, as a PDF drawn
// with cairo: a template to check a roll against, or to punch a strip by
// hand through. The pieces of the roll lie on the pages as planpages lays
// them out, the edge on the left, the song's start at the top.
#ifndef ROLLINI_PLANPDF_H_
#define ROLLINI_PLANPDF_H_

#include <cstdio>
#include <string>

#include "midi.h"
#include "plan.h"
#include "planpages.h"

// Writes to out the pages of plan, the plan of song on rec with opt as
// plansong made it, on pages of size page; the punches come from one walk
// of the plan. Each page has a heading (the song, the record, what the plan
// was made with, the page's number and a 100 mm ruler) and its columns:
// each piece's number and span, its tracks with their notes, each punch at
// its true place and size with a white cross on its centre, the findings
// ringed in red, the blank paper (the title on the leader), the join marks
// in the middle of each overlap. Needs the sizes of both steps (see
// planlengths). False, with why, for a roll that needs more than pagelimit
// pages, before anything is written, or when cairo cannot write out.
bool planpdf(FILE *out, const char *songname, const char *recordname,
             const midisong &song, const unsigned char *rec, const planresult &plan,
             const planoptions &opt, const pagesize &page, std::string *why);

#endif  // ROLLINI_PLANPDF_H_
