// Running the independent tools the device tests judge files with, and a
// scratch folder per test.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace testtools {

// The command's standard output; exit status in status.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  if (status) *status = st;
  return out;
}

inline std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// The system's Python with numpy; our own analysis lives in the script text.
inline std::string Python(const std::string& script, const std::string& args) {
  return Trimmed(Shell("/usr/bin/python3 -c " + Quote(script) + " " + args + " 2>&1"));
}

class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/orvix-devices-XXXXXX";
    const char* d = mkdtemp(tmpl);
    FPath = d ? d : "/tmp";
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

}  // namespace testtools
