// Loading Xtra libraries and making one instance of each script class.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/MsgTable.h"
#include "moa/Moa.h"

namespace orvix::host {

struct ScriptXtra {
  std::string file;     // the library it came from
  std::string className;
  MsgTable table;
  moa::IScript* script = nullptr;  // the instance the host calls
};

// A cast-member type of an asset Xtra: its registration data ("symbol" is
// the member type's name).
struct AssetXtra {
  std::string file;
  std::string className;
  std::string symbol;
  moa::ClassRegistration reg;
};

// The property page of an asset type ("assetSymbol" names the type).
struct PageXtra {
  std::string file;
  std::string className;
  std::string assetSymbol;
  moa::ClassRegistration reg;
};

// Whether a file name has the Xtras' extension, ".x32" in any case.
bool HasXtraExtension(const std::string& name);

class XtraSet {
 public:
  using Warn = std::function<void(const std::string&)>;

  XtraSet();
  ~XtraSet();
  XtraSet(const XtraSet&) = delete;
  XtraSet& operator=(const XtraSet&) = delete;

  // Loads every Xtra file of dir (extension ".x32" in any case), in name
  // order. What cannot be loaded is reported through warn and skipped, and
  // so is a second copy of an Xtra already loaded. Answers how many
  // libraries it loaded, or -1 when the folder cannot be read.
  int LoadFolder(const std::string& dir, moa::IHost* host, const Warn& warn);
  // Loads one library; false with the reason when it is not an Xtra or its
  // load routine fails. A script class whose message table is unusable is
  // skipped with a warning, the rest of the library still loads.
  bool LoadLibrary(const std::string& path, moa::IHost* host, const Warn& warn,
                   std::string& error);
  // Destroys the instances and unloads the libraries, the last loaded first.
  void UnloadAll();

  const std::vector<ScriptXtra>& Scripts() const { return FScripts; }
  const std::vector<AssetXtra>& Assets() const { return FAssets; }
  const std::vector<PageXtra>& Pages() const { return FPages; }
  // A new object of an asset class (null when the library refuses), kept by
  // the set until DestroyObject or UnloadAll.
  moa::IObject* CreateAsset(const AssetXtra& asset);
  // The same for a property page.
  moa::IObject* CreatePage(const PageXtra& page);
  // Keeps an object that an Xtra object made (a sprite of an asset) with the
  // library of its maker, so that it is destroyed before it.
  void Adopt(moa::IObject* maker, moa::IObject* obj);
  // Destroys an object made through the set; false when it is not one (or is
  // gone already).
  bool DestroyObject(moa::IObject* obj);
  bool Alive(moa::IObject* obj) const;

 private:
  struct Library;
  std::vector<std::unique_ptr<Library>> FLibraries;
  std::vector<ScriptXtra> FScripts;
  std::vector<AssetXtra> FAssets;
  std::vector<Library*> FAssetLibraries;  // the library of each of FAssets
  std::vector<PageXtra> FPages;
  std::vector<Library*> FPageLibraries;  // the library of each of FPages
};

}  // namespace orvix::host
