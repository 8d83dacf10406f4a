#include "plansvg.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "plantext.h"
#include "record.h"
#include "reporttext.h"
#include "sizes.h"
#include "units.h"

namespace {

std::string num(double v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// n / d with at most places decimals, without trailing zeros: "6.0195".
std::string exact(midiwide n, midiwide d, int places) {
  std::string s = decimals(n, d, places);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') {
      s.pop_back();
    }
    if (s.back() == '.') {
      s.pop_back();
    }
  }
  return s;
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
  const int64_t limit = longat(rec, carriagelimit);

  // At true size with the sizes known: every length in millimetres, the
  // user unit a millimetre. Else the roll in its own units, a step across
  // and along, 800 pixels wide.
  const machinesizes sizes = plansizes(opt);
  const bool mm = planlengths(sizes);
  // The paper's width in steps across: its own, or as far as the carriage
  // goes.
  const double width = sizes.paper != 0 && sizes.carriage != 0
                           ? double(sizes.paper) / double(sizes.carriage)
                           : double(limit);
  double sx = mm ? double(sizes.carriage) / double(picometres) : 800 / width;
  double sy = mm ? double(sizes.roller) / double(picometres) : sx;
  double f = mm ? 2.5 : 12;  // the text's size
  double thin = mm ? 0.15 : 0.6;
  // Inside the roll's group: one unit a millimetre, or a step.
  double ux = mm ? sx : 1, uy = mm ? sy : 1;
  // The paper's width as the roll's group has it: its own, or as far as
  // the carriage goes.
  const std::string paperwidth =
      mm ? exact(planpaper(sizes, rec), picometres, 9) : num(width);
  // The blank paper before and after the song, along, in the group's units:
  // millimetres, or roller steps (when a step's size is known).
  auto blank = [&](uint64_t pm) {
    return mm                  ? double(pm) / double(picometres)
           : sizes.roller != 0 ? double(pm) / double(sizes.roller)
                               : 0.0;
  };
  const double leader = blank(sizes.leader), trailer = blank(sizes.trailer);

  // The tracks in use across, and how close the closest two are.
  std::vector<int64_t> across;
  for (int k = 1; k <= inuse; k++) {
    across.push_back(longat(rec, holedistanceat(k)));
  }
  std::sort(across.begin(), across.end());
  double pitch = double(steps) * sy / sx;  // in steps across
  for (size_t i = 1; i < across.size(); i++) {
    pitch = i == 1 ? double(across[1] - across[0])
                   : std::min(pitch, double(across[i] - across[i - 1]));
  }
  double lf = std::max(0.3 * f, std::min(f, 0.9 * pitch * sx));

  // Each hole a round circle: the punch's own size when it is known, else
  // one that keeps clear of the next track and the next increment and stays
  // inside the paper. Rings around the findings, clearly larger.
  double inc = double(steps) * uy;  // an increment along, inside the group
  double r;
  std::string radius;
  if (mm && sizes.hole != 0) {
    r = double(sizes.hole) / 2 / double(picometres);
    radius = exact(sizes.hole, 2 * midiwide(picometres), 10);
  } else {
    r = std::min(0.35 * pitch * ux, 0.35 * inc);
    if (!across.empty()) {
      r = std::min(
          {r, double(across.front()) * ux, (width - double(across.back())) * ux});
    }
    r = std::max(r, 0.0);
    radius = num(r);
  }
  // In millimetres at least 1 mm wider than the hole, to show in print.
  double ring = mm ? std::max(1.8 * r, r + 1.0) : 1.8 * r;
  double ringwidth = mm ? std::max(0.25 * r, 0.2) : 0.3 * r;

