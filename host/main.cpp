// orvix-host [--xtras DIR] [--prelude FILE] [--authoring] [--virtual-clock] [SCRIPT.lua [args...]]
// Without a script: the demo on the sample movie, into a new folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/Host.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: orvix-host [--xtras DIR] [--prelude FILE] [--authoring] [--virtual-clock]\n"
               "                  [SCRIPT.lua [args...]]\n"
               "       orvix-host            runs the demo on the sample movie\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using orvix::host::Host;
  const std::string exeDir = orvix::host::ExecutableDir();
  std::string xtras = exeDir + "/../Xtras";
  if (const char* env = std::getenv("ORVIX_XTRAS"); env && *env) xtras = env;
  std::vector<std::string> preludes;
  bool authoring = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
    const std::string opt = argv[i];
    if (opt == "--") {
      ++i;
      break;
    }
    if ((opt == "--xtras" || opt == "--prelude") && i + 1 < argc) {
      (opt == "--xtras" ? xtras = argv[++i] : preludes.emplace_back(argv[++i]));
    } else if (opt == "--authoring") {
      authoring = true;
    } else if (opt == "--virtual-clock") {
      orvix::host::UseVirtualClock(true);
    } else {
      return Usage();
    }
  }

  Host host;
  host.SetAuthoring(authoring);
  host.LoadXtras(xtras);
  for (const auto& p : preludes)
    if (!host.RunPrelude(p)) return 1;

  if (i < argc) {
    std::vector<std::string> args(argv + i + 1, argv + argc);
    return host.RunFile(argv[i], args);
  }

  // The demo: the bundled movie in, a fresh folder out.
  const std::string share = exeDir + "/../share";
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
