// The roll laid out on printed pages at true size: cut into pieces along
// (and across, when it is wider than a page), each piece a column under the
// page's heading, as many columns side by side as the page holds. Lengths
// in millimetres; the roll's own positions are measured across from its
// edge and along from the start of its paper (the leader's first
// millimetre).
#ifndef ROLLINI_PLANPAGES_H_
#define ROLLINI_PLANPAGES_H_

#include <cstdint>
#include <string>

const double pagemargin = 10;      // blank on every side, inside what a printer prints
const double pageoverlap = 10;     // of the roll, on both of two pieces that join
const double pagegap = 6;          // between two columns
const double pageheading = 24;     // the heading: title, facts and the ruler
const double pagelabel = 13;       // above each piece: its number, span and notes
const double pageleast = 120;      // the smallest page, each way
const double pagemost = 5000;      // the largest
const uint64_t pagelimit = 10000;  // the most pages a roll is laid out on

struct pagesize {
  double width, height;  // mm, upright
  std::string name;      // "A4", or as given: "420x297mm"
};

// Reads a page's size: a4, a3 or letter (any case), or WxHmm (such as
// 420x297mm, each a number of millimetres with at most nine decimals)
// from pageleast to pagemost each way. False when it is none.
bool pageread(const std::string &text, pagesize *page);

// How a roll of width x length goes onto pages of one size.
struct pagelayout {
  pagesize page;
  double width, length;  // the roll's
  uint64_t pieces;       // along, each as long as a column (the last shorter)
  uint64_t parts;        // across, each piece cut into that many, 1 when it fits
  double piecelength;    // of every piece but the last
  double partwidth;      // of each part across: the roll's width when parts is 1
  uint64_t columns;      // side by side on a page
  uint64_t pages;        // pieces x parts columns, columns a page
};

// Lays a roll of width by length millimetres out on page. Consecutive
// pieces, and parts across, share pageoverlap of the roll; parts are of one
// width. False, with why, when it needs more than pagelimit pages.
bool pagelay(double width, double length, const pagesize &page, pagelayout *layout,
             std::string *why);

// One piece (or part of one) as it lies on its page.
struct pagepiece {
  uint64_t number;          // along, from 1
  uint64_t part;            // across, from 1 (of layout.parts)
  double along0, along1;    // the span of the roll along
  double across0, across1;  // and across
  uint64_t page;            // from 0
  double x, y;              // on the page, from its top left: where (across0, along0) is
};

// The column'th column of the layout (from 0, page by page, left to right):
// piece by piece along, and part by part across within each piece.
pagepiece pagecolumn(const pagelayout &layout, uint64_t column);

#endif  // ROLLINI_PLANPAGES_H_
