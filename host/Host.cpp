#include "host/Host.h"

#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "host/Dib.h"
#include "host/LuaSupport.h"
#include "host/LuaValues.h"
#include "platform/win/BitmapLimits.h"

namespace orvix::host {
namespace {

Host& Self(lua_State* L) { return *static_cast<Host*>(lua_touserdata(L, lua_upvalueindex(1))); }

std::string CheckText(lua_State* L, int arg) {
  size_t n;
  const char* s = luaL_checklstring(L, arg, &n);
  return std::string(s, n);
}

// The optional cast argument: nil is none, else a number or a name.
bool ResolveCast(Host& h, lua_State* L, int arg, Cast*& cast, bool& given, std::string& error) {
  cast = nullptr;
  given = !lua_isnoneornil(L, arg);
  if (!given) return true;
  if (lua_isinteger(L, arg)) {
    cast = h.CurrentMovie().Cast(int(lua_tointeger(L, arg)));
    if (!cast) error = "no cast library number " + std::to_string(lua_tointeger(L, arg));
  } else if (lua_type(L, arg) == LUA_TSTRING) {
    cast = h.CurrentMovie().CastByName(lua_tostring(L, arg));
    if (!cast) error = std::string("no cast library named \"") + lua_tostring(L, arg) + "\"";
  } else {
    error = "a cast library is given by number or name";
  }
  return cast != nullptr;
}

// A member by name (the whole movie, or the cast when given) or by number
// (in the cast, cast library 1 when none is given).
bool ResolveMember(Host& h, lua_State* L, int arg, int castArg, CastMember*& m, std::string& error) {
  m = nullptr;
  Cast* cast;
  bool given;
  if (!ResolveCast(h, L, castArg, cast, given, error)) return false;
  if (lua_isinteger(L, arg)) {
    const int number = int(lua_tointeger(L, arg));
    if (!given) cast = h.CurrentMovie().Cast(1);
    m = cast ? cast->Member(number) : nullptr;
    if (!m) error = "no member number " + std::to_string(number);
  } else if (lua_type(L, arg) == LUA_TSTRING) {
    const std::string name = lua_tostring(L, arg);
    m = given ? cast->MemberByName(name)
              : static_cast<CastMember*>(h.CurrentMovie().GetCastMemberByName(name));
    if (!m) error = "no member named \"" + name + "\"";
  } else {
    error = "a member is given by name or number";
  }
  return m != nullptr;
}

int LMovieOpen(lua_State* L) {
  luaL_checkstring(L, 1);
  return Guarded(L, [&] {
    std::string dir = CheckText(L, 1), error;
    auto movie = Movie::Open(dir, error);
    if (!movie) {
      PushError(L, "movie.open: " + error);
      return -1;
    }
    Host& h = Self(L);
    h.SetMovie(std::move(movie));
    ReattachAssets(h);
    lua_pushboolean(L, 1);
    return 1;
  });
}

int LMovieSave(lua_State* L) {
  luaL_checkstring(L, 1);
  return Guarded(L, [&] {
    std::string dir = CheckText(L, 1), error;
    Host& h = Self(L);
    StoreAssets(h);
    if (!h.CurrentMovie().Save(dir, error)) {
      PushError(L, "movie.save: " + error);
      return -1;
    }
    lua_pushboolean(L, 1);
    return 1;
  });
}

int LMovieCasts(lua_State* L) {
  return Guarded(L, [&] {
    const auto& casts = Self(L).CurrentMovie().Casts();
    lua_createtable(L, int(casts.size()), 0);
    for (size_t i = 0; i < casts.size(); ++i) {
      lua_createtable(L, 0, 2);
      lua_pushinteger(L, casts[i]->Number());
      lua_setfield(L, -2, "number");
      const std::string name = casts[i]->Name();
      lua_pushlstring(L, name.data(), name.size());
      lua_setfield(L, -2, "name");
      lua_rawseti(L, -2, lua_Integer(i + 1));
    }
    return 1;
  });
}

int LNewCast(lua_State* L) {
  luaL_checkstring(L, 1);
  return Guarded(L, [&] {
    Cast* cast = Self(L).CurrentMovie().AddCast(CheckText(L, 1));
    lua_pushinteger(L, cast->Number());
    return 1;
  });
}

// A packed DIB of the given size and depth (8 bits: a grey ramp palette),
// every pixel white.
std::vector<uint8_t> WhiteDib(int64_t width, int64_t height, int depth) {
  const uint64_t colors = depth == 8 ? 256 : 0;
  const uint64_t rowBytes = (uint64_t(width) * uint64_t(depth) + 31) / 32 * 4;
  std::vector<uint8_t> dib(size_t(40 + colors * 4 + rowBytes * uint64_t(height)), 0xFF);
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) dib[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, uint32_t(width), 4);
  put(8, uint32_t(height), 4);
  put(12, 1, 2);
  put(14, uint32_t(depth), 2);
  put(16, 0, 4);
  put(20, uint32_t(rowBytes * uint64_t(height)), 4);
  put(24, 5000, 4);
  put(28, 5000, 4);
  put(32, uint32_t(colors), 4);
  put(36, 0, 4);
  for (uint32_t i = 0; i < colors; ++i) put(40 + 4 * i, i * 0x010101u, 4);
  // 32-bit white has alpha 0, as the platform's bitmaps make it.
  if (depth == 32)
    for (size_t at = 40; at + 3 < dib.size(); at += 4) dib[at + 3] = 0;
  return dib;
}

// newBitmapMember(name, file [, cast]): a member from a BMP file.
// newBitmapMember(name [, {width=, height=, depth=}] [, cast]): a member
// without a file: empty, or white of that size (depth 8, 24 or 32; 32 when
// not given).
int LNewBitmapMember(lua_State* L) {
  luaL_checkstring(L, 1);
  return Guarded(L, [&] {
    std::string name = CheckText(L, 1), error;
    Host& h = Self(L);
    const bool fromFile = lua_type(L, 2) == LUA_TSTRING;
    const bool sized = lua_type(L, 2) == LUA_TTABLE;
    // Without a file the cast may come second.
    const int castArg = fromFile || sized || lua_isnil(L, 2) ? 3 : 2;
    Cast* cast;
    bool given;
    if (!ResolveCast(h, L, castArg, cast, given, error)) {
      PushError(L, "newBitmapMember: " + error);
      return -1;
    }
    if (!given) cast = h.CurrentMovie().Cast(1);
    if (!cast) {
      PushError(L, "newBitmapMember: the movie has no cast library 1");
      return -1;
    }
    std::vector<uint8_t> dib;
    std::string why;
    if (fromFile) {
      const std::string file = CheckText(L, 2);
      std::vector<uint8_t> data;
      if (!ReadFileBytes(file, data, error) || !BmpToDib(std::move(data), dib, why)) {
        PushError(L, "newBitmapMember: " + (error.empty() ? file + ": " + why : error));
        return -1;
      }
    } else if (sized) {
      auto field = [&](const char* key, lua_Integer def) {
        lua_getfield(L, 2, key);
        const bool ok = lua_isinteger(L, -1) || lua_isnil(L, -1);
        const lua_Integer v = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : def;
        lua_pop(L, 1);
        return ok ? v : lua_Integer(-1);
      };
      const lua_Integer w = field("width", -1), hgt = field("height", -1), depth = field("depth", 32);
      if (!BitmapSizeFits(w, hgt)) {
        PushError(L, "newBitmapMember: width and height from 1 to 1048576, at most 2^27 pixels");
        return -1;
      }
      if (depth != 8 && depth != 24 && depth != 32) {
        PushError(L, "newBitmapMember: depth 8, 24 or 32");
        return -1;
      }
      dib = WhiteDib(w, hgt, int(depth));
    }
    CastMember* m = cast->AddMember("bitmap", name);
    if (!dib.empty() && !m->SetImage(std::move(dib), why)) {
      PushError(L, "newBitmapMember: " + why);
      return -1;
    }
    lua_pushinteger(L, m->Number());
    return 1;
  });
}

int LExportImage(lua_State* L) {
  luaL_checkstring(L, 2);
  return Guarded(L, [&] {
    std::string file = CheckText(L, 2), error;
    CastMember* m;
    if (!ResolveMember(Self(L), L, 1, 3, m, error)) {
      PushError(L, "exportImage: " + error);
      return -1;
    }
    if (!m->IsBitmap() || m->Data().empty()) {
      PushError(L, "exportImage: member \"" + m->Name() + "\" has no image");
      return -1;
    }
    if (!WriteBmpFile(file, m->Data(), m->Image(), error)) {
      PushError(L, "exportImage: " + error);
      return -1;
    }
    lua_pushboolean(L, 1);
    return 1;
  });
}

int LMemberInfo(lua_State* L) {
  return Guarded(L, [&] {
    std::string error;
    CastMember* m;
    if (!ResolveMember(Self(L), L, 1, 2, m, error)) {
      lua_pushnil(L);
      return 1;
    }
    const bool image = m->IsBitmap() && !m->Data().empty();
    lua_createtable(L, 0, 10);
    auto set = [&](const char* key, lua_Integer v) {
      lua_pushinteger(L, v);
      lua_setfield(L, -2, key);
    };
    set("width", image ? m->Image().width : 0);
    set("height", image ? m->Image().height : 0);
    set("depth", image ? m->Image().bitCount : 0);
    set("colors", image ? m->Image().colorCount : 0);
    set("number", m->Number());
    set("cast", m->CastNumber());
    set("bytes", lua_Integer(m->Data().size()));
    set("mediaOptions", m->LastMediaOptions());
    set("mediaSets", m->MediaSets());
    const std::string name = m->Name(), type = m->Type();
    lua_pushlstring(L, name.data(), name.size());
    lua_setfield(L, -2, "name");
    lua_pushlstring(L, type.data(), type.size());
    lua_setfield(L, -2, "type");
    return 1;
  });
}

int LSetAuthoring(lua_State* L) {
  luaL_checkany(L, 1);
  Self(L).SetAuthoring(lua_toboolean(L, 1));
  return 0;
}

int LSetDialogAnswer(lua_State* L) {
  static const char* const kAnswers[] = {"ok", "cancel", "ask", nullptr};
  static const Host::DialogAnswer kValues[] = {Host::DialogAnswer::Ok, Host::DialogAnswer::Cancel,
                                               Host::DialogAnswer::Ask};
  Self(L).SetDialogAnswer(kValues[luaL_checkoption(L, 1, nullptr, kAnswers)]);
  return 0;
}

int LLastDialog(lua_State* L) {
  return Guarded(L, [&] {
    const auto& dialogs = Self(L).Dialogs();
    if (dialogs.empty()) {
      lua_pushnil(L);
      return 1;
    }
    const DialogRecord& d = dialogs.back();
    lua_createtable(L, 0, 4);
    lua_pushlstring(L, d.text.data(), d.text.size());
    lua_setfield(L, -2, "text");
    lua_pushinteger(L, d.buttons);
    lua_setfield(L, -2, "buttons");
    lua_pushstring(L, d.answer == kDialogCancel ? "cancel" : "ok");
    lua_setfield(L, -2, "answer");
    lua_pushinteger(L, lua_Integer(dialogs.size()));
    lua_setfield(L, -2, "count");
    return 1;
  });
}

int LMessages(lua_State* L) {
  return Guarded(L, [&] {
    const auto& lines = Self(L).Messages();
    lua_createtable(L, int(lines.size()), 0);
    for (size_t i = 0; i < lines.size(); ++i) {
      lua_pushlstring(L, lines[i].data(), lines[i].size());
      lua_rawseti(L, -2, lua_Integer(i + 1));
    }
    return 1;
  });
}

int LMakeTempDir(lua_State* L) {
  return Guarded(L, [&] {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvix-XXXXXX";
    if (!mkdtemp(path.data())) {
      PushError(L, "makeTempDir: " + path + ": " + std::strerror(errno));
      return -1;
    }
    lua_pushlstring(L, path.data(), path.size());
    return 1;
  });
}

void SetStringField(lua_State* L, const char* key, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setfield(L, -2, key);
}

// Script Xtras with their methods, then asset Xtras with the member type
// they add and their registration entries.
int LXtras(lua_State* L) {
  return Guarded(L, [&] {
    const auto& scripts = Self(L).Xtras().Scripts();
    const auto& assets = Self(L).Xtras().Assets();
    lua_createtable(L, int(scripts.size() + assets.size()), 0);
    lua_Integer n = 0;
    for (const ScriptXtra& x : scripts) {
      lua_createtable(L, 0, 4);
      SetStringField(L, "name", x.table.xtraName);
      SetStringField(L, "file", x.file);
      SetStringField(L, "kind", "script");
      lua_createtable(L, int(x.table.methods.size()), 0);
      for (size_t j = 0; j < x.table.methods.size(); ++j) {
        lua_pushstring(L, x.table.methods[j].c_str());
        lua_rawseti(L, -2, lua_Integer(j + 1));
      }
      lua_setfield(L, -2, "methods");
      lua_rawseti(L, -2, ++n);
    }
    for (const AssetXtra& a : assets) {
      lua_createtable(L, 0, 5);
      SetStringField(L, "name", a.className);
      SetStringField(L, "file", a.file);
      SetStringField(L, "kind", "asset");
      SetStringField(L, "type", a.symbol);
      lua_createtable(L, 0, int(a.reg.entries.size()));
      for (const auto& [key, value] : a.reg.entries) SetStringField(L, key.c_str(), value);
      lua_setfield(L, -2, "offers");
      lua_rawseti(L, -2, ++n);
    }
    return 1;
  });
}

// One script method: upvalue 1 the script, 2 the method index, 3 its name.
int LXtraMethod(lua_State* L) {
  return Guarded(L, [&] {
    auto* script = static_cast<moa::IScript*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int index = int(lua_tointeger(L, lua_upvalueindex(2)));
    const int n = lua_gettop(L);
    std::vector<moa::Value> args(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      std::string error;
      if (!ToValue(L, i + 1, args[size_t(i)], error)) {
        PushError(L, std::string(lua_tostring(L, lua_upvalueindex(3))) + ": argument " +
                         std::to_string(i + 1) + ": " + error);
        return -1;
      }
    }
    moa::Value result;
    if (script->Call(index, args, result)) {
      PushValue(L, result);
    } else {
      lua_pushnil(L);
    }
    return 1;
  });
}

// os.exit unloads the Xtras first, as the end of a script does: their
// unload routines still run and their files are closed.
int LOsExit(lua_State* L) {
  int code = EXIT_SUCCESS;
  if (lua_isboolean(L, 1)) {
    code = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  } else if (!lua_isnoneornil(L, 1)) {
    code = int(luaL_checkinteger(L, 1));
  }
  std::fflush(stdout);
  Self(L).Xtras().UnloadAll();
  std::exit(code);
}

int Traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) msg = luaL_tolstring(L, 1, nullptr);
  luaL_traceback(L, L, msg, 1);
  return 1;
}

}  // namespace

