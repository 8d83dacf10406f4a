#include "planpdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "plantext.h"
#include "record.h"
#include "reporttext.h"

namespace {

const double pointsamm = 72 / 25.4;
const double pi = 3.14159265358979323846;
const double thinnest = 0.05;  // two punches of one hole closer along are drawn once

// Where the drawing goes: cairo's bytes into the output's stream.
cairo_status_t tostream(void *closure, const unsigned char *data, unsigned int length) {
  FILE *out = static_cast<FILE *>(closure);
  return fwrite(data, 1, length, out) == length ? CAIRO_STATUS_SUCCESS
                                                : CAIRO_STATUS_WRITE_ERROR;
}

// A punch as drawn: its centre on the roll, in millimetres.
struct pdfhole {
  double x, y;
  plankind kind;
};

// A track across: its distance from the edge and what it plays (its note's
// name, or its pedal's).
struct pdftrack {
  double x;
  std::string name;
};

// The roll on paper, in millimetres.
struct roll {
  double width, length;  // the paper's, the leader and the trailer in it
  double leader;
  double r;          // a hole's radius
  double first;      // the first increment's centre along
  double increment;  // along
  double across;     // a carriage step
  std::vector<pdftrack> tracks;
};

double mmof(midiwide pm) {
  return double(pm) / double(picometres);
}

roll rollof(const unsigned char *rec, const planresult &plan, const machinesizes &sizes) {
  roll o;
  o.across = mmof(sizes.carriage);
  o.increment = double(longat(rec, rollersteps)) * mmof(sizes.roller);
  o.width = mmof(planpaper(sizes, rec));
  o.leader = mmof(sizes.leader);
  for (int k = 1; k <= holesinuse(rec); k++) {
    o.tracks.push_back(
        {double(longat(rec, holedistanceat(k))) * o.across, plantrackname(plan, rec, k)});
  }
  std::sort(o.tracks.begin(), o.tracks.end(),
            [](const pdftrack &a, const pdftrack &b) { return a.x < b.x; });
  // The punch's own size, else a hole clear of the next track and the next
  // increment and inside the paper, as the SVG picture draws it.
  if (sizes.hole != 0) {
    o.r = mmof(sizes.hole) / 2;
  } else {
    double pitch = o.increment;
    for (size_t i = 1; i < o.tracks.size(); i++) {
      double gap = o.tracks[i].x - o.tracks[i - 1].x;
      pitch = i == 1 ? gap : std::min(pitch, gap);
    }
    o.r = std::min(0.35 * pitch, 0.35 * o.increment);
    if (!o.tracks.empty()) {
      o.r = std::min({o.r, o.tracks.front().x, o.width - o.tracks.back().x});
    }
    o.r = std::max(o.r, 0.0);
  }
  double top = std::max(o.increment / 2, o.r);
  uint64_t rows = std::max<uint64_t>(plan.increments, 1);
  o.first = o.leader + top;
  o.length = o.leader + double(rows - 1) * o.increment + 2 * top + mmof(sizes.trailer);
  return o;
}

void colour(cairo_t *cr, double r, double g, double b) {
  cairo_set_source_rgb(cr, r, g, b);
}

// Text of size at (x, y), its baseline's left end; anchor 0.5 centres it, 1
// ends it there.
void text(cairo_t *cr, const std::string &s, double x, double y, double size,
          bool bold = false, double anchor = 0) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  cairo_move_to(cr, x - anchor * e.x_advance, y);
  cairo_show_text(cr, s.c_str());
}

// How wide s is at size.
double textwidth(cairo_t *cr, const std::string &s, double size, bool bold = false) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  return e.x_advance;
}

// The largest size up to most at which s is no wider than wide.
double fitted(cairo_t *cr, const std::string &s, double most, double wide,
              bool bold = false) {
  double w = textwidth(cr, s, most, bold);
  return w <= wide || w <= 0 ? most : most * wide / w;
}

// Facts joined by "; " into lines no wider than wide at size.
std::vector<std::string> wrapped(cairo_t *cr, const std::vector<std::string> &facts,
                                 double size, double wide) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < facts.size(); i++) {
    std::string word = facts[i] + (i + 1 < facts.size() ? ";" : "");
    std::string longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && textwidth(cr, longer, size) > wide) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

