/*
 * Checks how transaction records are read from the three files TRANSREC, TRANSRC2 and payments,
 * and how their links are followed. Each test writes its records to a folder, opens them as a file
 * set and calls a reader with a record number, a selection and a flag for counting. Results land
 * in the shared state p: the transaction in p.tx, the sums in p.totals and the last numbered step
 * in p.frame.statement. That state lives on from one read to the next, so tests clear the totals
 * between cases, and some check what an earlier record left behind. The later tests cover files
 * changed by another workstation and damaged or looping chains.
 */
#include "ledger/readers.h"
#include "ledger/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

using T = kxdata::Transaction;
// Default fee schedule: procedure 1 costs 40, so a TRANSREC charge of two units counts 80. Many
// expected totals below depend on this price.
const std::vector<kxdata::Procedure> kVisit = {{"X", "VISIT", 40}};

// Fixture for the reader tests. A test must call open before it reads or walks, and may change sel
// between reads.
class ReadersTest : public ProgramTest {
 protected:
  // Writes the transactions, one chain that no patient names, and opens the
  // file set.
  void open(std::vector<T> transactions, std::vector<kxdata::Procedure> fees = kVisit) {
    // The files must be written first, because opening the set takes the end marks from the header
    // on disk.
    write_practice(dir.path(), loose_practice(std::move(transactions), std::move(fees)));
    open_patient_file_set(p);
  }
  // The lines of the chain from first, walked by the account's walk on screen
  // (links under statement 1004), at most max_lines of them.
  int walk(const std::string& first, int max_lines = 20) {
    p.patient.first_link = first;
    LedgerWalk w(p, {.selection = sel});
    w.start_member();
    int lines = 0;
    // next returns null at the end of the chain. The limit keeps a chain that never ends from
    // hanging the test.
    while (w.next() != nullptr)
      if (++lines > max_lines) {
        // ADD_FAILURE only records the failure, so the break is needed to leave the loop. The
        // count returned is then max_lines + 1.
        ADD_FAILURE() << "chain did not end within " << max_lines;
        break;
      }
    return lines;
  }
  // The error text of a chain walk that must fail, with the statement it left.
  std::string walk_error(const std::string& first) {
    // Only RuntimeError is turned into text; another kind of exception fails the test by itself.
    // p.frame.statement is left as the failing walk set it, for the caller to check.
    try {
      walk(first);
    } catch (const RuntimeError& e) {
      return e.what();
    }
    return "(no error)";
  }
  // Starts with no range in force, and each test gets a fresh one with its fixture.
  LedgerSelection sel;
};

// The price is 12.50 times 3 units, so 37.50. The spare amount 4.25 plays no part in it and ends
// up in p.frame.lookup_number.
TEST_F(ReadersTest, TransrecPricesFromTheFeeScheduleTimesUnits) {
  open({{.file = T::kTransrec, .date = "121092", .procedure = 1, .spare = 4.25, .units = 3,
         .doctor = 3}},
       {{"99213", "OFFICE VISIT", 12.50}});
  read_transrec(p, 1, sel, true);
  EXPECT_EQ(p.tx.amount, 37.50);
  EXPECT_EQ(p.tx.code, "99213");
  EXPECT_EQ(p.tx.description, "OFFICE VISIT");
  EXPECT_EQ(p.tx.units, 3);
  EXPECT_EQ(p.tx.doctor, 3);
  EXPECT_EQ(p.tx.payment_type, 0);
  EXPECT_EQ(p.tx.next_link, "END");
  EXPECT_EQ(p.frame.lookup_number, 4.25);
  EXPECT_FALSE(p.tx.skipped);
  EXPECT_EQ(p.totals.family_running, 37.50);
  EXPECT_EQ(p.totals.member_balance, 37.50);
  EXPECT_EQ(p.totals.aged_total, 37.50);
  EXPECT_EQ(p.totals.current, 37.50);  // 21 days old
  EXPECT_EQ(p.frame.statement, 387);
}

