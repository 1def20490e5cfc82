// orvix-host's own code with the built Xtras on the virtual clock, and a
// scratch folder under $TMPDIR that Lua code sees as dir.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/Host.h"
#include "tests/support/TestSupport.h"

namespace srtest {

class HostScript : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<orvix::host::Host>();
    host->UseVirtualClock(true);
    host->LoadXtras(ORVIX_XTRAS_DIR);
  }
  // The host goes before its scratch folder.
  void TearDown() override { host.reset(); }
  void Lua(const std::string& code) {
    std::string error;
    EXPECT_TRUE(host->RunString("local dir = '" + scratch + "'\n" + code, error)) << error;
  }
  std::unique_ptr<orvix::host::Host> host;
  orvix::test::TempDir folder;
  const std::string scratch = folder.Path().string();
};

}  // namespace srtest