Host::Host() : FMovie(Movie::NewDefault()) {
  FLua = luaL_newstate();
  if (!FLua) throw std::bad_alloc();
  luaL_openlibs(FLua);
  RegisterValueTypes(FLua);
  InstallHostFunctions();
}

Host::~Host() {
  // The Xtras go first: their unload routines may still ask for the movie.
  FXtras.UnloadAll();
  lua_close(FLua);
}

void Host::PrintMessage(const std::string& line) {
  FMessages.push_back(line);
  if (!FAuthoring) return;
  std::fwrite(line.data(), 1, line.size(), stderr);
  if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

int Host::AnswerDialog(const std::string& text, int buttons) {
  const bool canCancel = (buttons & kDialogButtonCancel) != 0;
  int answer = kDialogOk;
  if (FDialogAnswer == DialogAnswer::Cancel && canCancel) {
    answer = kDialogCancel;
  } else if (FDialogAnswer == DialogAnswer::Ask && canCancel && isatty(STDIN_FILENO) &&
             isatty(STDERR_FILENO)) {
    std::fprintf(stderr, "%s\n[O]K or [C]ancel? ", text.c_str());
    std::fflush(stderr);
    char line[64];
    if (std::fgets(line, sizeof line, stdin) && (line[0] == 'c' || line[0] == 'C'))
      answer = kDialogCancel;
  }
  FDialogs.push_back({text, buttons, answer});
  if (FAuthoring)
    std::fprintf(stderr, "dialog: %s -> %s\n", text.c_str(), answer == kDialogOk ? "OK" : "Cancel");
  return answer;
}

void Host::InstallHostFunctions() {
  lua_State* L = FLua;
  auto add = [&](const char* name, lua_CFunction fn) {
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, fn, 1);
    lua_setfield(L, -2, name);
  };
  lua_newtable(L);
  add("open", LMovieOpen);
  add("save", LMovieSave);
  add("casts", LMovieCasts);
  lua_setglobal(L, "movie");
  lua_pushglobaltable(L);
  add("newCast", LNewCast);
  add("newBitmapMember", LNewBitmapMember);
  add("exportImage", LExportImage);
  add("memberInfo", LMemberInfo);
  add("setAuthoring", LSetAuthoring);
  add("setDialogAnswer", LSetDialogAnswer);
  add("lastDialog", LLastDialog);
  add("messages", LMessages);
  add("makeTempDir", LMakeTempDir);
  add("xtras", LXtras);
  lua_pop(L, 1);
  lua_getglobal(L, "os");
  add("exit", LOsExit);
  lua_pop(L, 1);
  InstallScreenFunctions(L, *this);
  InstallDeviceFunctions(L, *this);
  InstallAssetFunctions(L, *this);
  lua_newtable(L);
  lua_setglobal(L, "args");
}

