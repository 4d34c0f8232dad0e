// The built KXPL in a pseudo-terminal on a practice written byte by byte from
// the documented file formats (tests/support/independent_practice.h), not by
// the program's own codecs: what the operator sees on screen and on paper,
// and the ledger-note files as the program writes them back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/independent_practice.h"
#include "tests/support/pty.h"

namespace kx {
namespace {

using indep::Folder;
using test::Pty;
using test::PtyCommand;
using test::Screen;


// A line made of pieces at 0-based columns, blanks between them.
std::string cols(std::initializer_list<std::pair<size_t, std::string>> pieces) {
  // Pieces must come in column order, since a later one overwrites what already stands at its
  // columns. An empty piece still pads the line up to its column: {{0, "ab"}, {4, ""}} gives "ab"
  // and two blanks.
  std::string line;
  for (const auto& [col, text] : pieces) {
    if (line.size() < col) line.resize(col, ' ');
    line.replace(col, text.size(), text);
  }
  return line;
}

// The ledger line of the screen (margin 0): date, code, description, units
// and the amounts text at tab columns 1, 12, 23, 52 and 56.
std::string ledger_line(const std::string& date, const std::string& code, const std::string& desc,
                        const std::string& units, const std::string& amounts) {
  // The amounts text carries its own spacing: in "    90.00      90.00 o" the amount ends at
  // column 63, the running balance at column 74, and the mark stands at column 76.
  return cols({{0, date}, {11, code}, {22, desc}, {51, units}, {55, amounts}});
}

// Splits at CR LF only, so a form feed with a bare CR stays inside its line. What follows the last
// line end is kept as a line too: "a\r\n" gives "a" and "", and an empty text gives one empty
// line.
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(text.substr(from, at - from));
  lines.push_back(text.substr(from));
  return lines;
}

// Gives each test a fresh practice folder and a dialogue helper. Prompts are searched from seen_
// on, because the terminal output is one growing text in which the same prompts come back many
// times.
class IndependentPractice : public ::testing::Test {
 protected:
  IndependentPractice() { indep::write_practice(dir.path()); }

  PtyCommand command() const { return test::kxpl_in(dir.path()); }

  // Waits for the prompt in the output written since the last answer, then
  // types the keys.
  bool answer(Pty& tty, const std::string& prompt, const std::string& keys) {
    if (!tty.wait_for(prompt, seen_)) {
      ADD_FAILURE() << "no prompt \"" << prompt << "\"\n" << tty.screen().dump();
      return false;
    }
    // Moved past the prompt before the keys go out, so a repeat of the same prompt written in
    // reply is seen as new, while the one just answered cannot match again.
    seen_ = tty.output().find(prompt, seen_) + prompt.size();
    tty.send(keys);
    return true;
  }
  // Waits for the prompt without answering it yet.
  bool reach(Pty& tty, const std::string& prompt) {
    // seen_ stays where it is, so a following answer() with the same prompt finds it at once. In
    // between the test can examine the screen while the program waits.
    if (!tty.wait_for(prompt, seen_)) {
      ADD_FAILURE() << "no prompt \"" << prompt << "\"\n" << tty.screen().dump();
      return false;
    }
    return true;
  }

