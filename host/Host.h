// The stand-in authoring host: the movie, the Xtras, the message window, the
// dialog answer and the Lua state that scripts run in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "host/Movie.h"
#include "host/XtraLoader.h"
#include "moa/Moa.h"

namespace orvix {
class Devices;  // host/devices/Devices.h
}

namespace orvix::host {

class HostScreen;   // host/HostScreen.cpp
struct AssetState;  // host/LuaAssets.cpp: asset objects, sprites, events, program starts

// Deletes the parts of a host that only their own files know.
struct HostPartDeleter {
  void operator()(orvix::Devices* devices) const;
  void operator()(HostScreen* screen) const;
  void operator()(AssetState* assets) const;
};

// Modal results, as the platform's dialogs answer them.
constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;
constexpr int kDialogButtonCancel = 8;

struct DialogRecord {
  std::string text;
  int buttons = 0;
  int answer = 0;
};

class Host : public moa::IHost {
 public:
  Host();
  ~Host() override;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  moa::IMovie* ActiveMovie() override { return FMovie.get(); }
  bool IsAuthoring() override { return FAuthoring; }
  void PrintMessage(const std::string& line) override;
  int AnswerDialog(const std::string& text, int buttons) override;
  moa::IHostScreen* Screen() override;  // host/HostScreen.cpp
  moa::IHostDevices* Devices() override;  // host/LuaDevices.cpp
  void StartProgram(const std::string& commandLine, int show) override;  // host/LuaAssets.cpp

  // The host's screen and devices, made on first use and gone with the host.
  // The devices run on the real clock unless the virtual one is chosen
  // before they are first used.
  HostScreen& TheScreen();  // host/HostScreen.cpp
  orvix::Devices& HostDevices();
  void UseVirtualClock(bool on) { FVirtualClock = on; }
  // The asset state, which InstallAssetFunctions makes.
  AssetState* Assets() { return FAssets.get(); }
  void SetAssets(std::unique_ptr<AssetState, HostPartDeleter> assets) { FAssets = std::move(assets); }

  Movie& CurrentMovie() { return *FMovie; }
  void SetMovie(std::unique_ptr<Movie> movie) { FMovie = std::move(movie); }
  void SetAuthoring(bool on) { FAuthoring = on; }
  // How dialogs are answered: OK; Cancel where the dialog has a Cancel
  // button; or asked on the terminal (OK when there is none).
  enum class DialogAnswer { Ok, Cancel, Ask };
  void SetDialogAnswer(DialogAnswer answer) { FDialogAnswer = answer; }
  const std::vector<std::string>& Messages() const { return FMessages; }
  const std::vector<DialogRecord>& Dialogs() const { return FDialogs; }

  XtraSet& Xtras() { return FXtras; }
  // Loads the Xtras of the folder and makes each script method a Lua global.
  // Answers how many Xtra libraries loaded, -1 when the folder cannot be read.
  int LoadXtras(const std::string& dir);

  lua_State* Lua() { return FLua; }
  // Runs a Lua file ("-": the standard input) with args as the global args
  // (args[0] the script).
  // Answers the process exit code: 0, or 1 after printing the error with its
  // traceback to stderr.
  int RunFile(const std::string& script, const std::vector<std::string>& args);
  // Runs a file in the same state before the script (test helpers); false
  // after printing the error.
  bool RunPrelude(const std::string& file);
  // Runs a chunk of Lua text; for tests.
  bool RunString(const std::string& code, std::string& error);

 private:
  void InstallHostFunctions();
  void ExposeScripts();
  bool CallProtected(int nargs, std::string& error);

  // Declared first, so that they outlive the Xtras and the movie that use them.
  bool FVirtualClock = false;
  std::unique_ptr<orvix::Devices, HostPartDeleter> FDevices;
  std::unique_ptr<HostScreen, HostPartDeleter> FScreen;
  std::unique_ptr<AssetState, HostPartDeleter> FAssets;
  std::unique_ptr<Movie> FMovie;
  XtraSet FXtras;
  lua_State* FLua = nullptr;
  bool FAuthoring = false;
  DialogAnswer FDialogAnswer = DialogAnswer::Ok;
  std::vector<std::string> FMessages;
  std::vector<DialogRecord> FDialogs;
};

// The screen's script functions (host/HostScreen.cpp; README.md, "The
// host's screen").
void InstallScreenFunctions(lua_State* L, Host& host);

// The clock, loop and sound devices' script functions (host/LuaDevices.cpp;
// README.md, "The host's clock, message loop and sound devices").
void InstallDeviceFunctions(lua_State* L, Host& host);

// Asset members, their sprites and events, and the program start
// (host/LuaAssets.cpp; README.md, "Asset members, sprites and events").
void InstallAssetFunctions(lua_State* L, Host& host);
// What movie.save and movie.open do for the asset members: every asset
// writes its member's data before the movie is saved; after a movie is
// opened the old members' objects go and the new members get theirs.
void StoreAssets(Host& host);
void ReattachAssets(Host& host);

// The folder of the running executable (from /proc/self/exe, so a link to
// the host finds the tree it is in).
std::string ExecutableDir();
// Where the host finds its Xtras and its data (the sample movie, the demo),
// from that folder: an installed tree or the build tree.
std::string DefaultXtrasDir(const std::string& exeDir);
std::string DataDir(const std::string& exeDir);

}  // namespace orvix::host