int Host::LoadXtras(const std::string& dir) {
  const int loaded = FXtras.LoadFolder(dir, this, [](const std::string& w) {
    std::fprintf(stderr, "orvix-host: %s\n", w.c_str());
  });
  ExposeScripts();
  return loaded;
}

void Host::ExposeScripts() {
  lua_State* L = FLua;
  for (const ScriptXtra& x : FXtras.Scripts()) {
    for (size_t i = 0; i < x.table.methods.size(); ++i) {
      const std::string& name = x.table.methods[i];
      if (lua_getglobal(L, name.c_str()) != LUA_TNIL) {
        std::fprintf(stderr, "orvix-host: %s: method %s left out: the name is taken\n",
                     x.file.c_str(), name.c_str());
        lua_pop(L, 1);
        continue;
      }
      lua_pop(L, 1);
      lua_pushlightuserdata(L, x.script);
      lua_pushinteger(L, lua_Integer(i));
      lua_pushstring(L, name.c_str());
      lua_pushcclosure(L, LXtraMethod, 3);
      lua_setglobal(L, name.c_str());
    }
  }
}

bool Host::CallProtected(int nargs, std::string& error) {
  lua_State* L = FLua;
  const int base = lua_gettop(L) - nargs;
  lua_pushcfunction(L, Traceback);
  lua_insert(L, base);
  const int rc = lua_pcall(L, nargs, 0, base);
  lua_remove(L, base);
  if (rc == LUA_OK) return true;
  const char* msg = lua_tostring(L, -1);
  error = msg ? msg : "(error object is not a string)";
  lua_pop(L, 1);
  return false;
}

