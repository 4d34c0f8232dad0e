#include "screens/ledger/view.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ledger/readers.h"
#include "ledger/totals.h"
#include "records/file_set.h"
#include "records/layouts.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/values/text.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"

namespace kx::test {
namespace {

namespace L = layout;

// A charge of code CHG.
kxdata::Transaction chg(std::string_view date, double amount, double open,
                        std::string_view description = "OFFICE VISIT") {
  return own_charge(date, "CHG", description, amount, open);
}

class ViewTest : public ProgramTest {
 protected:
  ViewTest() {
    p.frame.page_capacity = 1190;
    p.frame.current_record = 2;
  }

  // A patient of doctor 1 with the transactions as his chain, in the family
  // of the patient numbered head when one is given.
  void patient(std::string_view name, std::vector<kxdata::Transaction> transactions,
               int head = 0) {
    kxdata::Patient& pt = patients.emplace_back(test::patient(name, 1));
    pt.transactions = std::move(transactions);
    pt.head = head;
  }

  // Writes the practice and opens the file set.
  void open() {
    kxdata::Practice pr = practice_of(patients);
    pr.procedures = fees;
    test::write_practice(dir.path(), pr);
    open_patient_file_set(p);
  }
  // Loads patient 1 as the patient information retrieval would (the fields
  // the view reads), totals cleared.
  void load() {
    const std::string m =
        as_string(test::read_record(file("PMAS"), L::kPmas.reclen, L::kTextFields,
                                    L::pmas::record_of(1)).at(0));
    reset_ledger_totals(p);
    p.patient.name = L::get(m, L::pmas::kName);
    p.patient.display_name = display(m);
    p.patient.doctor = 1;
    p.patient.first_link = L::get(m, L::pmas::kFirstLink);
    p.patient.family_link = numeric_value(L::get(m, L::pmas::kFamilyLink));
    p.patient.head_link = numeric_value(L::get(m, L::pmas::kHeadLink));
  }
  static std::string display(const std::string& m) {
    const std::string name = L::get(m, L::pmas::kName);
    const size_t comma = name.find(", ");
    std::string first = name.substr(comma + 2);
    while (!first.empty() && first.back() == ' ') first.pop_back();
    return first + " " + name.substr(0, comma);
  }

  // Views patient 1 afresh with these keys, until the view asks for one more.
  Screen run(const std::string& keys) {
    load();
    rt.console.clear();
    rt.type(keys);
    EXPECT_THROW(view_ledger(p), KeysExhausted);
    return screen();
  }
  // Views patient 1 to its end with exactly these keys.
  Screen finish(const std::string& keys) {
    load();
    rt.console.clear();
    rt.type(keys);
    view_ledger(p);
    EXPECT_EQ(rt.keys_left(), 0u);
    return screen();
  }
  int count(const std::string& text) const {
    int n = 0;
    for (size_t at = rt.console.find(text); at != std::string::npos;
         at = rt.console.find(text, at + 1))
      ++n;
    return n;
  }
  void date_range(double first, double last) {
    p.sel.range = 1;
    p.sel.first = first;
    p.sel.last = last;
  }

