// A small Xtra that exercises the host from the other side of the boundary:
// it answers with what it was given, talks to the host's interfaces and logs
// its life cycle. Built twice, as ProbeA (every method) and ProbeB (one).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "moa/Moa.h"

#ifndef PROBE_NAME
#error PROBE_NAME must name the probe
#endif

namespace {

moa::IHost* gHost = nullptr;
int gLive = 0;

void Log(const std::string& what) {
  const char* path = std::getenv("ORVIX_PROBE_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %s\n", what.c_str(), PROBE_NAME);
    std::fclose(f);
  }
}

#ifdef PROBE_FULL
const char kMsgTable[] =
    "xtra " PROBE_NAME "\n"
    "-- what the probe answers\n"
    "* ProbeEcho any value\n"
    "* ProbeKinds any values\n"
    "+ ProbeNotAMethod\n"
    "* ProbeNoResult\n"
    "* ProbeMessage string line\n"
    "* ProbeAuthoring\n"
    "* ProbeDialog string text, integer buttons\n"
    "* ProbeMemberBytes variant member\n"
    "* ProbeSetMedia variant member, string dib, integer options\n"
    "* ProbeBinary\n"
    "* ProbeCount\n";
#else
const char kMsgTable[] = "xtra " PROBE_NAME "\n* " PROBE_NAME "Hello\n";
#endif

#ifdef PROBE_FULL
moa::ICastMember* FindMember(const moa::Value& v) {
  moa::IMovie* movie = gHost ? gHost->ActiveMovie() : nullptr;
  if (!movie) return nullptr;
  if (v.kind == moa::kMember) return movie->GetCastMember(v.member[0], v.member[1]);
  if (v.kind == moa::kString) return movie->GetCastMemberByName(v.text);
  if (v.kind == moa::kInteger) return movie->GetCastMember(1, int(v.integer));
  return nullptr;
}
#endif

moa::Value Int(int64_t i) {
  moa::Value v;
  v.kind = moa::kInteger;
  v.integer = i;
  return v;
}

class Probe : public moa::IObject, public moa::IScript {
 public:
  Probe() { ++gLive; }
  ~Probe() override {
    --gLive;
    Log("destroy");
  }
  moa::IScript* AsScript() override { return this; }

  bool Call(int method, const std::vector<moa::Value>& args, moa::Value& result) override {
    ++FCalls;
#ifdef PROBE_FULL
    switch (method) {
      case 0:  // ProbeEcho
        if (!args.empty()) result = args[0];
        return true;
      case 1:  // ProbeKinds
        result.kind = moa::kList;
        for (const auto& a : args) result.list.push_back(Int(a.kind));
        return true;
      case 2:  // ProbeNoResult
        result = Int(99);
        return false;
      case 3:  // ProbeMessage
        gHost->PrintMessage(args.empty() ? std::string() : args[0].text);
        result = Int(0);
        return true;
      case 4:  // ProbeAuthoring
        result = Int(gHost->IsAuthoring() ? 1 : 0);
        return true;
      case 5:  // ProbeDialog
        result = Int(gHost->AnswerDialog(args.size() > 0 ? args[0].text : "",
                                         args.size() > 1 ? int(args[1].integer) : 4));
        return true;
      case 6: {  // ProbeMemberBytes: the member's DIB as a string, or -5
        moa::ICastMember* m = args.empty() ? nullptr : FindMember(args[0]);
        std::vector<uint8_t> dib;
        if (!m) {
          result = Int(-5);
        } else if (!m->GetMedia("Image", "winDIB", dib)) {
          result = Int(0);
        } else {
          result.kind = moa::kString;
          result.text.assign(dib.begin(), dib.end());
        }
        return true;
      }
      case 7: {  // ProbeSetMedia: 1 accepted, 0 refused, -5 no member
        moa::ICastMember* m = args.empty() ? nullptr : FindMember(args[0]);
        if (!m || args.size() < 3) {
          result = Int(-5);
          return true;
        }
        std::vector<uint8_t> dib(args[1].text.begin(), args[1].text.end());
        result = Int(m->SetMedia("Image", "winDIB", dib, uint32_t(args[2].integer)) ? 1 : 0);
        return true;
      }
      case 8:  // ProbeBinary
        result.kind = moa::kString;
        result.text = std::string("a\0b\xff\0", 5);
        return true;
      case 9:  // ProbeCount: calls on this instance so far
        result = Int(FCalls);
        return true;
    }
#endif
    (void)args;
    result = Int(method);
    return true;
  }

 private:
  int FCalls = 0;
};

class Other : public moa::IObject {};

const uint8_t kScriptId[16] = {PROBE_ID, 1};
const uint8_t kBadId[16] = {PROBE_ID, 2};
const uint8_t kAssetId[16] = {PROBE_ID, 3};

}  // namespace

ORVIX_XTRA_EXPORT int OrvixXtraLoad(moa::IHost* host, const char* ownPath) {
  gHost = host;
  (void)ownPath;
  Log("load");
  return 0;
}

ORVIX_XTRA_EXPORT void OrvixXtraUnload() {
  Log("unload");
  gHost = nullptr;
}

ORVIX_XTRA_EXPORT int OrvixXtraClassCount() { return 3; }

ORVIX_XTRA_EXPORT int OrvixXtraClassInfo(int index, moa::ClassRegistration* out) {
  switch (index) {
    case 0:  // an asset first: the host makes no instance of it
      std::memcpy(out->id, kAssetId, 16);
      out->kind = "asset";
      out->name = "ProbeAsset";
      return 0;
    case 1:  // a script class whose table the host must refuse
      std::memcpy(out->id, kBadId, 16);
      out->kind = "script";
      out->name = "ProbeBroken";
      out->entries = {{"msgTable", "not a message table\n* ProbeNever\n"}};
      return 0;
    case 2:
      std::memcpy(out->id, kScriptId, 16);
      out->kind = "script";
      out->name = PROBE_NAME;
      out->entries = {{"msgTable", kMsgTable}};
      return 0;
  }
  return 1;
}

ORVIX_XTRA_EXPORT moa::IObject* OrvixXtraCreate(const uint8_t id[16]) {
  if (std::memcmp(id, kScriptId, 16) == 0) return new Probe();
  if (std::memcmp(id, kAssetId, 16) == 0) return new Other();
  return nullptr;
}

ORVIX_XTRA_EXPORT void OrvixXtraDestroy(moa::IObject* obj) { delete obj; }

ORVIX_XTRA_EXPORT int OrvixXtraCanUnloadNow() { return gLive == 0 ? 1 : 0; }
