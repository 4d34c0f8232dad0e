// The printer destination of KX_PRINTER: files kept open between jobs, the
// spooler command, failures, and the screen shown before every wait.
#include "runtime/printers/printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/values/error.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

using test::read_text_file;
using test::TempDir;

// A temporary folder as the current directory and KX_PRINTER cleared; the
// printer counts the times it shows the screen.
class PrinterTest : public ::testing::Test {
 protected:
  PrinterTest() { ::signal(SIGPIPE, SIG_IGN); }  // as the runtime has it

  TempDir dir;
  test::CurrentFolder here{dir.path(), {"KX_PRINTER"}};
  int shown = 0;
  Settings settings;  // as read at start
  Printer printer{settings, [this] { ++shown; }};
};

TEST_F(PrinterTest, FileIsAppendedJobByJob) {
  const std::string path = dir.file("printer.txt");
  settings.printer = path;
  printer.on({});
  printer.write("Page 1\r\n");
  printer.write("\f");
  printer.off();
  printer.on({});
  printer.write("Page 2\r\n");
  printer.off();
  EXPECT_EQ(read_text_file(path), "Page 1\r\n\fPage 2\r\n");
}

TEST_F(PrinterTest, FileKeptOpenBetweenJobsFollowsItsName) {
  const std::string path = dir.file("printer.txt");
  settings.printer = path;
  printer.on({});
  printer.write("ONE\r\n");
  printer.off();
  // Each job is in the file when its off returns.
  EXPECT_EQ(read_text_file(path), "ONE\r\n");
  // Moved away between jobs: the next job makes a new file under the name.
  std::filesystem::rename(path, dir.file("first.txt"));
  printer.on({});
  printer.write("TWO\r\n");
  printer.off();
  EXPECT_EQ(read_text_file(dir.file("first.txt")), "ONE\r\n");
  EXPECT_EQ(read_text_file(path), "TWO\r\n");
  // Another destination between jobs, then the first again.
  settings.printer = dir.file("other.txt");
  printer.on({});
  printer.write("THREE\r\n");
  printer.off();
  settings.printer = path;
  printer.on({});
  printer.write("FOUR\r\n");
  printer.off();
  EXPECT_EQ(read_text_file(dir.file("other.txt")), "THREE\r\n");
  EXPECT_EQ(read_text_file(path), "TWO\r\nFOUR\r\n");
  EXPECT_FALSE(printer.can_block());
  settings.printer = dir.file("not yet.txt");
  EXPECT_FALSE(printer.can_block());
  settings.printer = "/dev/null";  // a device
  EXPECT_TRUE(printer.can_block());
  settings.printer = "|cat";
  EXPECT_TRUE(printer.can_block());
}

TEST_F(PrinterTest, UnsetOrEmptyIsLpt1InTheCurrentFolder) {
  printer.on({});
  printer.write("one\r\n");
  printer.off();
  settings.printer = "";
  printer.on({});
  printer.write("two\r\n");
  printer.off();
  EXPECT_EQ(read_text_file(dir.file("LPT1")), "one\r\ntwo\r\n");
}

TEST_F(PrinterTest, CommandGetsTheWholeJob) {
  const std::string out = dir.file("spooled");
  settings.printer = "|cat > '" + out + "'";
  printer.on({});
  const std::string page(100000, 'x');  // more than a pipe holds
  printer.write(page);
  printer.write("\r\n\f");
  printer.off();
  EXPECT_EQ(read_text_file(out), page + "\r\n\f");
}

TEST_F(PrinterTest, FailuresAreErrors) {
  settings.printer = "|echo out of paper >&2; exit 3";
  printer.on({});
  printer.write("text\r\n");
  try {
    printer.off();
    ADD_FAILURE() << "a failing spooler must be an error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("exit status 3"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("out of paper"), std::string::npos) << e.what();
  }

  // A spooler that goes away while the job is written: an error, not SIGPIPE.
  settings.printer = "|true";
  printer.on({});
  EXPECT_THROW(printer.write(std::string(1 << 20, 'x')), RuntimeError);
  printer.off();

  const std::string nowhere = dir.file("no/such/folder/LPT1");
  settings.printer = nowhere;
  try {
    printer.on({});
    ADD_FAILURE() << "an unopenable printer must be an error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find(nowhere), std::string::npos) << e.what();
  }
  EXPECT_THROW(printer.write("x"), RuntimeError);  // not on
}