  std::vector<kxdata::Procedure> fees = {{"99213", "OFFICE VISIT", 12.50}};
  std::vector<kxdata::Patient> patients;
};

// n settled charges of 10 each, numbered in their descriptions; the open ones
// are given by their position from 1.
std::vector<kxdata::Transaction> numbered(int n, std::vector<int> open = {}) {
  std::vector<kxdata::Transaction> txs;
  for (int k = 1; k <= n; ++k) {
    txs.push_back(chg("120192", 10, -1, "VISIT " + std::to_string(k)));
    for (int o : open)
      if (o == k) txs.back().open = 0;
  }
  return txs;
}

const char* kNoTransactions = "N O   T R A N S A C T I O N S   O N   F I L E";
const char* kPagePrompt = "Enter page number, or Press RETURN to continue (X to Exit):";
// Where "====" lands: row 10, column 73 in ANSI addressing with offsets 1.
const char* kBackMark = "\x1b[11;74f====";

TEST_F(ViewTest, NoTransactionsOnFile) {
  patient("DOE, JOHN", {});
  open();
  Screen s = run("");
  EXPECT_TRUE(s.has(12, 15, kNoTransactions)) << s.dump();
  EXPECT_EQ(s.row(22), "Press RETURN to continue:");
  EXPECT_TRUE(s.has(10, 65, " Page 1 "));
  EXPECT_EQ(rt.console.find("Balance for"), std::string::npos);
}

TEST_F(ViewTest, DateRangeWithNothingInsideShowsNoTransactions) {
  patient("DOE, JOHN", {chg("110192", 10, 0), chg("111592", 20, 0)});
  open();
  date_range(921201, 921231);
  Screen s = run("");
  EXPECT_TRUE(s.has(12, 15, kNoTransactions)) << s.dump();
}

TEST_F(ViewTest, DateRangeOpensAtPageOneWithTotalLabel) {
  patient("DOE, JOHN", {chg("110192", 10, 0), chg("120192", 20, 0, "IN RANGE A"),
                        chg("111592", 30, 0), chg("121592", 40, 0, "IN RANGE B")});
  open();
  date_range(921201, 921231);
  Screen s = run("");
  EXPECT_TRUE(s.has(10, 65, " Page 1 ")) << s.dump();
  EXPECT_TRUE(s.has(11, 22, "IN RANGE A"));
  EXPECT_TRUE(s.has(12, 22, "IN RANGE B"));
  EXPECT_EQ(s.row(13), "");
  // The running balance holds only the lines shown.
  EXPECT_EQ(s.at(12, 55, 22), "    40.00      60.00 o");
  EXPECT_TRUE(s.has(19, 60, "----------------"));
  EXPECT_TRUE(s.has(20, 28, "  Total for JOHN DOE"));
  EXPECT_TRUE(s.has(20, 60, "|       $60.00 |")) << s.dump();
  EXPECT_TRUE(s.has(21, 60, "----------------"));
  EXPECT_EQ(s.row(22), kPagePrompt);
}

TEST_F(ViewTest, OpensAtThePageOfTheFirstOpenChargeAndGoesBack) {
  patient("DOE, JOHN", numbered(20, {10}));
  open();
  Screen s = run("");
  EXPECT_TRUE(s.has(10, 65, " Page 2 ")) << s.dump();
  EXPECT_EQ(count(kBackMark), 1);
  EXPECT_TRUE(s.has(11, 22, "VISIT 8"));
  EXPECT_TRUE(s.has(14, 22, "VISIT 11"));
  EXPECT_EQ(s.at(13, 55, 22), "    10.00     100.00 o");
  EXPECT_TRUE(s.has(19, 46, "Running Balance:      $140.00")) << s.dump();
  EXPECT_EQ(s.row(22), kPagePrompt);

}

TEST_F(ViewTest, PageBackAndForth) {
  patient("DOE, JOHN", numbered(20, {10}));
  open();
  {
    Screen s = run("\r");  // page 3, the last: six lines and the balance box
    EXPECT_TRUE(s.has(10, 65, " Page 3 ")) << s.dump();
    EXPECT_TRUE(s.has(16, 22, "VISIT 20"));
    EXPECT_EQ(s.row(17), "");
    EXPECT_TRUE(s.has(20, 28, "Balance for JOHN DOE"));
    EXPECT_TRUE(s.has(20, 60, "|      $200.00 |"));
  }
  {
    Screen s = run("\r-\r");  // "-" on page 3 shows page 2 again
    EXPECT_TRUE(s.has(10, 65, " Page 2 ")) << s.dump();
    EXPECT_TRUE(s.has(11, 22, "VISIT 8"));
    EXPECT_EQ(count(kBackMark), 2);
  }
  {
    Screen s = run("\r-\r1\r");  // then page 1 by its number
    EXPECT_TRUE(s.has(10, 65, " Page 1 ")) << s.dump();
    EXPECT_TRUE(s.has(11, 22, "VISIT 1"));
    EXPECT_EQ(s.at(17, 55, 22), "    10.00      70.00  ");
  }
  {
    Screen s = run("\r-\r1\r-\r");  // "-" on page 1 shows page 1 again
    EXPECT_TRUE(s.has(10, 65, " Page 1 ")) << s.dump();
    EXPECT_TRUE(s.has(11, 22, "VISIT 1"));
  }
  // The last page's prompt with RETURN ends the ledger; the totals screen follows.
  Screen s = finish("\r\r\r");
  EXPECT_TRUE(s.has(14, 0, std::string(77, '-'))) << s.dump();
  EXPECT_EQ(p.frame.answer, "");
  EXPECT_EQ(p.paging.page_link[1], "");
  EXPECT_EQ(p.paging.page_link[2], "");
}

TEST_F(ViewTest, ExactlyFilledLastPageStopsOnTheEmptyPageAfterIt) {
  patient("DOE, JOHN", numbered(14));
  open();
  {
    Screen s = run("");
    EXPECT_TRUE(s.has(10, 65, " Page 3 ")) << s.dump();
    for (int row = 11; row <= 18; ++row) EXPECT_EQ(s.row(row), "") << row;
    EXPECT_EQ(count(kBackMark), 0);
    EXPECT_TRUE(s.has(20, 28, "Balance for JOHN DOE"));
    EXPECT_TRUE(s.has(20, 60, "|      $140.00 |"));
    EXPECT_EQ(s.row(22), kPagePrompt);
  }
  Screen s = run("-\r");  // back to page 2, read again from its stored start
  EXPECT_TRUE(s.has(10, 65, " Page 2 ")) << s.dump();
  EXPECT_TRUE(s.has(11, 22, "VISIT 8"));
  EXPECT_TRUE(s.has(17, 22, "VISIT 14"));
  EXPECT_EQ(count(kBackMark), 1);
}

TEST_F(ViewTest, PageNumberReadsForward) {
  patient("DOE, JOHN", numbered(40));
  open();
  date_range(921201, 921231);
  {
    Screen s = run("5\r");
    EXPECT_TRUE(s.has(10, 65, " Page 5 ")) << s.dump();
    EXPECT_TRUE(s.has(11, 22, "VISIT 29"));
    EXPECT_TRUE(s.has(17, 22, "VISIT 35"));
    EXPECT_EQ(s.at(17, 55, 22), "    10.00     350.00  ");
    EXPECT_EQ(count(kBackMark), 0);
  }
  Screen s = run("9\r");  // a page beyond the end shows the last page
  EXPECT_TRUE(s.has(10, 65, " Page 6 ")) << s.dump();
  EXPECT_TRUE(s.has(15, 22, "VISIT 40"));
  EXPECT_TRUE(s.has(20, 28, "  Total for JOHN DOE"));
}

TEST_F(ViewTest, HugePageNumberReadsOnToTheLastPage) {
  // The first open charge is on page 1; a page number of 32001 or more is
  // still a page beyond the end, not "no page chosen".
  patient("DOE, JOHN", numbered(40, {1}));
  open();
  for (const char* keys : {"32001\r", "99999\r"}) {
    SCOPED_TRACE(keys);
    Screen s = run(keys);
    EXPECT_TRUE(s.has(10, 65, " Page 6 ")) << s.dump();
    EXPECT_TRUE(s.has(15, 22, "VISIT 40"));
    EXPECT_TRUE(s.has(20, 28, "Balance for JOHN DOE"));
  }
}

// More pages than the 16-bit page counters can number: the view shows pages
// up to the last one, then stops with a message; no page index goes wrong.
TEST_F(ViewTest, ALedgerPastTheLastCountablePageStopsThere) {
  const int pages = 32767;
  patient("DOE, JOHN", numbered(pages * 7 + 3));
  open();
  load();
  // Every page from 32002 on asks for RETURN (no page was chosen before).
  rt.type(std::string(pages - 32001, '\r'));
  rt.type("\r");  // the message's continue prompt
  view_ledger(p);
  EXPECT_EQ(rt.keys_left(), 0u);
  const std::string& out = rt.console;
  EXPECT_NE(out.find(" Page 32767 "), std::string::npos);
  EXPECT_EQ(out.find(" Page 32768 "), std::string::npos);
  EXPECT_EQ(out.find(" Page-"), std::string::npos);
  EXPECT_NE(out.find("The ledger goes on past page 32767, the last one the view can show."),
            std::string::npos);
  EXPECT_NE(out.find("VISIT " + std::to_string(pages * 7)), std::string::npos);
  EXPECT_EQ(out.find("VISIT " + std::to_string(pages * 7 + 1)), std::string::npos);
}

TEST_F(ViewTest, LedgerLineForms) {
  kxdata::Transaction span = chg("060192", 50, 0, "HOSPITAL STAY");
  span.days = 5;
  patient("DOE, JOHN", {span, rvs_charge("120192", 3, 15),
                        with_doctor(chg("120292", 30, -1, "CONSULT"), 2),
                        with_doctor(own_payment("120392", 20, 1), 2),  // a payment of doctor 2
                        with_doctor(payment("120492", 5), 3)});
  open();
  date_range(920101, 921231);
  Screen s = run("");
  // The date span takes two lines.
  EXPECT_EQ(s.row(11), "06/01/92 - 06/05/92   (5 DAYS)") << s.dump();
  EXPECT_EQ(s.row(12),
            "           CHG        HOSPITAL STAY                        50.00      50.00 o");
  // 3 units of 12.50, 15 still open.
  EXPECT_TRUE(s.has(13, 11, "99213      OFFICE VISIT"));
  EXPECT_TRUE(s.has(13, 51, "X3"));
  EXPECT_EQ(s.at(13, 55, 22), "    37.50      87.50 *");
  // Another doctor's charge shows his number; payments never do.
  EXPECT_EQ(s.at(14, 55, 24), "    30.00     117.50   2");
  EXPECT_EQ(s.row(15),
            "12/03/92     PMT        CHECK                             -20.00      97.50");
  EXPECT_EQ(s.row(16),
            "12/04/92     PMT        Personal CK                        -5.00      92.50");
  EXPECT_EQ(s.row(17), "");
}

// An amount far too large for the money masks shows in the short exponent
// form, so that its line never runs over into the next rows.
TEST_F(ViewTest, AHugeAmountShowsInItsShortForm) {
  patient("DOE, JOHN", {chg("120192", 1e308, 0), chg("120292", 10, 0)});
  open();
  Screen s = run("");
  EXPECT_EQ(s.row(11), "12/01/92   CHG        OFFICE VISIT                     %1E+308 %1E+308 o")
      << s.dump();
  EXPECT_TRUE(s.has(12, 0, "12/02/92")) << s.dump();
  EXPECT_EQ(rt.console.find("10000000000000000"), std::string::npos);
}

// A NaN or an infinity in an amount field is a damaged record: the view stops
// with an error naming the file and the record, never a "NaN" in a total.
TEST_F(ViewTest, ANonFiniteAmountIsADamagedRecord) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    kxdata::Transaction tx;
    std::string file;
    int record;
    std::string why;
  } cases[] = {
      {chg("120192", nan, 0), "TRANSRC2", 2, "amount NaN"},
      {chg("120192", 10, -inf), "TRANSRC2", 2, "open amount -Inf"},
      {payment("120192", inf), "PAYMENTS", 1, "amount Inf"},
      {rvs_charge("120192", 1, nan), "TRANSREC", 1, "open amount NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + c.why);
    patients.clear();
    patient("DOE, JOHN", {chg("120192", 5, 0), c.tx});
    open();
    load();
    rt.console.clear();
    try {
      view_ledger(p);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()), "Damaged record " + std::to_string(c.record) + " of " +
                                           file(c.file) + ": " + c.why);
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "no error";
    }
    EXPECT_EQ(rt.console.find("NaN"), std::string::npos);
    EXPECT_EQ(rt.console.find("Inf"), std::string::npos);
  }
  // A fee beyond any amount once multiplied by the units.
  fees = {{"99213", "OFFICE VISIT", 1e308}};
  patients.clear();
  patient("DOE, JOHN", {rvs_charge("120192", 30000)});
  open();
  load();
  EXPECT_THROW(view_ledger(p), RuntimeError);
}

