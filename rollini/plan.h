// What a song will punch on a roll: the increment and the hole of each
// note-on, struck (a punch, as a music box plays it) or held (a chain of
// punches to its note-off, as a player piano or an organ plays it), and the
// pedals' holes held while a pedal is down; the notes the roll cannot play,
// the holes struck twice in one increment or again too soon, the roll's
// length and the machine's time; and the song's motion on the machine,
// increment by increment, which the plan's time is the time of and which a
// run of the machine follows.
#ifndef ROLLINI_PLAN_H_
#define ROLLINI_PLAN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "beats.h"
#include "fit.h"
#include "midi.h"
#include "ramp.h"
#include "record.h"
#include "units.h"

const uint64_t planlimit = 1000000000;  // the largest --increment and --min-repeat
// The most punches a roll may have: held notes can make a chain of any
// length, and a roll of more would take years to punch.
const uint64_t planpunchlimit = 1000000000;

struct planoptions {
  int transpose = 0;       // -24 to 24, as for fit
  int channel = 0;         // 1 to 16, or 0 for every channel but the drums
  bool fold = false;       // a note with no hole moves by octaves to one
  uint64_t minrepeat = 2;  // a hole punched fewer increments after its last is too close
  uint64_t increment = 0;  // microseconds an increment; 0 for the record's
  // A punch too close is left out, as an arrangement leaves it: found, but
  // not punched, and its hole's last punch stays the one before.
  bool leaveclose = false;
  planscale mm;            // --mm: the steps' sizes in place of those of sizes
  machinesizes sizes;      // the machine's, from its sizes file
  uint64_t minbridge = 0;  // --min-repeat as a length, picometres: minrepeat from it
  int held = -1;           // 1 notes held (--held), 0 struck (--struck), -1 as sizes say
  uint64_t chain = 1;      // a chain's punches this many increments apart (--chain)
  // --increment as the paper's speed (mm/s, tempoN), for increment once the
  // record's roller steps and the sizes are known (planspeed); else none.
  typedvalue incrementspeed;
  // A record in which check warns of a likely slip of units (or an
  // --increment that is one) is used all the same (slipsallowed).
  bool force = false;
};

// Whether the notes are held: --held, --struck, else the sizes' held.
inline bool planheld(const planoptions &opt) {
  return opt.held < 0 ? opt.sizes.held != 0 : opt.held != 0;
}

// The sizes a plan's reports use: the machine's, with --mm in place of its
// steps; a length is known when both steps are.
inline machinesizes plansizes(const planoptions &opt) {
  return withmm(opt.sizes, opt.mm);
}
inline bool planlengths(const machinesizes &s) {
  return s.carriage != 0 && s.roller != 0;
}

// The paper's width in picometres, with a carriage step's size known: the
// sizes' paperwidth, else as far as the carriage goes (the record's
// carriage movement limit).
inline midiwide planpaper(const machinesizes &s, const unsigned char *rec) {
  return s.paper != 0 ? midiwide(s.paper)
                      : midiwide(uint64_t(longat(rec, carriagelimit))) * s.carriage;
}

// A length of paper in picometres as roller steps of s, to the nearest (halves
// up); 0 while a roller step's size is unknown.
inline uint64_t planfeed(uint64_t pm, const machinesizes &s) {
  return s.roller == 0 ? 0 : uint64_t((2 * midiwide(pm) + s.roller) / (2 * s.roller));
}

// The fewest increments between two punches of one hole that leave a bridge
// of paper of at least bridge picometres between holes of hole picometres,
// increments of length picometres apart: the --min-repeat K of a length.
uint64_t planminrepeatof(uint64_t bridge, uint64_t hole, midiwide length);

enum plankind {
  planpunch,   // a hole punched
  planclose,   // punched fewer than minrepeat increments after its hole's last punch
  planmerged,  // a second note-on on a hole in the increment it is punched in
};

