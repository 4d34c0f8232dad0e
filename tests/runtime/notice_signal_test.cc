// The signal of a notice queue: counted when the kernel sends it for an armed
// descriptor, and a SIGIO sent by a process keeps the action it had, whichever
// of the handlers was installed first. Each case runs in a forked child.
#include "runtime/notice_signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "runtime/tty.h"
#include "tests/support/child.h"

namespace kx {
namespace {

// Arms a pipe's reading end and writes to it: the signal has come when the
// write returns. 0 when it was counted.
int counted_at_write() {
  int fds[2];
  if (::pipe(fds) != 0) return 20;
  if (!arm_notice_signal(fds[0])) return 21;
  const uint32_t before = notice_signals();
  if (::write(fds[1], "n", 1) != 1) return 22;
  return notice_signals() != before ? 0 : 23;
}

TEST(NoticeSignal, CountedFromTheKernelWhileASentOneKeepsItsAction) {
  struct Case {
    const char* name;
    bool parent_ignored;
    bool ending_first;
    int status;  // of the child, after it raised SIGIO
  } cases[] = {
      {"ending handlers first", false, true, 128 + SIGIO},
      {"armed first", false, false, 128 + SIGIO},
      {"ignored by the parent", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t pid = test::fork_child([&] {
      if (c.parent_ignored) ::signal(SIGIO, SIG_IGN);
      if (c.ending_first) install_ending_handlers();
      if (const int r = counted_at_write(); r != 0) return r;
      install_ending_handlers();
      if (const int r = counted_at_write(); r != 0) return r + 10;
      ::raise(SIGIO);
      return 0;
    });
    EXPECT_EQ(test::wait_child(pid), c.status);
  }
}

}  // namespace
}  // namespace kx
