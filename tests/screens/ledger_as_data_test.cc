// The printed ledger as CSV rows written as the walk goes: the same bytes as
// the ledger read whole and written as rows, with and without a date range,
// on a family account with a span, another doctor's charge, payments, notes
// and a statement date; and a ledger whose chain fails part way sends
// nothing to the printer.
#include "screens/printing/ledger_as_data.h"

#include <gtest/gtest.h>

#include <string>

#include "ledger/data_forms.h"
#include "ledger/ledger_data.h"
#include "ledger/walk.h"
#include "screens/printing/printed_ledger.h"
#include "screens/selections.h"
#include "records/file_set.h"
#include "screens/note/ledger_note.h"
#include "records/layouts.h"
#include "records/patient_info.h"
#include "runtime/values/error.h"
#include "tests/screens/print_fixture.h"

namespace kx::test {
namespace {

class LedgerAsDataTest : public PrintTest {
 protected:
  LedgerAsDataTest() {
    std::vector<kxdata::Patient> specs = {
        {.name = "HEAD, ANN",
         .transactions = {charge("110192", 50), charge("120192", 10, 0), payment("120292", 5),
                 charge("120592", 15, 0), charge("120792", 40, 0)},
         .note1 = "=CALL FIRST",
         .note2 = "Pays, \"late\"",
         .statement_sent = "120192",
         .family_link = 3},
        {.name = "KID, BOB", .transactions = {charge("121592", 7.25, 7.25), payment("121692", 2)},
         .note1 = "-hidden on paper", .family_link = 4, .head_link = 2},
        {.name = "KID, CAL", .transactions = {charge("113092", 9), charge("123192", 1.5, 0)},
         .head_link = 2},
    };
    kxdata::Practice pr = practice_of(specs);
    pr.patients[0].transactions[3].days = 3;  // 12/05/92 - 12/07/92
    pr.patients[0].transactions[4].doctor = 2;
    test::write_practice(dir.path(), pr);
  }

  // The rows of the account read whole first.
  std::string read_whole() {
    load_account(2);
    LedgerWalk walk(p, {.medium = LedgerMedium::kPaper,
                        .selection = ledger_selection(p.sel),
                        .load_note = [this] { load_ledger_note(p); }});
    const LedgerData data = read_ledger_data(walk);
    close_patient_file_set(p);
    const ByteForms utf8(kDefaultCodePage, "UTF-8");
    std::string out;
    append_ledger_csv(data, {.pivot = {p.print.century_pivot}, .utf8 = &utf8, .ledger = "1", .working_date = p.ctx[ctx::kWorkingDate]}, out);
    return out;
  }

  std::string as_data() {
    load_account(2);
    PrintJob job;
    job.patient = "1";
    const std::string bytes = ledger_as_data(p, PrintForm::kCsv, job);
    close_patient_file_set(p);
    EXPECT_EQ(job.data_head, ledger_csv_header());
    return bytes;
  }
};

TEST_F(LedgerAsDataTest, RowsWrittenAsTheWalkGoesAreThoseOfTheLedgerReadWhole) {
  struct Case {
    const char* what;
    int range, payments_excluded;
  } cases[] = {{"the whole ledger", 0, 0}, {"December", 1, 0}, {"December without payments", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.sel.range = c.range;
    p.sel.first = 921201;
    p.sel.last = 921231;
    p.sel.payments_excluded = c.payments_excluded;
    const std::string whole = read_whole();
    EXPECT_EQ(as_data(), whole);
    EXPECT_NE(whole.find(",line,2,"), std::string::npos) << whole;  // a member's lines
    EXPECT_NE(whole.find("12/05/92,1992-12-05,12/07/92,1992-12-07,"), std::string::npos) << whole;
    EXPECT_NE(whole.find(",'=CALL FIRST,"), std::string::npos) << whole;
    EXPECT_NE(whole.find(",\"Pays, \"\"late\"\"\","), std::string::npos) << whole;
  }
}

TEST_F(LedgerAsDataTest, AChainThatFailsPartWaySendsNothingToThePrinter) {
  rt.print_form_given = PrintForm::kCsv;
  p.print.prepared = true;
  // The charge is read, then its next link names a file that does not exist.
  write_practice({{.name = "DOE, JOHN", .transactions = {with_next(charge("121592", 40), "5000012")}}});
  load_account(2);
  EXPECT_THROW(print_ledger(p), RuntimeError);
  close_patient_file_set(p);
  EXPECT_TRUE(rt.print_jobs.empty());
  EXPECT_EQ(rt.printed, "");
  EXPECT_FALSE(p.con.printer_mode());
}

}  // namespace
}  // namespace kx::test
