// The built KXPL in a pseudo-terminal printing through a slow spooler: the
// printing banner is on the screen while a ledger's job runs, and an Esc typed
// meanwhile (or typed ahead before the first ledger) is asked about before the
// next ledger goes to the spooler.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/demo_test.h"
#include "tests/support/fixture.h"
#include "tests/support/pty.h"

namespace kx::test {
namespace {

const std::string kKxpl = std::string(KX_BINARY_DIR) + "/KXPL";
constexpr const char* kBanner = "--  P R I N T I N G  --";
constexpr const char* kAbort = "ABORT (Y/N)?";

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class PrintAbortE2e : public test::EndToEndTest {
 protected:
  // A slow spooler: each job waits a second, appends the ledger to spool.prn
  // and then ends only once the file "go" is there, so that the test decides
  // when the first job is over. Each job that ended adds a line to jobs.txt.
  PtyCommand command() const {
    const std::string spooler =
        "|sleep 1; cat >> spool.prn; until [ -e go ]; do sleep 0.05; done; echo job >> jobs.txt";
    return {.program = kKxpl, .args = {"1"}, .env = {{"KX_PRINTER", spooler}}, .dir = dir.path()};
  }

  void let_jobs_end() const { write_text_file(dir.file("go"), ""); }
  std::string spooled() const { return read_text_file(dir.file("spool.prn")); }
  size_t ledgers() const { return count_of(spooled(), "PATIENT LEDGER"); }

  // "RA" for patients 10 to 13; waits until ledger 1 is being printed, checks
  // what the screen shows meanwhile and types Esc.
  void range_of_four_with_esc_during_the_first(Pty& pty) {
    answer(pty, "Please enter your choice: ", "RA\r");
    answer(pty, "Enter FIRST patient number: ", "10\r");
    answer(pty, "Enter LAST patient number:  ", "13\r");
    answer(pty, "Do you wish to print charges by date? ", "\r");
    answer(pty, "Do you wish to print by Doctor? ", "\r");
    answer(pty, "(X to Exit):  ", "\r");
    ASSERT_TRUE(pty.wait_for_screen(11, 28, kBanner)) << pty.screen().dump();
    const Screen s = pty.screen();
    EXPECT_TRUE(s.has(12, 37, " 10 ")) << s.dump();
    EXPECT_FALSE(s.has(13, 11, "P r e s s")) << s.dump();  // the ready prompt is gone
    EXPECT_FALSE(file_exists(dir.file("jobs.txt")));        // the first job still runs
    seen_ = pty.output().size();
    pty.send("\x1b");
    let_jobs_end();
  }
};

TEST_F(PrintAbortE2e, EscWhileTheFirstLedgerPrintsAndYStopsBeforeTheSecond) {
  Pty pty(command());
  range_of_four_with_esc_during_the_first(pty);
  ASSERT_TRUE(pty.wait_for_screen(13, 0, kAbort)) << pty.screen().dump();
  EXPECT_EQ(count_of(pty.output(), kBanner), 1u);  // no second banner before the question
  answer(pty, kAbort, "Y\r");
  answer(pty, "Please enter your choice: ", "\r");
  ASSERT_TRUE(pty.wait_exit().has_value()) << pty.screen().dump();
  EXPECT_EQ(ledgers(), 1u) << spooled();
  EXPECT_EQ(count_of(pty.output(), kBanner), 1u);
}

TEST_F(PrintAbortE2e, EscWhileTheFirstLedgerPrintsAndNPrintsAllFour) {
  Pty pty(command());
  range_of_four_with_esc_during_the_first(pty);
  answer(pty, kAbort, "N\r");
  answer(pty, "Please enter your choice: ", "\r");
  ASSERT_TRUE(pty.wait_exit().has_value()) << pty.screen().dump();
  EXPECT_EQ(ledgers(), 4u) << spooled();
  EXPECT_EQ(count_of(pty.output(), kBanner), 4u);
}

// "2P", then Esc typed right after the Enter at the ready prompt (one write, as
// a quick typist's keys arrive): the question comes before anything is printed.
// Y prints nothing; N (even after an "X" at the ready prompt) prints the ledger.
TEST_F(PrintAbortE2e, EscTypedAheadAfter2PIsAskedBeforeAnythingIsPrinted) {
  let_jobs_end();
  const struct {
    const char* ready;
    const char* answer;
    size_t ledgers;
  } cases[] = {{"\r", "Y\r", 0}, {"X\r", "N\r", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ready);
    ::unlink(dir.file("spool.prn").c_str());
    seen_ = 0;
    Pty pty(command());
    answer(pty, "Please enter your choice: ", "2P\r");
    answer(pty, "(X to Exit):  ", std::string(c.ready) + "\x1b");
    ASSERT_TRUE(pty.wait_for(kAbort, seen_)) << pty.screen().dump();
    EXPECT_EQ(pty.output().find(kBanner), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("spool.prn")));
    answer(pty, kAbort, c.answer);
    answer(pty, "Enter Patient Name or Number: ", "\r");
    answer(pty, "Please enter your choice: ", "\r");
    ASSERT_TRUE(pty.wait_exit().has_value()) << pty.screen().dump();
    EXPECT_EQ(ledgers(), c.ledgers);
  }
}

}  // namespace
}  // namespace kx::test
