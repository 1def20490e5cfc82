// Class IDs, the class table, script calls, host access and the library's
// entry points as the host drives them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "FakeHost.h"
#include "TestLibrary.h"
#include "platform/dxlib/DXLib.h"

ORVIX_XTRA_EXPORT int OrvixXtraLoad(moa::IHost* host, const char* ownPath);
ORVIX_XTRA_EXPORT void OrvixXtraUnload();
ORVIX_XTRA_EXPORT int OrvixXtraClassCount();
ORVIX_XTRA_EXPORT int OrvixXtraClassInfo(int index, moa::ClassRegistration* out);
ORVIX_XTRA_EXPORT moa::IObject* OrvixXtraCreate(const uint8_t id[16]);
ORVIX_XTRA_EXPORT void OrvixXtraDestroy(moa::IObject* obj);
ORVIX_XTRA_EXPORT int OrvixXtraCanUnloadNow();

using namespace fakehost;

namespace {

// Every test starts with an empty table, no host and default routines.
class Kit : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    DXResetClassTable();
    DXSetHost(nullptr, "");
    dxtest::LoadRoutine = nullptr;
    dxtest::UnloadRoutine = nullptr;
  }
};

// ---- class IDs -----------------------------------------------------------

TEST(ClassID, GroupsOneToThreeAreLittleEndian) {
  const TDXClassID id = ParseClassID("{898F58F6-8EF4-44DE-AE1F-EDFE602A6FD2}");
  const TDXClassID want = {0xF6, 0x58, 0x8F, 0x89, 0xF4, 0x8E, 0xDE, 0x44,
                           0xAE, 0x1F, 0xED, 0xFE, 0x60, 0x2A, 0x6F, 0xD2};
  EXPECT_EQ(id, want);
}

TEST(ClassID, KnownIDsAndLowerCase) {
  struct Case {
    const char* text;
    TDXClassID bytes;
  };
  const Case cases[] = {
      {"{0FD26479-5803-415F-8310-F37C488A146F}",
       {0x79, 0x64, 0xD2, 0x0F, 0x03, 0x58, 0x5F, 0x41, 0x83, 0x10, 0xF3, 0x7C, 0x48, 0x8A, 0x14, 0x6F}},
      {"{b2a45aa0-eb29-4d37-a09e-512c1d37bfcf}",
       {0xA0, 0x5A, 0xA4, 0xB2, 0x29, 0xEB, 0x37, 0x4D, 0xA0, 0x9E, 0x51, 0x2C, 0x1D, 0x37, 0xBF, 0xCF}},
      {"{00000000-0000-0000-0000-000000000000}", {}},
      {"{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"{01234567-89AB-CDEF-0123-456789abcdef}",
       {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseClassID(c.text), c.bytes);
  }
}

TEST(ClassID, MalformedTextRaises) {
  const char* bad[] = {
      "",
      "{}",
      "898F58F6-8EF4-44DE-AE1F-EDFE602A6FD2",      // no braces
      "{898F58F6-8EF4-44DE-AE1F-EDFE602A6FD2",     // no closing brace
      "{898F58F6-8EF4-44DE-AE1F-EDFE602A6FD}",     // one digit short
      "{898F58F6-8EF4-44DE-AE1F-EDFE602A6FD2A}",   // one digit long
      "{898F58F68-EF4-44DE-AE1F-EDFE602A6FD2}",    // dash in the wrong place
      "{898F58F6-8EF4-44DE-AE1FEEDFE602A6FD2}",    // dash missing
      "{898F58G6-8EF4-44DE-AE1F-EDFE602A6FD2}",    // not hex
      "{898F58F6-8EF4-44DE-AE1F-EDFE602A6F 2}",    // blank
      "(898F58F6-8EF4-44DE-AE1F-EDFE602A6FD2)",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(ParseClassID(text), Exception);
  }
  EXPECT_THROW(ParseClassID(std::string("{898F58F6-8EF4-44DE-AE1F-EDFE602A6F\0" "2}", 38)), Exception);
}

// ---- the class table -----------------------------------------------------

class PlainClass : public TDXClass {};

TDXClass* CreatePlain() { return new PlainClass(); }

const TDXClassRecord kPlainRecord{"PlainClass", "asset", CreatePlain, nullptr};

std::string NumberedID(int i) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-0000-4000-8000-0000000000%02X}", unsigned(i), unsigned(i & 0xFF));
  return text;
}

