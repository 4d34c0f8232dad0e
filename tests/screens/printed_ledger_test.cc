/*
 * Prints ledgers through print_ledger into a fake printer and compares the paper line by line,
 * leaving out the 16-line page header unless a test looks into it. Each test writes a small
 * practice to disk, sets the date range or page state it needs and types the answer to the ready
 * prompt. Printed text, page length and the prepared flag last from one print to the next within a
 * test, so tests that print repeatedly clear or reset what they depend on. The later tests make
 * the printer or the data fail and check which step is reported and that printer mode is left.
 */
#include "screens/printing/printed_ledger.h"

#include <gtest/gtest.h>

#include <limits>

#include "records/file_set.h"
#include "records/layouts.h"
#include "records/patient_info.h"
#include "runtime/values/error.h"
#include "tests/screens/print_fixture.h"

namespace kx::test {
namespace {

const std::string kNoTx = "N O   T R A N S A C T I O N S   O N   F I L E";
const std::string kDashes(77, '-');

// Lines are compared whole, so the amounts text has to carry its trailing characters too: the
// charges here end in " o", the payment in two blanks.
std::string tx_line(const std::string& date, const std::string& amounts,
                    const std::string& code = "99213", const std::string& text = "OFFICE VISIT") {
  return at_cols({{1, date}, {12, code}, {23, text}, {56, amounts}});
}
std::string rule_line() { return at_cols({{56, "----------"}}); }
// The label has 30 columns, 23 to 52, before the amount. A 12-character amount ends in column 64,
// right under the cents of the transaction amounts.
std::string total_line(const std::string& label, const std::string& amount) {
  return at_cols({{23, label}, {53, amount}});
}
// The aging block on paper (margin 1), amounts as the money mask shows them.
std::vector<std::string> aging(const std::string& cur, const std::string& d31 = "       $0.00",
                               const std::string& d61 = "       $0.00",
                               const std::string& d91 = "       $0.00",
                               const std::string& over = "       $0.00") {
  return {" " + kDashes,
          at_cols({{1, "|  CURRENT:"}, {13, cur}, {28, "|   31-60:"}, {38, d31}, {53, "|   61-90:"},
                   {64, d61}, {77, "|"}}),
          " " + kDashes,
          " |        91-120:   " + d91 + "       |       OVER 120:" + over + "         |",
          " " + kDashes};
}
const std::string kZero = "       $0.00";

std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Adds the steps of printing one patient to the practice fixture; the tests compare the result
// through body().
class PrintedLedgerTest : public PrintTest {
 protected:
  // Prints patient n's ledger with the given answer at the ready prompt.
  void print_patient(double patient, const std::string& ready = "\r") {
    // The files must be open and the patient loaded before print_ledger runs, and the ready answer
    // is typed ahead because nothing can be typed during the call. If printing throws, the closing
    // line is not reached and the files stay open.
    p.frame.current_record = patient + 1;
    open_patient_file_set(p);
    load_patient_information(p, patient + 1, 0);
    rt.type(ready);
    print_ledger(p);
    close_patient_file_set(p);
  }
  void january_range() {
    p.sel.range = 1;
    // The range is compared as yymmdd numbers, while transactions carry mmddyy text: "013192" lies
    // in the range as 920131.
    p.sel.first = 920101;
    p.sel.last = 920131;
    p.sel.period = "01/01/92 - 01/31/92";
  }
  // Covers all that was printed since the text was last cleared, with only the first header
  // removed.
  std::vector<std::string> body() const { return body_of(rt.printed); }
};

// With no statement date the footer still prints its line, as a single blank, before the eject.
TEST_F(PrintedLedgerTest, NoTransactionsPrintsTheTextThenTheFooter) {
  write_practice({{.name = "DOE, JOHN"}});
  print_patient(1);
  ASSERT_EQ(rt.print_jobs.size(), 1u);
  EXPECT_EQ(body(), join({{"", at_cols({{17, kNoTx}}), ""}, aging(kZero), {" ", kEject}}));
  EXPECT_NE(lines_of(rt.printed)[0].find("PATIENT LEDGER"), std::string::npos);
}

// The only charge is from February, and a statement date is given to show that the footer is left
// out even when there is something to put in it.
TEST_F(PrintedLedgerTest, RangeWithNothingInsidePrintsNeitherAgingNorStatement) {
  write_practice({{.name = "DOE, JOHN", .transactions = {charge("021592", 40)}, .statement_sent = "120192"}});
  january_range();
  print_patient(1);
  EXPECT_EQ(body(), (std::vector<std::string>{"", at_cols({{17, kNoTx}}), "", kEject}));
}

// The second column is the running balance: 40.00 after the charge, then 40.00 - 15.00 = 25.00,
// which is also the balance and the current aging amount.
TEST_F(PrintedLedgerTest, ChargeAndPaymentWithBalanceAgingAndStatement) {
  write_practice({{.name = "DOE, JOHN",
                   .transactions = {charge("121592", 40), payment("122092", 15)},
                   .statement_sent = "120192"}});
  print_patient(1);
  EXPECT_EQ(body(), join({{tx_line("12/15/92", "    40.00      40.00 o"),
                           tx_line("12/20/92", "   -15.00      25.00  ", "  PMT", "  Personal CK"),
                           rule_line(), total_line("Balance for JOHN DOE:", "      $25.00"), ""},
                          aging("      $25.00"),
                          {" Statement sent 12/01/92", kEject}}));
}

// On paper as on the screen: a huge amount in its short form, no line longer
// than the page is wide; a NaN amount an error naming file and record, and no
// total of it printed.
TEST_F(PrintedLedgerTest, AHugeAmountPrintsInItsShortForm) {
  // 1e308 still fits a double, so the running balance stays finite and takes the short form as
  // well.
  write_practice({{.name = "DOE, JOHN", .transactions = {charge("121592", 1e308)}}});
  print_patient(1);
  const std::vector<std::string> lines = body();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], tx_line("12/15/92", "%1E+308 %1E+308 o"));
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_NE(rt.printed.find("Balance for JOHN DOE:"), std::string::npos);
}

