#include "fit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "record.h"
#include "reporttext.h"

namespace {

const int spread = 2 * fitspan + 1;

std::string songline(const char *songname, const midisong &song) {
  std::string out = std::string("Song: ") + songname + ", format " +
                    std::to_string(song.format) + ", " +
                    plural(uint64_t(song.tracks), "track", "tracks") + ", ";
  if (song.ticksperquarter > 0) {
    out += std::to_string(song.ticksperquarter) + " ticks per quarter note";
  } else {
    out += std::to_string(song.framespersecond) + " frames per second, " +
           std::to_string(song.ticksperframe) + " ticks per frame";
  }
  return out + "\n";
}

std::string noteonline(const fitresult &fit, const fitoptions &opt) {
  std::string out = "Note-ons: " + number(fit.noteons);
  if (opt.channel != 0) {
    out += " on channel " + std::to_string(opt.channel);
  } else {
    out += " on channels 1 to 9 and 11 to 16 (" + number(fit.drums) +
           " on channel 10 left out)";
  }
  return out + "\n";
}

std::string rollline(const char *recordname, const fitresult &fit) {
  std::string out = std::string("Roll: ") + recordname + ", " +
                    plural(uint64_t(fit.holes), "hole", "holes");
  if (fit.notes > 0) {
    out += ", " + plural(uint64_t(fit.notes), "note", "notes") + " from " +
           notewithnumber(fit.lowest) + " to " + notewithnumber(fit.highest);
  } else if (fit.holes > 0) {
    out += ", no note from 0 to 127";
  }
  return out + "\n";
}

// "Pedals: 39 sustain pedal events on channel 1, no sustain hole: ignored",
// for the pedals the song changes or the roll has a hole for; empty for
// none.
std::string pedalline(const fitresult &fit) {
  const char *names[midipedals] = {"sustain", "soft"};
  std::string out;
  for (int p = 0; p < midipedals; p++) {
    if (fit.pedals[p] + fit.pedalselsewhere[p] == 0 && fit.pedalhole[p] == 0) {
      continue;
    }
    std::string what = std::string(names[p]) + " pedal";
    out += (out.empty() ? "Pedals: " : "; ") +
           (fit.pedals[p] == 0 ? "no " + what + " event"
                               : (number(fit.pedals[p]) + " " + what +
                                  (fit.pedals[p] == 1 ? " event" : " events"))) +
           " on channel " + std::to_string(fit.pedalchannel + 1);
    if (fit.pedalselsewhere[p] > 0) {
      out += " (" + number(fit.pedalselsewhere[p]) + " on other channels)";
    }
    out += fit.pedalhole[p] != 0 ? ", on hole " + std::to_string(fit.pedalhole[p])
                                 : ", no " + std::string(names[p]) + " hole: ignored";
  }
  return out.empty() ? out : out + "\n";
}

std::string firstat(const midisong &song, uint64_t tick) {
  uint64_t bar = 0, beat = 0;
  bool barknown = midibarbeat(song, tick, &bar, &beat);
  return attime(barknown, bar, beat, midimilliseconds(song, tick));
}

}  // namespace

int fitpedalhole(const fitoptions &opt, const unsigned char *rec, int pedal) {
  int k = opt.pedalhole[pedal];
  bool taken = pedal == 1 && k == opt.pedalhole[0];
  return k >= 1 && k <= holesinuse(rec) && !taken ? k : 0;
}

int fitpedalchannel(const fitoptions &opt, const unsigned char *rec) {
  return opt.channel != 0 ? opt.channel - 1 : rec[midichannel];
}