TEST_F(Kit, TableHoldsFiftyClassesInOrder) {
  for (int i = 0; i < DXMaxClasses; ++i) DXRegisterClass(&kPlainRecord, NumberedID(i));
  const std::vector<TDXClassEntry>& table = DXClassTable();
  ASSERT_EQ(table.size(), size_t(DXMaxClasses));
  for (int i = 0; i < DXMaxClasses; ++i) {
    EXPECT_EQ(table[size_t(i)].Record, &kPlainRecord);
    EXPECT_EQ(table[size_t(i)].ID, ParseClassID(NumberedID(i)));
  }
}

TEST_F(Kit, TheFiftyFirstClassIsRefused) {
  for (int i = 0; i < DXMaxClasses; ++i) DXRegisterClass(&kPlainRecord, NumberedID(i));
  try {
    DXRegisterClass(&kPlainRecord, NumberedID(DXMaxClasses));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Too many classes registered");
  }
  EXPECT_EQ(DXClassTable().size(), size_t(DXMaxClasses));
  // The earlier classes stay usable.
  EXPECT_EQ(DXClassTable().back().ID, ParseClassID(NumberedID(DXMaxClasses - 1)));
}

TEST_F(Kit, ABadIDOrRecordRegistersNothing) {
  EXPECT_THROW(DXRegisterClass(&kPlainRecord, "not an id"), Exception);
  EXPECT_THROW(DXRegisterClass(nullptr, NumberedID(1)), Exception);
  const TDXClassRecord noFactory{"X", "script", nullptr, nullptr};
  EXPECT_THROW(DXRegisterClass(&noFactory, NumberedID(1)), Exception);
  EXPECT_TRUE(DXClassTable().empty());
}

TEST(RegisterClass, RecordOfTheRegistrationClass) {
  const TDXClassRecord* rec = TDXRegister::Record();
  ASSERT_TRUE(rec);
  EXPECT_STREQ(rec->Kind, "register");
  EXPECT_EQ(rec->GetScriptInfo, nullptr);
  EXPECT_EQ(rec, TDXRegister::Record());
  const int before = DXInstanceCount();
  TDXClass* obj = rec->Create();
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->AsScript(), nullptr);
  EXPECT_EQ(DXInstanceCount(), before + 1);
  delete obj;
  EXPECT_EQ(DXInstanceCount(), before);
}

// ---- script calls --------------------------------------------------------

// Method 0 echoes its arguments' kinds and answers their count; 1 answers
// its argument 0; 2 to 5 raise in different ways after setting a result;
// 6 answers a string with zero bytes; 7 sets nothing.
class EchoScript : public TDXScript {
 public:
  int Calls = 0;
  int LastMethod = -1;
  int ResultKindOnEntry = -1;
  std::vector<int> Kinds;

 protected:
  void CallMethod(int methodIndex, IDXArgList& args, IDXValue& result) override {
    ++Calls;
    LastMethod = methodIndex;
    ResultKindOnEntry = result.ValueType();
    Kinds.clear();
    for (int i = 0; i < args.Count(); ++i) Kinds.push_back(args.GetItem(i).ValueType());
    switch (methodIndex) {
      case 0: result.SetInteger(args.Count()); break;
      case 1: result = args.GetItem(0); break;
      case 2: result.SetInteger(7); throw Exception("Bitmap image is not valid");
      case 3: result.SetInteger(7); throw std::runtime_error("runtime");
      case 4: result.SetInteger(7); throw 42;
      case 5: result.SetInteger(7); args.GetItem(99); break;
      case 6: result.SetString(std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)); break;
      default: break;
    }
  }
};