// The charge comes first and is sound; the payment is record 1 of PAYMENTS, its own file. The
// print has to stop there, before a total could take up the NaN.
TEST_F(PrintedLedgerTest, ANanAmountStopsThePrintWithTheDamagedRecord) {
  write_practice({{.name = "DOE, JOHN",
                   .transactions = {charge("121592", 40),
                           payment("122092", std::numeric_limits<double>::quiet_NaN())}}});
  try {
    print_patient(1);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()), "Damaged record 1 of " + file("PAYMENTS") + ": amount NaN");
  }
  EXPECT_EQ(rt.printed.find("NaN"), std::string::npos);
  EXPECT_EQ(rt.printed.find("Balance for"), std::string::npos);
}

// The label is cut at 30 characters, "Balance for CHRISTOPHER JOHNSO", so the amount keeps its
// column.
TEST_F(PrintedLedgerTest, LongNameKeepsTheBalanceOnItsLineUnderTheRule) {
  write_practice({{.name = "JOHNSON, CHRISTOPHER", .transactions = {charge("121592", 65)}}});
  print_patient(1);
  EXPECT_EQ(body(), join({{tx_line("12/15/92", "    65.00      65.00 o"), rule_line(),
                           total_line("Balance for CHRISTOPHER JOHNSO", "      $65.00"), ""},
                          aging("      $65.00"),
                          {" ", kEject}}));
}

TEST_F(PrintedLedgerTest, NoteLineBeginningWithDashIsLeftOff) {
  write_practice({{.name = "DOE, JOHN", .note1 = "-PRIVATE REMARK", .note2 = "CALL BEFORE VISIT"},
                  {.name = "ROE, JANE", .note1 = "PRIVATE REMARK"}});
  print_patient(1);
  std::vector<std::string> lines = body();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3], " CALL BEFORE VISIT");
  EXPECT_EQ(lines[4], " " + kDashes);  // the aging block follows at once
  // Without this, body() would still return the first patient's ledger.
  rt.printed.clear();
  print_patient(2);
  EXPECT_EQ(body()[3], " PRIVATE REMARK");
}

