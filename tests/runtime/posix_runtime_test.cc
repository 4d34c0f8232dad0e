#include "runtime/host/posix_runtime.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame/handoff.h"
#include "runtime/values/error.h"
#include "runtime/files/seq_codec.h"
#include "tests/support/child.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

using test::read_text_file;
using test::TempDir;
using test::write_text_file;

// A temporary folder as the current directory, environment variables of the
// runtime cleared.
class PosixRuntimeTest : public ::testing::Test {
 protected:
  PosixRuntimeTest() { rt.use_handoff_form(handoff_form()); }
  // An executable shell script in the folder; returns its path.
  std::string script(const std::string& name, const std::string& body) {
    return test::write_script(dir.file(name), body);
  }

  TempDir dir;
  test::CurrentFolder here{dir.path(), {"KX_PRINTER", "KX_HANDOFF"}};
  char arg0_[5] = "KXPL";
  char arg1_[2] = "1";
  char* argv_[3] = {arg0_, arg1_, nullptr};
  Settings settings;  // as read at start
  PosixRuntime rt{2, argv_, settings};
};

TEST_F(PosixRuntimeTest, ArgumentIsTheFirstCommandLineWord) {
  EXPECT_EQ(rt.argument(), "1");
  char name[] = "KXPL";
  char* only[] = {name, nullptr};
  PosixRuntime none(1, only, settings);
  EXPECT_EQ(none.argument(), "");
  EXPECT_EQ(none.free_memory(), 32767);
}

TEST_F(PosixRuntimeTest, ChildRunsThroughTheShellWhenAsked) {
  EXPECT_EQ(rt.run_program(script("FAIL.EXE", "exit 3"), ""), 3);
  EXPECT_EQ(rt.run_program("COMMAND.COM", "/C exit 5"), 5);
  EXPECT_EQ(rt.run_program(dir.file("MISSING.EXE"), "1"), 127);
}

TEST_F(PosixRuntimeTest, PrinterIsTheDestinationOfKxPrinter) {
  const std::string path = dir.file("printer.txt");
  settings.printer = path;
  EXPECT_FALSE(rt.printer_can_block());
  rt.printer_on({});
  rt.write_printer("Page 1\r\n");
  rt.printer_off();
  rt.end_print_run();
  EXPECT_EQ(read_text_file(path), "Page 1\r\n");
}

std::vector<Value> sample_fields() {
  ContextRecord ctx;
  std::vector<Value> fields = ctx.values(1, ctx::kHandedFields);
  fields[0] = std::string("123192");
  fields[12] = std::string("-57");
  fields[13] = int16_t{2};
  fields[14] = std::string("1");
  fields[15] = std::string("/suite/programs/");
  fields[25] = std::string("AS,SC,");
  fields[29] = std::string("\x1b[2J");
  fields[49] = 2.5;
  return fields;
}

TEST_F(PosixRuntimeTest, HandOffToAMissingProgramReturnsAndLeavesNoFile) {
  rt.set_workstation(7);
  rt.hand_off(dir.file("KXNOSUCH"), sample_fields());
  EXPECT_FALSE(rt.file_exists(dir.file("TMPH7")));
  EXPECT_EQ(std::getenv("KX_HANDOFF"), nullptr);
}

TEST_F(PosixRuntimeTest, HandOffCarriesFieldsOneToFiftyToTheProgram) {
  // The receiving program keeps a copy of what it was handed, and the name.
  const std::string copy = dir.file("received");
  const std::string program = script(
      "KXMSLT", "cp \"$KX_HANDOFF\" '" + copy + "'; echo \"$KX_HANDOFF $#\" > '" + copy + ".env'");
  rt.set_workstation(1);
  const std::vector<Value> fields = sample_fields();
  const pid_t pid = test::fork_child([&] {
    rt.hand_off(program, fields);
    return 99;  // the hand-off did not take place
  });
  ASSERT_EQ(test::wait_child(pid), 0);
  EXPECT_EQ(read_text_file(copy + ".env"), dir.file("TMPH1") + " 0\n");
  const std::string text = read_text_file(copy);
  EXPECT_EQ(text.substr(0, 10), "\"123192\"\r\n");

  // Taken over at the receiving end: the same 50 values; file and variable gone.
  ::setenv("KX_HANDOFF", copy.c_str(), 1);
  std::optional<std::vector<Value>> got = rt.take_handoff();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, fields);
  EXPECT_FALSE(rt.file_exists(copy));
  EXPECT_EQ(std::getenv("KX_HANDOFF"), nullptr);
  EXPECT_FALSE(rt.take_handoff().has_value());
}