moa::Value Sentinel() { return StringValue("untouched"); }

TEST(ScriptCall, ArgumentsArriveInOrderAndTheResultComesBack) {
  EchoScript script;
  moa::IScript* iface = script.AsScript();
  ASSERT_EQ(iface, static_cast<moa::IScript*>(&script));

  moa::Value result = Sentinel();
  const std::vector<moa::Value> args = {StringValue("pic"), IntValue(1), FloatValue(2.5),
                                        ColorValue(1), RectValue(0, 0, 1, 1)};
  ASSERT_TRUE(iface->Call(0, args, result));
  EXPECT_EQ(script.LastMethod, 0);
  EXPECT_EQ(script.Kinds, (std::vector<int>{moa::kString, moa::kInteger, moa::kFloat, moa::kColor,
                                            moa::kRect}));
  EXPECT_EQ(result.kind, moa::kInteger);
  EXPECT_EQ(result.integer, 5);
  EXPECT_TRUE(result.text.empty());

  ASSERT_TRUE(iface->Call(1, {StringValue("back")}, result));
  EXPECT_EQ(result.kind, moa::kString);
  EXPECT_EQ(result.text, "back");
}

TEST(ScriptCall, TheResultIsClearedBeforeTheHandlerRuns) {
  EchoScript script;
  moa::Value result = IntValue(99);
  ASSERT_TRUE(script.Call(7, {}, result));
  EXPECT_EQ(script.ResultKindOnEntry, moa::kVoid);
  // Nothing set: the host gets the cleared value, not its own.
  EXPECT_EQ(result.kind, moa::kVoid);
  EXPECT_EQ(result.integer, 0);
}