fitresult fitsong(const midisong &song, const unsigned char *rec, const fitoptions &opt) {
  fitresult fit{};
  bool hole[midinotes] = {};
  fit.holes = holesinuse(rec);
  fit.pedalchannel = fitpedalchannel(opt, rec);
  for (int p = 0; p < midipedals; p++) {
    fit.pedalhole[p] = fitpedalhole(opt, rec, p);
    for (int c = 0; c < midichannels; c++) {
      (c == fit.pedalchannel ? fit.pedals : fit.pedalselsewhere)[p] += song.pedals[c][p];
    }
  }
  for (int k = 1; k <= fit.holes; k++) {
    int note = rec[holenoteat(k)];
    if (note < midinotes && k != fit.pedalhole[0] && k != fit.pedalhole[1]) {
      hole[note] = true;
    }
  }
  for (int n = 0; n < midinotes; n++) {
    if (hole[n]) {
      fit.lowest = fit.notes == 0 ? n : fit.lowest;
      fit.highest = n;
      fit.notes++;
    }
  }

  // The song's note-ons by note, over the channels counted.
  uint64_t counts[midinotes] = {};
  uint64_t first[midinotes];
  std::fill(std::begin(first), std::end(first), nevertick);
  for (int c = 0; c < midichannels; c++) {
    bool counted = fitcounts(opt.channel, c);
    for (int n = 0; n < midinotes; n++) {
      if (!counted) {
        fit.drums += opt.channel == 0 ? song.noteons[c][n] : 0;
        continue;
      }
      counts[n] += song.noteons[c][n];
      first[n] = std::min(first[n], song.firsttick[c][n]);
    }
  }
  for (uint64_t c : counts) {
    fit.noteons += c;
  }

  for (int i = 0; i < spread; i++) {
    int t = i - fitspan;
    for (int n = 0; n < midinotes; n++) {
      int to = n + t;
      if (counts[n] > 0 && (to < 0 || to >= midinotes || !hole[to])) {
        fit.missing[i] += counts[n];
      }
    }
  }
  int order[spread];
  for (int i = 0; i < spread; i++) {
    order[i] = i - fitspan;
  }
  std::stable_sort(order, order + spread, [&fit](int a, int b) {
    uint64_t ma = fit.missing[a + fitspan], mb = fit.missing[b + fitspan];
    if (ma != mb) {
      return ma < mb;
    }
    if (std::abs(a) != std::abs(b)) {
      return std::abs(a) < std::abs(b);
    }
    return a < b;
  });
  std::copy(order, order + fitbest, fit.best);

  for (int n = 0; n < midinotes; n++) {
    int to = n + opt.transpose;
    if (counts[n] > 0 && (to < 0 || to >= midinotes || !hole[to])) {
      fit.missingat.push_back({to, counts[n], first[n]});
    }
  }
  return fit;
}

std::string fitheader(const char *songname, const char *recordname, const midisong &song,
                      const fitresult &fit, const fitoptions &opt) {
  return songline(songname, song) + noteonline(fit, opt) + pedalline(fit) +
         rollline(recordname, fit);
}

std::string fittext(const char *songname, const char *recordname, const midisong &song,
                    const fitresult &fit, const fitoptions &opt) {
  std::string out =
      fitheader(songname, recordname, song, fit, opt) + "\nTranspose  Missing\n";
  for (int i = 0; i < spread; i++) {
    out += line("%9s  %7s\n", signedsemitones(i - fitspan).c_str(),
                number(fit.missing[i]).c_str());
  }
  out += "\nBest:";
  for (int i = 0; i < fitbest; i++) {
    int t = fit.best[i];
    out += (i == 0 ? " " : ", ") + signedsemitones(t) + " (" +
           number(fit.missing[t + fitspan]) + (i == 0 ? " missing)" : ")");
  }
  out += "\n\n";

  std::string at = signedsemitones(opt.transpose);
  if (fit.missingat.empty()) {
    return out + "Every note fits at " + at + ".\n";
  }
  uint64_t noteons = 0;
  for (const fitmissing &m : fit.missingat) {
    noteons += m.count;
  }
  out += "Missing at " + at + ": " + plural(fit.missingat.size(), "note", "notes") +
         ", " + plural(noteons, "note-on", "note-ons") + "\n";
  out += line("%-10s  %5s  %s\n", "Note", "Count", "First at");
  for (const fitmissing &m : fit.missingat) {
    out += line("%-10s  %5s  %s\n", notewithnumber(m.note).c_str(),
                number(m.count).c_str(), firstat(song, m.firsttick).c_str());
  }
  return out;
}
