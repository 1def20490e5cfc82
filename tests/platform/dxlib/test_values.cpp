// Script values and argument lists: what every getter makes of every kind.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "FakeHost.h"
#include "platform/dxlib/DXLib.h"

using namespace fakehost;

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

moa::Value Void() { return moa::Value{}; }
moa::Value MemberRef(int32_t cast, int32_t number) {
  moa::Value v;
  v.kind = moa::kMember;
  v.member[0] = cast;
  v.member[1] = number;
  return v;
}
moa::Value ListOf(std::vector<moa::Value> items) {
  moa::Value v;
  v.kind = moa::kList;
  v.list = std::move(items);
  return v;
}

struct NumberCase {
  const char* what;
  moa::Value value;
  int32_t asInteger;
  bool asBoolean;
  double asFloat;
};

class ValueNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ValueNumbers, IntegerBooleanAndFloatGetters) {
  const NumberCase& c = GetParam();
  TDXValue v(c.value);
  EXPECT_EQ(v.ValueType(), int(c.value.kind));
  EXPECT_EQ(v.AsInteger(), c.asInteger);
  EXPECT_EQ(v.AsBoolean(), c.asBoolean);
  EXPECT_EQ(v.AsFloat(), c.asFloat);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueNumbers,
    ::testing::Values(
        NumberCase{"int 0", IntValue(0), 0, false, 0},
        NumberCase{"int 1", IntValue(1), 1, true, 1},
        NumberCase{"int -7", IntValue(-7), -7, true, -7},
        NumberCase{"int max", IntValue(kMax), kMax, true, double(kMax)},
        NumberCase{"int min", IntValue(kMin), kMin, true, double(kMin)},
        NumberCase{"int above 32 bits", IntValue(int64_t(1) << 40), kMax, true, double(int64_t(1) << 40)},
        NumberCase{"int below 32 bits", IntValue(-(int64_t(1) << 40)), kMin, true,
                   -double(int64_t(1) << 40)},
        // Only the low 32 bits are zero: still true, as the value is not 0.
        NumberCase{"int 2^32", IntValue(int64_t(1) << 32), kMax, true, double(int64_t(1) << 32)},
        NumberCase{"float 2.9", FloatValue(2.9), 2, true, 2.9},
        NumberCase{"float -2.9", FloatValue(-2.9), -2, true, -2.9},
        NumberCase{"float 0.5", FloatValue(0.5), 0, false, 0.5},
        NumberCase{"float -0.99", FloatValue(-0.99), 0, false, -0.99},
        NumberCase{"float 1.0", FloatValue(1.0), 1, true, 1.0},
        NumberCase{"float 0", FloatValue(0.0), 0, false, 0.0},
        NumberCase{"float 1e20", FloatValue(1e20), kMax, true, 1e20},
        NumberCase{"float -1e20", FloatValue(-1e20), kMin, true, -1e20},
        NumberCase{"float 2147483647.5", FloatValue(2147483647.5), kMax, true, 2147483647.5},
        NumberCase{"float -2147483648.5", FloatValue(-2147483648.5), kMin, true, -2147483648.5},
        NumberCase{"float 2147483648", FloatValue(2147483648.0), kMax, true, 2147483648.0},
        NumberCase{"float plus inf", FloatValue(kInf), kMax, true, kInf},
        NumberCase{"float minus inf", FloatValue(-kInf), kMin, true, -kInf},
        NumberCase{"string 12", StringValue("12"), 0, false, 0},
        NumberCase{"string 1", StringValue("1"), 0, false, 0},
        NumberCase{"symbol", SymbolValue("true"), 0, false, 0},
        NumberCase{"void", Void(), 0, false, 0},
        NumberCase{"colour", ColorValue(0x123456), 0, false, 0},
        NumberCase{"rect", RectValue(1, 2, 3, 4), 0, false, 0},
        NumberCase{"point", PointValue(5, 6), 0, false, 0},
        NumberCase{"member", MemberRef(1, 2), 0, false, 0},
        NumberCase{"list", ListOf({IntValue(3)}), 0, false, 0}),
    [](const ::testing::TestParamInfo<NumberCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(ValueNumbers, NaNReadsAsZeroAndFalse) {
  TDXValue v(FloatValue(kNaN));
  EXPECT_EQ(v.AsInteger(), 0);
  EXPECT_FALSE(v.AsBoolean());
  EXPECT_TRUE(std::isnan(v.AsFloat()));
}

struct TextCase {
  const char* what;
  moa::Value value;
  std::string asString;
  std::string asSymbol;
};

TEST(ValueTexts, OnlyStringsHaveTextAndOnlySymbolsHaveNames) {
  const std::string withZeros("a\0b\0\0c", 6);
  const TextCase cases[] = {
      {"string", StringValue("hello"), "hello", ""},
      {"empty string", StringValue(""), "", ""},
      {"zero bytes", StringValue(withZeros), withZeros, ""},
      {"only a zero", StringValue(std::string(1, '\0')), std::string(1, '\0'), ""},
      {"high bytes", StringValue("\xff\xfe\x80"), "\xff\xfe\x80", ""},
      {"symbol", SymbolValue("OrvixSoundRec"), "", "OrvixSoundRec"},
      {"integer", IntValue(12), "", ""},
      {"float", FloatValue(1.5), "", ""},
      {"void", Void(), "", ""},
      {"colour", ColorValue(0xFF), "", ""},
      {"list", ListOf({StringValue("x")}), "", ""},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    TDXValue v(c.value);
    EXPECT_EQ(v.AsString(), c.asString);
    EXPECT_EQ(v.AsString().size(), c.asString.size());
    EXPECT_EQ(v.AsSymbol(), c.asSymbol);
  }
}

TEST(ValueShapes, ColourRectAndPointOnlyFromTheirKinds) {
  EXPECT_EQ(TDXValue(ColorValue(0x00563412)).AsColor(), 0x563412u);
  // A host colour is 24 bits; whatever sits above them is not part of it.
  EXPECT_EQ(TDXValue(ColorValue(0xAB563412)).AsColor(), 0x563412u);
  EXPECT_EQ(TDXValue(IntValue(0x563412)).AsColor(), 0u);
  EXPECT_EQ(TDXValue(StringValue("#FF0000")).AsColor(), 0u);

  RECT r = TDXValue(RectValue(-1, 2, 300, 400)).AsRect();
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 400);
  for (const moa::Value& other : {IntValue(5), PointValue(1, 2), Void(), StringValue("1,2,3,4")}) {
    RECT z = TDXValue(other).AsRect();
    EXPECT_EQ(z.left | z.top | z.right | z.bottom, 0);
  }

  POINT p = TDXValue(PointValue(-7, 9)).AsPoint();
  EXPECT_EQ(p.x, -7);
  EXPECT_EQ(p.y, 9);
  for (const moa::Value& other : {IntValue(5), RectValue(1, 2, 3, 4), Void()}) {
    POINT z = TDXValue(other).AsPoint();
    EXPECT_EQ(z.x | z.y, 0);
  }
}

TEST(ValueSetters, EachSetterReplacesTheWholeValue) {
  TDXValue v(RectValue(1, 2, 3, 4));
  v.SetInteger(-5);
  EXPECT_EQ(v.ValueType(), moa::kInteger);
  EXPECT_EQ(v.Raw().integer, -5);
  EXPECT_EQ(v.AsRect().right, 0);

  v.SetFloat(2.5);
  EXPECT_EQ(v.ValueType(), moa::kFloat);
  EXPECT_EQ(v.AsFloat(), 2.5);
  EXPECT_EQ(v.Raw().integer, 0);

  const std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  v.SetString(bytes);
  EXPECT_EQ(v.ValueType(), moa::kString);
  EXPECT_EQ(v.AsString(), bytes);
  EXPECT_EQ(v.Raw().text.size(), 16u);

  v.SetSymbol("RecordFinished");
  EXPECT_EQ(v.ValueType(), moa::kSymbol);
  EXPECT_EQ(v.AsSymbol(), "RecordFinished");
  EXPECT_EQ(v.AsString(), "");

  v.SetColor(0x00FF8040);
  EXPECT_EQ(v.ValueType(), moa::kColor);
  EXPECT_EQ(v.AsColor(), 0xFF8040u);

  v.SetRect(RECT{10, 20, 30, 40});
  EXPECT_EQ(v.ValueType(), moa::kRect);
  EXPECT_EQ(v.AsRect().bottom, 40);
  EXPECT_EQ(v.AsColor(), 0u);

  v.SetPoint(POINT{3, -4});
  EXPECT_EQ(v.ValueType(), moa::kPoint);
  EXPECT_EQ(v.AsPoint().y, -4);
  EXPECT_EQ(v.AsRect().top, 0);

  v.Clear();
  EXPECT_EQ(v.ValueType(), moa::kVoid);
  EXPECT_EQ(v.AsPoint().x, 0);
}

TEST(ValueSetters, RoundTripThroughTheGetters) {
  for (int32_t i : {0, 1, -1, 123456, kMax, kMin}) {
    TDXValue v;
    v.SetInteger(i);
    EXPECT_EQ(v.AsInteger(), i);
    EXPECT_EQ(v.AsBoolean(), i != 0);
    EXPECT_EQ(v.AsFloat(), double(i));
  }
  for (double d : {0.0, 3.75, -3.75, 1e300}) {
    TDXValue v;
    v.SetFloat(d);
    EXPECT_EQ(v.AsFloat(), d);
  }
}

// ---- argument lists ------------------------------------------------------

TEST(ArgList, KeepsTheHostOrderAndKinds) {
  const std::vector<moa::Value> args = {StringValue("pic"), IntValue(2), FloatValue(0.5),
                                        ColorValue(0xFF)};
  TDXArgList list(args);
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetItem(0).AsString(), "pic");
  EXPECT_EQ(list.GetItem(1).AsInteger(), 2);
  EXPECT_EQ(list.GetItem(2).ValueType(), moa::kFloat);
  EXPECT_EQ(list.GetItem(3).AsColor(), 0xFFu);