// Links hold master record numbers, one above the patient number: the head, record 2, points to
// Bob in record 3, and Bob to Cal in record 4. The running balance goes on across the members, 10,
// 30 and 60, while each balance line shows the member's own amount. The footer carries Cal's
// statement date, not the earlier one of the head.
TEST_F(PrintedLedgerTest, FamilyHeadPrintsMembersInChainOrderThenFamilyTotal) {
  write_practice({{.name = "HEAD, ANN", .transactions = {charge("121592", 10)}, .note1 = "HEAD NOTE",
                   .statement_sent = "110192", .family_link = 3},
                  {.name = "KID, BOB", .transactions = {charge("121592", 20)}, .note1 = "BOB NOTE",
                   .family_link = 4, .head_link = 2},
                  {.name = "KID, CAL", .transactions = {charge("121592", 30)},
                   .statement_sent = "121092", .head_link = 2}});
  print_patient(1);
  // Always 78 characters: a blank, 19 dashes and 58 characters of text filled up with dashes. For
  // "BOB KID 1-1-2" the text takes 28 and leaves 30 dashes.
  auto separator = [&](const std::string& who) {
    return " " + std::string(19, '-') + (" Ledger for:  " + who + " " + kDashes).substr(0, 58);
  };
  EXPECT_EQ(separator("BOB KID 1-1-2").size(), 78u);
  EXPECT_EQ(body(),
            join({{tx_line("12/15/92", "    10.00      10.00 o"), rule_line(),
                   total_line("Balance for ANN HEAD:", "      $10.00"), "", " HEAD NOTE",
                   separator("BOB KID 1-1-2"),
                   tx_line("12/15/92", "    20.00      30.00 o"), rule_line(),
                   total_line("Balance for BOB KID:", "      $20.00"), "", " BOB NOTE",
                   separator("CAL KID 1-1-3"),
                   tx_line("12/15/92", "    30.00      60.00 o"), rule_line(),
                   total_line("Balance for CAL KID:", "      $30.00"), "",
                   " " + std::string(77, '='), "",
                   at_cols({{30, "TOTAL FAMILY ACCOUNT BALANCE:           $60.00"}}), ""},
                  aging("      $60.00"),
                  {" Statement sent 12/10/92", kEject}}));
}

// Starting from a member does not walk the family: the running balance begins at zero, and no
// family total follows. The head is named only in the last line of the header, index 15.
TEST_F(PrintedLedgerTest, MemberPrintedAloneCarriesTheHeadOfAccountText) {
  write_practice({{.name = "HEAD, ANN", .transactions = {charge("121592", 10)}, .family_link = 3},
                  {.name = "KID, BOB", .transactions = {charge("121592", 20)}, .head_link = 2}});
  print_patient(2);
  EXPECT_EQ(body(), join({{tx_line("12/15/92", "    20.00      20.00 o"), rule_line(),
                           total_line("Balance for BOB KID:", "      $20.00"), ""},
                          aging("      $20.00"),
                          {" ", kEject}}));
  EXPECT_NE(lines_of(rt.printed)[15].find(" Head of Acct: ANN HEAD 1-1-1 "), std::string::npos);
}

TEST_F(PrintedLedgerTest, FamilyTotalUnderADateRangeHasItsOwnLabel) {
  write_practice({{.name = "HEAD, ANN", .transactions = {charge("011592", 10)}, .family_link = 3},
                  {.name = "KID, BOB", .transactions = {charge("011692", 20)}, .head_link = 2}});
  january_range();
  print_patient(1);
  const std::vector<std::string> lines = body();
  ASSERT_GE(lines.size(), 3u);
  // Under a date range no aging block or statement line follows, so the total, a blank line and
  // the eject are the last three lines.
  EXPECT_EQ(lines[lines.size() - 3],
            at_cols({{30, "        FAMILY ACCOUNT TOTAL:           $30.00"}}));
  EXPECT_EQ(lines.back(), kEject);
}

// Many one-dollar charges, all current.
std::vector<kxdata::Transaction> charges(int n) { return std::vector<kxdata::Transaction>(static_cast<size_t>(n), charge("121592", 1)); }

// The page length is 63 and the header takes 16, which leaves 47 lines on the first page. With
// one-dollar charges the running balance numbers the lines. 110 charges fill both pages exactly,
// 47 + 63, so the second eject falls before the rule line.
TEST_F(PrintedLedgerTest, The47thCountedLineEjectsAndCountingRestartsWithoutHeader) {
  write_practice({{.name = "DOE, JOHN", .transactions = charges(110)}});
  print_patient(1);
  const std::vector<std::string> lines = body();
  ASSERT_GT(lines.size(), 112u);
  EXPECT_EQ(lines[46], tx_line("12/15/92", "     1.00      47.00 o"));
  EXPECT_EQ(lines[47], kEject);  // then the line end
  EXPECT_EQ(lines[48], tx_line("12/15/92", "     1.00      48.00 o"));
  // The next page holds 63 counted lines: no header is printed on it.
  EXPECT_EQ(lines[110], tx_line("12/15/92", "     1.00     110.00 o"));
  EXPECT_EQ(lines[111], kEject);
  EXPECT_EQ(lines[112], rule_line());
}