TEST_F(PosixRuntimeTest, HandOffFileThatCannotBeReadIsAnError) {
  ::setenv("KX_HANDOFF", dir.file("TMPH9").c_str(), 1);
  EXPECT_THROW(rt.take_handoff(), RuntimeError);
  EXPECT_EQ(std::getenv("KX_HANDOFF"), nullptr);
  write_text_file(dir.file("TMPH9"), "\"123192\"\r\n\"\"\r\n");  // two values of fifty
  ::setenv("KX_HANDOFF", dir.file("TMPH9").c_str(), 1);
  EXPECT_THROW(rt.take_handoff(), RuntimeError);
}

// Keys from a pipe on stdin, as when the program runs without a terminal.
class PipedKeys : public PosixRuntimeTest {
 protected:
  PipedKeys() {
    saved_stdin_ = ::dup(STDIN_FILENO);
    EXPECT_EQ(::pipe(fds_), 0);
    ::dup2(fds_[0], STDIN_FILENO);
    ::close(fds_[0]);
  }
  ~PipedKeys() override {
    if (fds_[1] >= 0) ::close(fds_[1]);
    ::dup2(saved_stdin_, STDIN_FILENO);
    ::close(saved_stdin_);
  }
  void send(std::string_view bytes) {
    ASSERT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::vector<int> keys(PosixRuntime& r, size_t n) {
    std::vector<int> got;
    while (got.size() < n) got.push_back(r.wait_key());
    return got;
  }
  int fds_[2] = {-1, -1};
  int saved_stdin_ = -1;
};

TEST_F(PipedKeys, KeysAreDecodedAndQueued) {
  PosixRuntime keyboard(2, argv_, settings);
  EXPECT_FALSE(keyboard.key_waiting());
  send("57\x1bOPx\x7f\n");
  send(std::string(1, '\0'));
  EXPECT_TRUE(keyboard.key_waiting());
  EXPECT_EQ(keys(keyboard, 9), (std::vector<int>{'5', '7', 0, 59, 'x', 8, 13, 0, 3}));
  EXPECT_FALSE(keyboard.key_waiting());
  // A lone ESC becomes the Esc key once no further byte follows.
  send("\x1b");
  EXPECT_EQ(keyboard.wait_key(), 27);
  // Function keys in the VT220 form.
  send("\x1b[2");
  send("1~");
  EXPECT_EQ(keys(keyboard, 2), (std::vector<int>{0, 68}));
  // Not a terminal: there is no cursor report to ask for.
  EXPECT_EQ(keyboard.cursor_position(), 0);
}

TEST_F(PosixRuntimeTest, NoteJournalIsAppendedLineByLineWhenNamed) {
  settings.journal.clear();
  EXPECT_FALSE(rt.journal_wanted());
  rt.append_journal("{}");  // nothing asked for: nothing written
  const std::string path = dir.file("journal");
  settings.journal = path;
  EXPECT_TRUE(rt.journal_wanted());
  rt.append_journal(R"({"patient":1})");
  rt.append_journal(R"({"patient":2})");
  EXPECT_EQ(test::read_text_file(path), "{\"patient\":1}\n{\"patient\":2}\n");
  EXPECT_EQ(rt.local_time().size(), 24u);  // 2026-03-04T05:06:07+0000

  settings.journal = dir.file("no/such/folder/journal");
  try {
    rt.append_journal("{}");
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("no/such/folder/journal"), std::string::npos) << e.what();
  }
  settings.journal.clear();
}

TEST_F(PosixRuntimeTest, GatheredPrintJobsReachTheFileBeforeTheScreenAndAnyPause) {
  const std::string path = dir.file("printer.txt");
  settings.printer = path;
  auto job = [&](const std::string& text) {
    rt.printer_on({});
    rt.write_printer(text);
    rt.printer_off();
  };
  rt.gather_print_jobs(true);
  job("ONE\r\n");
  rt.sleep_ms(0);  // as any wait
  EXPECT_EQ(read_text_file(path), "ONE\r\n");

  // The terminal (here a file) is written only once the jobs before are in
  // the printer file: the screen never shows more as printed than it holds.
  job("TWO\r\n");
  const std::string screen = dir.file("screen");
  const int terminal = ::dup(STDOUT_FILENO);
  ASSERT_GE(terminal, 0);
  const int screen_fd = ::open(screen.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(screen_fd, 0);
  ::dup2(screen_fd, STDOUT_FILENO);
  ::close(screen_fd);
  rt.write_console(std::string(8192, 'x'));  // more than the console holds back
  const std::string printed = read_text_file(path);
  ::dup2(terminal, STDOUT_FILENO);
  ::close(terminal);
  EXPECT_EQ(printed, "ONE\r\nTWO\r\n");
  EXPECT_EQ(read_text_file(screen).size(), 8192u);
  rt.gather_print_jobs(false);
}

}  // namespace
}  // namespace kx
