// The progress screen of a batch: held back to one drawing per 50 ms when
// the printer is a plain file, and always showing the patient printed last
// when the batch asks something or ends.
#include "screens/printing/progress.h"

#include <gtest/gtest.h>

#include "screens/printing/batch.h"
#include "runtime/values/error.h"
#include "tests/screens/print_fixture.h"

namespace kx::test {
namespace {

constexpr const char* kBanner = "--  P R I N T I N G  --";

class ProgressTest : public PrintTest {
 protected:
  void patients(int n) {
    write_practice(numbered_patients(n));
  }
  void run_all() {
    p.frame.menu_choice = "AL";
    rt.type("\r\r\r");
    range_batch(p);
  }
  // The patient numbers drawn, in order.
  std::vector<std::string> drawings() const {
    std::vector<std::string> shown;
    for (size_t at = rt.console.find(kBanner); at != std::string::npos;
         at = rt.console.find(kBanner, at + 1)) {
      const size_t from = rt.console.find("\r\n", at) + 2;
      const std::string rest = rt.console.substr(from, 60);
      const size_t digits = rest.find_first_of("0123456789");
      shown.push_back(rest.substr(digits, rest.find(' ', digits) - digits));
    }
    return shown;
  }
};

TEST_F(ProgressTest, ToAFileEachDrawingWaitsFiftyMillisecondsAndTheLastPatientEndsTheBatch) {
  struct Case {
    int ms_per_ledger;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {0, {"1", "5"}},                      // the first, then the last at the end
      {20, {"1", "4", "5"}},                // 0, (20, 40), 60; 80 held back, shown at the end
      {50, {"1", "2", "3", "4", "5"}},      // every ledger
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms_per_ledger);
    patients(5);
    rt.console.clear();
    rt.clock_ms = 0;
    p.print.prepared = false;
    rt.printer_blocks = false;
    rt.after_job = [&] { rt.clock_ms += c.ms_per_ledger; };
    run_all();
    EXPECT_EQ(drawings(), c.shown);
    EXPECT_TRUE(screen_of(rt).has(12, 37, " 5 ")) << screen_of(rt).dump();
    EXPECT_EQ(rt.print_jobs.size() % 5, 0u);
  }
}

TEST_F(ProgressTest, APrinterThatMayBlockShowsEveryLedgerBeforeItPrints) {
  patients(3);
  rt.after_job = [this] { EXPECT_TRUE(screen_of(rt).has(12, 37, " " + std::to_string(rt.print_jobs.size()) + " ")); };
  run_all();
  EXPECT_EQ(drawings(), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(ProgressTest, TheQuestionOfEscComesUnderThePatientPrintedLast) {
  patients(4);
  rt.printer_blocks = false;
  rt.after_job = [this] {
    if (rt.print_jobs.size() == 3) {
      rt.press_ahead(27);
      rt.type("N\r");
    }
  };
  run_all();
  // Drawn: 1; 2 and 3 held back; 3 before the question; 4 after the answer.
  EXPECT_EQ(drawings(), (std::vector<std::string>{"1", "3", "4"}));
  const size_t question = rt.console.find("ABORT (Y/N)?");
  ASSERT_NE(question, std::string::npos);
  EXPECT_LT(rt.console.rfind(kBanner, question), question);
  EXPECT_EQ(rt.print_jobs.size(), 4u);
}

TEST_F(ProgressTest, ABatchStoppedByAnErrorShowsThePatientPrintedLast) {
  patients(3);
  rt.printer_blocks = false;
  rt.after_job = [this] {
    if (rt.print_jobs.size() == 2) write_text_file(file("TRANSRC2"), "");
  };
  EXPECT_THROW(run_all(), RuntimeError);
  EXPECT_EQ(drawings(), (std::vector<std::string>{"1", "3"}));  // 3's ledger failed while printing
  EXPECT_TRUE(screen_of(rt).has(12, 37, " 3 ")) << screen_of(rt).dump();
}

}  // namespace
}  // namespace kx::test
