// orvix-host [options] [SCRIPT.lua | - [args...]]
// Without a script or chunk: the demo on the sample movie, into a new folder.
// The command line follows the Lua interpreter's: options first, then the
// script and its arguments.
#include <malloc.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/Host.h"

#ifndef ORVIX_VERSION
#define ORVIX_VERSION "0"
#endif

namespace {

constexpr const char* kUsage =
    "usage: orvix-host [options] [SCRIPT.lua | - [args...]]\n"
    "Runs a Lua script with the Xtras loaded; with no script, the demo on the\n"
    "sample movie.\n"
    "  -e CODE            run the Lua chunk CODE (may be repeated; no demo then)\n"
    "  -                  read the script from standard input\n"
    "  --xtras DIR        load the Xtras of DIR (default: $ORVIX_XTRAS, else\n"
    "                     the Xtras folder beside the host)\n"
    "  --prelude FILE     run FILE first, in the same state (may be repeated)\n"
    "  --authoring        start in authoring mode\n"
    "  --virtual-clock    run on the virtual clock\n"
    "  --                 stop reading options\n"
    "  -h, --help         print this help and exit\n"
    "  --version          print the version and exit\n";

int BadCommandLine(const std::string& why) {
  std::fprintf(stderr, "orvix-host: %s\nTry 'orvix-host --help' for more.\n", why.c_str());
  return 2;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  // Every image call allocates and frees buffers of a whole image. Kept in
  // the heap, a freed buffer serves the next call; mapped and unmapped each
  // time, every page of it would fault in anew on every call.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  using orvix::host::Host;
  const std::string exeDir = orvix::host::ExecutableDir();
  std::string xtras = orvix::host::DefaultXtrasDir(exeDir);
  // Where a folder named by the user came from ("--xtras" or "ORVIX_XTRAS"),
  // empty for the folder beside the host: a named folder that does not
  // exist, or where no Xtra loads, is a mistake to report, not a run
  // without Xtras.
  std::string xtrasGiven;
  if (const char* env = std::getenv("ORVIX_XTRAS"); env && *env) {
    xtras = env;
    xtrasGiven = "ORVIX_XTRAS";
  }
  std::vector<std::string> preludes, chunks;
  bool authoring = false;
  bool virtualClock = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string opt = argv[i];
    if (opt == "-" || opt.empty() || opt[0] != '-') break;
    if (opt == "--") {
      ++i;
      break;
    }
    if (opt == "-h" || opt == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (opt == "--version") {
      std::printf("orvix-host %s (%s)\n", ORVIX_VERSION, LUA_RELEASE);
      return 0;
    }
    if (opt == "--xtras" || opt == "--prelude" || opt == "-e") {
      if (i + 1 >= argc) return BadCommandLine("option " + opt + " needs a value");
      const std::string value = argv[++i];
      if (opt == "--xtras") {
        xtras = value;
        xtrasGiven = "--xtras";
      } else if (opt == "--prelude") {
        preludes.push_back(value);
      } else {
        chunks.push_back(value);
      }
    } else if (opt == "--authoring") {
      authoring = true;
    } else if (opt == "--virtual-clock") {
      virtualClock = true;
    } else {
      return BadCommandLine("unknown option " + opt);
    }
  }
  if (!xtrasGiven.empty() && !IsDirectory(xtras))
    return BadCommandLine(xtrasGiven + " " + xtras + ": no such folder");

  Host host;
  host.UseVirtualClock(virtualClock);
  host.SetAuthoring(authoring);
  if (host.LoadXtras(xtras) <= 0 && !xtrasGiven.empty())
    return BadCommandLine(xtrasGiven + " " + xtras + ": no Xtra loads from this folder");
  for (const auto& p : preludes)
    if (!host.RunPrelude(p)) return 1;
  for (const auto& code : chunks) {
    std::string error;
    if (!host.RunString(code, error)) {
      std::fflush(stdout);
      std::fprintf(stderr, "orvix-host: %s\n", error.c_str());
      return 1;
    }
  }

  if (i < argc) {
    std::vector<std::string> args(argv + i + 1, argv + argc);
    return host.RunFile(argv[i], args);
  }
  if (!chunks.empty()) return 0;

  // The demo: the bundled movie in, a fresh folder out.
  const std::string share = orvix::host::DataDir(exeDir);
  std::string error;
  auto movie = orvix::host::Movie::Open(share + "/sample-movie", error);
  if (!movie) {
    std::fprintf(stderr, "orvix-host: the sample movie cannot be opened: %s\n", error.c_str());
    return 1;
  }
  host.SetMovie(std::move(movie));
  const char* tmp = std::getenv("TMPDIR");
  std::string out = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvix-demo-XXXXXX";
  if (!mkdtemp(out.data())) {
    std::fprintf(stderr, "orvix-host: %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  std::printf("Demo output folder: %s\n", out.c_str());
  std::fflush(stdout);
  const int rc = host.RunFile(share + "/demo.lua", {out});
  std::printf("Demo results are in %s\n", out.c_str());
  return rc;
}
