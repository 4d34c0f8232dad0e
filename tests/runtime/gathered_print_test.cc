// Print jobs gathered in a batch reach the printer file before the program
// waits for a key, even when nothing is left for the screen: the operator who
// is asked something has on paper what the screen said was printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/posix_runtime.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

TEST(GatheredPrint, JobsAreWrittenBeforeAKeyWait) {
  test::TempDir dir;
  test::CurrentFolder here{dir.path(), {"KX_PRINTER", "KX_HANDOFF"}};
  const std::string path = dir.file("printer.txt");
  ::setenv("KX_PRINTER", path.c_str(), 1);
  // A key waiting on stdin (a pipe), so that the wait returns at once.
  const int saved_stdin = ::dup(STDIN_FILENO);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::dup2(fds[0], STDIN_FILENO);
  ::close(fds[0]);
  ASSERT_EQ(::write(fds[1], "y", 1), 1);
  {
    char arg0[] = "KXPL";
    char* argv[] = {arg0, nullptr};
    PosixRuntime rt(1, argv);
    rt.gather_print_jobs(true);
    rt.printer_on({});
    rt.write_printer("ONE\r\n");
    rt.printer_off();
    EXPECT_EQ(test::read_text_file(path), "");  // gathered, not written yet
    // The screen holds nothing to write: the wait itself writes the jobs.
    EXPECT_EQ(rt.wait_key(), 'y');
    EXPECT_EQ(test::read_text_file(path), "ONE\r\n");
    rt.gather_print_jobs(false);
  }
  ::close(fds[1]);
  ::dup2(saved_stdin, STDIN_FILENO);
  ::close(saved_stdin);
}

}  // namespace
}  // namespace kx