TEST_F(ViewTest, PaymentWithACodeOutsideTheTableShowsAsAPayment) {
  // After an open charge of another doctor, payments of codes 0 and -2 of that
  // doctor: no open-charge marker and no doctor number, as for code 1.
  patient("DOE, JOHN", {with_doctor(chg("120192", 40, 0, "CONSULT"), 2),
                        with_doctor(payment("120292", 5, 0), 2),
                        with_doctor(payment("120292", 5, -2), 2)});
  open();
  date_range(920101, 921231);
  Screen s = run("");
  EXPECT_EQ(s.at(11, 55, 24), "    40.00      40.00 o 2") << s.dump();
  for (int row : {12, 13}) {
    EXPECT_EQ(s.row(row).substr(24), "Personal CK                        -5.00      " +
                                         std::string(row == 12 ? "35.00" : "30.00"))
        << row;
  }
}

TEST_F(ViewTest, DateSpanCountsTwoLinesOfThePage) {
  std::vector<kxdata::Transaction> txs = numbered(8);
  txs[2].date = "060192";
  txs[2].days = 5;
  patient("DOE, JOHN", txs);
  open();
  date_range(920101, 921231);
  Screen s = run("");
  EXPECT_TRUE(s.has(17, 22, "VISIT 6")) << s.dump();
  EXPECT_TRUE(s.has(19, 46, "Running Balance:       $60.00"));
  EXPECT_EQ(s.row(22), kPagePrompt);
}