// The record carries its own code, text and amount, so an empty fee schedule will do. Three units
// of 40 still count 40, not 120.
TEST_F(ReadersTest, Transrc2ChargeKeepsItsAmountWhateverTheUnits) {
  open({{.file = T::kTransrc2, .date = "070192", .code = "LAB", .description = "BLOOD PANEL",
         .amount = 40, .units = 3, .doctor = 2}},
       {});
  read_transrc2(p, 1, sel, true);
  EXPECT_EQ(p.tx.amount, 40);
  EXPECT_EQ(p.tx.units, 3);
  EXPECT_EQ(p.tx.code, "LAB");
  EXPECT_EQ(p.tx.description, "BLOOD PANEL");
  EXPECT_EQ(p.tx.doctor, 2);
  EXPECT_EQ(p.totals.over120, 40);  // 183 days old
}

// Stored as 20, the payment reads as -20 and lowers the running balance, but no aging total
// changes. The description keeps the record's own text, while the type name comes from the payment
// type.
TEST_F(ReadersTest, Transrc2PaymentIsNegatedTypedAndNotAged) {
  open({with_doctor(own_payment("121592", 20, 2, "CHECK 1234"), 7)}, {});
  read_transrc2(p, 1, sel, true);
  EXPECT_EQ(p.tx.amount, -20);
  EXPECT_EQ(p.tx.doctor, 7);
  EXPECT_EQ(p.tx.payment_type, 2);
  EXPECT_EQ(p.tx.code, "  PMT");
  EXPECT_EQ(p.tx.description, "  CHECK 1234");
  EXPECT_EQ(p.tx.type_name, "  Insurance");
  EXPECT_EQ(p.totals.family_running, -20);
  EXPECT_EQ(p.totals.aged_total, 0);
  EXPECT_EQ(p.totals.current, 0);
  EXPECT_EQ(p.frame.statement, 412);
}

TEST_F(ReadersTest, PaymentsTakeTheTypeNameAsDescription) {
  struct Case {
    double type;
    int16_t ctx29;
    const char* code;
    const char* name;
  } cases[] = {
      {0, 0, "  PMT", "  Personal CK"},   {14, 0, "  PMT", "  Personal CK"},
      {10, 0, "  ADJ", "  Medicaid Adj"}, {10, 1, "  ADJ", "  Medi-cal Adj"},
      {0, 1, "  PMT", "  Personal CK"},   {14, 1, "  PMT", "  Personal CK"},
      {4, 0, "  PMT", "  Medicaid"},      {4, 1, "  PMT", "  Medi-cal"},
      {6, 0, "  ADJ", "  Adj. Cat. #1"},  {-3, 0, "  PMT", "  Personal CK"},
  };
  std::vector<T> payments;
  // One payment per case in the same order, so case k is record k + 1.
  for (const Case& c : cases)
    payments.push_back(with_doctor(payment("121592", 25, static_cast<int>(c.type)), 2));
  open(payments, {});
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(std::to_string(c.type) + " field 29 = " + std::to_string(c.ctx29));
    // The suffix is set once at start from context field 29.
    p.frame.payer_suffix = c.ctx29 == 0 ? "caid" : "-cal";
    read_payments(p, static_cast<double>(k + 1), sel, false);
    EXPECT_EQ(p.tx.code, c.code);
    EXPECT_EQ(p.tx.type_name, c.name);
    EXPECT_EQ(p.tx.description, c.name);
    EXPECT_EQ(p.tx.amount, -25);
    EXPECT_EQ(p.tx.units, 1);
    EXPECT_EQ(p.tx.doctor, 2);
    // Types outside 1 to 13 are stored back as 1: both 14 and -3 become 1, while 10 stays 10.
    EXPECT_EQ(p.tx.payment_type, c.type >= 1 && c.type <= 13 ? int16_t(c.type) : 1);
  }
}

