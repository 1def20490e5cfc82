#include "host/XtraLoader.h"

#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace orvix::host {

struct XtraSet::Library {
  std::string path;
  void* handle = nullptr;
  OrvixXtraUnloadFn unload = nullptr;
  OrvixXtraDestroyFn destroy = nullptr;
  OrvixXtraCanUnloadNowFn canUnloadNow = nullptr;
  OrvixXtraCreateFn create = nullptr;
  std::vector<moa::IObject*> objects;
  std::vector<std::array<uint8_t, 16>> ids;  // of the classes it registers
};

namespace {

template <typename Fn>
bool Bind(void* handle, const char* name, Fn& fn, std::string& error) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  if (!fn) error = std::string("missing entry point ") + name;
  return fn != nullptr;
}

bool SameId(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 16) == 0; }

}  // namespace

bool HasXtraExtension(const std::string& name) {
  if (name.size() <= 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ext == ".x32";
}

XtraSet::XtraSet() = default;
XtraSet::~XtraSet() { UnloadAll(); }

int XtraSet::LoadFolder(const std::string& dir, moa::IHost* host, const Warn& warn) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    warn("Xtras folder " + dir + " cannot be read");
    return -1;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (HasXtraExtension(name)) names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  int loaded = 0;
  for (const auto& name : names) {
    std::string error;
    const size_t before = FLibraries.size();
    if (!LoadLibrary(dir + "/" + name, host, warn, error))
      warn(name + ": " + error);
    else if (FLibraries.size() > before)
      ++loaded;
  }
  return loaded;
}

bool XtraSet::LoadLibrary(const std::string& path, moa::IHost* host, const Warn& warn,
                          std::string& error) {
  const std::string file = path.substr(path.rfind('/') + 1);
  // The same file under another name (a link) is the same library: loading
  // it again would run its start-up twice on one copy.
  if (void* again = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD)) {
    for (const auto& lib : FLibraries)
      if (lib->handle == again) {
        dlclose(again);
        warn(file + ": skipped, the same Xtra is loaded from " + lib->path);
        return true;
      }
    dlclose(again);
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = why ? why : "cannot be loaded";
    return false;
  }
  OrvixXtraLoadFn load;
  OrvixXtraClassCountFn classCount;
  OrvixXtraClassInfoFn classInfo;
  OrvixXtraCreateFn create;
  auto lib = std::make_unique<Library>();
  lib->path = path;
  if (!Bind(handle, "OrvixXtraLoad", load, error) ||
      !Bind(handle, "OrvixXtraUnload", lib->unload, error) ||
      !Bind(handle, "OrvixXtraClassCount", classCount, error) ||
      !Bind(handle, "OrvixXtraClassInfo", classInfo, error) ||
      !Bind(handle, "OrvixXtraCreate", create, error) ||
      !Bind(handle, "OrvixXtraDestroy", lib->destroy, error) ||
      !Bind(handle, "OrvixXtraCanUnloadNow", lib->canUnloadNow, error)) {
    dlclose(handle);
    return false;
  }
  if (int rc = load(host, path.c_str()); rc != 0) {
    error = "load routine failed (" + std::to_string(rc) + ")";
    dlclose(handle);
    return false;
  }
  lib->handle = handle;
  lib->create = create;
  const int count = classCount();
  // A second copy of an Xtra registers the classes of the first.
  for (int i = 0; i < count; ++i) {
    moa::ClassRegistration reg;
    if (classInfo(i, &reg) != 0) continue;
    for (const auto& other : FLibraries)
      for (const auto& id : other->ids)
        if (SameId(id.data(), reg.id)) {
          warn(file + ": skipped, a copy of " + other->path + " is loaded");
          lib->unload();
          dlclose(handle);
          return true;
        }
    lib->ids.emplace_back();
    std::memcpy(lib->ids.back().data(), reg.id, 16);
  }
  for (int i = 0; i < count; ++i) {
    moa::ClassRegistration reg;
    if (classInfo(i, &reg) != 0) {
      warn(file + ": class " + std::to_string(i) + " has no registration data");
      continue;
    }
    if (reg.kind == "asset") {
      auto symbol = std::find_if(reg.entries.begin(), reg.entries.end(),
                                 [](const auto& e) { return e.first == "symbol"; });
      if (symbol == reg.entries.end() || symbol->second.empty()) {
        warn(file + ": asset class " + reg.name + " has no symbol");
        continue;
      }
      FAssets.push_back(AssetXtra{file, reg.name, symbol->second, reg});
      FAssetLibraries.push_back(lib.get());
      continue;
    }
    if (reg.kind == "propertypage") {
      auto symbol = std::find_if(reg.entries.begin(), reg.entries.end(),
                                 [](const auto& e) { return e.first == "assetSymbol"; });
      if (symbol == reg.entries.end() || symbol->second.empty()) {
        warn(file + ": property page " + reg.name + " names no asset type");
        continue;
      }
      FPages.push_back(PageXtra{file, reg.name, symbol->second, reg});
      FPageLibraries.push_back(lib.get());
      continue;
    }
    if (reg.kind != "script") continue;
    auto entry = std::find_if(reg.entries.begin(), reg.entries.end(),
                              [](const auto& e) { return e.first == "msgTable"; });
    ScriptXtra x;
    x.file = file;
    x.className = reg.name;
    std::string why;
    if (entry == reg.entries.end()) {
      warn(file + ": script class " + reg.name + " has no message table");
      continue;
    }
    if (!ParseMsgTable(entry->second, x.table, why)) {
      warn(file + ": script class " + reg.name + ": " + why);
      continue;
    }
    moa::IObject* obj = create(reg.id);
    if (!obj) {
      warn(file + ": script class " + reg.name + " could not be created");
      continue;
    }
    lib->objects.push_back(obj);
    x.script = obj->AsScript();
    if (!x.script) {
      warn(file + ": script class " + reg.name + " offers no script interface");
      continue;
    }
    FScripts.push_back(std::move(x));
  }
  FLibraries.push_back(std::move(lib));
  return true;
}

