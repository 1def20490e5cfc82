// Screen capture from the X11 root window: a private Xvfb server shows a
// picture made by Pillow on its root window (ImageMagick's display), and the
// host captures it into a member through OrvixGraphicEffect; the captured
// pixels must equal the picture's. Skipped when Xvfb or display is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "EffectsTestUtil.h"

using namespace efftest;

namespace {

class Xvfb {
 public:
  Xvfb(int width, int height) {
    // A display number nobody uses: no socket and no lock file.
    for (int n = 90 + getpid() % 50; n < 400; ++n) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        continue;
      FNumber = n;
      break;
    }
    if (FNumber < 0) return;
    const std::string display = ":" + std::to_string(FNumber);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    FPid = fork();
    if (FPid == 0) {
      // -noreset: the root window keeps its picture when the last client goes.
      execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(FNumber);
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    FUp = std::filesystem::exists(socket);
  }
  ~Xvfb() {
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      int status;
      waitpid(FPid, &status, 0);
    }
  }
  bool Up() const { return FUp; }
  std::string Display() const { return ":" + std::to_string(FNumber); }

 private:
  int FNumber = -1;
  pid_t FPid = -1;
  bool FUp = false;
};

TEST(X11Screen, CaptureEqualsThePictureOnTheRootWindow) {
  if (!ToolInstalled("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  if (!ToolInstalled("display")) GTEST_SKIP() << "ImageMagick's display is not installed";
  const char* build = std::getenv("ORVIX_BUILD_DIR");
  if (!build) GTEST_SKIP() << "ORVIX_BUILD_DIR is not set";
  const std::string host = std::string(build) + "/host/orvix-host";
  if (!std::filesystem::exists(host)) GTEST_SKIP() << "orvix-host is not built";

  Xvfb x(160, 120);
  ASSERT_TRUE(x.Up()) << "Xvfb did not start";
  TempDir dir;
  const std::string png = dir.File("pic.png"), bmp = dir.File("pic.bmp");
  ASSERT_EQ(RunShell("/usr/bin/python3 -c \"import sys\nfrom PIL import Image\n"
                     "im = Image.new('RGB', (160, 120))\n"
                     "im.putdata([((x * 37 + y) % 256, (y * 11) % 256, (x ^ y) % 256)"
                     " for y in range(120) for x in range(160)])\n"
                     "im.save(sys.argv[1]); im.save(sys.argv[2])\" " + ShellQuote(png) + " " +
                     ShellQuote(bmp)),
            0);
  // display answers 1 even when it has set the root window; the capture
  // below is what tells.
  RunShell("DISPLAY=" + x.Display() + " display -window root " + ShellQuote(png));
  const std::string script = SourceDir() + "/tests/e2e/effects_screen_capture.lua";
  const std::string out = dir.File("out.txt");
  EXPECT_EQ(RunShell("DISPLAY=" + x.Display() + " " + ShellQuote(host) + " " + ShellQuote(script) +
                     " x11 " + ShellQuote(bmp) + " > " + ShellQuote(out) + " 2>&1"),
            0);
  std::ifstream f(out);
  const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("x11 ok"), std::string::npos) << text;
}

}  // namespace
