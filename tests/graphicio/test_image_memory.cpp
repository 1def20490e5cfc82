// The memory an image load or save takes, end to end: orvix-host runs a
// script as a child process, and the child's peak resident size (getrusage
// through wait4) less that of the same host running an empty script must
// stay within three times the image's size at the largest depth the call
// handles. A whole-image copy too many shows up as a full image over the
// bound on a 12-megapixel picture.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

using orvix::test::TempDir;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::string BuildDir() {
  const char* build = std::getenv("ORVIX_BUILD_DIR");
  return build ? build : "";
}

// Runs orvix-host on the script; answers the child's peak resident size in
// bytes, or -1 when it did not exit with 0.
int64_t PeakOfHostRun(const std::string& script) {
  const std::string host = BuildDir() + "/host/orvix-host";
  const std::string xtras = BuildDir() + "/Xtras";
  std::vector<std::string> args = {host, "--xtras", xtras, script};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return int64_t(usage.ru_maxrss) * 1024;
}

class ImageMemory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (kSanitized || BuildDir().empty() || !std::filesystem::exists(BuildDir() + "/host/orvix-host")) return;
    if (orvix::test::RunCommand(std::string(orvix::test::kPython) + " -c 'import PIL, numpy'").ExitCode != 0) return;
    dir_ = new TempDir();
    // 12 megapixels with gradients and edges as PNG and JPEG; an RLE8 BMP
    // of 2^25 pixels, all index 0, in a few bytes (an end of bitmap right
    // away).
    orvix::test::RunPython(
        "import sys, struct\n"
        "from PIL import Image\n"
        "import numpy as np\n"
        "y, x = np.mgrid[0:3000, 0:4000]\n"
        "a = np.dstack([(x * 7 + y) % 256, (x ^ y) % 256, (y * 3) % 256]).astype(np.uint8)\n"
        "Image.fromarray(a, 'RGB').save(sys.argv[1] + '/mp12.png')\n"
        "Image.fromarray(a, 'RGB').save(sys.argv[1] + '/mp12.jpg', quality=90)\n"
        "Image.fromarray(a, 'RGB').save(sys.argv[1] + '/mp12.bmp')\n"
        "w, h = 8192, 4096\n"
        "pal = bytes(4 * 256)\n"
        "data = b'\\x00\\x01'\n"
        "off = 14 + 40 + len(pal)\n"
        "hdr = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 1, len(data), 2835, 2835, 256, 0)\n"
        "open(sys.argv[1] + '/rle8.bmp', 'wb').write(b'BM' + struct.pack('<IHHI', off + len(data), 0, 0, off)"
        " + hdr + pal + data)\n"
        "import io\n"
        "b = io.BytesIO()\n"
        "Image.new('RGB', (16, 16), (200, 30, 60)).save(b, 'JPEG', progressive=True, quality=75)\n"
        "d = bytearray(b.getvalue())\n"
        "i = d.find(b'\\xff\\xc2')\n"
        "struct.pack_into('>HH', d, i + 5, 11585, 11585)\n"
        "open(sys.argv[1] + '/huge.jpg', 'wb').write(d)\n",
        {dir_->Path().string()});
    baseline_ = Peak("newBitmapMember('m', {width = 1, height = 1, depth = 24})\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (kSanitized)
      GTEST_SKIP() << "the sanitizers' shadow memory and quarantine make the peak say nothing of the image path";
    if (!dir_) GTEST_SKIP() << "needs the built orvix-host and Pillow with numpy";
    ASSERT_GT(baseline_, 0) << "the host did not run an empty script";
  }

  static int64_t Peak(const std::string& body) {
    static int scripts = 0;
    const std::string file = dir_->File("case" + std::to_string(++scripts) + ".lua");
    orvix::test::WriteFileBytes(file, body);
    return PeakOfHostRun(file);
  }
  static std::string In(const std::string& name) { return dir_->File(name); }

  // The run's peak beyond the host's own, against three times imageBytes.
  void ExpectWithinThreeImages(const std::string& body, int64_t imageBytes) {
    const int64_t peak = Peak(body);
    ASSERT_GT(peak, 0) << "the script failed:\n" << body;
    const int64_t used = peak - baseline_;
    EXPECT_LE(used, 3 * imageBytes) << "peak " << peak / 1048576 << " MB, host alone " << baseline_ / 1048576
                                    << " MB, image " << imageBytes / 1048576 << " MB:\n"
                                    << body;
  }

  void ExpectBelow(const std::string& body, int64_t bytes) {
    const int64_t peak = Peak(body);
    ASSERT_GT(peak, 0) << "the script failed:\n" << body;
    EXPECT_LE(peak - baseline_, bytes) << "peak " << peak / 1048576 << " MB, host alone " << baseline_ / 1048576
                                       << " MB:\n"
                                       << body;
  }

  static TempDir* dir_;
  static int64_t baseline_;
};

TempDir* ImageMemory::dir_ = nullptr;
int64_t ImageMemory::baseline_ = 0;

constexpr int64_t kRgb12MP = int64_t(4000) * 3000 * 3;
constexpr int64_t kArgb12MP = int64_t(4000) * 3000 * 4;

