// Small helpers shared by the test programs: running the independent tools
// (Pillow through the system Python, ImageMagick, ...), a temporary folder
// that cleans up after itself, whole-file reads and writes, and decoding an
// image file to RGBA with Pillow or ImageMagick for pixel comparisons.
//
// Every helper that runs a tool throws std::runtime_error when the tool
// fails, so a broken fixture shows up as a failed test with the command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace orvix::test {

// The interpreter that has Pillow installed (not whatever python3 is first
// in PATH).
inline constexpr const char* kPython = "/usr/bin/python3";

struct CommandResult {
  int ExitCode = -1;   // the command's exit status; -1 when it did not exit normally
  std::string Output;  // everything it wrote to stdout (binary safe)
};

// Runs a command through /bin/sh; stderr goes to the test's own stderr.
CommandResult RunCommand(const std::string& command);
// As RunCommand, but throws unless the command exits with 0.
std::string RunChecked(const std::string& command);
// The command's stdout without the line breaks and spaces at its end (empty
// when it cannot start).
std::string CommandText(const std::string& command);
// s without the line breaks and spaces at its end.
std::string Trimmed(std::string s);
// Whether a command of that name is on the PATH (a test that needs a
// missing tool is skipped with the reason).
bool ToolInstalled(const std::string& name);
// Quotes one argument for /bin/sh.
std::string ShellQuote(const std::string& arg);
// Runs a Python program (its text, not a file) with kPython and the given
// arguments; throws unless it exits with 0; answers its stdout.
std::string RunPython(const std::string& program, const std::vector<std::string>& args = {});

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  // The full name of a file in the folder.
  std::string File(const std::string& name) const { return (FPath / name).string(); }

 private:
  std::filesystem::path FPath;
};

// One file that ImageMagick's convert makes of a source picture: convert
// SOURCE OPTIONS FORMAT:NAME.EXTENSION (no FORMAT: when it is empty).
struct ConvertRecipe {
  const char* Name;
  const char* Options;
  const char* Format = "";
};

// The fixture files of a test program, made once by the tools in a folder
// of their own: a Python program (its text) run with the folder as its
// argument, writing the source picture among others; Python script files
// run the same way; then one file of each recipe, converted from the source.
class ToolFixtureFolder {
 public:
  ToolFixtureFolder(const std::string& python, std::span<const ConvertRecipe> recipes,
                    const std::string& source, const std::string& extension,
                    const std::vector<std::string>& scripts = {});
  std::string File(const std::string& name) const { return FDir.File(name); }
  const std::filesystem::path& Path() const { return FDir.Path(); }

 private:
  TempDir FDir;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::span<const uint8_t> data);
void WriteFileBytes(const std::string& path, const std::string& data);

// An image as 8-bit R, G, B, A per pixel, rows top-down.
struct RgbaImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
  const uint8_t* At(int x, int y) const { return &Pixels[(size_t(y) * size_t(Width) + size_t(x)) * 4]; }
};

// Pillow's decode of the file, converted to RGBA (images without alpha come
// out opaque).
RgbaImage ReadImageWithPillow(const std::string& path);
// ImageMagick's decode of the file (first frame), 8 bits per channel.
RgbaImage ReadImageWithMagick(const std::string& path);

// The source folder of the tests' support files (this folder), found through
// ORVIX_SOURCE_DIR, which CTest sets for every test, else the source folder
// the program was built from.
std::string SupportDir();

}  // namespace orvix::test