// When a note-on comes: as fit gives it.
struct planwhen {
  uint64_t tick;
  uint64_t ms;    // from the start, to the nearest millisecond (halves up)
  bool barknown;  // the song has a time signature
  uint64_t bar, beat;
};

// A punch: the hole, its increment and the note it punches. A struck note
// is one punch; a held note, and a pedal while it is down, a chain of them
// on its hole, the first in the increment of its note-on (or of the press).
struct planhole {
  uint64_t increment;
  int hole;
  int note;          // as punched (after transposing and folding); -1 for a pedal
  plankind kind;     // the first of a chain: merged when a later note-on was lost in
                     // it, else close or punch; the others punch
  uint64_t tick;     // of the note-on punched, or of the press
  bool first, last;  // the first and the last punch of its chain (a struck note both)
  int pedal;         // -1 for a note, else the pedal (midipedalcontrol[pedal])
};

struct planfinding {
  plankind kind;  // planclose or planmerged
  int hole;
  int note;  // as punched; -1 for a pedal
  uint64_t increment;
  uint64_t gap;  // increments since the hole's last punch: 0 when merged
  planwhen when;
  int pedal;  // -1 for a note, else the pedal pressed again too soon
};

// A chain of punches on one hole: a held note's, from the increment of its
// note-on (its first punch) to the increment before its note-off, or a
// pedal's while it is down; a punch every --chain increments. Its end is
// the increment its punches go to at most (a note struck: its first); it
// ends early, where the hole is struck again, so that the paper between
// leaves the minimum repeat, but never before its first punch.
struct planchain {
  uint64_t first, end;  // increments; end is unknown while open
  uint64_t next;        // of its next punch to give out
  uint64_t tick;        // of its note-on or press
  uint64_t punches;     // given out so far
  int hole, note, pedal;
  plankind kind;  // of its first punch
  bool open;      // held: its end not yet known
};

// The note-ons of one note (as transposed) that no hole punches, or that are
// moved by octaves to note to.
struct plannote {
  int note;
  int to;  // the note punched; note itself when missing
  uint64_t count;
  planwhen first;
};

// The two note-ons on one hole closest in time.
struct planrepeat {
  bool found;  // some hole has two note-ons
  int hole, note;
  uint64_t ms;          // their distance in time, to the nearest millisecond
  uint64_t increments;  // in increments
  planwhen when;        // of the later one
};

// The speed ramp of a motor's moves on rec with the sizes s (the roller's
// when roller), in microseconds: from the sizes' start to the record's step
// time at the sizes' acceleration; none without both (ramp.h).
ramp planramp(const unsigned char *rec, const machinesizes &s, bool roller);

// The time of one move of a motor, steps steps on the ramp r (us): the one
// time of a move, which the plan's estimate sums over the moves and so does
// the estimate of any part of a roll; the machine's moves keep the same
// schedule.
midiwide planmoveus(uint64_t steps, const ramp &r);

// The punching time of a roll, or of a part of it, on rec with the sizes s
// (the roller's ramp): the roller on every increment (a move of the
// record's roller steps) and over the blank paper (the leader's and the
// trailer's steps, a move each), the punch time of every punch, and the
// carriage's moves (carriageus, the sum of their planmoveus).
struct plantime {
  midiwide rollerus, punchus, carriageus, totalus;
};
plantime plantimeof(const unsigned char *rec, const machinesizes &s, uint64_t increments,
                    uint64_t punches, midiwide carriageus, uint64_t leadersteps = 0,
                    uint64_t trailersteps = 0);

// The machine's motion in an increment with punches, as the plan's estimate
// has it and a run of the machine makes it: the carriage goes from where it
// stands to the nearer end of the increment's holes (the one nearer the edge
// on a tie), stands at each for the punch time as it goes across to the
// other end; then the roller goes on (as it does after every increment).
struct planmotion {
  uint64_t increment;
  int count;                  // its punches
  planhole punch[holecount];  // in the order the carriage takes them
  int64_t at[holecount];      // their holes' distances from the edge, in steps
  int64_t from;               // where the carriage stands when the increment begins
  uint64_t carriagesteps;     // from there to the first hole and across to the last
  midiwide carriageus;        // the time of those moves: one to each hole
};