  // The paper: the carriage's way across, one band of roller steps an
  // increment along, each centred on its punches, and room for a hole at
  // either end.
  uint64_t rows = std::max<uint64_t>(plan.increments, 1);
  double top = std::max(inc / 2, mm ? r : 0.0);
  double paper = double(rows - 1) * inc + 2 * top;  // along, inside the group
  // The facts the plan was made with, in two lines under the title.
  std::vector<std::string> facts = planfacts(rec, plan, opt);
  std::string fact[2];
  for (size_t i = 0; i < facts.size(); i++) {
    std::string &to = fact[i < 3 ? 0 : 1];
    to += (to.empty() ? "" : "; ") + facts[i];
  }
  const double facts1 = 2 * f;  // the legend and what follows, lower by it
  double ml = 4 * f, mt = (mm ? 8.5 : 7) * f + facts1 + 3 * lf, mr = f, mb = f;
  double textwide = 0.55 * f * double(std::max(fact[0].size(), fact[1].size()));
  double ow = std::max(
      {ml + width * sx + mr, (opt.minbridge != 0 ? 60 : 48) * f, ml + textwide + mr});
  double scale = mm ? 1 : sy;  // from the group's units along to the outer ones
  double oh = mt + (leader + paper + trailer) * scale + mb;
  std::string unit = mm ? "mm" : "";
  // A place in the roll's group: a distance across, increments along.
  auto xat = [&](int64_t d) {
    return mm ? exact(midiwide(uint64_t(d)) * sizes.carriage, picometres, 9)
              : std::to_string(d);
  };
  auto yat = [&](uint64_t increment) {
    midiwide along = midiwide(increment) * steps;
    return mm ? exact(along * sizes.roller, picometres, 9) : number(along);
  };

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
         title + ": " + number(plan.punches) + " punches, " + number(plan.increments) +
         " increments</text>\n";
  out += "<g id=\"facts\" font-size=\"" + num(0.8 * f) + "\">";
  for (int i = 0; i < 2; i++) {
    out += "<text x=\"" + num(ml) + "\" y=\"" + num((2.6 + 1.1 * i) * f) + "\">" +
           xml(fact[i]) + "</text>";
  }
  out += "</g>\n";
  struct {
    const char *fill, *stroke, *text;
    bool ringed;
  } legend[] = {
      {"black", "none", "punch", false},
      {"red", "none", "too close: punched again fewer than ", true},
      {"red", "black", "merged: a second note-on in the same increment, lost", true},
  };
  for (int i = 0; i < 3; i++) {
    double y = (3 + 1.5 * i) * f + facts1;
    std::string text = legend[i].text;
    if (i == 1) {
      text += number(opt.minrepeat) + " increments after the hole's last punch";
      if (opt.minbridge != 0) {
        text += " (a bridge under " + mmtext(opt.minbridge) + " mm)";
      }
    }
    std::string at = "cx=\"" + num(ml + 0.4 * f) + "\" cy=\"" + num(y - 0.35 * f) + "\"";
    out += "<circle " + at + " r=\"" + num(0.3 * f) + "\" fill=\"" + legend[i].fill +
           "\" stroke=\"" + legend[i].stroke + "\" stroke-width=\"" + num(0.1 * f) +
           "\"/>";
    if (legend[i].ringed) {
      out += "<circle " + at + " r=\"" + num(0.5 * f) +
             "\" fill=\"none\" stroke=\"red\" stroke-width=\"" + num(0.1 * f) + "\"/>";
    }
    out += "<text x=\"" + num(ml + 1.2 * f) + "\" y=\"" + num(y) + "\">" + text +
           "</text>\n";
  }
  out += "</g>\n";
  if (mm) {
    // A bar 10 mm long, to check a print against: at 100 % it measures 10 mm.
    double y = 8 * f + facts1, x = ml;
    out += "<g id=\"scale\" stroke=\"black\" stroke-width=\"0.2\">";
    out += "<line x1=\"" + num(x) + "\" y1=\"" + num(y) + "\" x2=\"" + num(x + 10) +
           "\" y2=\"" + num(y) + "\"/>";
    for (double t : {x, x + 10}) {
      out += "<line x1=\"" + num(t) + "\" y1=\"" + num(y - 0.4 * f) + "\" x2=\"" +
             num(t) + "\" y2=\"" + num(y) + "\"/>";
    }
    out += "<text x=\"" + num(x + 11) + "\" y=\"" + num(y) +
           "\" stroke=\"none\" font-family=\"sans-serif\" font-size=\"" + num(f) +
           "\">10 mm: the picture at true size, to be printed at 100 %</text></g>\n";
  }