moa::IObject* XtraSet::CreateAsset(const AssetXtra& asset) {
  for (size_t i = 0; i < FAssets.size(); ++i) {
    if (&FAssets[i] != &asset) continue;
    Library* lib = FAssetLibraries[i];
    moa::IObject* obj = lib->create(asset.reg.id);
    if (obj) lib->objects.push_back(obj);
    return obj;
  }
  return nullptr;
}

moa::IObject* XtraSet::CreatePage(const PageXtra& page) {
  for (size_t i = 0; i < FPages.size(); ++i) {
    if (&FPages[i] != &page) continue;
    Library* lib = FPageLibraries[i];
    moa::IObject* obj = lib->create(page.reg.id);
    if (obj) lib->objects.push_back(obj);
    return obj;
  }
  return nullptr;
}

void XtraSet::Adopt(moa::IObject* maker, moa::IObject* obj) {
  for (auto& lib : FLibraries)
    if (std::find(lib->objects.begin(), lib->objects.end(), maker) != lib->objects.end()) {
      lib->objects.push_back(obj);
      return;
    }
}

bool XtraSet::DestroyObject(moa::IObject* obj) {
  for (auto& lib : FLibraries) {
    auto it = std::find(lib->objects.begin(), lib->objects.end(), obj);
    if (it == lib->objects.end()) continue;
    lib->objects.erase(it);
    lib->destroy(obj);
    return true;
  }
  return false;
}

bool XtraSet::Alive(moa::IObject* obj) const {
  for (const auto& lib : FLibraries)
    if (std::find(lib->objects.begin(), lib->objects.end(), obj) != lib->objects.end()) return true;
  return false;
}

void XtraSet::UnloadAll() {
  FScripts.clear();
  FAssets.clear();
  FAssetLibraries.clear();
  FPages.clear();
  FPageLibraries.clear();
  while (!FLibraries.empty()) {
    std::unique_ptr<Library> lib = std::move(FLibraries.back());
    FLibraries.pop_back();
    for (auto it = lib->objects.rbegin(); it != lib->objects.rend(); ++it) lib->destroy(*it);
    lib->objects.clear();
    lib->unload();
    // The code stays mapped: the host unloads only when it ends, and a
    // library's platform keeps some tables for the life of the process (and
    // any object still alive would jump into unmapped code). Mapped, they stay
    // reachable, so the leak checker reports only what really leaked.
  }
}

}  // namespace orvix::host