// The payment reader does not write the open amount or the provider, so p.tx still shows those of
// the charge before it. Code that uses them after a payment sees old values.
TEST_F(ReadersTest, PaymentsLeaveOpenAmountAndProviderOfThePreviousRecord) {
  open({{.file = T::kTransrec, .date = "121592", .procedure = 1, .open = 15, .provider = "0300"},
        with_doctor(payment("121692", 25), 2)});
  read_transrec(p, 1, sel, true);
  read_payments(p, 1, sel, true);
  EXPECT_EQ(p.tx.open_amount, 15);
  EXPECT_EQ(p.tx.provider, "0300");
  // The charge of 40 less the payment of 25; that it equals the open amount is chance.
  EXPECT_EQ(p.totals.family_running, 15);
  EXPECT_EQ(p.totals.aged_total, 15);  // payments are never aged
}

// An open amount of 0 ages the full 40, a positive one ages just that amount, and a negative one
// ages nothing. The running balance takes the full 40 in each case.
TEST_F(ReadersTest, OpenAmountDecidesWhatIsAged) {
  struct Case {
    double open;
    double aged;
  } cases[] = {{-1, 0}, {0, 40}, {15, 15}};
  std::vector<T> charges;
  for (const Case& c : cases) charges.push_back(rvs_charge("121592", 1, c.open));
  // Records are numbered from 1 in each file, so one record number picks the same case for both
  // readers.
  for (const Case& c : cases) charges.push_back(own_charge("121592", "LAB", "LAB", 40, c.open));
  open(charges);
  for (size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(cases[k].open);
    for (auto reader : {read_transrec, read_transrc2}) {
      // Counting adds to the totals, so the previous reader's 40 would otherwise still be in them.
      p.totals = LedgerTotals{};
      reader(p, static_cast<double>(k + 1), sel, true);
      EXPECT_EQ(p.totals.family_running, 40);
      EXPECT_EQ(p.totals.aged_total, cases[k].aged);
      EXPECT_EQ(p.totals.current, cases[k].aged);
    }
  }
}

TEST_F(ReadersTest, NotCountingLeavesTheTotalsAlone) {
  open({rvs_charge("121592"), own_charge("121592", "LAB", "LAB", 40),
        with_doctor(payment("121592", 25), 2)});
  read_transrec(p, 1, sel, false);
  read_transrc2(p, 1, sel, false);
  read_payments(p, 1, sel, false);
  EXPECT_EQ(p.totals.family_running, 0);
  EXPECT_EQ(p.totals.member_balance, 0);
  EXPECT_EQ(p.totals.aged_total, 0);
  EXPECT_EQ(p.totals.current, 0);
  // The transaction is filled in even when it is not counted; this is the last one read.
  EXPECT_EQ(p.tx.amount, -25);
}

TEST_F(ReadersTest, SelectionFilterBoundsAreInclusiveAndPaymentsCanBeExcluded) {
  open({rvs_charge("110192"),  // first day
        rvs_charge("113092"),  // last day
        rvs_charge("103192"),  // before
        rvs_charge("120192"),  // after
        {.file = T::kTransrec, .date = "111592", .days = 10, .procedure = 1},  // span inside
        with_doctor(own_payment("111592", 20, 1), 7),
        {.file = T::kTransrc2, .date = "111592", .code = " PMT", .description = "NOT A PAYMENT",
         .amount = 20, .provider = "0701"},
        with_doctor(payment("111592", 25), 2)});
  sel.range = true;
  sel.first = 921101;
  sel.last = 921130;
  // Record numbers count within the reader's own file. TRANSRC2 record 2 has the code PMT with one
  // leading blank and is still no payment: it stays in when payments are excluded, while record 1
  // is skipped.
  struct Case {
    void (*reader)(const LedgerAccess&, double, const LedgerSelection&, bool);
    double record;
    bool excluded;  // payments excluded
    bool skipped;
  } cases[] = {
      {read_transrec, 1, false, false}, {read_transrec, 2, false, false},
      {read_transrec, 3, false, true},  {read_transrec, 4, false, true},
      {read_transrec, 5, false, false}, {read_transrec, 1, true, false},
      {read_transrc2, 1, false, false}, {read_transrc2, 1, true, true},
      {read_transrc2, 2, true, false},  {read_payments, 1, false, false},
      {read_payments, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "record " << c.record << " excluded " << c.excluded);
    sel.payments_excluded = c.excluded;
    p.totals = LedgerTotals{};
    c.reader(p, c.record, sel, true);
    EXPECT_EQ(p.tx.skipped, c.skipped);
    // A skipped record adds nothing, and each record that is kept has an amount other than 0, so
    // the total alone tells the two apart.
    EXPECT_EQ(p.totals.family_running == 0, c.skipped);
  }
  // With no range in force nothing is skipped, payments excluded or not.
  sel.range = false;
  // The exclusion of payments takes effect only together with a range.
  sel.payments_excluded = true;
  read_transrec(p, 3, sel, true);
  EXPECT_FALSE(p.tx.skipped);
  read_payments(p, 1, sel, true);
  EXPECT_FALSE(p.tx.skipped);
}

