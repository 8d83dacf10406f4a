// The roll's pages: the sizes they are named by, and how pieces and parts
// of a roll lie on them.
#include "planpages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlanPages, SizesByNameOrInMillimetres) {
  struct {
    const char *text;
    bool ok;
    double width, height;
    const char *name;
  } cases[] = {
      {"a4", true, 210, 297, "A4"},
      {"A3", true, 297, 420, "A3"},
      {"LETTER", true, 215.9, 279.4, "Letter"},
      {"420x297mm", true, 420, 297, "420x297mm"},
      {"120x120.5mm", true, 120, 120.5, "120x120.5mm"},
      {"5000x5000mm", true, 5000, 5000, "5000x5000mm"},
      {"a5", false, 0, 0, ""},
      {"420x297", false, 0, 0, ""},
      {"420X297mm", false, 0, 0, ""},
      {"119.9x297mm", false, 0, 0, ""},
      {"210x5000.1mm", false, 0, 0, ""},
      {"x297mm", false, 0, 0, ""},
      {"210xmm", false, 0, 0, ""},
      {"210x297mmm", false, 0, 0, ""},
      {"-210x297mm", false, 0, 0, ""},
      {"210x297 mm", false, 0, 0, ""},
      {"210.0000000001x297mm", false, 0, 0, ""},
      {"99999999999999999999x297mm", false, 0, 0, ""},
      {"", false, 0, 0, ""},
  };
  for (const auto &c : cases) {
    pagesize p{0, 0, ""};
    EXPECT_EQ(pageread(c.text, &p), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(p.width, c.width) << c.text;
      EXPECT_EQ(p.height, c.height) << c.text;
      EXPECT_EQ(p.name, c.name) << c.text;
    }
  }
}

// Every column's piece: joined to the one before it by pageoverlap of the
// roll, along or across, the whole roll covered, each column inside the
// page's margins and below its heading.
void checkcolumns(const pagelayout &l) {
  const uint64_t columns = l.pieces * l.parts;
  ASSERT_EQ(l.pages, (columns + l.columns - 1) / l.columns);
  for (uint64_t c = 0; c < columns; c++) {
    SCOPED_TRACE(c);
    pagepiece p = pagecolumn(l, c);
    EXPECT_EQ(p.number, c / l.parts + 1);
    EXPECT_EQ(p.part, c % l.parts + 1);
    EXPECT_EQ(p.page, c / l.columns);
    EXPECT_GE(p.x, pagemargin);
    EXPECT_LE(p.x + (p.across1 - p.across0), l.page.width - pagemargin + 1e-9);
    EXPECT_EQ(p.y, pagemargin + pageheading + pagelabel);
    EXPECT_LE(p.y + (p.along1 - p.along0), l.page.height - pagemargin + 1e-9);
    EXPECT_NEAR(p.across1 - p.across0, l.partwidth, 1e-9);
    if (p.part == 1) {
      EXPECT_EQ(p.across0, 0);
    } else {
      EXPECT_NEAR(pagecolumn(l, c - 1).across1 - p.across0, pageoverlap, 1e-9);
    }
    if (p.part == l.parts) {
      EXPECT_EQ(p.across1, l.width);
    }
    if (p.number == 1) {
      EXPECT_EQ(p.along0, 0);
    } else {
      EXPECT_NEAR(pagecolumn(l, c - l.parts).along1 - p.along0, pageoverlap, 1e-9);
    }
    if (p.number == l.pieces) {
      EXPECT_EQ(p.along1, l.length);
      EXPECT_GT(p.along1 - p.along0, pageoverlap);
    } else {
      EXPECT_NEAR(p.along1 - p.along0, l.piecelength, 1e-9);
    }
    // Side by side on one page, a gap apart; each page's first at the left.
    if (c % l.columns == 0) {
      EXPECT_EQ(p.x, pagemargin);
    } else {
      EXPECT_NEAR(p.x - pagecolumn(l, c - 1).x, l.partwidth + pagegap, 1e-9);
    }
  }
}

TEST(PlanPages, StripsSideBySideAndRollsInParts) {
  pagesize a4, a3, letter;
  ASSERT_TRUE(pageread("a4", &a4));
  ASSERT_TRUE(pageread("a3", &a3));
  ASSERT_TRUE(pageread("letter", &letter));
  const double column = 297 - 2 * pagemargin - pageheading - pagelabel;  // on A4
  struct {
    const char *what;
    double width, length;
    const pagesize &page;
    uint64_t pieces, parts, columns, pages;
  } cases[] = {
      // A 41 mm strip: four columns of 47 mm in A4's 190; a metre in 5
      // pieces, the first 4 on page 1.
      {"strip", 41, 1000, a4, 5, 1, 4, 2},
      {"strip on A3", 41, 1000, a3, 3, 1, 6, 1},
      {"strip on Letter", 41, 1000, letter, 5, 1, 4, 2},
      {"one column", 41, column, a4, 1, 1, 4, 1},
      {"a crumb over one column", 41, column + 1e-9, a4, 1, 1, 4, 1},
      {"just over one column", 41, column + 0.01, a4, 2, 1, 4, 1},
      {"as wide as A4 holds", 190, 300, a4, 2, 1, 1, 2},
      {"two side by side", 92, 300, a4, 2, 1, 2, 1},
      // An 11.25-inch piano roll of 3.8 m: 2 parts of 147.875 mm on A4 and
      // on A3 portrait, one part on A3 landscape.
      {"piano roll", 285.75, 3800, a4, 17, 2, 1, 34},
      {"piano roll on A3", 285.75, 3800, a3, 11, 2, 1, 22},
      {"piano roll on Letter", 285.75, 3800, letter, 18, 2, 1, 36},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    pagelayout l;
    std::string why;
    ASSERT_TRUE(pagelay(c.width, c.length, c.page, &l, &why)) << why;
    EXPECT_EQ(l.pieces, c.pieces);
    EXPECT_EQ(l.parts, c.parts);
    EXPECT_EQ(l.columns, c.columns);
    EXPECT_EQ(l.pages, c.pages);
    checkcolumns(l);
  }
  pagelayout l;
  std::string why;
  ASSERT_TRUE(pagelay(285.75, 3800, a4, &l, &why));
  EXPECT_EQ(l.partwidth, (285.75 + pageoverlap) / 2);
  pagesize landscape;
  ASSERT_TRUE(pageread("420x297mm", &landscape));
  ASSERT_TRUE(pagelay(285.75, 3800, landscape, &l, &why));
  EXPECT_EQ(l.parts, 1u);
  EXPECT_EQ(l.columns, 1u);
  checkcolumns(l);
}

TEST(PlanPages, NoMoreThanTheLimit) {
  pagesize a4;
  ASSERT_TRUE(pageread("a4", &a4));
  pagelayout l;
  std::string why;
  // 230 mm more a piece, four pieces a page: 10000 pages hold 40000 pieces.
  ASSERT_TRUE(pagelay(41, 10 + 40000 * 230.0, a4, &l, &why)) << why;
  EXPECT_EQ(l.pages, pagelimit);
  EXPECT_FALSE(pagelay(41, 10 + 40000 * 230.0 + 1, a4, &l, &why));
  EXPECT_EQ(why, "the roll needs 10001 pages of A4, more than 10000");
  EXPECT_FALSE(pagelay(285.75, 1e20, a4, &l, &why));
  EXPECT_EQ(why.substr(0, 28), "the roll needs 8695652173913");
  EXPECT_EQ(why.substr(why.size() - 29), " pages of A4, more than 10000");
}

}  // namespace