  // The notes of the tracks in use, at the top, and the pedals' names.
  out += "<g font-family=\"sans-serif\" font-size=\"" + num(lf) + "\">\n";
  for (int k = 1; k <= inuse; k++) {
    double x = ml + double(longat(rec, holedistanceat(k))) * sx + 0.35 * lf;
    out += "<text transform=\"translate(" + num(x) + " " + num(mt - 0.4 * f) +
           ") rotate(-90)\">" + plantrackname(plan, rec, k) + "</text>\n";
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
    double y = mt + (leader + top + double(b.increment) * inc) * scale;
    if (y - lasty >= 1.2 * bf) {
      out += "<text x=\"" + num(ml - 0.3 * f) + "\" y=\"" + num(y + 0.35 * bf) + "\">" +
             number(b.bar) + "</text>\n";
      lasty = y;
    }
  }
  out += "</g>\n";

  // The roll: in millimetres, or in its own steps scaled to the page.
  out += "<g id=\"roll\" transform=\"translate(" + num(ml) + " " +
         num(mt + (leader + top) * scale) + ")" +
         (mm ? std::string() : " scale(" + num(sx) + " " + num(sy) + ")") + "\">\n";
  out += "<rect id=\"paper\" x=\"0\" y=\"" + num(-top - leader) + "\" width=\"" +
         paperwidth + "\" height=\"" + num(leader + paper + trailer) +
         "\" fill=\"#f6efdc\"/>\n";
  double inner = mm ? 1 : sx;  // a line's width is given in outer units
  out +=
      "<g id=\"tracks\" stroke=\"#c8c0b0\" stroke-width=\"" + num(thin / inner) + "\">\n";
  for (int64_t d : across) {
    out += "<line x1=\"" + xat(d) + "\" y1=\"" + num(-top) + "\" x2=\"" + xat(d) +
           "\" y2=\"" + num(paper - top) + "\"/>\n";
  }
  out += "</g>\n";
  out += "<g id=\"bars\" stroke=\"#8890c0\" stroke-width=\"" +
         num(1.5 * thin / (mm ? 1 : sy)) + "\">\n";
  for (const barline &b : bars) {
    std::string y = yat(b.increment);
    out +=
        "<line x1=\"0\" y1=\"" + y + "\" x2=\"" + paperwidth + "\" y2=\"" + y + "\"/>\n";
  }
  out += "</g>\n";

  // The punches: black, then the ones too close, then the merged ones on top,
  // each finding ringed in red as well.
  struct {
    plankind kind;
    const char *id, *paint;
  } groups[] = {
      {planpunch, "punched", "fill=\"black\""},
      {planclose, "tooclose", "fill=\"red\""},
      {planmerged, "merged", "fill=\"red\" stroke=\"black\""},
  };
  // Each hole's centre marked with a white cross, for a hand punch: a path
  // from the centre, half the radius each way.
  std::string arm = num(r / 2), across2 = num(r);
  std::string cross = "m-" + arm + " 0h" + across2 + "m-" + arm + " -" + arm + "v" +
                      across2 + "\" stroke=\"white\" stroke-width=\"" +
                      num(std::max(0.12 * r, 0.0)) + "\" class=\"centre\"/>\n";
  std::string ringed = " r=\"" + num(ring) +
                       "\" fill=\"none\" stroke=\"red\" stroke-width=\"" +
                       num(ringwidth) + "\" class=\"ring\"/>\n";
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
        std::string at = "<circle cx=\"" + xat(longat(rec, holedistanceat(p.hole))) +
                         "\" cy=\"" + yat(p.increment) + "\"";
        put(to, at + " r=\"" + radius + "\"/>\n");
        put(to, "<path d=\"M" + xat(longat(rec, holedistanceat(p.hole))) + " " +
                    yat(p.increment) + cross);
        if (g.kind != planpunch) {
          put(to, at + ringed);
        }
      }
    }
    out += "</g>\n";
  }
  out += "</g>\n";
  std::string leadertitle;
  // The title on the leader, as large as it fits, over the paper.
  if (leader > 0) {
    double outerwide = width * sx;
    size_t chars = textutf8(std::string(songname) + " on " + recordname).size();
    double fs = std::min({2 * f, 0.4 * leader * scale, 1.5 * outerwide / double(chars)});
    leadertitle = "<text id=\"leader\" x=\"" + num(ml + outerwide / 2) + "\" y=\"" +
                  num(mt + leader * scale / 2 + 0.35 * fs) +
                  "\" text-anchor=\"middle\" font-family=\"sans-serif\" font-size=\"" +
                  num(fs) + "\">" + title + "</text>\n";
  }
  out += leadertitle + "</svg>\n";
  put(to, out);
}
