/*
 * Turns a page's name or its WxHmm text into a size, then works out how a roll is cut to fit pages
 * of that size. pagelay does the sums once and leaves them in a pagelayout; pagecolumn derives any
 * single column from that alone, so columns can be asked for in any order. It divides by parts and
 * columns, so it needs a layout for which pagelay returned true: after a false one parts is still
 * 0.
 */
#include "planpages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Lengths that differ by less are the same: no piece for a rounding's
// crumb.
const double crumb = 1e-6;

struct namedpage {
  const char *name;
  double width, height;
};
const namedpage namedpages[] = {
    {"A4", 210, 297}, {"A3", 297, 420}, {"Letter", 215.9, 279.4}};

bool samename(const std::string &text, const char *name) {
  if (text.size() != strlen(name)) {
    return false;
  }
  for (size_t i = 0; i < text.size(); i++) {
    char a = text[i], b = name[i];
    if ((a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) !=
        (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b)) {
      return false;
    }
  }
  return true;
}

// A page's side: digits with at most one point and at most nine decimals
// after it, up to some past pagemost.
bool readlength(const std::string &text, double *mm) {
  uint64_t whole = 0, frac = 0, scale = 1;
  size_t i = 0;
  int digits = 0, places = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
    // Held at 1000000, so a long run of digits cannot overflow yet still ends far above pagemost
    // and is refused by pageread.
    whole = std::min<uint64_t>(whole * 10 + uint64_t(text[i] - '0'), 1000000);
  }
  if (i < text.size() && text[i] == '.') {
    for (i++; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++, digits++) {
      if (++places > 9) {
        return false;
      }
      frac = frac * 10 + uint64_t(text[i] - '0');
      scale *= 10;
    }
  }
  // Counts digits on both sides of the point: "5." and ".5" pass, "." and an empty text do not.
  if (digits == 0 || i != text.size()) {
    return false;
  }
  *mm = double(whole) + double(frac) / double(scale);
  return true;
}

// How many pieces of length each, sharing overlap with the next, cover
// total: 1 when one does.
double piecesfor(double total, double each, double overlap) {
  if (total <= each + crumb) {
    return 1;
  }
  // The first piece covers each, every further one each - overlap. A metre on A4 has 240 mm
  // columns: (1000 - 10) / 230 = 4.3, so 5 pieces. Needs each > overlap, which pageleast ensures.
  return std::ceil((total - overlap) / (each - overlap) - crumb);
}

}  // namespace

bool pageread(const std::string &text, pagesize *page) {
  for (const namedpage &n : namedpages) {
    if (samename(text, n.name)) {
      *page = {n.width, n.height, n.name};
      return true;
    }
  }
  const std::string mm = "mm";
  size_t x = text.find('x');
  // The length test also keeps the height's substr count below from wrapping under zero, as in
  // "1xm".
  if (x == std::string::npos || text.size() < x + 1 + mm.size() ||
      text.compare(text.size() - mm.size(), mm.size(), mm) != 0) {
    return false;
  }
  double width, height;
  if (!readlength(text.substr(0, x), &width) ||
      !readlength(text.substr(x + 1, text.size() - mm.size() - x - 1), &height)) {
    return false;
  }
  if (width < pageleast || height < pageleast || width > pagemost || height > pagemost) {
    return false;
  }
  *page = {width, height, text};
  return true;
}

bool pagelay(double width, double length, const pagesize &page, pagelayout *l,
             std::string *why) {
  *l = pagelayout{};
  l->page = page;
  l->width = width;
  l->length = length;
  const double across = page.width - 2 * pagemargin;
  const double along = page.height - 2 * pagemargin - pageheading - pagelabel;
  const double parts = piecesfor(width, across, pageoverlap);
  const double pieces = piecesfor(length, along, pageoverlap);
  // Equal parts that overlap add up to more than the width: 285.75 mm in 2 parts gives 295.75 / 2
  // = 147.875 each.
  l->partwidth = parts == 1 ? width : (width + (parts - 1) * pageoverlap) / parts;
  l->piecelength = pieces == 1 ? length : along;
  // The last column needs no gap after it, hence the one added to across: 41 mm strips on A4 give
  // 196 / 47, so 4.
  l->columns = uint64_t(
      std::max(1.0, std::floor((across + pagegap + crumb) / (l->partwidth + pagegap))));
  const double pages = std::ceil(pieces * parts / double(l->columns));
  // Compared as doubles, before the casts below, since a huge roll's counts might not fit a
  // uint64_t.
  if (pages > double(pagelimit)) {
    char n[32];
    snprintf(n, sizeof n, "%.0f", pages);
    *why = std::string("the roll needs ") + n + " pages of " + page.name +
           ", more than " + std::to_string(pagelimit);
    return false;
  }
  l->parts = uint64_t(parts);
  l->pieces = uint64_t(pieces);
  l->pages = uint64_t(pages);
  return true;
}

pagepiece pagecolumn(const pagelayout &l, uint64_t column) {
  pagepiece p;
  uint64_t piece = column / l.parts, part = column % l.parts;
  p.number = piece + 1;
  p.part = part + 1;
  p.along0 = double(piece) * (l.piecelength - pageoverlap);
  p.along1 = std::min(p.along0 + l.piecelength, l.length);
  p.across0 = double(part) * (l.partwidth - pageoverlap);
  // The last part takes the roll's width itself, so rounding cannot leave its edge slightly off.
  p.across1 = part + 1 == l.parts ? l.width : p.across0 + l.partwidth;
  p.page = column / l.columns;
  p.x = pagemargin + double(column % l.columns) * (l.partwidth + pagegap);
  p.y = pagemargin + pageheading + pagelabel;
  return p;
}