// A line from (x0, y0) to (x1, y1).
void line(cairo_t *cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

// The heading: title and page number, the facts in up to three lines, and
// the 100 mm ruler with its millimetres.
void heading(cairo_t *cr, const pagelayout &l, uint64_t page, const std::string &title,
             const std::vector<std::string> &facts) {
  const double x = pagemargin, wide = l.page.width - 2 * pagemargin;
  colour(cr, 0, 0, 0);
  std::string which = "page " + number(page + 1) + " of " + number(l.pages);
  double nw = textwidth(cr, which, 3);
  text(cr, which, x + wide, pagemargin + 3.5, 3, false, 1);
  text(cr, title, x, pagemargin + 3.5, fitted(cr, title, 3.5, wide - nw - 4, true), true);
  double size = 2.4;
  std::vector<std::string> lines = wrapped(cr, facts, size, wide);
  while (lines.size() > 3 && size > 1) {
    size *= 0.9;
    lines = wrapped(cr, facts, size, wide);
  }
  for (size_t i = 0; i < lines.size() && i < 3; i++) {
    text(cr, lines[i], x, pagemargin + 7.5 + 3 * double(i), size);
  }
  // The ruler: its line, a tick each millimetre, longer each 5 and 10, the
  // tens numbered.
  const double y = pagemargin + pageheading - 2.5;
  cairo_set_line_width(cr, 0.15);
  line(cr, x, y, x + 100, y);
  for (int mm = 0; mm <= 100; mm++) {
    double h = mm % 10 == 0 ? 2.4 : mm % 5 == 0 ? 1.6 : 1;
    cairo_move_to(cr, x + mm, y);
    cairo_line_to(cr, x + mm, y - h);
  }
  cairo_stroke(cr);
  for (int mm = 0; mm <= 100; mm += 10) {
    text(cr, std::to_string(mm), x + mm, y - 2.9, 1.8, false, 0.5);
  }
  text(cr, "mm", x + 102, y, 1.8);
}

// Draws the punches, their radius r: each kind's discs as one path, then
// the white crosses on their centres (half the radius each way, for a hand
// punch) and the findings' red rings, at least 1 mm wider than the hole. A
// few large drawings, not one for each punch: a PDF surface keeps a region
// made of every drawing's extent on a page, which grows with their number.
void punches(cairo_t *cr, const std::vector<const pdfhole *> &holes, double r) {
  const struct {
    plankind kind;
    double red;
  } fills[] = {{planpunch, 0}, {planclose, 1}, {planmerged, 1}};
  for (const auto &f : fills) {
    cairo_new_path(cr);
    for (const pdfhole *h : holes) {
      if (h->kind == f.kind) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, h->x, h->y, r, 0, 2 * pi);
      }
    }
    colour(cr, f.red, 0, 0);
    if (f.kind == planmerged) {
      cairo_fill_preserve(cr);
      colour(cr, 0, 0, 0);
      cairo_set_line_width(cr, 0.3 * r);
      cairo_stroke(cr);
    } else {
      cairo_fill(cr);
    }
  }
  for (const pdfhole *h : holes) {
    cairo_move_to(cr, h->x - r / 2, h->y);
    cairo_line_to(cr, h->x + r / 2, h->y);
    cairo_move_to(cr, h->x, h->y - r / 2);
    cairo_line_to(cr, h->x, h->y + r / 2);
  }
  colour(cr, 1, 1, 1);
  cairo_set_line_width(cr, std::max(0.12 * r, 0.05));
  cairo_stroke(cr);
  for (const pdfhole *h : holes) {
    if (h->kind != planpunch) {
      cairo_new_sub_path(cr);
      cairo_arc(cr, h->x, h->y, std::max(1.8 * r, r + 1.0), 0, 2 * pi);
    }
  }
  colour(cr, 1, 0, 0);
  cairo_set_line_width(cr, std::max(0.25 * r, 0.2));
  cairo_stroke(cr);
}

// The ring's reach beyond a hole's centre.
double reach(double r) {
  return std::max(1.8 * r, r + 1.0) + std::max(0.25 * r, 0.2);
}