// The second date has the key 930101, past the last key 921130, so that record is skipped midway.
// p.tx then mixes its first fields with leftovers of the charge before it, and callers must look
// at skipped first.
TEST_F(ReadersTest, SkippedRecordKeepsWhatTheReaderHadNotReplaced) {
  open({with_doctor(rvs_charge("111592", 2), 3),
        with_doctor(own_charge("010193", "LAB", "LATE", 10), 5)});
  sel.range = true;
  sel.first = 921101;
  sel.last = 921130;
  read_transrec(p, 1, sel, true);
  read_transrc2(p, 1, sel, true);
  EXPECT_TRUE(p.tx.skipped);
  EXPECT_EQ(p.tx.description, "LATE");  // read before the filter
  EXPECT_EQ(p.tx.doctor, 3);            // set after it: the previous value
  EXPECT_EQ(p.tx.amount, 10);           // as stored, not negated or counted
  // Two units at 40 from the first record, nothing from the skipped one.
  EXPECT_EQ(p.totals.family_running, 80);
}

// Under a date range the filter's date key is the last numbered step of a
// record that records nothing after it; without one the read is.
TEST_F(ReadersTest, ADateRangeLeavesTheDateKeysNumberAfterTheRead) {
  open({with_doctor(own_charge("111592", "LAB", "LAB", 10), 5),
        with_doctor(payment("111592", 25), 2)},
       {});
  // The bounds stay set in every case; sel.range alone decides whether they are used.
  sel.first = 921101;
  sel.last = 921130;
  struct Case {
    void (*reader)(const LedgerAccess&, double, const LedgerSelection&, bool);
    bool range;
    int statement;
  } cases[] = {
      {read_transrc2, true, 190}, {read_transrc2, false, 403},
      {read_payments, true, 190}, {read_payments, false, 427},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.range << " expects " << c.statement);
    sel.range = c.range;
    c.reader(p, 1, sel, true);
    EXPECT_FALSE(p.tx.skipped);
    EXPECT_EQ(p.frame.statement, c.statement);
  }
}

TEST_F(ReadersTest, RecordAtTheEndMarkReopensTheSetAndSeesAnAppendedRecord) {
  open({with_next(rvs_charge("121592"), "0000002")});
  // The end mark is the number after the last record, so one record gives 2.
  ASSERT_EQ(p.files.transrec_end, 2);

  // Another workstation appends TRANSREC record 2 and raises the end mark.
  {
    // A second runtime on the same folder plays the other workstation.
    FakeRuntime other(dir.path());
    RecordFile tr = RecordFile::open(other, file("TRANSREC"), layout::kTransrec.reclen);
    tr.write(2, layout::transrec::kFields, {"121692", 1.0, "02", 0.0, 0.0, "END", 2.0});
    tr.close();
    RecordFile pm = RecordFile::open(other, file("PMAS"), layout::kPmas.reclen);
    // The fourth value of the header is the TRANSREC end mark, raised here from 2 to 3. Without it
    // the new record would still lie at the mark after reopening.
    pm.write(1, layout::pmas::kHeaderFields, {0.0, 1.0, 2.0, 3.0, 1.0, 1.0});
    pm.close();
  }
  // Record 2 is not below the mark of 2 known so far, which is what makes the reader reopen the
  // set.
  read_transrec(p, 2, sel, true);
  EXPECT_EQ(p.files.transrec_end, 3);
  EXPECT_TRUE(p.files.open);
  EXPECT_EQ(p.tx.date, "121692");
  EXPECT_EQ(p.tx.amount, 80);
  // Below the end mark no reopen happens: a later change of the header is not seen.
  {
    FakeRuntime other(dir.path());
    RecordFile pm = RecordFile::open(other, file("PMAS"), layout::kPmas.reclen);
    pm.write(1, layout::pmas::kHeaderFields, {0.0, 1.0, 2.0, 9.0, 1.0, 1.0});
  }
  // Record 1 lies below the mark of 3, so the 9 just written to the header goes unnoticed.
  read_transrec(p, 1, sel, true);
  EXPECT_EQ(p.files.transrec_end, 3);
}

