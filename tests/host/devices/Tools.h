// Running the independent tools the device tests judge files with, and a
// scratch folder per test.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/TestSupport.h"

namespace testtools {

// The command's standard output; exit status in status.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  orvix::test::CommandResult run = orvix::test::RunCommand(command);
  if (status) *status = run.ExitCode;
  return std::move(run.Output);
}

using orvix::test::Trimmed;
inline std::string Quote(const std::string& s) { return orvix::test::ShellQuote(s); }

// The system's Python with numpy; our own analysis lives in the script text.
inline std::string Python(const std::string& script, const std::string& args) {
  return Trimmed(Shell("/usr/bin/python3 -c " + Quote(script) + " " + args + " 2>&1"));
}

class ScratchDir {
 public:
  ScratchDir() {
    const char* base = ::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/orvix-devices-XXXXXX";
    const char* d = mkdtemp(tmpl.data());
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
