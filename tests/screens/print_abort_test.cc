// Esc while ledgers print, with the keys typed ahead: the waiting Esc is asked
// about before the next ledger, and "ABORT (Y/N)?" with Y stops there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/printing/batch.h"
#include "screens/printing/printed_ledger.h"
#include "records/file_set.h"
#include "records/patient_info.h"
#include "tests/screens/print_fixture.h"

namespace kx::test {
namespace {

class PrintAbortTest : public PrintTest {
 protected:
  PrintAbortTest() {
    write_practice(numbered_patients(4));
    rt.after_job = [this] { printed.push_back(p.frame.current_record - 1); };
  }
  // "RA" from patient 1 to 4, no date range, no doctor, Enter when ready; the
  // answer to the question about an Esc typed while ledger `during` prints.
  void range_of_four(int during, const std::string& answer) {
    rt.after_job = [this, during, answer] {
      printed.push_back(p.frame.current_record - 1);
      if (static_cast<int>(rt.print_jobs.size()) != during) return;
      rt.press_ahead(27);
      rt.type(answer);
    };
    p.frame.menu_choice = "RA";
    rt.type("1\r4\r\r\r\r");
    range_batch(p);
  }
  // One patient printed at once ("2P"): ready answer, then keys typed ahead.
  void print_at_once(double patient, const std::string& ready, int ahead, const std::string& then) {
    p.frame.current_record = patient + 1;
    open_patient_file_set(p);
    load_patient_information(p, patient + 1, 0);
    rt.type(ready);
    rt.press_ahead(ahead);
    rt.type(then);
    print_ledger(p);
    close_patient_file_set(p);
  }
  std::vector<double> printed;
};

TEST_F(PrintAbortTest, EscWhileTheFirstLedgerPrintsAndYStopsBeforeTheSecond) {
  range_of_four(1, "Y\r");
  EXPECT_EQ(printed, (std::vector<double>{1}));
  EXPECT_EQ(p.frame.answer, "X");
  EXPECT_TRUE(screen_of(rt).has(13, 0, "ABORT (Y/N)?Y")) << screen_of(rt).dump();
  EXPECT_EQ(rt.keys_left(), 0u);
}

TEST_F(PrintAbortTest, EscWhileALedgerPrintsAndNGoesOnToTheLast) {
  for (int during : {1, 3}) {
    SCOPED_TRACE(during);
    printed.clear();
    rt.print_jobs.clear();
    p.print.prepared = false;
    range_of_four(during, "N\r");
    EXPECT_EQ(printed, (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(rt.keys_left(), 0u);
  }
}

TEST_F(PrintAbortTest, EscTypedAheadAfterTheReadyPromptIsAskedBeforeAnythingPrints) {
  print_at_once(2, "\r", 27, "Y\r");
  EXPECT_TRUE(rt.print_jobs.empty());
  EXPECT_FALSE(p.print.prepared);
  const Screen s = screen_of(rt);
  EXPECT_NE(s.dump().find("ABORT (Y/N)?Y"), std::string::npos) << s.dump();
  EXPECT_FALSE(s.has(11, 28, "--  P R I N T I N G  --")) << s.dump();
  EXPECT_EQ(rt.keys_left(), 0u);
}

TEST_F(PrintAbortTest, AnswerOtherThanYReplacesAnXGivenAtTheReadyPrompt) {
  print_at_once(2, "X\r", 27, "N\r");
  EXPECT_EQ(printed, (std::vector<double>{2}));
  EXPECT_EQ(p.frame.answer, "N");
  EXPECT_EQ(rt.keys_left(), 0u);
}

TEST_F(PrintAbortTest, OtherKeysTypedAheadAreDroppedWithoutAQuestion) {
  print_at_once(2, "\r", 'q', "");
  EXPECT_EQ(printed, (std::vector<double>{2}));
  EXPECT_EQ(rt.console.find("ABORT"), std::string::npos);
  EXPECT_EQ(rt.keys_left(), 0u);
}

}  // namespace
}  // namespace kx::test
