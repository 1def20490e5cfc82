// The method tables of the script classes are checked against their message
// tables when they compile: these are the cases that check must catch.
#include <gtest/gtest.h>

#include "platform/dxlib/DXMethods.h"

namespace {

constexpr char kTable[] =
    "xtra Probe\n"
    "-- a comment line\n"
    "* ProbeNone\n"
    "* ProbeOne integer a \n"
    "* ProbeThree  variant a, variant b, string c\n";

using Fn = int (*)();
int Handler() { return 0; }

TEST(MethodTable, CountsMethodLinesAndTheirArguments) {
  static_assert(DXMethodCount(kTable) == 3);
  static_assert(DXMethodArgCount(kTable, 0) == 0);
  static_assert(DXMethodArgCount(kTable, 1) == 1);
  static_assert(DXMethodArgCount(kTable, 2) == 3);
  EXPECT_EQ(DXMethodArgCount(kTable, 3), -1);
  EXPECT_EQ(DXMethodCount(""), 0);
}

TEST(MethodTable, AMissingMethodOrAWrongCountDoesNotMatch) {
  constexpr TDXMethod<Fn> good[] = {{0, Handler}, {1, Handler}, {3, Handler}};
  constexpr TDXMethod<Fn> shortTable[] = {{0, Handler}, {1, Handler}};
  constexpr TDXMethod<Fn> wrongCount[] = {{0, Handler}, {2, Handler}, {3, Handler}};
  static_assert(DXMethodsMatch(kTable, good));
  static_assert(!DXMethodsMatch(kTable, shortTable));
  static_assert(!DXMethodsMatch(kTable, wrongCount));
  EXPECT_EQ(DXFindMethod(good, 2), &good[2]);
  EXPECT_EQ(DXFindMethod(good, 3), nullptr);
  EXPECT_EQ(DXFindMethod(good, -1), nullptr);
}

}  // namespace
