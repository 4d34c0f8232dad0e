// What a batch sees of changes other workstations make while it prints.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "screens/printing/batch.h"
#include "records/layouts.h"
#include "runtime/values/error.h"
#include "tests/screens/print_fixture.h"
#include "tests/support/damage.h"

namespace kx::test {
namespace {

void in_other_process(const std::function<bool()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class VisibilityTest : public PrintTest {
 protected:
  // Patient 1 with many charges (its file is then read often enough to be
  // mapped), patient 2 with two.
  void practice() {
    kxdata::Patient first{.name = "FIRST, ANN"};
    for (int k = 1; k <= 40; ++k) first.transactions.push_back(charge("121592", k));
    write_practice({first, {.name = "SECOND, BOB", .transactions = {charge("121592", 5), charge("121692", 6)}}});
  }
  std::string run_batch() {
    p.frame.menu_choice = "AL";
    rt.type("\r\r\r");
    range_batch(p);
    return rt.printed;
  }
};

TEST_F(VisibilityTest, AChargeAppendedBetweenTwoLedgersIsPrintedInTheSecond) {
  practice();
  rt.after_job = [this] {
    if (rt.print_jobs.size() != 1) return;
    // Another workstation appends charge 43 to TRANSRC2 and links it after
    // the second patient's last charge (record 42).
    in_other_process([this] {
      damaged(dir).write(layout::kTransrc2, 43, layout::transrc2::kFields,
                      {std::string("121792"), std::string("99214"), std::string("LATE VISIT"), 7.0,
                       std::string("01"), 0.0, 0.0, std::string("END"), int16_t(1)});
      damaged(dir).write(layout::kTransrc2, 42, layout::transrc2::kFields,
                      {std::string("121692"), std::string("99213"), std::string("OFFICE VISIT"), 6.0,
                       std::string("01"), 0.0, 0.0, std::string("1000043"), int16_t(1)});
      return true;
    });
  };
  run_batch();
  ASSERT_EQ(rt.print_jobs.size(), 2u);
  EXPECT_EQ(rt.print_jobs[0].find("LATE VISIT"), std::string::npos);
  EXPECT_NE(rt.print_jobs[1].find("LATE VISIT"), std::string::npos) << rt.print_jobs[1];
  EXPECT_NE(rt.print_jobs[1].find("Balance for BOB SECOND:"), std::string::npos);
}

// The lookups take in what other workstations changed before each ledger of
// the batch, none later than its first look.
TEST_F(VisibilityTest, EachLedgerTakesTheChangeNoticesBeforeItIsPrinted) {
  practice();
  run_batch();
  ASSERT_EQ(rt.print_jobs.size(), 2u);
  EXPECT_EQ(rt.notices_taken, (std::vector<size_t>{0, 1}));
}

TEST_F(VisibilityTest, ATransactionFileCutShortBetweenTwoLedgersIsAnErrorNotACrash) {
  practice();
  rt.after_job = [this] {
    if (rt.print_jobs.size() == 1) in_other_process([this] { return ::truncate(file("TRANSRC2").c_str(), 0) == 0; });
  };
  try {
    run_batch();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot read record 41 of " + file("TRANSRC2") + ": the file holds 0 records");
  }
  EXPECT_EQ(rt.print_jobs.size(), 2u);  // the second job ended when the error came
}

}  // namespace
}  // namespace kx::test