// What the whole plan comes to. The punches and the findings themselves are
// not kept: a walk (planbegin, plannext) gives them one by one.
struct planresult {
  fitresult fit;       // the note-ons kept, the holes, the notes missing without folding
  uint64_t increment;  // microseconds, the one used
  uint64_t noteons;    // kept: punched + merged + missing (+ close with leaveclose)
  uint64_t punched, folded, missing, merged, close;
  bool held;             // notes held: each note-on punched a chain
  uint64_t punches;      // every punch of the roll, the chains' and the pedals' too
  uint64_t notepunches;  // of the notes: punched, or with held notes their chains'
  uint64_t longest;      // punches in the longest chain of a held note, 0 for none
  int longesthole, longestnote;
  planwhen longestat;  // of its note-on
  // Each pedal (midipedalcontrol[]): its hole (0 for none), its presses
  // punched, their punches, and the presses too close to the one before.
  int pedalhole[midipedals];
  uint64_t presses[midipedals], pedalpunches[midipedals], pedalclose[midipedals];
  std::vector<plannote> missingnotes, foldednotes;  // lowest note first
  planrepeat shortest;
  uint64_t increments;   // from 0 to the last one punched: the last + 1, or 0
  uint64_t rollersteps;  // increments x the record's roller steps
  // The blank paper fed before the first increment and after the last, in
  // roller steps (the sizes' leader and trailer, to the nearest step; 0
  // while a roller step's size is unknown).
  uint64_t leadersteps, trailersteps;
  int holesused;
  int64_t nearest, farthest;  // distances of the holes used, in carriage steps
  uint64_t lasttick;          // of the last note-on kept
  planbeats beats;            // how the song's beats fall on the increments
  uint64_t carriagesteps;     // of every increment's motion
  midiwide rollerus, punchus, carriageus, totalus;  // the punching time (plantimeof)
};

// The roll's length in picometres, with a roller step's size known: its
// increments, and the leader and the trailer.
inline midiwide planlength(const planresult &plan, const machinesizes &s) {
  return midiwide(plan.rollersteps) * s.roller + s.leader + s.trailer;
}

// A walk through the plan of a song, note-on by note-on, holding no more
// than the state of the holes and the punches of one increment: the reports
// walk it (twice: once for the figures that come first, once for the lines
// that follow them), and so does whatever drives or writes the punches: the
// arrangement, and a run of the machine, which takes each increment's motion.
// Begun with planbegin, moved on with plannext; the fields are the walk's
// own, but for plan, which is whole once plannext has said planended (its
// carriagesteps and carriageus are those of the motions given so far).
struct planwalk {
  planresult plan;
  std::string why;  // after planfailed

  const midisong *song;
  const unsigned char *rec;
  planoptions opt;
  uint64_t steps, unit;
  midiwide perincrement;
  uint8_t holesof[midinotes][holecount];  // each note's holes, the lowest first
  int holesofcount[midinotes];
  int64_t distance[holecount + 1];  // each hole's, from the record
  int to[midinotes];                // where each note goes before transposing, or -1
  bool folded[midinotes];
  struct holestate {
    bool struck, punched, used;
    midiwide units;      // of the last note-on
    uint64_t increment;  // of the last punch, or the first of its last chain
    int pending;         // its index in pending, while in the current increment
    uint32_t holding;    // note-ons (or a pedal) holding it, its chain open
    int chain;           // in chains: its last chain, while it has punches to give
    uint64_t begun;      // its last chain's place in the order the chains began
  } hole[holecount + 1];
  plannote notes[midinotes + 2 * fitspan];  // missing or folded, by note as transposed
  midieventwalk noteons;                    // the song's events
  midicursor cursor;
  midiwide shortestgap;
  int64_t carriageat;  // where the last increment's motion left the carriage
  ramp carriage;       // the carriage's ramp, us (planramp)
  planmotion motion;   // the last increment's
  // The punches of the current increment, given out once the walk has left
  // it (a merge can only come in the increment of its punch): at most one a
  // hole.
  planhole pending[holecount];
  int pendingcount, pendinggiven;
  bool flushing;       // giving out pending before the note-on in next
  bool moved;          // and the motion of pending, after them
  bool nextheld;       // a note-on read but not yet planned
  midinoteon next;     // that note-on
  bool ended, failed;  // the end said; the walk failed

