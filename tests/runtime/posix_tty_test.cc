// PosixRuntime on a real terminal: a pseudo-terminal whose other end the test
// holds, the runtime running in a child process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/host/posix_runtime.h"
#include "tests/support/fixture.h"
#include "tests/support/pty.h"

namespace kx {
namespace {

using test::Pty;

char arg0[] = "KXPL";
char* argv0[] = {arg0, nullptr};

// Reports every key as "K<code>;" until 'q', then ends the program.
int echo_keys() {
  const Settings settings = settings_from_environment();
  PosixRuntime rt(1, argv0, settings);
  rt.write_console("ready\r\n");
  for (;;) {
    const int code = rt.wait_key();
    rt.write_console("K" + std::to_string(code) + ";");
    if (code == 'q') rt.end_program(0);
  }
}

TEST(PosixTty, RawModeKeysAndRestoreAtTheEnd) {
  Pty tty(echo_keys);
  ASSERT_TRUE(tty.wait_for("ready"));
  EXPECT_FALSE(tty.echo_on());
  EXPECT_FALSE(tty.canonical_on());
  const struct {
    std::string keys, shown;
  } cases[] = {
      {"\x1bOP", "K0;K59;"},       // F1 as xterm sends it
      {"\x1b[[E", "K0;K63;"},      // F5 on the Linux console
      {"\x1b[21~", "K0;K68;"},     // F10
      {"\x1b", "K27;"},            // a lone Esc, after the timer
      {"\x03", "K3;"},             // Ctrl+C is a key, not a signal
      {"\x1c", "K28;"},            // so is Ctrl+\ .
      {"\x13", "K19;"},            // and Ctrl+S (no flow control)
      {std::string(1, '\0'), "K0;K3;"},
      {"\x7f", "K8;"},
      {"\x1b[1;2PA", "K65;"},      // Shift+F1 dropped whole
      {"\x1b]0;title\aB", "K66;"},  // so are a title reply,
      {"\x1b[M !!C", "K67;"},       // a mouse report
      {"\x1bP1$r0m\x1b\\D", "K68;"}, // and a DCS reply
      {"\xe9", "K233;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    const size_t from = tty.output().size();
    tty.send(c.keys);
    EXPECT_TRUE(tty.wait_for(c.shown, from));
    EXPECT_EQ(tty.output().substr(from), c.shown);  // and no other key
  }
  tty.send("q");
  EXPECT_EQ(tty.wait_exit(), 0);
  EXPECT_TRUE(tty.echo_on());
  EXPECT_TRUE(tty.canonical_on());
}

TEST(PosixTty, TerminalRestoredWhenTerminated) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Pty tty(echo_keys);
    ASSERT_TRUE(tty.wait_for("ready"));
    ASSERT_FALSE(tty.echo_on());
    ::kill(tty.pid(), sig);
    EXPECT_EQ(tty.wait_exit(), 128 + sig);
    EXPECT_TRUE(tty.echo_on());
    EXPECT_TRUE(tty.canonical_on());
  }
}

TEST(PosixTty, CursorPositionKeepsKeysTypedMeanwhile) {
  Pty tty([]() -> int {
    const Settings settings = settings_from_environment();
    PosixRuntime rt(1, argv0, settings);
    rt.write_console("\x1b[5;10Hready");
    while (!rt.key_waiting()) rt.sleep_ms(1);
    rt.write_console("\x1b[5;10H");
    const int at = rt.cursor_position();
    rt.write_console("\x1b[1;1HC" + std::to_string(at) + ";");
    for (int i = 0; i < 3; ++i) rt.write_console("K" + std::to_string(rt.wait_key()) + ";");
    rt.end_program(0);
  });
  ASSERT_TRUE(tty.wait_for("ready"));
  tty.send("x\x1bOP");
  EXPECT_TRUE(tty.wait_for("C1033;K120;K0;K59;"));  // row 4, column 9
  EXPECT_EQ(tty.wait_exit(), 0);
}

TEST(PosixTty, CursorPositionWithoutAnswerIsZero) {
  Pty tty([]() -> int {
    const Settings settings = settings_from_environment();
    PosixRuntime rt(1, argv0, settings);
    rt.write_console("C" + std::to_string(rt.cursor_position()) + ";");
    rt.end_program(0);
  });
  tty.answer_cursor_reports(false);
  EXPECT_TRUE(tty.wait_for("C0;"));
  EXPECT_EQ(tty.wait_exit(), 0);
}

TEST(PosixTty, ChildRunsInNormalModeAndRawModeComesBack) {
  test::TempDir dir;
  const std::string out = dir.file("stty");
  Pty tty([&]() -> int {
    const Settings settings = settings_from_environment();
    PosixRuntime rt(1, argv0, settings);
    const int result = rt.run_program("COMMAND.COM", "/C stty -a > '" + out + "'");
    rt.write_console("ran " + std::to_string(result) + ";");
    rt.wait_key();
    rt.end_program(0);
  });
  ASSERT_TRUE(tty.wait_for("ran 0;"));
  const std::string settings = test::read_text_file(out);
  EXPECT_NE(settings.find(" icanon"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("-icanon"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("-echo "), std::string::npos) << settings;
  EXPECT_FALSE(tty.echo_on());
  tty.send("x");
  EXPECT_EQ(tty.wait_exit(), 0);
}

TEST(PosixTty, ScreenSaveAndRestoreUseTheTerminfoEntry) {
  Pty tty([]() -> int {
    const Settings settings = settings_from_environment();
    PosixRuntime rt(1, argv0, settings);
    rt.restore_screen();  // nothing saved: nothing written
    rt.write_console("A");
    rt.save_screen();
    rt.write_console("B");
    rt.restore_screen();
    rt.end_program(0);
  });
  EXPECT_EQ(tty.wait_exit(), 0);
  // xterm's smcup and rmcup switch to the alternate screen and back.
  const std::string& out = tty.output();
  ASSERT_EQ(out.substr(0, 9), "A\x1b[?1049h") << testing::PrintToString(out);
  const size_t b = out.find('B');
  ASSERT_NE(b, std::string::npos);
  EXPECT_NE(out.find("\x1b[?1049l", b), std::string::npos) << testing::PrintToString(out);
}

// What the program wrote to the screen is on the terminal before the printer
// keeps it waiting: a FIFO without a reader at printer on, a spooler that
// takes its time at printer off.
TEST(PosixTty, ScreenIsShownBeforeThePrinterKeepsTheProgramWaiting) {
  test::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string spooler = "|cat > '" + dir.file("spooled") + "'; until [ -e '" + dir.file("go") +
                              "' ]; do sleep 0.01; done";
  Pty tty([&]() -> int {
    Settings settings;
    settings.printer = fifo;
    PosixRuntime rt(1, argv0, settings);
    rt.write_console("opening;");
    rt.printer_on({});  // waits for a reader
    rt.write_printer("page one");
    rt.printer_off();
    settings.printer = spooler;
    rt.printer_on({});
    rt.write_printer("page two");
    rt.write_console("closing;");
    rt.printer_off();  // waits for the spooler
    rt.write_console("done;");
    rt.wait_key();
    rt.end_program(0);
  });
  ASSERT_TRUE(tty.wait_for("opening;")) << testing::PrintToString(tty.output());
  {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string got;
    char buf[64];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(fd);
    EXPECT_EQ(got, "page one");
  }
  ASSERT_TRUE(tty.wait_for("closing;")) << testing::PrintToString(tty.output());
  EXPECT_EQ(tty.output().find("done;"), std::string::npos);
  test::write_text_file(dir.file("go"), "");
  ASSERT_TRUE(tty.wait_for("done;"));
  EXPECT_EQ(test::read_text_file(dir.file("spooled")), "page two");
  tty.send("x");
  EXPECT_EQ(tty.wait_exit(), 0);
}

}  // namespace
}  // namespace kx