TEST(ScriptCall, StringResultsKeepEveryByte) {
  EchoScript script;
  moa::Value result;
  ASSERT_TRUE(script.Call(6, {}, result));
  EXPECT_EQ(result.kind, moa::kString);
  EXPECT_EQ(result.text.size(), 16u);
  EXPECT_EQ(result.text, std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
}

TEST(ScriptCall, AnEscapingExceptionWritesNothingBack) {
  struct Case {
    int method;
    const char* what;
  };
  const Case cases[] = {
      {2, "the platform's exception"},
      {3, "a standard exception"},
      {4, "not an exception class"},
      {5, "a list index error from the handler"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EchoScript script;
    moa::Value result = Sentinel();
    EXPECT_FALSE(script.Call(c.method, {IntValue(1)}, result));
    EXPECT_EQ(script.Calls, 1);
    EXPECT_EQ(result.kind, moa::kString);
    EXPECT_EQ(result.text, "untouched");
    // The object stays usable after a failed call.
    EXPECT_TRUE(script.Call(0, {}, result));
    EXPECT_EQ(result.integer, 0);
  }
}

// ---- host access ---------------------------------------------------------

TEST_F(Kit, WithoutAHostEverythingAnswersNothing) {
  PlainClass obj;
  EXPECT_EQ(DXHost(), nullptr);
  EXPECT_EQ(obj.GetMovie(), nullptr);
  EXPECT_FALSE(TDXClass::IsAuthoring());
  TDXClass::PrintMessage("nobody hears this");
}

TEST_F(Kit, MessagesAndAuthoringGoToTheHost) {
  FakeHost host;
  FakeHostScope scope(host, "/opt/Xtras/Test.x32");
  EXPECT_EQ(DXHost(), &host);
  EXPECT_EQ(XtraFileName(), "/opt/Xtras/Test.x32");
  EXPECT_FALSE(TDXClass::IsAuthoring());
  host.SetAuthoring(true);
  EXPECT_TRUE(TDXClass::IsAuthoring());
  TDXClass::PrintMessage("Recording started\n");
  TDXClass::PrintMessage("");
  ASSERT_EQ(host.Messages().size(), 2u);
  EXPECT_EQ(host.Messages()[0], "Recording started\n");
  EXPECT_EQ(host.Messages()[1], "");
}

TEST_F(Kit, MovieLookupsAnswerNullWhenTheHostFindsNothing) {
  FakeHost host;
  FakeCast& internal = host.Movie().AddCast("Internal");
  FakeCast& second = host.Movie().AddCast("Second");
  internal.AddMember("a");
  internal.AddMember("b", 5);
  second.AddMember("b");
  second.AddMember("c");
  FakeHostScope scope(host);

  PlainClass obj;
  std::unique_ptr<IDXMovie> movie = obj.GetMovie();
  ASSERT_TRUE(movie);

  ASSERT_TRUE(movie->GetCast(1));
  EXPECT_EQ(movie->GetCast(1)->Number(), 1);
  EXPECT_EQ(movie->GetCast(2)->Name(), "Second");
  EXPECT_EQ(movie->GetCast(0), nullptr);
  EXPECT_EQ(movie->GetCast(3), nullptr);
  EXPECT_EQ(movie->GetCast(-1), nullptr);
  ASSERT_TRUE(movie->GetCastByName("Second"));
  EXPECT_EQ(movie->GetCastByName("Second")->Number(), 2);
  EXPECT_EQ(movie->GetCastByName("second"), nullptr);
  EXPECT_EQ(movie->GetCastByName(""), nullptr);

  std::unique_ptr<IDXCastMember> m = movie->GetCastMember(1, 5);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Name(), "b");
  EXPECT_EQ(m->Number(), 5);
  EXPECT_EQ(m->CastNumber(), 1);
  EXPECT_EQ(movie->GetCastMember(1, 2), nullptr);
  EXPECT_EQ(movie->GetCastMember(3, 1), nullptr);
  ASSERT_TRUE(movie->GetCastMember(2, 2));
  EXPECT_EQ(movie->GetCastMember(2, 2)->Name(), "c");

  // By name the whole movie is searched, casts in order.
  std::unique_ptr<IDXCastMember> b = movie->GetCastMemberByName("b");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->CastNumber(), 1);
  ASSERT_TRUE(movie->GetCastMemberByName("c"));
  EXPECT_EQ(movie->GetCastMemberByName("c")->CastNumber(), 2);
  EXPECT_EQ(movie->GetCastMemberByName("nope"), nullptr);

  b->SetName("renamed");
  EXPECT_EQ(internal.Member(5)->Name(), "renamed");
  EXPECT_EQ(b->Host(), internal.Member(5));
  ASSERT_TRUE(b->Media());

  host.SetMovieOpen(false);
  EXPECT_EQ(obj.GetMovie(), nullptr);
}

// ---- entry points --------------------------------------------------------

void GetScript(TDXScriptInfo& info) { info.MsgTable = "xtra Echo\n* Echo any x\n"; }
void GetUnsafeScript(TDXScriptInfo& info) {
  info.MsgTable = "xtra Unsafe\n";
  info.SafeForShockwave = false;
}
void GetRaisingScript(TDXScriptInfo&) { throw Exception("no table"); }

TDXClass* CreateEcho() { return new EchoScript(); }
TDXClass* CreateRaising() { throw Exception("Out of system resources"); }

const TDXClassRecord kEchoRecord{"EchoScript", "script", CreateEcho, GetScript};
const TDXClassRecord kUnsafeRecord{"UnsafeScript", "script", CreateEcho, GetUnsafeScript};
const TDXClassRecord kRaisingInfoRecord{"RaisingInfo", "script", CreateEcho, GetRaisingScript};
const TDXClassRecord kRaisingCreateRecord{"RaisingCreate", "asset", CreateRaising, nullptr};

