// The environment as the kernel call answers it: the value with its NUL
// when it fits, the size it needs when it does not, 0 when it is not set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/win/Kernel.h"

namespace {

TEST(Environment, ValueLengthOrNeededSize) {
  ASSERT_EQ(setenv("ORVIX_TEST_ENV_PROBE", "abc", 1), 0);
  const struct {
    DWORD size;
    DWORD answer;
    const char* written;  // nullptr: the buffer is left alone
  } cases[] = {{16, 3, "abc"}, {4, 3, "abc"}, {3, 4, nullptr}, {0, 4, nullptr}};
  for (const auto& c : cases) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetEnvironmentVariable("ORVIX_TEST_ENV_PROBE", buffer, c.size), c.answer) << c.size;
    if (c.written)
      EXPECT_STREQ(buffer, c.written);
    else
      EXPECT_EQ(buffer[0], 'x');
  }
  EXPECT_EQ(GetEnvironmentVariable("ORVIX_TEST_ENV_PROBE", nullptr, 16), 4u);
  ASSERT_EQ(unsetenv("ORVIX_TEST_ENV_PROBE"), 0);
  char buffer[4] = "zz";
  EXPECT_EQ(GetEnvironmentVariable("ORVIX_TEST_ENV_PROBE", buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetEnvironmentVariable(nullptr, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "zz");
}

}  // namespace
