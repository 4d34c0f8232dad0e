// The built program in a pseudo-terminal on the demonstration practice: one
// ledger printed to a file, a range batch through a spooler command, and a
// spooler that fails. The printed bytes are compared with the same flow run
// in-process on the same files, and with the page layout itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/demo_test.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"

namespace kx::test {
namespace {

const std::string kKxpl = std::string(KX_BINARY_DIR) + "/KXPL";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

class PrintE2eTest : public test::EndToEndTest {
 protected:
  // The same answers given to the program in-process, on the same files;
  // returns what it printed.
  std::string in_process(const std::string& keys, size_t* jobs = nullptr) {
    FakeRuntime rt(dir.path());
    run_in_process(rt, keys);
    if (jobs) *jobs = rt.print_jobs.size();
    return rt.printed;
  }

  PtyCommand command(const std::string& printer) {
    return {.program = kKxpl, .args = {"1"}, .env = {{"KX_PRINTER", printer}}, .dir = dir.path()};
  }

};

TEST_F(PrintE2eTest, OneLedgerToAFile) {
  Pty pty(command(dir.file("ledger.prn")));
  answer(pty, "Please enter your choice: ", "1P\r");
  answer(pty, "(X to Exit):  ", "\r");
  answer(pty, "Enter Patient Name or Number: ", "\r");
  answer(pty, "Please enter your choice: ", "\r");
  ASSERT_TRUE(pty.wait_exit().has_value());

  const std::string printed = read_text_file(dir.file("ledger.prn"));
  EXPECT_EQ(printed, in_process("1P\r\r\r\r"));

  // The page as the printed ledger lays it out: the 16-line header from
  // "PATIENT LEDGER" at column 33 (printed at tab 34) to the double rule, lines
  // ended by CR LF, and the page eject of fields 46 and 47 (form feed, CR) last.
  const std::vector<std::string> lines = lines_of(printed);
  ASSERT_GT(lines.size(), 17u);
  EXPECT_EQ(lines[0], std::string(33, ' ') + "PATIENT LEDGER");
  EXPECT_EQ(lines[1], std::string(33, ' ') + std::string(14, '-'));
  EXPECT_EQ(lines[2].substr(0, 11), " Patient # ");
  EXPECT_EQ(lines[15].size(), 78u);
  EXPECT_EQ(lines[15].substr(0, 20), " " + std::string(19, '='));
  EXPECT_EQ(lines.back(), "\f\r");
  EXPECT_EQ(printed.find('\x1b'), std::string::npos);  // no terminal sequence on paper
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(PrintE2eTest, RangeBatchThroughASpoolerCommand) {
  Pty pty(command("|cat >> spool.prn && echo job >> jobs.txt"));
  answer(pty, "Please enter your choice: ", "RA\r");
  answer(pty, "Enter FIRST patient number: ", "1\r");
  answer(pty, "Enter LAST patient number:  ", "5\r");
  answer(pty, "Do you wish to print charges by date? ", "\r");
  answer(pty, "Do you wish to print by Doctor? ", "\r");
  answer(pty, "(X to Exit):  ", "\r");
  answer(pty, "Please enter your choice: ", "\r");
  ASSERT_TRUE(pty.wait_exit().has_value());

  size_t jobs = 0;
  const std::string expected = in_process("RA\r1\r5\r\r\r\r\r", &jobs);
  EXPECT_EQ(read_text_file(dir.file("spool.prn")), expected);
  ASSERT_GT(jobs, 1u);
  // One spooler run per printed ledger; each ledger ends with the page eject.
  std::string runs;
  for (size_t k = 0; k < jobs; ++k) runs += "job\n";
  EXPECT_EQ(read_text_file(dir.file("jobs.txt")), runs);
  size_t ejects_at_end = 0;
  for (size_t at = expected.find("\f\r"); at != std::string::npos; at = expected.find("\f\r", at + 1))
    if (at + 2 == expected.size() || expected.compare(at + 2, 2, "\r\n") != 0) ++ejects_at_end;
  EXPECT_EQ(ejects_at_end, jobs);
}

TEST_F(PrintE2eTest, FailingSpoolerIsReportedNotPrinted) {
  Pty pty(command("|cat >/dev/null; exit 3"));
  answer(pty, "Please enter your choice: ", "1P\r");
  answer(pty, "(X to Exit):  ", "\r");
  EXPECT_TRUE(pty.wait_for("exit status 3", seen_)) << pty.screen().dump();
  EXPECT_TRUE(pty.wait_for(" ERROR IN LINE 1132", seen_)) << pty.screen().dump();
  pty.send("\r");  // the report waits for a key
  EXPECT_TRUE(pty.wait_exit().has_value()) << pty.screen().dump();
}

}  // namespace
}  // namespace kx::test