const char* kEchoID = "{11111111-2222-3333-4444-555555555555}";
const char* kUnsafeID = "{11111111-2222-3333-4444-555555555556}";
const char* kRegisterID = "{0FD26479-5803-415F-8310-F37C488A146F}";

std::string Entry(const moa::ClassRegistration& reg, const std::string& key) {
  for (const auto& [k, v] : reg.entries)
    if (k == key) return v;
  return "<none>";
}

TEST_F(Kit, LoadRecordsTheHostAndEnumeratesTheClasses) {
  std::vector<std::string> order;
  dxtest::LoadRoutine = [&] {
    order.push_back("load");
    EXPECT_EQ(XtraFileName(), "/x/Echo.x32");  // recorded before the load routine
    DXRegisterClass(&kEchoRecord, kEchoID);
    DXRegisterClass(&kUnsafeRecord, kUnsafeID);
    DXRegisterClass(TDXRegister::Record(), kRegisterID);
  };
  dxtest::UnloadRoutine = [&] { order.push_back("unload"); };
  FakeHost host;
  ASSERT_EQ(OrvixXtraLoad(&host, "/x/Echo.x32"), 0);
  EXPECT_EQ(DXHost(), &host);
  EXPECT_EQ(XtraFileName(), "/x/Echo.x32");
  ASSERT_EQ(OrvixXtraClassCount(), 3);

  moa::ClassRegistration reg;
  ASSERT_EQ(OrvixXtraClassInfo(0, &reg), 0);
  EXPECT_EQ(reg.kind, "script");
  EXPECT_EQ(reg.name, "EchoScript");
  const TDXClassID echo = ParseClassID(kEchoID);
  EXPECT_TRUE(std::equal(echo.begin(), echo.end(), reg.id));
  EXPECT_EQ(Entry(reg, "msgTable"), "xtra Echo\n* Echo any x\n");
  EXPECT_EQ(Entry(reg, "safeForShockwave"), "1");

  ASSERT_EQ(OrvixXtraClassInfo(1, &reg), 0);
  EXPECT_EQ(reg.name, "UnsafeScript");
  EXPECT_EQ(Entry(reg, "safeForShockwave"), "0");
  EXPECT_EQ(reg.entries.size(), 2u);

  ASSERT_EQ(OrvixXtraClassInfo(2, &reg), 0);
  EXPECT_EQ(reg.kind, "register");
  EXPECT_TRUE(reg.entries.empty());
  const TDXClassID regID = ParseClassID(kRegisterID);
  EXPECT_TRUE(std::equal(regID.begin(), regID.end(), reg.id));

  EXPECT_NE(OrvixXtraClassInfo(3, &reg), 0);
  EXPECT_NE(OrvixXtraClassInfo(-1, &reg), 0);
  EXPECT_NE(OrvixXtraClassInfo(0, nullptr), 0);

  OrvixXtraUnload();
  EXPECT_EQ(order, (std::vector<std::string>{"load", "unload"}));
  EXPECT_EQ(OrvixXtraClassCount(), 0);
  EXPECT_EQ(DXHost(), nullptr);
}

