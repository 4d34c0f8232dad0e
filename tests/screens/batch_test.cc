/*
 * Runs batches of patient ledgers on a scripted host and checks which patients print, in what
 * order, and what the screen shows. A test writes a small practice to disk, queues the keystrokes
 * and calls the batch, which reads the keys as its questions come up. A callback after each print
 * job notes the patient then current, so the collected numbers are the record of the batch. The
 * program state and the host's output last for the whole test, so a test that runs several batches
 * has to clear what it compares.
 */
#include "screens/printing/batch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "records/layouts.h"
#include "runtime/values/error.h"

#include "tests/screens/print_fixture.h"

namespace kx::test {
namespace {

class BatchTest : public PrintTest {
 protected:
  BatchTest() {
    // Patient n sits in master record n + 1, hence the subtraction. A test that sets its own
    // after_job replaces this one and must collect the numbers itself if it needs them.
    rt.after_job = [this] { printed_patients.push_back(p.frame.current_record - 1); };
  }
  // n patients, each with one charge.
  void patients(int n) {
    write_practice(numbered_patients(n));
  }
  // The keys are queued before the batch starts, so they must answer its questions in exactly the
  // order asked. "LS" goes to the list batch; "AL" and "RA" share range_batch.
  void run(const std::string& choice, const std::string& keys) {
    p.frame.menu_choice = choice;
    rt.type(keys);
    if (choice == "LS") {
      list_batch(p);
    } else {
      range_batch(p);
    }
  }
  std::vector<double> printed_patients;
};

// No date range, no doctor filter, Enter at the ready prompt.
const std::string kPlain = "\r\r\r";

// The deleted patient keeps its number: C is patient 3, so D still prints as 4.
TEST_F(BatchTest, AllPrintsEveryPatientInOrderSkippingDeletedOnes) {
  write_practice({{.name = "A, A"}, {.name = "B, B"}, {.deleted = true, .name = "C, C"}, {.name = "D, D"}});
  run("AL", kPlain);
  EXPECT_EQ(printed_patients, (std::vector<double>{1, 2, 4}));
  EXPECT_FALSE(p.files.open);
}

// Two Enters answer the date range and doctor questions. No key is left and the paper prompt is
// missing, so the batch ended before the printer was made ready.
TEST_F(BatchTest, AllWithNoPatientsPrintsNothingAfterTheQuestions) {
  write_practice({});
  run("AL", "\r\r");
  EXPECT_TRUE(rt.print_jobs.empty());
  EXPECT_EQ(rt.keys_left(), 0u);
  EXPECT_EQ(rt.console.find("P l a c e"), std::string::npos);
}

// After a bell both questions come again from FIRST: in "0, empty, 3, 4" the first two answers are
// dropped and patients 3 and 4 print. Checking that no key is left over proves that no case asks
// more or fewer questions than listed.
TEST_F(BatchTest, RangeQuestions) {
  struct Case {
    const char* keys;  // FIRST and LAST answers, then the selections
    std::vector<double> printed;
    bool bell;
  };
  const Case cases[] = {
      {"10\r\r", {10, 11, 12}, false},          // LAST empty: to the last patient
      {"11\r99\r", {11, 12}, false},            // LAST beyond the end is cut back
      {"0\r\r3\r4\r", {3, 4}, true},            // FIRST 0 rings the bell
      {"20\r10\r5\r5\r", {5}, true},            // FIRST above LAST rings the bell
      {"12\r0\r", {12}, false},                 // LAST 0: to the last patient
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    patients(12);
    // One fixture serves all the cases, so the numbers and the bell of the case before must go.
    // Clearing prepared makes the ready prompt appear again and use up the last Enter of kPlain.
    printed_patients.clear();
    rt.console.clear();
    p.print.prepared = false;
    run("RA", std::string(c.keys) + kPlain);
    EXPECT_EQ(printed_patients, c.printed);
    EXPECT_EQ(rt.console.find('\x07') != std::string::npos, c.bell);
    EXPECT_EQ(rt.keys_left(), 0u);
  }
}

TEST_F(BatchTest, RangeWithEmptyFirstReturnsAtOnce) {
  patients(3);
  run("RA", "\r");
  EXPECT_TRUE(rt.print_jobs.empty());
  // The selection questions were never reached; the single Enter answered FIRST and ended the
  // batch.
  EXPECT_EQ(rt.console.find("Do you wish"), std::string::npos);
  EXPECT_FALSE(p.files.open);
  Screen s(rt.console);
  EXPECT_TRUE(s.has(11, 4, "Enter FIRST patient number: ")) << s.dump();
}

TEST_F(BatchTest, EscAndYBeforeTheThirdLedgerEndsTheBatch) {
  patients(4);
  rt.after_job = [this] {
    printed_patients.push_back(p.frame.current_record - 1);
    // The callback runs as job 2 ends, so Esc is already waiting when the batch turns to patient
    // 3. The Y answers the abort question that Esc brings up.
    if (rt.print_jobs.size() == 2) {  // typed while the second ledger prints
      rt.press_ahead(27);
      rt.type("Y\r");
    }
  };
  run("AL", kPlain);
  EXPECT_EQ(printed_patients, (std::vector<double>{1, 2}));
  EXPECT_EQ(p.frame.answer, "X");
  EXPECT_FALSE(p.print.prepared);
  EXPECT_TRUE(screen_of(rt).has(13, 0, "ABORT (Y/N)?Y")) << screen_of(rt).dump();

  // The next ledger asks for paper again.
  rt.after_job = nullptr;
  // Without this the paper prompt of the first run would satisfy the search below.
  rt.console.clear();
  run("AL", kPlain);
  EXPECT_NE(rt.console.find("P l a c e   p a p e r   i n   p r i n t e r ."), std::string::npos);
  // Two jobs from the stopped run and four from the full one.
  EXPECT_EQ(rt.print_jobs.size(), 6u);
}

TEST_F(BatchTest, EscAndNLetsTheBatchGoOn) {
  patients(4);
  rt.after_job = [this] {
    if (rt.print_jobs.size() == 2) {
      rt.press_ahead(27);
      rt.type("N\r");
    }
  };
  run("AL", kPlain);
  EXPECT_EQ(rt.print_jobs.size(), 4u);
}

// The links are master record numbers: family_link 3 is patient 2 and head_link 2 is patient 1.
// Filtering for doctor 2 passes over the head, yet Bob still prints in his own turn, without the
// family's part.
TEST_F(BatchTest, DoctorFilterSkipsAHeadOfAnotherDoctorWithItsMembers) {
  write_practice({{.name = "HEAD, ANN", .doctor = 1, .transactions = {charge("121592", 10)}, .family_link = 3},
                  {.name = "KID, BOB", .doctor = 2, .transactions = {charge("121592", 20)}, .head_link = 2},
                  {.name = "OTHER, OTTO", .doctor = 1}});
  run("AL", "\rY\r2\r\r\r");
  EXPECT_EQ(printed_patients, (std::vector<double>{2}));
  ASSERT_EQ(rt.print_jobs.size(), 1u);
  EXPECT_EQ(rt.print_jobs[0].find("FAMILY"), std::string::npos);  // printed alone as a member
  EXPECT_NE(rt.print_jobs[0].find("Balance for BOB KID:"), std::string::npos);
}

TEST_F(BatchTest, ListFilePrintsOnlyMasterRecordsInUse) {
  patients(5);  // master records 2 to 6, end mark 7
  // The file holds master record numbers, so 5 prints patient 4. The others are dropped: 0, 1 and
  // -3 lie below the first patient's record, "abc" is no number, 7 is the end mark and 99 is past
  // it.
  write_text_file(file("MYLIST"), "0\r\n1\r\n5\r\nabc\r\n-3\r\n7\r\n99\r\n");
  run("LS", "MYLIST\r" + kPlain);
  EXPECT_EQ(printed_patients, (std::vector<double>{4}));
  EXPECT_FALSE(p.files.open);
}

TEST_F(BatchTest, BatchPreparesThePrinterOnce) {
  patients(3);
  run("AL", kPlain);
  EXPECT_EQ(rt.print_jobs.size(), 3u);
  const std::string ready = "P r e s s   E N T E R   w h e n   r e a d y";
  // Equal first and last positions mean the prompt does not appear a second time.
  EXPECT_EQ(rt.console.find(ready), rt.console.rfind(ready));
}

TEST_F(BatchTest, FaultWhileAListedPatientPrintsIsNotSwallowed) {
  // Patient 2's charge links to a record beyond the end of TRANSRC2.
  std::vector<kxdata::Patient> patients = numbered_patients(3);
  patients[1].transactions[0].next = "1000099";
  write_practice(patients);
  // Records 2, 3 and 4 are patients 1, 2 and 3. The error has to leave the batch, so patient 3 is
  // never started.
  write_text_file(file("MYLIST"), "2\r\n3\r\n4\r\n");
  EXPECT_THROW(run("LS", "MYLIST\r" + kPlain), RuntimeError);
  EXPECT_EQ(printed_patients, (std::vector<double>{1, 2}));  // the second job ended unfinished
}

TEST_F(BatchTest, ListFileItemsMayShareLinesAndEndQuietly) {
  patients(5);
  // A comma separates items as a line end does, and the last item needs neither. Records 3, 2 and
  // 6 print as patients 2, 1 and 5, in the list's order and not sorted.
  write_text_file(file("MYLIST"), "3,2\n6");
  run("LS", "MYLIST\r" + kPlain);
  EXPECT_EQ(printed_patients, (std::vector<double>{2, 1, 5}));
}

TEST_F(BatchTest, MissingListShowsNoFileThenTheListsScreen) {
  patients(1);
  p.ctx[ctx::kDelayFactor] = 10;
  // The second Enter answers the name question of the lists screen, which follows the message.
  run("LS", "NOPE\r\r");
  EXPECT_NE(rt.console.find("** NO FILE **"), std::string::npos);
  EXPECT_EQ(rt.paused_ms, 40);
  Screen s(rt.console);
  EXPECT_TRUE(s.has(6, 8, "LISTS AVAILABLE TO PRINT BY:")) << s.dump();
  EXPECT_TRUE(s.has(17, 8, "Enter NAME of list file: ")) << s.dump();
  EXPECT_TRUE(rt.print_jobs.empty());
}

// Asking for the lists is not an error, so the screen comes up with no message and no pause,
// unlike after a missing name.
TEST_F(BatchTest, BackslashQuestionMarkShowsTheLists) {
  patients(1);
  run("LS", "\\?\r\r");
  Screen s(rt.console);
  EXPECT_TRUE(s.has(8, 19, "NONE")) << s.dump();
  EXPECT_TRUE(s.has(17, 8, "Enter NAME of list file: ")) << s.dump();
  EXPECT_EQ(rt.paused_ms, 0);
}

TEST_F(BatchTest, ListSearchRefusesPathsAndWildcardsButAllowsADriveLetter) {
  patients(1);
  // AB:C really exists, so finding nothing for it below shows that the name was refused and not
  // merely absent. One letter before the colon passes as a drive.
  for (const char* name : {"AB:C", "A:LIST", "LIST"}) write_text_file(file(name), "2\r\n");
  struct Case {
    const char* name;
    int found;
  };
  for (const Case& c : {Case{"A:LIST", 1}, Case{"LIST", 1}, Case{"AB:C", 0}, Case{"../LIST", 0},
                        Case{"L*", 0}, Case{"*", 0}, Case{"MISSING", 0}}) {
    SCOPED_TRACE(c.name);
    list_search(p, c.name);
    EXPECT_EQ(p.batch.found, c.found);
  }
  // The absolute path of an existing file is refused too.
  list_search(p, file("LIST"));
  EXPECT_EQ(p.batch.found, 0);
}

// JUNE is first put in the control directory alone, then also in the transaction directory, which
// wins because it is searched earlier. The name as typed comes before both, and leaves list_dir
// empty.
TEST_F(BatchTest, ListSearchTakesTheFirstDirectoryInOrder) {
  patients(1);
  for (const char* sub : {"notes", "ref", "pat", "trans", "ctl"})
    std::filesystem::create_directory(file(sub));
  p.ctx[ctx::kNotesDir] = file("notes") + "/";
  p.ctx[ctx::kReferenceDir] = file("ref") + "/";
  p.ctx[ctx::kPatientDir] = file("pat") + "/";
  p.ctx[ctx::kTransactionDir] = file("trans") + "/";
  p.ctx[ctx::kControlDir] = file("ctl") + "/";
  write_text_file(file("ctl/JUNE"), "2");
  list_search(p, "JUNE");
  EXPECT_EQ(p.batch.found, 1);
  EXPECT_EQ(p.batch.list_dir, file("ctl") + "/");
  write_text_file(file("trans/JUNE"), "2");
  list_search(p, "JUNE");
  EXPECT_EQ(p.batch.list_dir, file("trans") + "/");
  // A name found as typed (here in the current directory) is used unchanged.
  write_text_file(file("JUNE"), "2");
  list_search(p, "JUNE");
  EXPECT_EQ(p.batch.list_dir, "");
}

// BILLING and ALPHA are shown though DBLIST does not name them, while MISSING is named but has no
// file and takes up no place. Columns are 17 apart (19, 36, 53), so the fourth name, JULY, starts
// the next row.
TEST_F(BatchTest, ListsScreenShowsFoundNamesThreeToALine) {
  patients(1);
  for (const char* name : {"BILLING", "ALPHA", "JUNE", "JULY"}) write_text_file(file(name), "2");
  write_text_file(file("DBLIST"), "\"*\",\"JUNE\",\"MISSING\"\r\n\"JULY\"\r\n");
  show_lists(p);
  Screen s(rt.console);
  EXPECT_TRUE(s.has(8, 19, "BILLING")) << s.dump();
  EXPECT_TRUE(s.has(8, 36, "ALPHA")) << s.dump();
  EXPECT_TRUE(s.has(8, 53, "JUNE")) << s.dump();
  EXPECT_TRUE(s.has(9, 19, "JULY")) << s.dump();
  EXPECT_EQ(rt.console.find("MISSING"), std::string::npos);
  EXPECT_EQ(rt.console.find("NONE"), std::string::npos);
}

// A DBLIST that names only absent files counts as having no lists.
TEST_F(BatchTest, ListsScreenWithoutListsShowsNone) {
  patients(1);
  write_text_file(file("DBLIST"), "\"*\",\"MISSING\"\r\n");
  show_lists(p);
  Screen s(rt.console);
  EXPECT_TRUE(s.has(8, 19, "NONE")) << s.dump();
}

}  // namespace
}  // namespace kx::test

