// Print jobs gathered in a batch reach the printer file before anything
// reaches the terminal and before the program waits on the world outside (a
// key, a pause, a child run, a hand-off), even when nothing is left for the
// screen: the operator who sees or is asked something has on paper what the
// screen said was printed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "runtime/processes/handoff_codec.h"
#include "runtime/host/posix_runtime.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

// A hand-off form of no values, for a hand-off whose program is missing.
struct EmptyForm : HandoffCodec {
  size_t fields() const override { return 0; }
  size_t max_bytes() const override { return 0; }
  std::string encode(const std::vector<Value>&) const override { return ""; }
  std::vector<Value> decode(std::string, const std::string&) const override { return {}; }
};

// stdin a pipe holding one key, for the test's span.
class KeyTyped {
 public:
  KeyTyped() {
    saved_ = ::dup(STDIN_FILENO);
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    ::dup2(fds[0], STDIN_FILENO);
    ::close(fds[0]);
    keys_ = fds[1];
    if (::write(keys_, "y", 1) != 1) std::abort();
  }
  ~KeyTyped() {
    ::close(keys_);
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }

 private:
  int saved_, keys_;
};

// The bytes the step writes to stdout, which is a file meanwhile.
std::string screen_of(const std::string& file, const std::function<void()>& step) {
  const int terminal = ::dup(STDOUT_FILENO);
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(out, STDOUT_FILENO);
  ::close(out);
  step();
  ::dup2(terminal, STDOUT_FILENO);
  ::close(terminal);
  return test::read_text_file(file);
}

TEST(GatheredPrint, JobsAreWrittenBeforeTheTerminalAndEveryWait) {
  const EmptyForm form;
  struct Case {
    const char* path;
    std::function<void(PosixRuntime&)> step;
  } cases[] = {
      {"the terminal written",
       [&](PosixRuntime& rt) {
         // Not a wait: the screen's bytes are what make the jobs go out.
         std::string printed;
         const std::string screen = screen_of(rt.current_folder() + "/screen.txt", [&] {
           rt.write_console("SCREEN");
           rt.key_waiting();
           printed = test::read_text_file(rt.current_folder() + "/printer.txt");
         });
         EXPECT_EQ(screen, "SCREEN");
         EXPECT_EQ(printed, "ONE\r\n");
       }},
      {"a key wait", [](PosixRuntime& rt) { EXPECT_EQ(rt.wait_key(), 'y'); }},
      {"a pause", [](PosixRuntime& rt) { rt.sleep_ms(1); }},
      {"a timed wait", [](PosixRuntime& rt) { EXPECT_FALSE(rt.wait_or_window_change(1)); }},
      {"a child run", [](PosixRuntime& rt) { EXPECT_EQ(rt.run_program("/bin/true", ""), 0); }},
      {"a hand-off", [&](PosixRuntime& rt) {
         rt.use_handoff_form(form);
         rt.hand_off("/nonexistent/KXMSLT", {});  // not started: the call returns
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    test::TempDir dir;
    test::CurrentFolder here{dir.path(), {"KX_PRINTER", "KX_HANDOFF"}};
    const std::string path = dir.file("printer.txt");
    ::setenv("KX_PRINTER", path.c_str(), 1);
    KeyTyped key;
    char arg0[] = "KXPL";
    char* argv[] = {arg0, nullptr};
    const Settings settings = settings_from_environment();
    PosixRuntime rt(1, argv, settings);
    rt.gather_print_jobs(true);
    rt.printer_on({});
    rt.write_printer("ONE\r\n");
    rt.printer_off();
    EXPECT_EQ(test::read_text_file(path), "");  // gathered, not written yet
    c.step(rt);
    EXPECT_EQ(test::read_text_file(path), "ONE\r\n");
    // Nothing gathered and nothing new for the screen: no step writes anything.
    rt.key_waiting();
    EXPECT_EQ(test::read_text_file(path), "ONE\r\n");
  }
}

}  // namespace
}  // namespace kx
