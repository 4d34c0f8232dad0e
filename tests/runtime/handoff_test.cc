// The hand-off file is taken over only in its own form; any other file named
// by KX_HANDOFF is refused at start, left as it is, and never blocks the open.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "frame/handoff.h"
#include "runtime/values/error.h"
#include "runtime/host/posix_runtime.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

class HandoffTakeOver : public ::testing::Test {
 protected:
  HandoffTakeOver() {
    ::unsetenv("KX_HANDOFF");
    rt.use_handoff_form(handoff_form());
  }
  ~HandoffTakeOver() override { ::unsetenv("KX_HANDOFF"); }
  std::string refusal(const std::string& path) {
    ::setenv("KX_HANDOFF", path.c_str(), 1);
    try {
      rt.take_handoff();
    } catch (const RuntimeError& e) {
      EXPECT_EQ(std::getenv("KX_HANDOFF"), nullptr);
      return e.what();
    }
    return "taken over";
  }
  test::TempDir dir;
  char arg0_[5] = "KXPL";
  char* argv_[2] = {arg0_, nullptr};
  Settings settings;
  PosixRuntime rt{1, argv_, settings};
};

TEST_F(HandoffTakeOver, AnyOtherFileIsRefusedAndLeftAsItIs) {
  // Any text file of many items: a copy of /etc/services (lines of its kind
  // where the host has none).
  std::string services;
  if (::access("/etc/services", R_OK) == 0) services = test::read_text_file("/etc/services");
  if (services.empty()) {
    for (int port = 1; port <= 100; ++port) {
      services += "service" + std::to_string(port) + "\t\t" + std::to_string(port) + "/tcp\n";
    }
  }
  test::write_text_file(dir.file("services"), services);
  EXPECT_EQ(refusal(dir.file("services")),
            "Not a hand-off file: " + dir.file("services") + " (line 1 is not a quoted string)");
  EXPECT_EQ(test::read_text_file(dir.file("services")), services);

  // Fifty numbers where strings belong: the form is wrong, nothing is deleted.
  std::string numbers;
  for (int k = 0; k < 60; ++k) numbers += std::to_string(k) + "\r\n";
  test::write_text_file(dir.file("numbers"), numbers);
  EXPECT_EQ(refusal(dir.file("numbers")),
            "Not a hand-off file: " + dir.file("numbers") + " (line 1 is not a quoted string)");
  EXPECT_TRUE(rt.file_exists(dir.file("numbers")));

  test::write_text_file(dir.file("huge"), std::string(kMaxHandoffBytes + 1, '\n'));
  EXPECT_EQ(refusal(dir.file("huge")),
            "Not a hand-off file: " + dir.file("huge") + " (larger than one can be)");
}

TEST_F(HandoffTakeOver, AFifoADeviceOrAFolderIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(refusal(dir.file("fifo")), "Cannot open " + dir.file("fifo") + ": not a regular file");
  struct stat st;
  EXPECT_EQ(::stat(dir.file("fifo").c_str(), &st), 0);  // still there
  EXPECT_EQ(refusal("/dev/zero"), "Cannot open /dev/zero: not a regular file");
  EXPECT_EQ(refusal(dir.path()), "Cannot open " + dir.path() + ": is a directory");
}

}  // namespace
}  // namespace kx