  Folder dir;
  // Offset in the terminal output just behind the last prompt answered.
  size_t seen_ = 0;
};

const std::string kContinue = "Press RETURN to continue: ";
// kContinue does not match inside this prompt: here "continue" is followed by " (X to Exit)",
// there by the colon.
const std::string kPage = "Enter page number, or Press RETURN to continue (X to Exit): ";
const std::string kChoice = "Please enter your choice: ";
const std::string kPatient = "Enter Patient Name or Number: ";
// kChoice is the tail of this text and would match here too; the four leading blanks tell the
// action menu from a bare main-menu prompt.
const std::string kAction = "    Please enter your choice: ";
const std::string kDates = "Do you wish to print charges by date? ";

// Goes through the whole screen ledger of patient 1 and the family member 2-1-2: search list, two
// stops on the head's page, the member's page and the family totals.
TEST_F(IndependentPractice, NameSearchAndScreenLedgerOfAFamily) {
  Pty tty(command());
  ASSERT_TRUE(answer(tty, kChoice, "SI\r"));
  ASSERT_TRUE(answer(tty, kPatient, "DO\r"));
  // Three DO names from the index group file D, the fourth from the master scan.
  ASSERT_TRUE(reach(tty, "    Enter the Number of the correct patient: "));
  {
    Screen s(tty.output());
    EXPECT_TRUE(s.has(5, 18, " 2-1-1")) << s.dump();
    EXPECT_TRUE(s.has(5, 30, "DOE, JOHN             01/15/92"));
    EXPECT_TRUE(s.has(6, 18, " 2-1-2"));
    EXPECT_TRUE(s.has(6, 30, "DOE, JANE             02/02/92"));
    EXPECT_TRUE(s.has(7, 18, " 3-1-3"));
    EXPECT_TRUE(s.has(7, 30, "DOLAN, MARY           03/03/92"));
    EXPECT_TRUE(s.has(8, 18, " 1-1-4"));
    EXPECT_TRUE(s.has(8, 30, "DOWNS, PETER          04/04/92"));
    // An empty row after the fourth name shows that the search found no fifth match.
    EXPECT_EQ(s.row(9), "");
  }
  ASSERT_TRUE(answer(tty, "    Enter the Number of the correct patient: ", "1\r"));
  ASSERT_TRUE(answer(tty, kAction, "VU\r"));
  ASSERT_TRUE(answer(tty, kDates, "\r"));

  // The head's page: header, six transactions, statement note and ledger note.
  ASSERT_TRUE(reach(tty, kContinue));
  {
    Screen s(tty.output());
    // The main menu's underline stays at column 26 of row 1.
    EXPECT_EQ(s.row(1), "Patient #  2-1-1          ---------------------------") << s.dump();
    // Column 11 is the first character of the patient number, which is shown in reverse video.
    EXPECT_TRUE(s.reverse(1, 11));
    EXPECT_TRUE(s.has(2, 0, "M.R. #    MR00001234"));
    EXPECT_TRUE(s.has(2, 27, "Insured #1:"));
    EXPECT_TRUE(s.has(2, 53, "Insured #2:"));
    EXPECT_EQ(s.row(4), cols({{0, "DOE, JOHN"}, {27, "DOE, RICHARD"}, {53, "SMITH, ANNA"}}));
    EXPECT_EQ(s.row(5), cols({{0, "123 MAIN ST"}, {27, "123 MAIN ST"}, {53, "77 HARBOR WAY"}}));
    EXPECT_EQ(s.row(6), cols({{0, "SANTA BARBARA, CA 93101"},
                              {27, "SANTA BARBARA, CA 93101"},
                              {53, "BEVERLY HILLS, CA 90210"}}));
    EXPECT_EQ(s.row(8), cols({{0, "Ins. #1: BC BLUE SHIELD OF CA"},
                              {39, "Policy #: XYZ123456789"},
                              {66, "Assign: Yes"}}));
    EXPECT_EQ(s.row(9), cols({{0, "Ins. #2: MC MEDICARE PART B"},
                              {39, "Policy #: 555667777A"},
                              {66, "Assign: Hosp"}}));
    // 65 signs and the 12 characters of the page text make the full width of 77.
    EXPECT_EQ(s.row(10), std::string(65, '=') + " Page 1 ====");
    // The right-hand amounts are a running balance: 90.00, plus 60.00 is 150.00, less 35.00 is
    // 115.00, less 20.00 is 95.00, plus 12.50 is 107.50, less 10.00 is 97.50.
    EXPECT_EQ(s.row(11), ledger_line("09/01/92", "99213", "OFFICE VISIT", "X2",
                                     "    90.00      90.00 o"));
    EXPECT_EQ(s.row(12), ledger_line("11/15/92", "71020", "CHEST X-RAY", "",
                                     "    60.00     150.00 * 3"));
    EXPECT_EQ(s.row(13), ledger_line("11/20/92", "  PMT", "  INS CHECK 4411", "",
                                     "   -35.00     115.00"));
    EXPECT_EQ(s.row(14), ledger_line("12/10/92", "  PMT", "  Cash", "", "   -20.00      95.00"));
    EXPECT_EQ(s.row(15), ledger_line("12/20/92", "90782", "INJECTION", "",
                                     "    12.50     107.50"));
    EXPECT_EQ(s.row(16), ledger_line("12/21/92", "  ADJ", "  Medicaid Adj", "",
                                     "   -10.00      97.50"));
    EXPECT_EQ(s.row(17), "");
    EXPECT_EQ(s.row(19), "Statement sent 12/15/92");
    EXPECT_EQ(s.row(20), " CALL BEFORE BILLING");
    EXPECT_TRUE(s.reverse(20, 1));
    // The leading "-" is shown here as part of the line; the same line must be missing from the
    // paper ledger.
    EXPECT_EQ(s.row(21), " -SCREEN ONLY LINE");
  }
  // Return keeps the page but replaces the note on rows 20 and 21 with the balance box; the
  // statement line on row 19 stays.
  ASSERT_TRUE(answer(tty, kContinue, "\r"));
  ASSERT_TRUE(reach(tty, kPage));
  {
    Screen s(tty.output());
    EXPECT_EQ(s.row(19), cols({{0, "Statement sent 12/15/92"}, {60, std::string(16, '-')}}))
        << s.dump();
    EXPECT_EQ(s.row(20), cols({{28, "Balance for JOHN DOE"}, {60, "|       $97.50 |"}}));
    EXPECT_EQ(s.row(21), cols({{60, std::string(16, '-')}}));
  }
  // The family member continues the running balance.
  ASSERT_TRUE(answer(tty, kPage, "\r"));
  ASSERT_TRUE(reach(tty, kPage));
  {
    Screen s(tty.output());
    EXPECT_TRUE(s.has(10, 19, " Ledger for: JANE DOE 2-1-2 ")) << s.dump();
    EXPECT_TRUE(s.reverse(10, 20));
    EXPECT_TRUE(s.has(10, 65, " Page 1 "));
    // The running balance starts from the head's 97.50, so the member's 45.00 gives 142.50. The
    // box below shows the member's own 45.00.
    EXPECT_EQ(s.row(11), ledger_line("12/30/92", "99213", "OFFICE VISIT", "",
                                     "    45.00     142.50 o"));
    EXPECT_EQ(s.row(12), "");
    EXPECT_EQ(s.row(19), cols({{0, "Statement sent 12/18/92"}, {60, std::string(16, '-')}}));
    EXPECT_EQ(s.row(20), cols({{28, "Balance for JANE DOE"}, {60, "|       $45.00 |"}}));
  }
  // Family totals: aging of the whole family, the head's unapplied credit.
  ASSERT_TRUE(answer(tty, kPage, "\r"));
  ASSERT_TRUE(reach(tty, kContinue));
  {
    Screen s(tty.output());
    EXPECT_EQ(s.row(10), std::string(77, '=')) << s.dump();
    // The family balance is the sum of the two boxes: 97.50 for the head and 45.00 for the member.
    EXPECT_EQ(s.row(12), cols({{13, "Total Family Account Balance:      $142.50"}}));
    EXPECT_EQ(s.row(14), std::string(77, '-'));
    // The five aging amounts add up to the family balance: 45.00, 25.00, 0.00, 0.00 and 72.50 make
    // 142.50.
    EXPECT_EQ(s.row(15), cols({{0, "|  CURRENT:"},
                               {12, "      $45.00"},
                               {27, "|   31-60:"},
                               {37, "      $25.00"},
                               {52, "|   61-90:"},
                               {63, "       $0.00"},
                               {76, "|"}}));
    EXPECT_EQ(s.row(16), std::string(77, '-'));
    EXPECT_EQ(s.row(17),
              "|        91-120:          $0.00       |       OVER 120:      $72.50         |");
    EXPECT_EQ(s.row(18), std::string(77, '-'));
    EXPECT_EQ(s.row(19), "");
    // The credit is reported beside the aging and not subtracted from it, since the amounts above
    // already make up the whole balance.
    EXPECT_EQ(s.row(20), "UNAPPLIED CREDIT:         $17.50");
  }
  ASSERT_TRUE(answer(tty, kContinue, "\r"));
  ASSERT_TRUE(answer(tty, kPatient, "\r"));
  ASSERT_TRUE(answer(tty, kChoice, "\r"));
  EXPECT_EQ(tty.wait_exit(), 0);
}

// The paper ledger line: the screen's, one column further right.
std::string paper_line(const std::string& date, const std::string& code, const std::string& desc,
                       const std::string& units, const std::string& amounts) {
  return " " + ledger_line(date, code, desc, units, amounts);
}

// Lines of the aging block at margin 1.
std::vector<std::string> paper_aging(const std::string& current, const std::string& d31,
                                     const std::string& d61, const std::string& d91,
                                     const std::string& d120) {
  // The amounts must come in 12 characters, blanks included. The first amount line places its
  // pieces by column, but the second is simply joined together, so another width would shift its
  // right-hand bar.
  const std::string rule = " " + std::string(77, '-');
  return {rule,
          cols({{1, "|  CURRENT:"},
                {13, current},
                {28, "|   31-60:"},
                {38, d31},
                {53, "|   61-90:"},
                {64, d61},
                {77, "|"}}),
          rule,
          " |        91-120:   " + d91 + "       |       OVER 120:" + d120 + "         |",
          rule};
}

// The 16-line page header; lines that differ between patients are given.
std::vector<std::string> paper_header(const std::string& number, const std::string& mr,
                                      const std::string& name, const std::string& address,
                                      const std::string& phone, const std::string& city,
                                      std::vector<std::string> insured,
                                      std::vector<std::string> insurance,
                                      const std::string& last) {
  // The number is passed with its surrounding blanks, as in " 2 - 1 - 1 ", because it is joined
  // directly to "Patient #". The date is the same for every ledger of this practice.
  std::vector<std::string> h = {
      cols({{33, "PATIENT LEDGER"}}),
      cols({{33, "--------------"}}),
      cols({{1, "Patient #" + number}, {61, "Date:  12/31/92"}}),
      cols({{1, "M.R.#     " + mr}, {33, name}}),
      cols({{33, address}, {61, "Phone: " + phone}}),
      cols({{33, city}}),
      "",
      cols({{18, "Insured #1:"}, {53, "Insured #2:"}}),
      ""};
  // The nine lines above, three insured lines, a blank, two insurance lines and the last line make
  // 16. With empty lists there are only 11, which the date-range test cuts down to the part it
  // needs.
  h.insert(h.end(), insured.begin(), insured.end());
  h.push_back("");
  h.insert(h.end(), insurance.begin(), insurance.end());
  h.push_back(last);
  return h;
}

void expect_lines(const std::vector<std::string>& got, const std::vector<std::string>& want,
                  const std::string& what) {
  for (size_t k = 0; k < std::max(got.size(), want.size()); ++k) {
    const std::string g = k < got.size() ? got[k] : "<none>";
    const std::string w = k < want.size() ? want[k] : "<none>";
    EXPECT_EQ(g, w) << what << " line " << k + 1;
  }
}

// The printed ledger of the family headed by patient 1, line by line, without
// the page eject at its end.
std::vector<std::string> family_ledger() {
  const std::string rule = std::string(77, '-');
  // The trailing blanks belong to the expectation: on paper the name fills 20 columns, the address
  // 25 and the policy number 15, and the lines are compared whole.
  std::vector<std::string> want = paper_header(
      " 2 - 1 - 1 ", "MR00001234", "DOE, JOHN           ", "123 MAIN ST              ",
      "805 555-1234", "SANTA BARBARA, CA 93101",
      {cols({{18, "DOE, RICHARD        "}, {53, "SMITH, ANNA         "}}),
       cols({{18, "123 MAIN ST              "}, {53, "77 HARBOR WAY            "}}),
       cols({{18, "SANTA BARBARA, CA 93101"}, {53, "BEVERLY HILLS, CA 90210"}})},
      {cols({{1, "Ins. #1: BC BLUE SHIELD OF CA"},
             {40, "Policy #: XYZ123456789   "},
             {67, "Assign: Yes"}}),
       cols({{1, "Ins. #2: MC MEDICARE PART B"},
             {40, "Policy #: 555667777A     "},
             {67, "Assign: Hosp"}})},
      " " + std::string(77, '='));
  // A transaction without a mark ends in two blanks where others have " o" or " *". The member's
  // heading line is cut to the rule's width: 19 dashes, 29 characters of text and 29 dashes make
  // 77.
  const std::vector<std::string> body = {
      paper_line("09/01/92", "99213", "OFFICE VISIT", "X2", "    90.00      90.00 o"),
      paper_line("11/15/92", "71020", "CHEST X-RAY", "", "    60.00     150.00 * 3"),
      paper_line("11/20/92", "  PMT", "  INS CHECK 4411", "", "   -35.00     115.00  "),
      paper_line("12/10/92", "  PMT", "  Cash", "", "   -20.00      95.00  "),
      paper_line("12/20/92", "90782", "INJECTION", "", "    12.50     107.50  "),
      paper_line("12/21/92", "  ADJ", "  Medicaid Adj", "", "   -10.00      97.50  "),
      cols({{56, "----------"}}),
      cols({{23, "Balance for JOHN DOE:"}, {53, "      $97.50"}}),
      "",
      // The second note line begins with "-": screen only.
      " CALL BEFORE BILLING",
      " " + rule.substr(0, 19) + " Ledger for:  JANE DOE 2-1-2 " + rule.substr(0, 29),
      paper_line("12/30/92", "99213", "OFFICE VISIT", "", "    45.00     142.50 o"),
      cols({{56, "----------"}}),
      cols({{23, "Balance for JANE DOE:"}, {53, "      $45.00"}}),
      "",
      " " + std::string(77, '='),
      "",
      cols({{30, "TOTAL FAMILY ACCOUNT BALANCE:          $142.50"}}),
      ""};
  // The order is header, 19 body lines, five aging lines and one statement line, 41 in all. The
  // page-length test counts from both ends of this list and depends on that order.
  want.insert(want.end(), body.begin(), body.end());
  for (const std::string& line :
       paper_aging("      $45.00", "      $25.00", "       $0.00", "       $0.00", "      $72.50"))
    want.push_back(line);
  // The statement note of the last member printed.
  want.push_back(" Statement sent 12/18/92");
  return want;
}

// Prints two jobs into one file and splits them at the page eject: first the head, whose ledger
// includes the family, then the member alone.
TEST_F(IndependentPractice, PrintedLedgersOfAFamilyHeadAndOfAMember) {
  Pty tty(command());
  ASSERT_TRUE(answer(tty, kChoice, "1P\r"));
  ASSERT_TRUE(answer(tty, "P r e s s   E N T E R   w h e n   r e a d y   (X to Exit):  ", "\r"));
  // The printer stays prepared for the next patient of the same choice.
  ASSERT_TRUE(answer(tty, kPatient, "2P\r"));
  ASSERT_TRUE(answer(tty, kPatient, "\r"));
  ASSERT_TRUE(answer(tty, kChoice, "\r"));
  EXPECT_EQ(tty.wait_exit(), 0);

  const std::string printed = indep::file_bytes(dir.file("printed"));
  const std::string eject = "\x0c\x0d";
  const size_t first_end = printed.find(eject);
  ASSERT_NE(first_end, std::string::npos) << printed;
  const std::string job1 = printed.substr(0, first_end);
  const std::string job2 = printed.substr(first_end + eject.size());
  // Without this check a shorter second job would make the subtraction below wrap around, and
  // substr would throw instead of reporting a failed test.
  ASSERT_GE(job2.size(), eject.size());
  EXPECT_EQ(job2.substr(job2.size() - eject.size()), eject);

  std::vector<std::string> want = family_ledger();
  want.push_back("");  // the page eject follows the last line end
  expect_lines(crlf_lines(job1), want, "family ledger");

  // The member alone: the head of account inside the double rule.
  std::vector<std::string> want2 = paper_header(
      " 2 - 1 - 2 ", "MR00005678", "DOE, JANE           ", "123 MAIN ST              ",
      "555-9876", "GOLETA, CA 93117",
      {cols({{18, ""}, {53, ""}}), cols({{18, ""}, {53, ""}}), cols({{18, ""}, {53, ""}})},
      {cols({{1, "Ins. #1: "}, {40, "Policy #: "}, {67, "Assign:  "}}),
       cols({{1, "Ins. #2: "}, {40, "Policy #: "}, {67, "Assign:  "}})},
      " " + std::string(19, '=') + " Head of Acct: JOHN DOE 2-1-1 " + std::string(28, '='));
  // Printed alone, the member starts from zero: the running balance is 45.00, not the 142.50 of
  // the family ledger.
  const std::vector<std::string> body2 = {
      paper_line("12/30/92", "99213", "OFFICE VISIT", "", "    45.00      45.00 o"),
      cols({{56, "----------"}}),
      cols({{23, "Balance for JANE DOE:"}, {53, "      $45.00"}}),
      ""};
  want2.insert(want2.end(), body2.begin(), body2.end());
  for (const std::string& line :
       paper_aging("      $45.00", "       $0.00", "       $0.00", "       $0.00", "       $0.00"))
    want2.push_back(line);
  want2.push_back(" Statement sent 12/18/92");
  // Here the eject is still part of the text and has no line end behind it, so it forms the last
  // line; the first job was cut before its eject and ends in an empty line instead.
  want2.push_back(eject);
  expect_lines(crlf_lines(job2), want2, "member ledger");
}

// The bytes a record of length reclen holds after the given field bytes.
std::string record_bytes(const std::string& fields, size_t reclen) {
  // The fields must fit the record: with more than reclen bytes the subtraction would wrap around
  // and building the filler would throw.
  return fields + std::string(reclen - fields.size(), '\0');
}

// Adds a note for one patient and changes another's, leaves the program, and then compares the
// files byte for byte, so the records that must stay as they were are covered too.
TEST_F(IndependentPractice, LedgerNoteChangesWrittenInTheDocumentedForm) {
  using indep::i16;
  using indep::r64;
  using indep::s;
  Pty tty(command());
  // A first note for patient 2, who has none: two records allocated.
  ASSERT_TRUE(answer(tty, kChoice, "2C\r"));
  ASSERT_TRUE(reach(tty, "1) "));
  {
    Screen s(tty.output());
    EXPECT_TRUE(s.has(1, 0, "Patient #  2-1-2 ")) << s.dump();
    EXPECT_EQ(s.row(7), "Ledger Note:");
  }
  ASSERT_TRUE(answer(tty, "1) ", "FIRST NOTE LINE\r"));
  // The second line completes the entry: the patient prompt comes next without another empty
  // answer.
  ASSERT_TRUE(answer(tty, "2) ", "SECOND NOTE LINE\r"));
  // Patient 1's note: a new first line in the records it already has.
  ASSERT_TRUE(answer(tty, kPatient, "1C\r"));
  ASSERT_TRUE(reach(tty, "1) "));
  {
    Screen s(tty.output());
    EXPECT_EQ(s.row(10), "    CALL BEFORE BILLING") << s.dump();
    EXPECT_EQ(s.row(11), "    -SCREEN ONLY LINE");
  }
  ASSERT_TRUE(answer(tty, "1) ", "NEW FIRST LINE\r"));
  // The empty answer leaves the second line alone: the record check below still finds "-SCREEN
  // ONLY LINE" in record 3, while the new text has replaced the first line in record 2.
  ASSERT_TRUE(answer(tty, "2) ", "\r"));
  ASSERT_TRUE(answer(tty, kPatient, "\r"));
  ASSERT_TRUE(answer(tty, kChoice, "\r"));
  EXPECT_EQ(tty.wait_exit(), 0);

  const std::string notes = dir.file("PTNOTES");
  // Record 1 holds the number of the next free record. The new note took records 4 and 5, so it
  // must now say 6.
  EXPECT_EQ(indep::read_fields(notes, 100, 1, "r").reals, std::vector<double>{6});
  // A note line that has a successor carries the number of that record as a real: record 4 points
  // to record 5.
  const indep::Fields first = indep::read_fields(notes, 100, 4, "sr");
  EXPECT_EQ(first.strings, std::vector<std::string>{"FIRST NOTE LINE"});
  EXPECT_EQ(first.reals, std::vector<double>{5});
  // The last line of a note ends the chain with 0, written as a 16-bit integer and not as a real,
  // hence the different field list.
  const indep::Fields second = indep::read_fields(notes, 100, 5, "si");
  EXPECT_EQ(second.strings, std::vector<std::string>{"SECOND NOTE LINE"});
  EXPECT_EQ(second.ints, std::vector<int>{0});
  // Whole records, zero-filled, at (n - 1) * 100.
  const std::string bytes = indep::file_bytes(notes);
  ASSERT_EQ(bytes.size(), 500u);
  EXPECT_EQ(bytes.substr(0, 100), record_bytes(r64(6), 100));
  // Record 2 keeps its link to record 3, so changing the first line has not cut off the rest of
  // the note.
  EXPECT_EQ(bytes.substr(100, 100), record_bytes(s("NEW FIRST LINE") + r64(3), 100));
  EXPECT_EQ(bytes.substr(200, 100), record_bytes(s("-SCREEN ONLY LINE") + i16(0), 100));
  EXPECT_EQ(bytes.substr(300, 100), record_bytes(s("FIRST NOTE LINE") + r64(5), 100));
  EXPECT_EQ(bytes.substr(400, 100), record_bytes(s("SECOND NOTE LINE") + i16(0), 100));

  // PMAS2: the link spliced into characters 15-20, the rest kept.
  const std::string index = indep::file_bytes(dir.file("PMAS2"));
  ASSERT_EQ(index.size(), 200u);
  // Patient 1's link still names record 2, because the changed note stayed in its old records.
  EXPECT_EQ(index.substr(0, 50), record_bytes(s("PATIENT-ONE-AB000002PATIENT-ONE-KEPT-TEXT!"), 50));
  // Patient 2's link now names record 4, where the first line of the new note was stored. The text
  // on either side shows that only these six characters were replaced.
  EXPECT_EQ(index.substr(50, 50), record_bytes(s("KEEP-ME-1-14!!000004KEEP-ALSO-21-TO-42-OK!"), 50));
  EXPECT_EQ(indep::read_fields(dir.file("PMAS2"), 50, 2, "s").strings.at(0).substr(14, 6), "000004");

  // The lock given back, and the marker file of workstation 1.
  EXPECT_EQ(indep::file_bytes(dir.file("DRGLOCK")), record_bytes(s("0"), 10));
  EXPECT_EQ(indep::file_bytes(dir.file("DUMY1")), "\"DUMY\"\r\n");
}

// Dates are typed as six digits, month first: 110192 is shown as 11/01/92. The charge of 09/01/92
// falls before the range and the payment of 11/20/92 is refused by the "N".
TEST_F(IndependentPractice, PrintedLedgerWithADateRangeAndPaymentsLeftOut) {
  Pty tty(command());
  ASSERT_TRUE(answer(tty, kChoice, "1\r"));
  ASSERT_TRUE(answer(tty, kAction, "PR\r"));
  ASSERT_TRUE(answer(tty, kDates, "Y\r"));
  ASSERT_TRUE(answer(tty, "Enter FIRST date: ", "110192\r"));
  ASSERT_TRUE(answer(tty, "Enter LAST date:  ", "113092\r"));
  ASSERT_TRUE(answer(tty, "Is this the correct range of dates? ", "Y\r"));
  ASSERT_TRUE(answer(tty, "payments? ", "N\r"));
  ASSERT_TRUE(answer(tty, "(X to Exit):  ", "\r"));
  ASSERT_TRUE(answer(tty, kPatient, "\r"));
  ASSERT_TRUE(answer(tty, kChoice, "\r"));
  EXPECT_EQ(tty.wait_exit(), 0);

  std::vector<std::string> want = paper_header(
      " 2 - 1 - 1 ", "MR00001234", "DOE, JOHN           ", "123 MAIN ST              ",
      "805 555-1234", "", {}, {}, "");
  // Line 6 carries the period; only lines 1-6 are checked from the header.
  want.resize(6);
  want[5] = cols({{1, "Period: 11/01/92 - 11/30/92"}, {33, "SANTA BARBARA, CA 93101"}});
  const std::string rule = std::string(77, '-');
  // The running total counts only what is printed: the charge gives 60.00 here, where the full
  // ledger reaches 150.00 with the earlier 90.00. The member's one charge is of 12/30/92, so her
  // part reports no transactions and adds nothing to the family total.
  const std::vector<std::string> body = {
      // Only the TRANSRC2 charge of November: its payment is left out.
      paper_line("11/15/92", "71020", "CHEST X-RAY", "", "    60.00      60.00 * 3"),
      cols({{56, "----------"}}),
      cols({{23, "  Total for JOHN DOE:"}, {53, "      $60.00"}}),
      "",
      " CALL BEFORE BILLING",
      " " + rule.substr(0, 19) + " Ledger for:  JANE DOE 2-1-2 " + rule.substr(0, 29),
      "",
      cols({{17, "N O   T R A N S A C T I O N S   O N   F I L E"}}),
      "",
      " " + std::string(77, '='),
      "",
      cols({{30, "        FAMILY ACCOUNT TOTAL:           $60.00"}}),
      "",
      "\x0c\x0d"};  // no aging block and no statement line within a date range
  const std::vector<std::string> got = crlf_lines(indep::file_bytes(dir.file("printed")));
  // The 16 header lines must be there before the iterators below may step over them.
  ASSERT_GE(got.size(), 16u);
  expect_lines(std::vector<std::string>(got.begin(), got.begin() + 6), want, "header");
  expect_lines(std::vector<std::string>(got.begin() + 16, got.end()), body, "body");
}

// Prints from a list file instead of a typed patient number, restricted to one doctor.
TEST_F(IndependentPractice, ListBatchFromTheListsScreenWithADoctor) {
  Pty tty(command());
  ASSERT_TRUE(answer(tty, kChoice, "LS\r"));
  // Typing \? in place of a name shows the available lists and then asks the same question again.
  ASSERT_TRUE(answer(tty, "Enter NAME of list file: ", "\\?\r"));
  ASSERT_TRUE(reach(tty, "Enter NAME of list file: "));
  {
    Screen s(tty.output());
    EXPECT_TRUE(s.has(6, 8, "LISTS AVAILABLE TO PRINT BY:")) << s.dump();
    // The known name first, then the DBLIST name; its "*" slot is skipped.
    EXPECT_EQ(s.row(8), cols({{19, "BILLING"}, {36, "MYLIST"}}));
  }
  ASSERT_TRUE(answer(tty, "Enter NAME of list file: ", "MYLIST\r"));
  ASSERT_TRUE(answer(tty, kDates, "\r"));
  ASSERT_TRUE(answer(tty, "Do you wish to print by Doctor? ", "Y\r"));
  ASSERT_TRUE(answer(tty, "Enter Doctor Number: ", "2\r"));
  ASSERT_TRUE(reach(tty, "    Is this the correct doctor? "));
  EXPECT_TRUE(Screen(tty.output()).has(11, 4, "DR. TWO")) << Screen(tty.output()).dump();
  // The empty answer accepts the doctor shown; the one given to the dates question above means no
  // date range.
  ASSERT_TRUE(answer(tty, "    Is this the correct doctor? ", "\r"));
  ASSERT_TRUE(answer(tty, "(X to Exit):  ", "\r"));
  ASSERT_TRUE(answer(tty, kChoice, "\r"));
  EXPECT_EQ(tty.wait_exit(), 0);

  // Item 0 is no patient; item 3 is patient 2, printed alone.
  const std::string printed = indep::file_bytes(dir.file("printed"));
  const std::vector<std::string> got = crlf_lines(printed);
  // Guards the access to the third line, which is where the header has the patient number.
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[2], cols({{1, "Patient # 2 - 1 - 2 "}, {61, "Date:  12/31/92"}}));
  // The heading's first and last positions are the same when it is printed once, so no second
  // ledger was printed. The header line checked just before shows that there is one at all.
  EXPECT_EQ(printed.find("PATIENT LEDGER"), printed.rfind("PATIENT LEDGER"));
}