TEST_F(Kit, InstancesAreCreatedByIDAndCounted) {
  dxtest::LoadRoutine = [] {
    DXRegisterClass(&kEchoRecord, kEchoID);
    DXRegisterClass(TDXRegister::Record(), kRegisterID);
  };
  FakeHost host;
  ASSERT_EQ(OrvixXtraLoad(&host, "/x/Echo.x32"), 0);
  EXPECT_EQ(OrvixXtraCanUnloadNow(), 1);

  const TDXClassID echo = ParseClassID(kEchoID);
  moa::IObject* a = OrvixXtraCreate(echo.data());
  moa::IObject* b = OrvixXtraCreate(echo.data());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(OrvixXtraCanUnloadNow(), 0);

  moa::IScript* script = a->AsScript();
  ASSERT_TRUE(script);
  moa::Value result;
  EXPECT_TRUE(script->Call(0, {IntValue(1), IntValue(2)}, result));
  EXPECT_EQ(result.integer, 2);

  const TDXClassID regID = ParseClassID(kRegisterID);
  moa::IObject* r = OrvixXtraCreate(regID.data());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->AsScript(), nullptr);

  TDXClassID unknown = echo;
  unknown[15] ^= 1;
  EXPECT_EQ(OrvixXtraCreate(unknown.data()), nullptr);
  EXPECT_EQ(OrvixXtraCreate(nullptr), nullptr);

  OrvixXtraDestroy(a);
  EXPECT_EQ(OrvixXtraCanUnloadNow(), 0);
  OrvixXtraDestroy(r);
  EXPECT_EQ(OrvixXtraCanUnloadNow(), 0);
  OrvixXtraDestroy(b);
  EXPECT_EQ(OrvixXtraCanUnloadNow(), 1);
  OrvixXtraDestroy(nullptr);
  OrvixXtraUnload();
}

TEST_F(Kit, CopiesCountAsInstances) {
  const int before = DXInstanceCount();
  {
    PlainClass a;
    PlainClass b(a);
    EXPECT_EQ(DXInstanceCount(), before + 2);
  }
  EXPECT_EQ(DXInstanceCount(), before);
}

TEST_F(Kit, AFailingLoadRoutineFailsTheLoadAndOffersNoClasses) {
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    dxtest::LoadRoutine = [kind] {
      DXRegisterClass(&kEchoRecord, kEchoID);
      if (kind == 0) throw Exception("ogg.dll not found");
      throw std::bad_alloc();
    };
    FakeHost host;
    EXPECT_NE(OrvixXtraLoad(&host, "/x/Echo.x32"), 0);
    EXPECT_EQ(OrvixXtraClassCount(), 0);
  }
  // A fifty-first registration fails the load as well.
  dxtest::LoadRoutine = [] {
    for (int i = 0; i <= DXMaxClasses; ++i) DXRegisterClass(&kPlainRecord, NumberedID(i));
  };
  FakeHost host;
  EXPECT_NE(OrvixXtraLoad(&host, "/x/Echo.x32"), 0);
}

TEST_F(Kit, LoadingAgainRegistersAfresh) {
  dxtest::LoadRoutine = [] { DXRegisterClass(&kEchoRecord, kEchoID); };
  FakeHost host;
  ASSERT_EQ(OrvixXtraLoad(&host, "/x/Echo.x32"), 0);
  OrvixXtraUnload();
  ASSERT_EQ(OrvixXtraLoad(&host, "/x/Echo.x32"), 0);
  EXPECT_EQ(OrvixXtraClassCount(), 1);
  OrvixXtraUnload();
}

TEST_F(Kit, FailuresInsideEnumerationAndCreationStayInside) {
  dxtest::LoadRoutine = [] {
    DXRegisterClass(&kRaisingInfoRecord, kEchoID);
    DXRegisterClass(&kRaisingCreateRecord, kUnsafeID);
  };
  dxtest::UnloadRoutine = [] { throw Exception("finalisation failed"); };
  FakeHost host;
  ASSERT_EQ(OrvixXtraLoad(&host, "/x/Echo.x32"), 0);
  moa::ClassRegistration reg;
  EXPECT_NE(OrvixXtraClassInfo(0, &reg), 0);
  EXPECT_EQ(OrvixXtraClassInfo(1, &reg), 0);
  EXPECT_EQ(reg.kind, "asset");
  const TDXClassID id = ParseClassID(kUnsafeID);
  EXPECT_EQ(OrvixXtraCreate(id.data()), nullptr);
  EXPECT_EQ(OrvixXtraCanUnloadNow(), 1);
  OrvixXtraUnload();
  EXPECT_EQ(OrvixXtraClassCount(), 0);
}

}  // namespace