// A network client may serve a file at the size it had before another
// workstation appended to it: a record the header counts is read again from
// the file server before it is an error.
TEST_F(ReadersTest, ARecordTheHeaderCountsIsReadFromTheServerWhenTheFileLooksShorter) {
  open({with_next(rvs_charge("121592"), "0000002")});
  // Must come before the append, so that the copy this client sees holds one record only.
  rt.keep_client_copy(file("TRANSREC"));  // one record, as this client saw it
  {
    FakeRuntime other(dir.path());
    RecordFile tr = RecordFile::open(other, file("TRANSREC"), layout::kTransrec.reclen);
    tr.write(2, layout::transrec::kFields, {"121692", 1.0, "02", 0.0, 0.0, "END", 2.0});
    RecordFile pm = RecordFile::open(other, file("PMAS"), layout::kPmas.reclen);
    pm.write(1, layout::pmas::kHeaderFields, {0.0, 1.0, 2.0, 3.0, 1.0, 1.0});
  }
  read_transrec(p, 2, sel, true);  // reopens the set: the end mark is now 3
  EXPECT_EQ(p.tx.date, "121692");
}

TEST_F(ReadersTest, RecordPastTheEndAfterReopeningIsAFileError) {
  open({rvs_charge("121592")});
  // Record 5 lies beyond the mark of 2, and reopening finds the same mark.
  EXPECT_THROW(read_transrec(p, 5, sel, true), RuntimeError);
  EXPECT_EQ(p.frame.statement, 383);
}

TEST_F(ReadersTest, LinkedReadDispatchesByFileDigitAndWalksTheChain) {
  open({rvs_charge("120192", 2),  // 25
        own_charge("120592", "LAB", "LAB", 40), payment("121092", 30, 7)},
       {{"X", "VISIT", 12.5}});
  // Two units at 12.50 make 25, plus 40, less the payment of 30, gives 35. The first digit of a
  // link picks the file and the other six give the record number.
  EXPECT_EQ(walk("0000001"), 3);
  EXPECT_EQ(p.totals.family_running, 35);
  EXPECT_EQ(p.tx.description, "  Cash");
  // A patient with no transactions has this link, and the walk ends without a line.
  EXPECT_EQ(walk(std::string(layout::link::kNone)), 0);
}