// "230.0"
std::string tenths(double mm) {
  char buf[40];
  snprintf(buf, sizeof buf, "%.1f", mm);
  return buf;
}

// One column: the label above it, then the piece of the roll inside its
// outline, the cut line.
void column(cairo_t *cr, const pagelayout &l, const pagepiece &p, const roll &o,
            const std::string &title, const std::deque<pdfhole> &holes) {
  const double w = p.across1 - p.across0, h = p.along1 - p.along0;
  // The piece's number and span, and across when the roll is in parts.
  colour(cr, 0, 0, 0);
  std::string name = "Piece " + number(p.number);
  std::string span = tenths(p.along0) + " to " + tenths(p.along1) + " mm";
  if (l.parts > 1) {
    name += "." + number(p.part);
    span += ", across " + tenths(p.across0) + " to " + tenths(p.across1);
  }
  double top = p.y - pagelabel;
  text(cr, name, p.x, top + 3, fitted(cr, name, 2.6, w, true), true);
  text(cr, span, p.x, top + 6, fitted(cr, span, 2.2, w));
  // The notes of its tracks (a pedal's name), upright above each, as large
  // as the tracks leave room for.
  double pitch = 3;
  for (size_t i = 1; i < o.tracks.size(); i++) {
    pitch = std::min(pitch, o.tracks[i].x - o.tracks[i - 1].x);
  }
  double nf = std::max(0.6, std::min(2.0, 0.9 * pitch));
  for (const pdftrack &t : o.tracks) {
    if (t.x < p.across0 || t.x > p.across1) {
      continue;
    }
    cairo_save(cr);
    cairo_move_to(cr, p.x + t.x - p.across0 + 0.35 * nf, p.y - 0.6);
    cairo_rotate(cr, -pi / 2);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, nf);
    cairo_show_text(cr, t.name.c_str());
    cairo_restore(cr);
  }

  cairo_save(cr);
  cairo_rectangle(cr, p.x, p.y, w, h);
  cairo_clip(cr);
  cairo_translate(cr, p.x - p.across0, p.y - p.along0);
  // The tracks.
  for (const pdftrack &t : o.tracks) {
    cairo_move_to(cr, t.x, p.along0);
    cairo_line_to(cr, t.x, p.along1);
  }
  colour(cr, 0.78, 0.78, 0.78);
  cairo_set_line_width(cr, 0.1);
  cairo_stroke(cr);
  // The title on the leader.
  if (o.leader > 0 && p.along0 < o.leader) {
    colour(cr, 0, 0, 0);
    double size = std::min({6.0, 0.4 * o.leader, fitted(cr, title, 6, 0.9 * o.width)});
    text(cr, title, o.width / 2, o.leader / 2 + 0.35 * size, size, false, 0.5);
  }
  // The join marks, in the middle of each overlap with the piece before and
  // after it (along) and the parts beside it (across), blue and dashed,
  // each named by the two pieces it joins; under the punches.
  colour(cr, 0, 0, 0.8);
  cairo_set_line_width(cr, 0.2);
  const double dash[] = {1.5, 1};
  cairo_set_dash(cr, dash, 2, 0);
  std::vector<double> alongs, acrosses;
  if (p.number > 1) {
    alongs.push_back(p.along0 + pageoverlap / 2);
  }
  if (p.number < l.pieces) {
    alongs.push_back(p.along1 - pageoverlap / 2);
  }
  if (p.part > 1) {
    acrosses.push_back(p.across0 + pageoverlap / 2);
  }
  if (p.part < l.parts) {
    acrosses.push_back(p.across1 - pageoverlap / 2);
  }
  for (double y : alongs) {
    line(cr, p.across0, y, p.across1, y);
    uint64_t first = y < p.along0 + pageoverlap ? p.number - 1 : p.number;
    text(cr, "join " + number(first) + " | " + number(first + 1), p.across0 + 1, y - 0.6,
         1.6);
  }
  for (double x : acrosses) {
    line(cr, x, p.along0, x, p.along1);
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  // The punches whose hole or ring shows on the piece.
  const double far = reach(o.r);
  std::vector<const pdfhole *> shown;
  for (const pdfhole &hole : holes) {
    if (hole.y + far >= p.along0 && hole.y - far <= p.along1 &&
        hole.x + far >= p.across0 && hole.x - far <= p.across1) {
      shown.push_back(&hole);
    }
  }
  punches(cr, shown, o.r);
  cairo_restore(cr);
  // The outline, where the piece is cut.
  colour(cr, 0, 0, 0);
  cairo_set_line_width(cr, 0.2);
  cairo_rectangle(cr, p.x, p.y, w, h);
  cairo_stroke(cr);
}

}  // namespace