  // With held notes or a pedal's hole the punches come from chains, each
  // increment's given out once no event to come can change it: when the
  // event read (nextevent, nextheld) lies lag increments past it.
  bool chained;
  uint64_t lag;  // the minimum repeat and --chain
  int pedalchannel;
  bool pedaldown[midipedals];                  // in the song
  bool pedalholds[midipedals];                 // and on the roll: its press was punched
  uint32_t sounding[midichannels][midinotes];  // note-ons holding a hole, by note
  std::vector<planchain> chains;
  uint64_t chainsbegun;      // so far
  std::vector<int> unused;   // in chains
  std::vector<int> soonest;  // the chains in use, by their holes' distances
  uint64_t nextpunch;        // the soonest next punch of those
  uint64_t lastincrement;    // of the last event kept: a note held to the end of
  uint64_t lasttick;         // the song is held to it (and its tick)
  midievent nextevent;       // the event read but not yet planned
  midiwide nextunits;        // its time
  uint64_t nextincrement;    // its increment
  bool ending;               // every event read: the rest given out
};

enum planstepkind {
  planfound,    // a note-on merged or too close, or a pedal pressed again too
                // soon: step.finding, as soon as found
  planpunched,  // a punch, its kind final: step.punch, once its increment is
                // over (with chains, once no event to come can change it)
  planmoved,    // an increment's motion: step.motion, after its punches
  planended,    // no more: walk.plan is whole
  planfailed,   // the song would need a roll of more than 2^64 - 1 roller steps,
                // or of more than planpunchlimit punches: walk.why
};

// One step of a walk: the findings in time order, and the punches in time
// order (those of an increment after the findings in it), each increment's
// motion after its punches.
struct planstep {
  planstepkind kind;
  planfinding finding;       // planfound
  planhole punch;            // planpunched
  const planmotion *motion;  // planmoved: the walk's, until its next step
};

// Begins the walk of the plan of song on rec, a 670-byte record without
// errors (see checkrecord), with opt. song and rec must last as long as the
// walk.
void planbegin(planwalk *walk, const midisong &song, const unsigned char *rec,
               const planoptions &opt);

// The walk's next step, into *step; its kind is returned too. After
// planended or planfailed it says the same again.
planstepkind plannext(planwalk *walk, planstep *step);

// The increment that a time of the song falls in (both in the units of
// midiunit), perincrement units an increment: the nearest, halves up.
inline midiwide planincrementof(midiwide units, midiwide perincrement) {
  return (2 * units + perincrement) / (2 * perincrement);
}

// The plan of song on rec, a 670-byte record without errors (see
// checkrecord): a whole walk. Returns false, with why, for a song that would
// need a roll of more than 2^64 - 1 roller steps or more than planpunchlimit
// punches.
bool plansong(const midisong &song, const unsigned char *rec, const planoptions &opt,
              planresult *plan, std::string *why);

// Whether the plan is clean: every note-on punched (after folding), none
// merged, none too close, and no pedal pressed again too soon.
bool planclean(const planresult &plan);

// The options of the fit that a plan with opt starts from.
fitoptions planfitpart(const planoptions &opt);

// The hole of pedal (0 sustain, 1 soft) on rec with opt: the sizes' hole,
// 0 for none or for one past the holes in use (check's error) or, for the
// soft pedal, the sustain pedal's.
int planpedalhole(const planoptions &opt, const unsigned char *rec, int pedal);

#endif  // ROLLINI_PLAN_H_