TEST_F(ReadersTest, DamagedChainsEndWithAnErrorNamingTheLink) {
  std::vector<T> chain;
  for (const char* next : {"5000001",   // 1: bad file digit next
                           "0000000",   // 2: "0000000" as next link
                           "1000000",   // 3: record 0
                           "10000X1",   // 4: not six digits
                           "1000001",   // 5: into a cycle of two
                           "",          // 6: empty next link
                           "0000007"})  // 7: loops on itself
    chain.push_back(with_next(rvs_charge("120192"), next));
  // TRANSRC2 record 1 points back to TRANSREC record 5, which closes the cycle of two.
  chain.push_back(with_next(own_charge("120192", "LAB", "LAB", 5), "0000005"));
  open(chain, {{"X", "VISIT", 10}});
  // The error names the link that could not be followed, not the record holding it. From 0000005
  // the walk goes to 1000001, back to 0000005 and meets 1000001 again, so that one is named. The
  // statement shows how far it got: 1004 where no file could be chosen, 383 or 403 where the digit
  // named TRANSREC or TRANSRC2.
  struct Case {
    const char* first;
    const char* error;
    int statement;
  } cases[] = {
      {"0000001", "Damaged transaction chain: link 5000001", 1004},
      {"0000002", "Damaged transaction chain: link 0000000", 383},
      {"0000003", "Damaged transaction chain: link 1000000", 403},
      {"0000004", "Damaged transaction chain: link 10000X1", 403},
      {"0000005", "Damaged transaction chain: link 1000001 loops back", 403},
      {"0000006", "Damaged transaction chain: link (empty)", 1004},
      {"0000007", "Damaged transaction chain: link 0000007 loops back", 383},
      {"3000001", "Damaged transaction chain: link 3000001", 1004},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(walk_error(c.first), c.error);
    EXPECT_EQ(p.frame.statement, c.statement);
  }
}

TEST_F(ReadersTest, CycleAfterALongTailEndsWithinABoundedNumberOfReads) {
  // 20 records in a row, then records 21-25 loop back to 16.
  std::vector<T> chain(24, rvs_charge("120192"));
  // Record 25 points to 16, so 15 records lead into a loop of ten.
  chain.push_back(with_next(rvs_charge("120192"), "0000016"));
  open(chain, {{"X", "VISIT", 1}});
  int reads = 0;
  std::string link = "0000001";
  // Follows the links by hand, without LedgerWalk, to show that the linked read itself detects the
  // loop. The limit of 75 reads ends the test with a failure if it does not.
  EXPECT_THROW(
      {
        while (link != "END" && reads < 3 * 25) {
          read_linked_transaction(p, link, sel, true);
          ++reads;
          link = p.tx.next_link;
        }
      },
      RuntimeError);
  EXPECT_LT(reads, 3 * 25);
}

TEST_F(ReadersTest, ReadingAPageAgainFromItsStartIsNotACycle) {
  open(std::vector<T>(10, rvs_charge("120192")), {{"X", "VISIT", 1}});
  // Read pages of three from stored starts, going back and forth as the
  // screen view does, then to the end.
  auto read_page = [&](std::string link) {
    for (int n = 0; n < 3 && link != "END"; ++n) {
      read_linked_transaction(p, link, sel, false);
      link = p.tx.next_link;
    }
    return link;
  };
  const std::string page2 = read_page("0000001");
  const std::string page3 = read_page(page2);
  EXPECT_EQ(read_page("0000001"), page2);
  EXPECT_EQ(read_page(page2), page3);
  EXPECT_EQ(read_page(page2), page3);
  // The walk passes records that the pages have already read several times. What the loop check
  // remembers must not carry over from one start to the next, or a sound chain would be reported
  // as looping.
  EXPECT_NO_THROW(EXPECT_EQ(walk("0000001"), 10));
  EXPECT_NO_THROW(EXPECT_EQ(walk("0000001"), 10));
}

TEST_F(ReadersTest, PaymentTypeLookupTakesCodesOutsideTheTableAsCodeOne) {
  for (int code = -1; code <= 15; ++code) {
    SCOPED_TRACE(code);
    // The lookup works on p.tx in place and may replace the type, so it is set again for each
    // code.
    p.tx.payment_type = static_cast<int16_t>(code);
    payment_type_lookup(p);
    // Codes 6 and 9 to 12 are the adjustments; the rest, with those outside the table, count as
    // payments.
    const bool adj = code == 6 || code == 9 || code == 10 || code == 11 || code == 12;
    EXPECT_EQ(p.tx.code, adj ? "  ADJ" : "  PMT");
    EXPECT_EQ(p.tx.payment_type, code >= 1 && code <= 13 ? code : 1);
    if (code < 1 || code > 13) {
      EXPECT_EQ(p.tx.type_name, "  Personal CK");
    }
  }
}

}  // namespace
}  // namespace kx::test
