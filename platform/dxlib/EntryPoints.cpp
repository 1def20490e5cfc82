// The entry points of one Xtra library. Compiled into every Xtra module (not
// into the kit's static library) so that each module exports its own, bound
// to its own copy of the kit.
#include <type_traits>

#include "DXAsset.h"
#include "DXLib.h"

namespace {

const TDXClassEntry* FindClass(const uint8_t id[16]) {
  for (const TDXClassEntry& entry : DXClassTable()) {
    bool same = true;
    for (size_t i = 0; i < 16 && same; ++i) same = entry.ID[i] == id[i];
    if (same) return &entry;
  }
  return nullptr;
}

}  // namespace

ORVIX_XTRA_EXPORT int OrvixXtraLoad(moa::IHost* host, const char* ownPath) {
  try {
    DXSetHost(host, ownPath ? ownPath : "");
    DXResetClassTable();
    DXBindHostServices(host);
    DXLibraryLoad();
    return 0;
  } catch (...) {
    // A library that failed half-way must not offer the classes it managed
    // to register.
    DXResetClassTable();
    DXUnbindHostServices();
    return 1;
  }
}

ORVIX_XTRA_EXPORT void OrvixXtraUnload() {
  try {
    DXLibraryUnload();
  } catch (...) {
  }
  DXResetClassTable();
  DXUnbindHostServices();
  DXSetHost(nullptr, XtraFileName());
}

ORVIX_XTRA_EXPORT int OrvixXtraClassCount() { return int(DXClassTable().size()); }

ORVIX_XTRA_EXPORT int OrvixXtraClassInfo(int index, moa::ClassRegistration* out) {
  const std::vector<TDXClassEntry>& table = DXClassTable();
  if (!out || index < 0 || index >= int(table.size())) return 1;
  try {
    const TDXClassEntry& entry = table[size_t(index)];
    moa::ClassRegistration reg;
    for (size_t i = 0; i < 16; ++i) reg.id[i] = entry.ID[i];
    reg.kind = entry.Record->Kind;
    reg.name = entry.Record->Name;
    if (reg.kind == "script" && entry.Record->GetScriptInfo) {
      TDXScriptInfo info;
      entry.Record->GetScriptInfo(info);
      reg.entries.emplace_back("msgTable", info.MsgTable);
      reg.entries.emplace_back("safeForShockwave", info.SafeForShockwave ? "1" : "0");
    } else {
      DXRegistrationEntries(entry.Record, reg);
    }
    *out = std::move(reg);
    return 0;
  } catch (...) {
    return 1;
  }
}

ORVIX_XTRA_EXPORT moa::IObject* OrvixXtraCreate(const uint8_t id[16]) {
  if (!id) return nullptr;
  try {
    const TDXClassEntry* entry = FindClass(id);
    return entry ? static_cast<moa::IObject*>(entry->Record->Create()) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

ORVIX_XTRA_EXPORT void OrvixXtraDestroy(moa::IObject* obj) { delete obj; }

ORVIX_XTRA_EXPORT int OrvixXtraCanUnloadNow() { return DXInstanceCount() == 0 ? 1 : 0; }

static_assert(std::is_same_v<decltype(&OrvixXtraLoad), OrvixXtraLoadFn>);
static_assert(std::is_same_v<decltype(&OrvixXtraUnload), OrvixXtraUnloadFn>);
static_assert(std::is_same_v<decltype(&OrvixXtraClassCount), OrvixXtraClassCountFn>);
static_assert(std::is_same_v<decltype(&OrvixXtraClassInfo), OrvixXtraClassInfoFn>);
static_assert(std::is_same_v<decltype(&OrvixXtraCreate), OrvixXtraCreateFn>);
static_assert(std::is_same_v<decltype(&OrvixXtraDestroy), OrvixXtraDestroyFn>);
static_assert(std::is_same_v<decltype(&OrvixXtraCanUnloadNow), OrvixXtraCanUnloadNowFn>);
