#include "reporttext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names go into XML and JSON: what is not UTF-8 text becomes '?'.
TEST(ReportText, NamesAsUtf8Text) {
  struct {
    std::string in, out;
  } cases[] = {
      {"song.mid", "song.mid"},
      {"Fr\xc3\xa8re Jacques \xe2\x99\xab.mid", "Fr\xc3\xa8re Jacques \xe2\x99\xab.mid"},
      {"\xf0\x9f\x8e\xb9", "\xf0\x9f\x8e\xb9"},
      {"a\xff"
       "b",
       "a?b"},
      {"\xc3", "?"},                 // cut short
      {"\xc0\xaf", "??"},            // overlong '/'
      {"\xed\xa0\x80", "???"},       // a surrogate
      {"\xf4\x90\x80\x80", "????"},  // past U+10FFFF
      {"\xef\xbf\xbe", "???"},       // U+FFFE
      {"tab\there\nnew\x01\x7f", "tab\there?new??"},
      {std::string("nul\0x", 5), "nul?x"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(textutf8(c.in), c.out) << c.in;
  }
}

}  // namespace
