#include <gtest/gtest.h>

#include "common/Str_.h"
#include "platform/vcl/SysUtils.h"

namespace {

TEST(StrHelpers, SafeCopy) {
  struct Case {
    const char* s;
    int from, count;
    const char* want;
  } cases[] = {
      {"abcdef", 3, 2, "cd"}, {"abcdef", 0, 2, "ab"}, {"abcdef", -5, 2, "ab"},
      {"abcdef", 5, 10, "ef"}, {"abcdef", 7, 1, ""},  {"abcdef", 2, 0, ""},
      {"abcdef", 2, -1, ""},  {"", 1, 1, ""},         {"abcdef", 6, INT32_MAX, "f"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeCopy(c.s, c.from, c.count), c.want) << c.s << " " << c.from;
}

TEST(StrHelpers, FindNthOccurrence) {
  struct Case {
    const char* s;
    const char* sub;
    int n, want;
  } cases[] = {
      {"a.b.c", ".", 2, 4}, {"a.b.c", ".", 3, 0}, {"aaa", "aa", 2, 2}, {"a.b", ".", 0, 0},
      {"a.b", "", 1, 0},    {"x_y_z", "_y", 2, 0}, {"a.b", ".", -1, 0}, {"..", ".", 2, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(FindNthOccurrence(c.s, c.sub, c.n), c.want) << c.s << " " << c.n;
}

TEST(StrHelpers, GetField) {
  struct Case {
    const char* s;
    const char* sep;
    int n;
    const char* want;
  } cases[] = {
      {".png", ".", 2, "png"}, {".png", ".", 1, ""},   {"a,b,,d", ",", 3, ""}, {"a,b,,d", ",", 4, "d"},
      {"a,b", ",", 5, ""},     {"a,b", ",", 0, "a,b"}, {"", ".", 2, ""},       {".", ".", 2, ""},
      {"a--b--c", "--", 2, "b"}, {"a,b", ",", -3, "a,b"}, {"a,b", ",", 1, "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetField(c.s, c.sep, c.n), c.want) << c.s << " " << c.n;
}

TEST(StrHelpers, StrToIntTrimmed) {
  EXPECT_EQ(StrToIntTrimmed("  1234 "), 1234);
  EXPECT_EQ(StrToIntTrimmed(""), 0);
  EXPECT_EQ(StrToIntTrimmed("   "), 0);
  EXPECT_EQ(StrToIntTrimmed("\t-7\r\n"), -7);
  EXPECT_EQ(StrToIntTrimmed("2147483647"), 2147483647);
  for (const char* bad : {"12ab", "2147483648", "--1", "1 2", "+"}) {
    EXPECT_THROW(StrToIntTrimmed(bad), EConvertError) << bad;
  }
}

TEST(StrHelpers, CharsToStrSkipsZeros) {
  const char a[] = {'A', 0, 'B', 0, 0};
  EXPECT_EQ(CharsToStr(a, sizeof a), "AB");
  EXPECT_EQ(CharsToStr(a, 0), "");
}

TEST(StrHelpers, HexTexts) {
  EXPECT_EQ(IntToHexEven(0), "00");
  EXPECT_EQ(IntToHexEven(5), "05");
  EXPECT_EQ(IntToHexEven(255), "FF");
  EXPECT_EQ(IntToHexEven(256), "0100");
  EXPECT_EQ(IntToHexEven(703710), "0ABCDE");
  EXPECT_EQ(IntToHexEven(-1), "0F");
  EXPECT_EQ(IntToHexPadded(171, 6), "0000AB");
  EXPECT_EQ(IntToHexPadded(171, 5), "000AB");
  EXPECT_EQ(IntToHexPadded(16777214, 6), "FFFFFE");
  EXPECT_EQ(IntToHexPadded(291, 2), "0123");
  EXPECT_EQ(IntToHexPadded(1, -4), "01");
}

}  // namespace
