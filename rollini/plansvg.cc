#include "plansvg.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "record.h"
#include "reporttext.h"

namespace {

std::string num(double v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// Text for an attribute or an element.
std::string xml(const std::string &text) {
  std::string out;
  for (char c : textutf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

struct barline {
  uint64_t bar;
  uint64_t increment;
};

// The bars that start in increments 0 to last, each at the increment of its
// first tick, one line an increment (the first bar in it); bars as
// midibarbeat counts them.
std::vector<barline> barlines(const midisong &song, uint64_t increment, uint64_t last) {
  std::vector<barline> out;
  if (song.ticksperquarter == 0 || song.meters.empty()) {
    return out;
  }
  const midiwide per = midiwide(midiunit(song)) * increment;
  const uint64_t beatunits = 4 * uint64_t(song.ticksperquarter);
  midicursor cursor;
  size_t next = 0;  // the next time signature
  uint64_t start = 0, before = 0, k = 0;
  int numerator = 4, denominator = 2;
  for (size_t walked = 0; walked < svgbars; walked++, k++) {
    // Positions in ticks x 2^denominator, as midibarbeat counts them.
    uint64_t barunits = beatunits * uint64_t(numerator);
    midiwide at =
        start + ((midiwide(k) * barunits + (1u << denominator) - 1) >> denominator);
    // A time signature at or before the bar's first tick starts a bar of its own.
    while (next < song.meters.size() && song.meters[next].tick <= at) {
      const midimeter &m = song.meters[next++];
      before += (((m.tick - start) << denominator) + barunits - 1) / barunits;
      start = m.tick;
      numerator = m.numerator;
      denominator = m.denominator;
      barunits = beatunits * uint64_t(numerator);
      k = 0;
      at = start;
    }
    if (at > UINT64_MAX) {
      break;
    }
    midiwide units = midiunits(song, &cursor, uint64_t(at));
    midiwide inc = planincrementof(units, per);
    if (inc > last) {
      break;
    }
    if (out.empty() || out.back().increment != inc) {
      out.push_back({before + k + 1, uint64_t(inc)});
    }
  }
  return out;
}

void put(FILE *out, const std::string &s) {
  fwrite(s.data(), 1, s.size(), out);
}

}  // namespace

void plansvg(FILE *to, const char *songname, const char *recordname, const midisong &song,
             const unsigned char *rec, const planresult &plan, const planoptions &opt) {
  const int inuse = holesinuse(rec);
  const uint64_t steps = uint64_t(longat(rec, rollersteps));
  const double width = longat(rec, carriagelimit);  // the carriage's whole way

  // Outer units: millimetres with --mm, else pixels with the roll 800 wide.
  bool mm = opt.mm.given;
  double sx = mm ? double(opt.mm.carriage) / double(picometres) : 800 / width;
  double sy = mm ? double(opt.mm.roller) / double(picometres) : sx;
  double f = mm ? 2.5 : 12;  // the text's size
  double thin = mm ? 0.15 : 0.6;

  // The tracks in use across, and how close the closest two are.
  std::vector<int64_t> across;
  for (int k = 1; k <= inuse; k++) {
    across.push_back(longat(rec, holedistanceat(k)));
  }
  std::sort(across.begin(), across.end());
  double pitch = double(steps);
  for (size_t i = 1; i < across.size(); i++) {
    pitch = i == 1 ? double(across[1] - across[0])
                   : std::min(pitch, double(across[i] - across[i - 1]));
  }
  double r = 0.35 * pitch * std::min(1.0, sx / sy);  // in roll units across
  double lf = std::max(0.3 * f, std::min(f, 0.9 * pitch * sx));

  // The paper: the carriage's way across, one band of roller steps an
  // increment along, each centred on its punches.
  uint64_t length = std::max<uint64_t>(plan.increments, 1) * steps;
  double half = double(steps) / 2;
  double ml = 4 * f, mt = 7 * f + 3 * lf, mr = f, mb = f;
  double ow = std::max(ml + width * sx + mr, 48 * f);
  double oh = mt + double(length) * sy + mb;
  std::string unit = mm ? "mm" : "";

  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + num(ow) +
         unit + "\" height=\"" + num(oh) + unit + "\" viewBox=\"0 0 " + num(ow) + " " +
         num(oh) + "\">\n";
  std::string title = xml(songname) + " on " + xml(recordname);
  out += "<title>" + title + "</title>\n";
  out += "<rect width=\"" + num(ow) + "\" height=\"" + num(oh) + "\" fill=\"white\"/>\n";

  // Title and legend.
  out += "<g font-family=\"sans-serif\" font-size=\"" + num(f) + "\">\n";
  out += "<text x=\"" + num(ml) + "\" y=\"" + num(1.5 * f) + "\" font-weight=\"bold\">" +
         title + ": " + number(plan.punched) + " punches, " + number(plan.increments) +
         " increments</text>\n";
  struct {
    const char *fill, *stroke, *text;
  } legend[] = {
      {"black", "none", "punch"},
      {"red", "none", "too close: punched again fewer than "},
      {"red", "black", "merged: a second note-on in the same increment, lost"},
  };
  for (int i = 0; i < 3; i++) {
    double y = (3 + 1.5 * i) * f;
    std::string text = legend[i].text;
    if (i == 1) {
      text += number(opt.minrepeat) + " increments after the hole's last punch";
    }
    out += "<circle cx=\"" + num(ml + 0.4 * f) + "\" cy=\"" + num(y - 0.35 * f) +
           "\" r=\"" + num(0.35 * f) + "\" fill=\"" + legend[i].fill + "\" stroke=\"" +
           legend[i].stroke + "\" stroke-width=\"" + num(0.12 * f) + "\"/>";
    out += "<text x=\"" + num(ml + 1.2 * f) + "\" y=\"" + num(y) + "\">" + text +
           "</text>\n";
  }
  out += "</g>\n";

  // The notes of the tracks in use, at the top.
  out += "<g font-family=\"sans-serif\" font-size=\"" + num(lf) + "\">\n";
  for (int k = 1; k <= inuse; k++) {
    double x = ml + double(longat(rec, holedistanceat(k))) * sx + 0.35 * lf;
    out += "<text transform=\"translate(" + num(x) + " " + num(mt - 0.4 * f) +
           ") rotate(-90)\">" + notename(rec[holenoteat(k)]) + "</text>\n";
  }
  out += "</g>\n";

  std::vector<barline> bars = plan.increments > 0
                                  ? barlines(song, plan.increment, plan.increments - 1)
                                  : std::vector<barline>();
  // Bar numbers on the left, as many as there is room for.
  double bf = 0.8 * f;
  out += "<g font-family=\"sans-serif\" font-size=\"" + num(bf) +
         "\" text-anchor=\"end\" fill=\"#336\">\n";
  double lasty = -1e300;
  for (const barline &b : bars) {
    double y = mt + (half + double(b.increment * steps)) * sy;
    if (y - lasty >= 1.2 * bf) {
      out += "<text x=\"" + num(ml - 0.3 * f) + "\" y=\"" + num(y + 0.35 * bf) + "\">" +
             number(b.bar) + "</text>\n";
      lasty = y;
    }
  }
  out += "</g>\n";

  // The roll in its own units.
  out += "<g id=\"roll\" transform=\"translate(" + num(ml) + " " + num(mt + half * sy) +
         ") scale(" + (mm ? planmm(opt.mm.carriage) : num(sx)) + " " +
         (mm ? planmm(opt.mm.roller) : num(sy)) + ")\">\n";
  out += "<rect x=\"0\" y=\"" + num(-half) + "\" width=\"" + num(width) + "\" height=\"" +
         number(length) + "\" fill=\"#f6efdc\"/>\n";
  out += "<g id=\"tracks\" stroke=\"#c8c0b0\" stroke-width=\"" + num(thin / sx) + "\">\n";
  for (int64_t d : across) {
    out += "<line x1=\"" + std::to_string(d) + "\" y1=\"" + num(-half) + "\" x2=\"" +
           std::to_string(d) + "\" y2=\"" + num(double(length) - half) + "\"/>\n";
  }
  out += "</g>\n";
  out += "<g id=\"bars\" stroke=\"#8890c0\" stroke-width=\"" + num(1.5 * thin / sy) +
         "\">\n";
  for (const barline &b : bars) {
    std::string y = number(b.increment * steps);
    out +=
        "<line x1=\"0\" y1=\"" + y + "\" x2=\"" + num(width) + "\" y2=\"" + y + "\"/>\n";
  }
  out += "</g>\n";

  // The punches: black, then the ones too close, then the merged ones on top.
  std::string radius = num(r);
  struct {
    plankind kind;
    const char *id, *paint;
  } groups[] = {
      {planpunch, "punched", "fill=\"black\""},
      {planclose, "tooclose", "fill=\"red\""},
      {planmerged, "merged", "fill=\"red\" stroke=\"black\""},
  };
  // A walk of the plan for each group: a punch's kind is final when the walk
  // gives it.
  for (const auto &g : groups) {
    out += std::string("<g id=\"") + g.id + "\" " + g.paint;
    if (g.kind == planmerged) {
      out += " stroke-width=\"" + num(0.3 * r) + "\"";
    }
    out += ">\n";
    put(to, out);
    out.clear();
    planwalk walk;
    planbegin(&walk, song, rec, opt);
    planstep step;
    for (planstepkind k; (k = plannext(&walk, &step)) != planended && k != planfailed;) {
      const planhole &p = step.punch;
      if (k == planpunched && p.kind == g.kind) {
        put(to, "<circle cx=\"" + std::to_string(longat(rec, holedistanceat(p.hole))) +
                    "\" cy=\"" + number(p.increment * steps) + "\" r=\"" + radius +
                    "\"/>\n");
      }
    }
    out += "</g>\n";
  }
  out += "</g>\n</svg>\n";
  put(to, out);
}