bool Host::RunString(const std::string& code, std::string& error) {
  if (luaL_loadbuffer(FLua, code.data(), code.size(), "=chunk") != LUA_OK) {
    error = lua_tostring(FLua, -1);
    lua_pop(FLua, 1);
    return false;
  }
  return CallProtected(0, error);
}

bool Host::RunPrelude(const std::string& file) {
  std::string error;
  if (luaL_loadfile(FLua, file.c_str()) != LUA_OK) {
    error = lua_tostring(FLua, -1);
    lua_pop(FLua, 1);
  } else if (CallProtected(0, error)) {
    return true;
  }
  std::fprintf(stderr, "orvix-host: %s\n", error.c_str());
  return false;
}

int Host::RunFile(const std::string& script, const std::vector<std::string>& args) {
  lua_State* L = FLua;
  lua_createtable(L, int(args.size()), 1);
  lua_pushstring(L, script.c_str());
  lua_rawseti(L, -2, 0);
  for (size_t i = 0; i < args.size(); ++i) {
    lua_pushlstring(L, args[i].data(), args[i].size());
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
  lua_pushvalue(L, -1);
  lua_setglobal(L, "args");
  lua_setglobal(L, "arg");
  std::string error;
  // "-" is the standard input, as the Lua interpreter takes it.
  if (luaL_loadfile(L, script == "-" ? nullptr : script.c_str()) != LUA_OK) {
    error = lua_tostring(L, -1);
    lua_pop(L, 1);
  } else if (CallProtected(0, error)) {
    std::fflush(stdout);
    return 0;
  }
  std::fflush(stdout);
  std::fprintf(stderr, "orvix-host: %s\n", error.c_str());
  return 1;
}

std::string ExecutableDir() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, size_t(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// An installed host lives in <prefix>/bin with its Xtras in
// <prefix>/lib/orvix/Xtras and its data in <prefix>/share/orvix; in the
// build tree the host is in host/ beside Xtras/ and share/.
std::string DefaultXtrasDir(const std::string& exeDir) {
  const std::string installed = exeDir + "/../lib/orvix/Xtras";
  return IsFolder(installed) ? installed : exeDir + "/../Xtras";
}

std::string DataDir(const std::string& exeDir) {
  const std::string installed = exeDir + "/../share/orvix";
  return IsFolder(installed + "/sample-movie") ? installed : exeDir + "/../share";
}

}  // namespace orvix::host