// With 37 charges the header, charges, rule, balance and blank line make 16 + 37 + 3 = 56, and the
// six footer lines bring it to 62, below 63. With 38 the sum is exactly 63, which already sends
// the footer to a new page.
TEST_F(PrintedLedgerTest, FooterMovesToANewPageWhenItsSixLinesReachThePageLength) {
  for (int n : {37, 38}) {
    SCOPED_TRACE(n);
    rt.printed.clear();
    write_practice({{.name = "DOE, JOHN", .transactions = charges(n)}});
    print_patient(1);
    const std::vector<std::string> lines = body();
    ASSERT_GT(lines.size(), static_cast<size_t>(n + 3));
    EXPECT_EQ(lines[static_cast<size_t>(n) + 2], "");
    if (n == 37) {
      EXPECT_EQ(lines[40], " " + kDashes);  // the aging block on the same page
    } else {
      EXPECT_EQ(lines[41], kEject);
      EXPECT_EQ(lines[42], " " + kDashes);
    }
    EXPECT_EQ(lines.back(), kEject);
  }
}

TEST_F(PrintedLedgerTest, SkippedTransactionTakesNoLine) {
  std::vector<kxdata::Transaction> txs;
  // Charges 10, 20 and 30 are from February and fall outside the range, leaving 47 of 50. If
  // skipped ones were counted, the eject would come after 44 printed lines instead of 47.
  for (int k = 1; k <= 50; ++k) txs.push_back(k % 10 == 0 && k < 40 ? charge("021592", 100) : charge("011592", 1));
  write_practice({{.name = "DOE, JOHN", .transactions = txs}});
  january_range();
  print_patient(1);
  const std::vector<std::string> lines = body();
  ASSERT_GT(lines.size(), 48u);
  EXPECT_EQ(lines[46], tx_line("01/15/92", "     1.00      47.00 o"));
  EXPECT_EQ(lines[47], kEject);
}

// The amounts 1, 2 and 4 add up differently for every combination, so the total of 2.00 shows that
// only the charge of the 31st was taken.
TEST_F(PrintedLedgerTest, JanuaryRangeIncludesThe31stAndLeavesOutItsNeighbours) {
  write_practice({{.name = "DOE, JOHN",
                   .transactions = {charge("123191", 1), charge("013192", 2), charge("020192", 4)}}});
  january_range();
  print_patient(1);
  EXPECT_EQ(body(), (std::vector<std::string>{tx_line("01/31/92", "     2.00       2.00 o"),
                                              rule_line(),
                                              total_line("  Total for JOHN DOE:", "       $2.00"),
                                              "", kEject}));
}

// The payment lies inside the range, so only the exclusion setting can keep it out. Under a range
// the total line reads "Total for" instead of "Balance for".
TEST_F(PrintedLedgerTest, ExcludedPaymentsAreNeitherListedNorTotalled) {
  write_practice({{.name = "DOE, JOHN", .transactions = {charge("121592", 40), payment("122092", 15)}}});
  p.sel.range = 1;
  p.sel.first = 921201;
  p.sel.last = 921231;
  p.sel.payments_excluded = 1;
  print_patient(1);
  EXPECT_EQ(body(), (std::vector<std::string>{tx_line("12/15/92", "    40.00      40.00 o"),
                                              rule_line(),
                                              total_line("  Total for JOHN DOE:", "      $40.00"),
                                              "", kEject}));
}

TEST_F(PrintedLedgerTest, ReadyPromptAnswerSetsThePageLengthOnlyWhenPositive) {
  struct Case {
    const char* answer;
    int16_t length;
  };
  for (const Case& c : {Case{"66", 66}, Case{"0", 63}, Case{"-3", 63}, Case{"abc", 63},
                        Case{"", 63}}) {
    SCOPED_TRACE(c.answer);
    // Both are reset for each case: the length because a rejected answer keeps the current one,
    // the flag because a prepared printer is not asked about again.
    p.print.page_length = 63;
    p.print.prepared = false;
    write_practice({{.name = "DOE, JOHN"}});
    print_patient(1, std::string(c.answer) + "\r");
    EXPECT_EQ(p.print.page_length, c.length);
  }
  // 66 lasts for the rest of the run: later ready prompts answered "0" keep it.
  p.print.prepared = false;
  print_patient(1, "66\r");
  p.print.prepared = false;
  print_patient(1, "0\r");
  EXPECT_EQ(p.print.page_length, 66);
}

// 66 less the 16 header lines leaves 50, so the eject moves from index 47 to 50.
TEST_F(PrintedLedgerTest, PageLength66MovesTheFirstEject) {
  write_practice({{.name = "DOE, JOHN", .transactions = charges(52)}});
  print_patient(1, "66\r");
  const std::vector<std::string> lines = body();
  ASSERT_GT(lines.size(), 51u);
  EXPECT_EQ(lines[49], tx_line("12/15/92", "     1.00      50.00 o"));
  EXPECT_EQ(lines[50], kEject);
}