// The data tool's demonstration practice, read back with the independent
// decoder: the header's end marks match the files, records are zero-filled,
// the context file holds 51 values by the context field list.
TEST(KxdataDemoForm, FilesReadBackByTheDocumentedFormats) {
  Folder dir;
  const std::string command = std::string(KX_BINARY_DIR) + "/tools/kxdata/kxdata demo --date 122226 " +
                              dir.path() + " >/dev/null";
  // A non-zero status means the tool did not run to its end, and the files below would not be
  // worth reading.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // Checks that the file consists of whole records and returns their number, as a double because
  // the numbers in the header are reals.
  auto records = [&](const char* name, size_t reclen) {
    const size_t size = indep::file_bytes(dir.file(name)).size();
    EXPECT_EQ(size % reclen, 0u) << name;
    return static_cast<double>(size / reclen);
  };
  const indep::Fields header = indep::read_fields(dir.file("PMAS"), 210, 1, "iirrrr");
  ASSERT_EQ(header.reals.size(), 4u);
  EXPECT_TRUE(header.zero_filled);
  EXPECT_EQ(header.ints[1], 1);
  // The four reals are the next free record numbers of the four files, so each must be one more
  // than the file's record count.
  EXPECT_EQ(header.reals[0], records("PMAS", 210) + 1);
  EXPECT_EQ(header.reals[1], records("TRANSREC", 65) + 1);
  EXPECT_EQ(header.reals[2], records("TRANSRC2", 112) + 1);
  EXPECT_EQ(header.reals[3], records("PAYMENTS", 50) + 1);
  // Starts at 2 because record 1 is the header just read, and stops before the next free record.
  for (double n = 2; n < header.reals[0]; ++n) {
    const indep::Fields master = indep::read_fields(dir.file("PMAS"), 210, n, "s");
    ASSERT_EQ(master.strings.size(), 1u);
    EXPECT_TRUE(master.zero_filled) << "PMAS " << n;
    // A master whose text is just "*" is exempt from the length check.
    if (master.strings[0] != "*") {
      EXPECT_GE(master.strings[0].size(), 187u) << "PMAS " << n;
    }
  }
  for (double n = 1; n <= records("PMAS2", 50); ++n) {
    const indep::Fields index = indep::read_fields(dir.file("PMAS2"), 50, n, "s");
    ASSERT_EQ(index.strings.size(), 1u);
    EXPECT_EQ(index.strings[0].size(), 42u) << "PMAS2 " << n;
    // Characters 15 to 20 are the link to the patient's note, which must be all digits; in the
    // notes test above they hold numbers like "000004".
    EXPECT_EQ(index.strings[0].substr(14, 6).find_first_not_of("0123456789"), std::string::npos);
  }
  EXPECT_EQ(indep::read_fields(dir.file("PTNOTES"), 100, 1, "r").reals.at(0),
            records("PTNOTES", 100) + 1);
  EXPECT_EQ(indep::read_fields(dir.file("DRGLOCK"), 10, 1, "s").strings.at(0), "0");

  const std::vector<std::string> context = crlf_lines(indep::file_bytes(dir.file("TMPV1")));
  ASSERT_EQ(context.size(), 52u);  // 51 lines and nothing after the last line end
  EXPECT_EQ(context[51], "");
  // One letter for each line of the file, in order; the loop uses it to decide how a value must be
  // written.
  const std::string_view list = "sssiiiiisssssissssssssisssiiissiisssiiiiiiiiiiiiirr";
  for (size_t k = 0; k < 51; ++k) {
    const std::string& v = context[k];
    // Strings stand in quotes, and the size check keeps a single quote character from passing as
    // both ends. Numbers stand bare, made of digits, sign and point.
    if (list[k] == 's') {
      EXPECT_TRUE(v.size() >= 2 && v.front() == '"' && v.back() == '"') << "field " << k + 1 << ": " << v;
    } else {
      EXPECT_EQ(v.find_first_not_of("-0123456789."), std::string::npos) << "field " << k + 1 << ": " << v;
    }
  }
  EXPECT_EQ(context[30], "\"ANSI\"");
  EXPECT_EQ(context[14], "\"1\"");
}