  std::vector<moa::Value> raw = list.Raw();
  ASSERT_EQ(raw.size(), 4u);
  EXPECT_EQ(raw[0].text, "pic");
  EXPECT_EQ(raw[1].integer, 2);
  EXPECT_EQ(raw[3].kind, moa::kColor);
}

TEST(ArgList, IndexOutsideTheListRaisesListError) {
  TDXArgList empty;
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_THROW(empty.GetItem(0), EListError);

  TDXArgList list({IntValue(1), IntValue(2)});
  for (int bad : {-1, 2, 3, kMax, kMin}) {
    SCOPED_TRACE(bad);
    try {
      list.GetItem(bad);
      ADD_FAILURE() << "no exception";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
  EXPECT_EQ(list.GetItem(1).AsInteger(), 2);
}

TEST(ArgList, AddedValuesComeBackInOrder) {
  std::unique_ptr<IDXArgList> list = TDXClass::NewArgList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Count(), 0);
  list->AddInteger(42);
  list->AddString(std::string("x\0y", 3));
  TDXValue sym;
  sym.SetSymbol("EncodeProgress");
  list->Add(sym);
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ(list->GetItem(0).ValueType(), moa::kInteger);
  EXPECT_EQ(list->GetItem(0).AsInteger(), 42);
  EXPECT_EQ(list->GetItem(1).AsString(), std::string("x\0y", 3));
  EXPECT_EQ(list->GetItem(2).AsSymbol(), "EncodeProgress");
  EXPECT_EQ(list->Raw()[1].text.size(), 3u);
}

}  // namespace