// A ledger line ends on the number of its last date step: the display form
// when it is shown, the span end date when a span is only counted, the
// reader's own when a one-day line is only counted.
TEST_F(ViewTest, ALedgerLineLeavesTheNumberOfItsLastDateStep) {
  kxdata::Transaction span = chg("060192", 10, 0);
  span.days = 5;
  patient("DOE, JOHN", {chg("120192", 10, 0), span});
  open();
  load();
  struct Case {
    bool shown;
    int one_day, span;  // the statement after each line
  } cases[] = {{true, 192, 192}, {false, 403, 234}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    LedgerWalk walk(p, {});
    walk.start_member();
    for (int expected : {c.one_day, c.span}) {
      const LedgerLine* line = walk.next();
      ASSERT_NE(line, nullptr);
      if (c.shown) print_ledger_line(p, *line);
      EXPECT_EQ(p.frame.statement, expected);
    }
  }
}

class FamilyViewTest : public ViewTest {
 protected:
  // Head (patient 1, two open charges of 50) and member MARY (patient 2, ten open charges of 10).
  FamilyViewTest() {
    patient("DOE, JOHN", {chg("120192", 50, 0), chg("120292", 50, 0)});
    patient("DOE, MARY", numbered(10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 1);
    open();
  }
};

TEST_F(FamilyViewTest, MemberContinuesTheRunningBalanceOfTheFamily) {
  {
    Screen s = run("\r");  // the head's last page, then the member's first
    EXPECT_TRUE(s.has(10, 19, " Ledger for: MARY DOE 1-1-2 ")) << s.dump();
    EXPECT_TRUE(s.has(10, 65, " Page 1 "));
    EXPECT_EQ(s.at(11, 55, 22), "    10.00     110.00 o");
  }
  Screen s = run("\r\r");  // the member's page 2
  EXPECT_TRUE(s.has(10, 65, " Page 2 ")) << s.dump();
  EXPECT_TRUE(s.has(11, 22, "VISIT 8"));
  EXPECT_EQ(s.at(13, 55, 22), "    10.00     200.00 o");
  EXPECT_TRUE(s.has(20, 28, "Balance for MARY DOE"));
  EXPECT_TRUE(s.has(20, 60, "|      $100.00 |"));  // his own balance only

  Screen end = finish("\r\r\r\r");
  EXPECT_TRUE(end.has(12, 13, "Total Family Account Balance:      $200.00")) << end.dump();
  EXPECT_EQ(p.totals.family_flag, 1);
}

TEST_F(FamilyViewTest, XOnTheHeadsFirstPageEndsTheView) {
  finish("X\r");
  EXPECT_EQ(rt.console.find("Ledger for"), std::string::npos);
  EXPECT_EQ(rt.console.find("Family Account"), std::string::npos);
  EXPECT_EQ(p.frame.answer, "");
}

TEST_F(ViewTest, CapacityZeroReadsForwardFromPageOneToGoBack) {
  p.frame.page_capacity = 0;
  patient("DOE, JOHN", numbered(30));
  open();
  date_range(921201, 921231);
  {
    Screen s = run("\r\r2\r");  // pages 1, 2, 3, then back to 2
    EXPECT_TRUE(s.has(10, 65, " Page 2 ")) << s.dump();
    EXPECT_TRUE(s.has(11, 22, "VISIT 8"));
    EXPECT_EQ(s.at(11, 55, 22), "    10.00      80.00  ");
    EXPECT_EQ(count(kBackMark), 1);
  }
  Screen s = run("\r\r2\r\r");  // and forward again
  EXPECT_TRUE(s.has(10, 65, " Page 3 ")) << s.dump();
  EXPECT_TRUE(s.has(11, 22, "VISIT 15"));
  EXPECT_EQ(p.paging.page_link.size(), 1u);
}

TEST_F(ViewTest, KeyTypedWhileReadingUnseenStopsAtThatPage) {
  patient("DOE, JOHN", numbered(30));
  open();
  load();
  rt.press_ahead(0);  // an extended key: both codes are dropped
  rt.press_ahead(72);
  EXPECT_THROW(view_ledger(p), KeysExhausted);
  Screen s = screen();
  EXPECT_TRUE(s.has(10, 65, " Page 1 ")) << s.dump();
  EXPECT_TRUE(s.has(11, 22, "VISIT 1"));
  EXPECT_EQ(s.row(22), kPagePrompt);
}

}  // namespace
}  // namespace kx::test
