#include "TestSupport.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace orvix::test {

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 65536> buffer;
  size_t got;
  while ((got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.Output.append(buffer.data(), got);
  int status = pclose(pipe);
  result.ExitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string RunChecked(const std::string& command) {
  CommandResult r = RunCommand(command);
  if (r.ExitCode != 0)
    throw std::runtime_error("command failed (" + std::to_string(r.ExitCode) + "): " + command);
  return std::move(r.Output);
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

std::string CommandText(const std::string& command) { return Trimmed(RunCommand(command).Output); }

bool ToolInstalled(const std::string& name) {
  return RunCommand("command -v " + ShellQuote(name) + " >/dev/null 2>&1").ExitCode == 0;
}

std::string ShellQuote(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string RunPython(const std::string& program, const std::vector<std::string>& args) {
  std::string command = std::string(kPython) + " -c " + ShellQuote(program);
  for (const auto& a : args) command += " " + ShellQuote(a);
  return RunChecked(command);
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvix-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  FPath = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}

ToolFixtureFolder::ToolFixtureFolder(const std::string& python, std::span<const ConvertRecipe> recipes,
                                     const std::string& source, const std::string& extension,
                                     const std::vector<std::string>& scripts) {
  const std::string dir = FDir.Path().string();
  RunPython(python, {dir});
  for (const std::string& script : scripts)
    RunChecked(std::string(kPython) + " " + ShellQuote(script) + " " + ShellQuote(dir));
  for (const ConvertRecipe& r : recipes) {
    const std::string format = *r.Format ? std::string(r.Format) + ":" : "";
    RunChecked("convert " + ShellQuote(File(source)) + " " + r.Options + " " + format +
               ShellQuote(File(std::string(r.Name) + extension)));
  }
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, std::span<const uint8_t> data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFileBytes(const std::string& path, const std::string& data) {
  WriteFileBytes(path, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

namespace {

// Output of the form "W H\n" followed by W*H*4 bytes.
RgbaImage ParseSizedRgba(const std::string& out, const std::string& what) {
  RgbaImage img;
  size_t nl = out.find('\n');
  if (nl == std::string::npos) throw std::runtime_error("no size from " + what);
  std::istringstream(out.substr(0, nl)) >> img.Width >> img.Height;
  size_t bytes = size_t(img.Width) * size_t(img.Height) * 4;
  if (out.size() - nl - 1 != bytes) throw std::runtime_error("wrong pixel count from " + what);
  img.Pixels.assign(out.begin() + std::ptrdiff_t(nl + 1), out.end());
  return img;
}

}  // namespace

RgbaImage ReadImageWithPillow(const std::string& path) {
  static const char* program =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGBA')\n"
      "sys.stdout.write('%d %d\\n' % im.size)\n"
      "sys.stdout.flush()\n"
      "sys.stdout.buffer.write(im.tobytes())\n";
  return ParseSizedRgba(RunPython(program, {path}), "Pillow: " + path);
}

RgbaImage ReadImageWithMagick(const std::string& path) {
  std::string size = RunChecked("identify -format '%w %h\\n' " + ShellQuote(path + "[0]"));
  std::string pixels = RunChecked("convert " + ShellQuote(path + "[0]") + " -depth 8 rgba:-");
  return ParseSizedRgba(size.substr(0, size.find('\n') + 1) + pixels, "ImageMagick: " + path);
}

std::string SupportDir() {
  // Run by hand, outside CTest, the folder the program was built from serves.
  const char* source = std::getenv("ORVIX_SOURCE_DIR");
  return std::string(source != nullptr ? source : ORVIX_TEST_SOURCE_DIR) + "/tests/support";
}

}  // namespace orvix::test
