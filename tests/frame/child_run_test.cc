// A function key starting a real child process through the real host.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frame/line_input.h"
#include "screens/program.h"
#include "runtime/files/files.h"
#include "runtime/host/posix_runtime.h"
#include "tests/support/fixture.h"

namespace kx::test {
namespace {

// Runs the test body with stdin reading the given bytes from a pipe, stdout
// going to a file and the temporary folder as the current directory; puts
// everything back afterwards.
class RedirectedProcess {
 public:
  RedirectedProcess(const std::string& keys, const std::string& dir, const std::string& out)
      : saved_in_(dup(0)), saved_out_(dup(1)), saved_dir_(std::filesystem::current_path()) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(fds[1]);
    dup2(fds[0], 0);
    close(fds[0]);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    close(o);
    std::filesystem::current_path(dir);
  }
  ~RedirectedProcess() {
    std::filesystem::current_path(saved_dir_);
    dup2(saved_in_, 0);
    dup2(saved_out_, 1);
    close(saved_in_);
    close(saved_out_);
  }

 private:
  int saved_in_, saved_out_;
  std::filesystem::path saved_dir_;
};

TEST(ChildRunTest, F1RunsTheHelpProgramWithTheContextFileWritten) {
  TempDir dir;
  const std::string help = dir.file("KXHELP.EXE");
  write_text_file(help,
                  "#!/bin/sh\n"
                  "printf '%s' \"$1\" > help_argument\n"
                  "cp TMPV1 help_context\n"
                  "exit 3\n");
  ASSERT_EQ(chmod(help.c_str(), 0755), 0);

  std::string answer;
  int16_t last_key = 0;
  {
    // "12", F1 (xterm form), "3", Enter, then the key that acknowledges the report.
    RedirectedProcess io("12\x1bOP3\rx", dir.path(), dir.file("console"));
    char name[] = "KXPL";
    char* argv[] = {name, nullptr};
    const Settings settings = settings_from_environment();
    PosixRuntime rt(1, argv, settings);
    Program p(rt);
    set_test_context(p.ctx, dir.path());
    p.frame.current_record = 58;
    answer = line_input(p, "Enter Patient Name or Number: ", -20);
    last_key = p.frame.last_key;
  }
  EXPECT_EQ(answer, "123");
  EXPECT_EQ(last_key, 13);
  EXPECT_EQ(read_text_file(dir.file("help_argument")), "1");
  const std::string context = read_text_file(dir.file("help_context"));
  EXPECT_TRUE(context.ends_with("\r\n58\r\n\"Enter Patient Name or Number: \"\r\n")) << context;
  const std::string console = read_text_file(dir.file("console"));
  EXPECT_NE(console.find("EXEC ERROR 3 "), std::string::npos) << console;
}

}  // namespace
}  // namespace kx::test