// A page length of 20 typed at the ready prompt: the header and four counted
// lines fill the first page; the footer's six lines do not fit on the second,
// so the page is ejected before the aging block.
TEST_F(IndependentPractice, PageLengthFromTheReadyPromptEjectsPages) {
  Pty tty(command());
  ASSERT_TRUE(answer(tty, kChoice, "1P\r"));
  ASSERT_TRUE(answer(tty, "P r e s s   E N T E R   w h e n   r e a d y   (X to Exit):  ", "20\r"));
  ASSERT_TRUE(answer(tty, kPatient, "\r"));
  ASSERT_TRUE(answer(tty, kChoice, "\r"));
  EXPECT_EQ(tty.wait_exit(), 0);

  std::vector<std::string> want = family_ledger();
  const std::string eject = "\x0c\x0d";
  // After line 20 (the fourth transaction) and before the aging block.
  want.insert(want.end() - 6, eject);
  // The header's 16 lines and four transactions make 20. This place is counted from the front and
  // the other from the end, so neither insertion shifts the other. Inside the job an eject is a
  // line of its own; the final one has no line end after it.
  want.insert(want.begin() + 20, eject);
  want.push_back(eject);
  expect_lines(crlf_lines(indep::file_bytes(dir.file("printed"))), want, "paged ledger");
}

}  // namespace
}  // namespace kx