TEST_F(ImageMemory, PngLoadedIntoAMemberAndSavedAsPng) {
  ExpectWithinThreeImages("newBitmapMember('m', {width = 1, height = 1, depth = 24})\n"
                          "assert(OrvixGIOLoad('" + In("mp12.png") + "', 'm', '', 1) == 0)\n"
                          "assert(OrvixGIOSave('m', '', '" + In("out.png") + "') == 0)\n",
                          kRgb12MP);
}

TEST_F(ImageMemory, JpegLoadedIntoAMemberAndSavedAsJpeg) {
  ExpectWithinThreeImages("newBitmapMember('m', {width = 1, height = 1, depth = 24})\n"
                          "assert(OrvixGIOLoad('" + In("mp12.jpg") + "', 'm', '', 1) == 0)\n"
                          "assert(OrvixGIOSave('m', '', '" + In("out.jpg") + "') == 0)\n"
                          "OrvixGIOSetBitDepth(24)\n"
                          "assert(OrvixGIOSave('m', '', '" + In("out24.jpg") + "') == 0)\n",
                          kRgb12MP);
}

TEST_F(ImageMemory, MemberSavedAsBmpAtTheDepthsThatConvertPixels) {
  // Held to three 24-bit images although the 32-bit file is larger: BMP
  // widens a row at a time.
  ExpectWithinThreeImages("newBitmapMember('m', {width = 1, height = 1, depth = 24})\n"
                          "assert(OrvixGIOLoad('" + In("mp12.png") + "', 'm', '', 1) == 0)\n"
                          "for _, d in ipairs({32, 24, 16, 1}) do\n"
                          "  OrvixGIOSetBitDepth(d)\n"
                          "  assert(OrvixGIOSave('m', '', '" + In("out.bmp") + "') == 0)\n"
                          "end\n",
                          kRgb12MP);
}

TEST_F(ImageMemory, ColourReductionsOfAMember) {
  // The quantizer reads the lent 24-bit image where it lies, and writes its
  // rows where the packed DIB the result is read from holds them: the saves
  // at 8 and 4 bits, and the member's own change to 8 bits with both
  // palettes the quality picks (the optimised one with and without static
  // colours). Each in a run of its own.
  const std::string load = "newBitmapMember('m', {width = 1, height = 1, depth = 24})\n"
                           "assert(OrvixGIOLoad('" + In("mp12.png") + "', 'm', '', 1) == 0)\n";
  for (const std::string& body :
       {std::string("for _, d in ipairs({8, 4}) do\n"
                    "  OrvixGIOSetBitDepth(d)\n"
                    "  assert(OrvixGIOSave('m', '', '" + In("out.bmp") + "') == 0)\n"
                    "end\n"),
        std::string("assert(OrvixGIOChangeImageFormat('m', '', 8, 0) == 0)\n"),
        std::string("assert(OrvixGIOChangeImageFormat('m', '', 8, 3) == 0)\n")})
    ExpectWithinThreeImages(load + body, kRgb12MP);
}

TEST_F(ImageMemory, MemberChangedFrom24To32Bits) {
  // Widened as it is packed for the member: the member's old image, the lent
  // one and the new one, no converted copy beside them.
  ExpectWithinThreeImages("newBitmapMember('m', {width = 1, height = 1, depth = 24})\n"
                          "assert(OrvixGIOLoad('" + In("mp12.png") + "', 'm', '', 1) == 0)\n"
                          "assert(OrvixGIOChangeImageFormat('m', '', 32, 0) == 0)\n",
                          kArgb12MP);
}

TEST_F(ImageMemory, MemberAnsweredAs32BitBmpData) {
  // The member the host made from a 24-bit BMP file, read where the host
  // keeps it; the 32-bit file is built once, at its final size, and handed
  // over to the script's value (the one copy is the script's own string).
  ExpectWithinThreeImages("newBitmapMember('m', '" + In("mp12.bmp") + "')\n"
                          "OrvixGIOSetBitDepth(32)\n"
                          "local s = OrvixGIOSaveAndGetBinData('m', '', '" + In("out.bmp") + "')\n"
                          "assert(#s == 54 + 4000 * 3000 * 4 and s:sub(1, 2) == 'BM')\n",
                          kArgb12MP);
}

TEST_F(ImageMemory, SmallRleFileOfAHugeImageSavedAs32BitJpeg) {
  // 2^25 pixels of index 0 from a 1 KB file, widened to 32 bits by the save.
  ExpectWithinThreeImages("newBitmapMember('m', {width = 1, height = 1, depth = 24})\n"
                          "assert(OrvixGIOLoad('" + In("rle8.bmp") + "', 'm', '', 1) == 0)\n"
                          "OrvixGIOSetBitDepth(32)\n"
                          "assert(OrvixGIOSave('m', '', '" + In("rle.jpg") + "') == 0)\n",
                          int64_t(8192) * 4096 * 4);
}

TEST_F(ImageMemory, SmallProgressiveJpegClaimingAHugeImageFailsBeforeItsPictureIsMade) {
  // 521 bytes claiming 11585 x 11585 (400 MB at 24 bits): the scans are
  // read before the picture is allocated, and they are cut.
  ExpectBelow("newBitmapMember('m', {width = 1, height = 1, depth = 24})\n"
              "assert(OrvixGIOLoad('" + In("huge.jpg") + "', 'm', '', 1) == -2)\n",
              int64_t(11585) * 11585 * 3 / 8);
}

}  // namespace