bool planpdf(FILE *out, const char *songname, const char *recordname,
             const midisong &song, const unsigned char *rec, const planresult &plan,
             const planoptions &opt, const pagesize &page, std::string *why) {
  const machinesizes sizes = plansizes(opt);
  const roll o = rollof(rec, plan, sizes);
  pagelayout l;
  if (!pagelay(o.width, o.length, page, &l, why)) {
    return false;
  }
  const std::string title = textutf8(std::string(songname) + " on " + recordname);
  const std::string heading1 = title + ": " + number(plan.punches) + " punches, " +
                               number(plan.increments) + " increments";
  std::vector<std::string> facts = planfacts(rec, plan, opt);
  facts.push_back("black: a punch, red and ringed: too close, edged in black: merged");
  facts.push_back(
      "printed at 100 % (actual size, not fitted to the page) the ruler "
      "measures 100 mm");

  cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(
      tostream, out, page.width * pointsamm, page.height * pointsamm);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "rollini");
  cairo_t *cr = cairo_create(surface);
  cairo_scale(cr, pointsamm, pointsamm);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);

  // One walk of the plan gives the punches in order along the roll; each
  // page takes those that show on its columns, and keeps those that show on
  // the next page too.
  planwalk *walk = new planwalk;
  planbegin(walk, song, rec, opt);
  planstep step;
  bool walking = true;
  std::deque<pdfhole> holes;
  std::vector<double> last(holecount + 1, -1e300);  // each hole's last drawn, along
  const double far = reach(o.r);
  const uint64_t columns = l.pieces * l.parts;
  for (uint64_t pg = 0; pg < l.pages && cairo_status(cr) == CAIRO_STATUS_SUCCESS; pg++) {
    uint64_t c0 = pg * l.columns, c1 = std::min(c0 + l.columns, columns) - 1;
    double upto = pagecolumn(l, c1).along1 + far;
    while (walking && (holes.empty() || holes.back().y <= upto)) {
      planstepkind k = plannext(walk, &step);
      if (k == planended || k == planfailed) {
        walking = false;
        break;
      }
      if (k != planpunched) {
        continue;
      }
      const planhole &p = step.punch;
      pdfhole h{double(longat(rec, holedistanceat(p.hole))) * o.across,
                o.first + double(p.increment) * o.increment, p.kind};
      if (h.kind == planpunch && h.y - last[size_t(p.hole)] < thinnest) {
        continue;
      }
      last[size_t(p.hole)] = h.y;
      holes.push_back(h);
    }
    heading(cr, l, pg, heading1, facts);
    for (uint64_t c = c0; c <= c1; c++) {
      column(cr, l, pagecolumn(l, c), o, title, holes);
    }
    cairo_show_page(cr);
    if (c1 + 1 < columns) {
      double from = pagecolumn(l, c1 + 1).along0 - far;
      while (!holes.empty() && holes.front().y < from) {
        holes.pop_front();
      }
    }
  }
  delete walk;
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) {
    status = cairo_surface_status(surface);
  }
  cairo_surface_destroy(surface);
  // The fonts' caches given back, cairo's and then fontconfig's: nothing of
  // them is left for a leak checker to find at the end of the run.
  cairo_debug_reset_static_data();
  FcFini();
  // cairo out of memory is what an allocation is: the program's own new
  // handler says so and ends the run (rollini's, outofmemory).
  std::new_handler outofmemory = std::get_new_handler();
  if (status == CAIRO_STATUS_NO_MEMORY && outofmemory != nullptr) {
    outofmemory();
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    *why = cairo_status_to_string(status);
    return false;
  }
  return true;
}