namespace kx::test {
namespace {

// The printer is told whose ledger each job is, and when the batch's run of
// jobs ends, so that a PDF destination can name its files and close them.
TEST_F(BatchTest, EachJobIsDescribedAndTheRunEndsWithTheBatch) {
  patients(3);
  run("AL", kPlain);
  ASSERT_EQ(rt.job_descriptions.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    const PrintJob& job = rt.job_descriptions[k];
    EXPECT_EQ(job.patient, std::to_string(k + 1));
    EXPECT_EQ(job.name, "P" + std::to_string(k + 1) + " PATIENT");
    EXPECT_EQ(job.date, "921231");
    EXPECT_EQ(job.shown_date, "12/31/92");
    EXPECT_EQ(job.page_eject, "\f\r");
  }
  // Each entry of run_ends is the number of jobs printed when a run ended: one entry of 3 means a
  // single end after the last ledger, not one after each.
  EXPECT_EQ(rt.run_ends, std::vector<size_t>{3});
}

// The run's end is reported even when no job was sent, so the entry is 0 and the vector is not
// empty.
TEST_F(BatchTest, AStoppedBatchEndsItsRunToo) {
  patients(3);
  run("AL", "\r\rX\r");  // X at the ready prompt
  EXPECT_TRUE(rt.print_jobs.empty());
  EXPECT_EQ(rt.run_ends, std::vector<size_t>{0});
}

}  // namespace
}  // namespace kx::test