TEST_F(PrinterTest, ScreenIsShownBeforeEachWaitOnTheDestination) {
  settings.printer = dir.file("printer.txt");
  printer.on({});
  EXPECT_EQ(shown, 1);  // before the open
  printer.write("small\r\n");
  EXPECT_EQ(shown, 1);  // gathered, not written yet
  printer.write(std::string(64 * 1024, 'x'));
  EXPECT_EQ(shown, 2);  // before the write
  printer.off();
  EXPECT_GE(shown, 3);  // before the last write and the close
  printer.on({});
  printer.on({});  // on again within the job: it goes on
  printer.write("more\r\n");
  printer.off();
  EXPECT_EQ(read_text_file(dir.file("printer.txt")),
            "small\r\n" + std::string(64 * 1024, 'x') + "more\r\n");
}

TEST_F(PrinterTest, AScreenThatCannotBeShownIsReportedOnceTheJobIsClosed) {
  const std::string out = dir.file("spooled");
  settings.printer = "|cat > '" + out + "'";
  // As the console does: the first failed write is an error, later output is dropped.
  bool fail = false;
  Printer failing(settings, [&] {
    if (!fail) return;
    fail = false;
    throw RuntimeError("Cannot write to the terminal: Broken pipe");
  });
  failing.on({});
  failing.write("whole job\r\n");
  fail = true;
  EXPECT_THROW(failing.off(), RuntimeError);
  EXPECT_FALSE(failing.printing());
  EXPECT_EQ(read_text_file(out), "whole job\r\n");
}

TEST_F(PrinterTest, FinishClosesAnOpenJobSoTheSpoolerGetsAllOfIt) {
  const std::string out = dir.file("spooled");
  settings.printer = "|cat > '" + out + "'";
  printer.on({});
  printer.write("Page 1\r\n\f");
  printer.finish();
  EXPECT_FALSE(printer.printing());
  EXPECT_EQ(read_text_file(out), "Page 1\r\n\f");
  // A failing spooler at the end is dropped: nobody can be told any more.
  settings.printer = "|exit 2";
  printer.on({});
  printer.finish();
  EXPECT_FALSE(printer.printing());
}

TEST_F(PrinterTest, GatheredJobsAreWrittenTogetherWhenAskedAndAtTheEnd) {
  const std::string path = dir.file("printer.txt");
  settings.printer = path;
  auto job = [&](const std::string& text) {
    printer.on({});
    printer.write(text);
    printer.off();
  };
  printer.gather(true);
  job("ONE\r\n");
  job("TWO\r\n");
  EXPECT_EQ(read_text_file(path), "");  // gathered, not yet written
  printer.write_gathered();
  EXPECT_EQ(read_text_file(path), "ONE\r\nTWO\r\n");
  // The name is checked at the first job after a write: a job gathered
  // after it goes to the same file.
  job("THREE\r\n");
  std::filesystem::rename(path, dir.file("moved.txt"));
  job("FOUR\r\n");
  printer.gather(false);
  EXPECT_EQ(read_text_file(dir.file("moved.txt")), "ONE\r\nTWO\r\nTHREE\r\nFOUR\r\n");
  printer.gather(true);
  job("FIVE\r\n");
  EXPECT_EQ(read_text_file(path), "");
  // Whole jobs past the gathering size are written at once.
  const std::string big(200 * 1024, 'x');
  job(big);
  EXPECT_EQ(read_text_file(path), "FIVE\r\n" + big);
  job("SIX\r\n");
  printer.end_run();
  EXPECT_EQ(read_text_file(path), "FIVE\r\n" + big + "SIX\r\n");
  job("SEVEN\r\n");  // the run's end ended the gathering
  EXPECT_EQ(read_text_file(path), "FIVE\r\n" + big + "SIX\r\nSEVEN\r\n");
}

TEST_F(PrinterTest, ACommandKeepsOneRunPerJobWhileGathering) {
  const std::string out = dir.file("spooled");
  settings.printer = "|cat > '" + out + "'";
  printer.gather(true);
  for (const std::string text : {"A\r\n", "B\r\n"}) {
    printer.on({});
    printer.write(text);
    printer.off();
    EXPECT_EQ(read_text_file(out), text);
  }
  printer.gather(false);
}

}  // namespace
}  // namespace kx