// Giving up leaves the printer unprepared, so the second print asks again and takes the Enter.
TEST_F(PrintedLedgerTest, XAtTheReadyPromptPrintsNothingAndAsksAgainNextTime) {
  write_practice({{.name = "DOE, JOHN"}});
  print_patient(1, "X\r");
  EXPECT_TRUE(rt.print_jobs.empty());
  EXPECT_EQ(p.frame.answer, "X");
  EXPECT_FALSE(p.print.prepared);
  print_patient(1, "\r");
  EXPECT_EQ(rt.print_jobs.size(), 1u);
  EXPECT_TRUE(p.print.prepared);
}

TEST_F(PrintedLedgerTest, ScreenShowsTheBannerAndPatientNumber) {
  write_practice({{.name = "DOE, JOHN"}, {.name = "ROE, JANE"}});
  print_patient(2);
  Screen s(rt.console);
  EXPECT_TRUE(s.has(11, 28, "--  P R I N T I N G  --")) << s.dump();
  // The number shown is the patient's, 2, not the master record's, 3.
  EXPECT_TRUE(s.has(12, 37, " 2     ")) << s.dump();
}

// The first print leaves the printer prepared. The second is written out rather than done through
// print_patient, which would type a ready answer that no prompt asks for ahead of the N for the
// abort question.
TEST_F(PrintedLedgerTest, PreparedPrinterSkipsThePromptsAndEscNKeepsPrinting) {
  write_practice({{.name = "DOE, JOHN"}});
  print_patient(1);
  p.frame.current_record = 2;
  open_patient_file_set(p);
  load_patient_information(p, 2, 0);
  rt.press_ahead(27);
  rt.type("N\r");
  print_ledger(p);
  close_patient_file_set(p);
  EXPECT_EQ(rt.print_jobs.size(), 2u);
  EXPECT_EQ(p.frame.answer, "N");
}

TEST_F(PrintedLedgerTest, PrinterThatCannotBeOpenedIsARuntimeError) {
  write_practice({{.name = "DOE, JOHN"}});
  rt.printer_fails_to_open = true;
  EXPECT_THROW(print_patient(1), RuntimeError);
  EXPECT_TRUE(rt.printed.empty());
}

TEST_F(PrintedLedgerTest, PrinterFailureReportsThePrintingStepThatFailed) {
  struct Case {
    const char* name;
    // A pointer to the fake's fault switch, so that one loop can turn each fault on and off again.
    bool FakeRuntime::*fault;
    int statement;
  } cases[] = {
      {"destination cannot be opened", &FakeRuntime::printer_fails_to_open, 1130},
      {"write while printing", &FakeRuntime::printer_fails_to_write, 1131},
      {"spooler fails at the end of the job", &FakeRuntime::printer_fails_at_end, 1132},
  };
  // The ledger holds a note: loading it is the last step before printer off.
  write_practice({{.name = "DOE, JOHN", .transactions = {charge("121592", 40)}, .note1 = "Call first"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt.*c.fault = true;
    // Cleared so that the number checked below comes from this failure and not from the case
    // before.
    p.frame.statement = 0;
    EXPECT_THROW(print_patient(1), RuntimeError);
    EXPECT_EQ(p.frame.statement, c.statement);
    EXPECT_FALSE(p.con.printer_mode());
    rt.*c.fault = false;
    // print_patient closes the files only when printing succeeds, so after the throw it is done
    // here, before the next case opens them.
    close_patient_file_set(p);
  }
}

TEST_F(PrintedLedgerTest, FaultWhilePrintingLeavesPrinterModeBeforeTheTrap) {
  // The charge's next link names a file that does not exist.
  write_practice({{.name = "DOE, JOHN", .transactions = {with_next(charge("121592", 40), "5000012")}}});
  EXPECT_THROW(print_patient(1), RuntimeError);
  EXPECT_FALSE(p.con.printer_mode());
  EXPECT_EQ(p.frame.statement, 1127);  // the file fault keeps its own step's number
}

// The head in record 2 links to record 3, which links back to 2. Following the links would never
// reach an end, so the chain has to be recognized as damaged, and printer mode must be off after
// the error.
TEST_F(PrintedLedgerTest, FamilyLinksThatLoopEndWithARuntimeError) {
  write_practice({{.name = "HEAD, ANN", .family_link = 3},
                  {.name = "KID, BOB", .family_link = 2, .head_link = 2}});
  try {
    print_patient(1);
    FAIL() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("Damaged family chain"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(p.con.printer_mode());
}

}  // namespace
}  // namespace kx::test
