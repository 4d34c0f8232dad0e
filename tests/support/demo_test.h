#pragma once
// Tests that talk to the built program through a pseudo-terminal on the
// demonstration practice, written afresh into a folder of their own.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fixture.h"
#include "tests/support/pty.h"

namespace kx::test {

class DemoConversationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(write_demo(dir.path())); }

  // Waits for the prompt after what the last answer saw, then types the keys.
  void answer(Pty& pty, const std::string& prompt, const std::string& keys) {
    test::answer(pty, seen_, prompt, keys);
  }

  TempDir dir;
  size_t seen_ = 0;
};

}  // namespace kx::test
