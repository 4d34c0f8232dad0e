/*
 * Checks the patient's identification and ledger header in both forms, on the screen and on paper,
 * against exact text and columns. The fixture fills one patient's data, and each test changes only
 * the items it is about before calling the header code. Screen output is replayed into a grid of
 * rows and columns, while paper output is cut into lines with their trailing blanks kept. The
 * printed bytes add up over a test, so a second page needs them cleared first.
 */
#include "screens/header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace kx {
namespace {

class HeaderTest : public test::ProgramTest {
 protected:
  // Record 246, middle number 1 and doctor 3 give the patient number 3-1-245 that the tests
  // expect. The name is padded to 20 characters, which shows in the printed lines but not in the
  // screen rows.
  HeaderTest() {
    p.frame.current_record = 246;  // patient 245
    p.files.middle_number = 1;
    PatientInfo& pi = p.patient;
    pi.doctor = 3;
    pi.name = "DOE, JOHN           ";
    pi.address = "12 ELM STREET";
    pi.city_line = "SPRINGFIELD IL 62701";
    pi.telephone = "217 555-0100";
    pi.medical_record = "MR00012345";
    pi.insured1 = {"SAME  ", "", "", ""};
    // The empty third item takes no line of its own: the city follows straight after the street in
    // both headers.
    pi.insured2 = {"DOE, JANE", "4 OAK ROAD", "", "URBANA IL 61801"};
    pi.policy1 = {"BC", "BLUE CROSS", "XG123456789", "Yes"};
    pi.policy2 = {"", "", "", " "};
  }

  // The printed bytes as lines (the line ends removed).
  std::vector<std::string> printed_lines() const {
    std::vector<std::string> lines;
    size_t from = 0;
    // Each pass starts two bytes past the last line end found, so blank lines come out as empty
    // strings. When the search fails, from must equal the total size, or the output did not finish
    // with a line end.
    for (size_t at; (at = rt.printed.find("\r\n", from)) != std::string::npos; from = at + 2) {
      lines.push_back(rt.printed.substr(from, at - from));
    }
    EXPECT_EQ(from, rt.printed.size()) << "output after the last line end";
    return lines;
  }

  // The printer must be switched on before the header is written, or the text would not reach
  // rt.printed. The margin of 1 puts one blank before each line that has text; blank lines stay
  // empty.
  std::vector<std::string> print_header() {
    p.cur.paper_margin = 1;
    p.con.printer_on();
    print_page_header(p);
    p.con.printer_off();
    return printed_lines();
  }
};

TEST_F(HeaderTest, IdentificationLines) {
  show_identification_line(p);
  test::Screen s(rt.console);
  EXPECT_EQ(s.row(1), "Patient #  3-1-245");
  // Reverse video runs from column 10 to 18: the number 3-1-245 fills columns 11 to 17, with one
  // blank on each side.
  EXPECT_TRUE(s.reverse(1, 10));
  EXPECT_TRUE(s.reverse(1, 18));  // the blank after the number
  EXPECT_FALSE(s.reverse(1, 9));
  EXPECT_EQ(s.row(2), "M.R. #    MR00012345");
  EXPECT_EQ(s.cursor_row(), 3);
}

// The columns start at 0, 27 and 53. Rows are compared without trailing blanks, so the second
// policy's blank "Assign" value does not show.
TEST_F(HeaderTest, ScreenLedgerHeader) {
  show_ledger_header(p);
  test::Screen s(rt.console);
  EXPECT_EQ(s.row(2), "M.R. #    MR00012345       Insured #1:               Insured #2:") << s.dump();
  EXPECT_EQ(s.row(3), "");
  EXPECT_EQ(s.row(4), "DOE, JOHN                  SAME                      DOE, JANE");
  EXPECT_EQ(s.row(5), "12 ELM STREET                                        4 OAK ROAD");
  EXPECT_EQ(s.row(6), "SPRINGFIELD IL 62701                                 URBANA IL 61801");
  EXPECT_EQ(s.row(7), "");
  EXPECT_EQ(s.row(8),
            "Ins. #1: BLUE CROSS                    Policy #: XG123456789      Assign: Yes");
  EXPECT_EQ(s.row(9), "Ins. #2:                               Policy #:                  Assign:");
  EXPECT_EQ(s.row(10), std::string(77, '='));
  // Column 19 is where a head of account would begin; without one, the rule there is plain.
  EXPECT_FALSE(s.reverse(10, 19));
}

// The text is laid over the rule and does not lengthen it: 19 signs, 32 characters of text and 26
// signs make 77 again.
TEST_F(HeaderTest, ScreenHeadOfAccountOverTheRule) {
  p.patient.head_text = " Head of Acct: JANE DOE 3-1-244 ";
  show_ledger_header(p);
  test::Screen s(rt.console);
  EXPECT_EQ(s.at(10, 0, 19), std::string(19, '='));
  EXPECT_TRUE(s.has(10, 19, p.patient.head_text)) << s.dump();
  EXPECT_TRUE(s.reverse(10, 19));
  EXPECT_EQ(s.at(10, 19 + 32, 26), std::string(26, '='));
}

// The city line has 38 characters but the next column starts at 27; the insurance line has 58 and
// starts at column 9, with "Policy #" due at 39. Both later columns must stay where they are, and
// the rule on row 10 shows that no extra row was made.
TEST_F(HeaderTest, LongItemsNeverPushAColumnOntoANewLine) {
  p.patient.city_line = "A CITY LINE OF THIRTY-EIGHT CHARACTERS";
  p.patient.policy1.insurance_line = "AN INSURANCE LINE THAT RUNS ON FAR TOO LONG FOR ITS COLUMN";
  show_ledger_header(p);
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(6, 53, "URBANA IL 61801")) << s.dump();
  EXPECT_TRUE(s.has(8, 39, "Policy #: ")) << s.dump();
  EXPECT_EQ(s.row(10), std::string(77, '='));
}

TEST_F(HeaderTest, PageHeaderIsSixteenLines) {
  const std::vector<std::string> lines = print_header();
  // Stops the test on a wrong count, since the loop below indexes lines by the expected number.
  ASSERT_EQ(lines.size(), 16u);
  const std::vector<std::string> expected = {
      std::string(33, ' ') + "PATIENT LEDGER",
      std::string(33, ' ') + "--------------",
      " Patient # 3 - 1 - 245                                       Date:  12/31/92",
      " M.R.#     MR00012345            DOE, JOHN           ",
      "                                 12 ELM STREET               Phone: 217 555-0100",
      "                                 SPRINGFIELD IL 62701",
      "",
      "                  Insured #1:                        Insured #2:",
      "",
      "                  SAME                               DOE, JANE",
      "                                                     4 OAK ROAD",
      "                                                     URBANA IL 61801",
      "",
      " Ins. #1: BLUE CROSS                    Policy #: XG123456789      Assign: Yes",
      " Ins. #2:                               Policy #:                  Assign:  ",
      " " + std::string(77, '='),
  };
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(lines[k], expected[k]) << "line " << k + 1;
}

// The page header's date is its last numbered step.
TEST_F(HeaderTest, PageHeaderEndsOnTheDisplayFormsNumber) {
  // Starts from 0 so that a number left by earlier code cannot pass for the one expected.
  p.frame.statement = 0;
  print_header();
  EXPECT_EQ(p.frame.statement, 192);
}

TEST_F(HeaderTest, PageHeaderPeriodLineOnlyWithADateRange) {
  p.sel.period = "01/01/92 - 06/30/92";
  // The period text is already set here, yet range 0 keeps it off the page: the flag decides, not
  // the text.
  p.sel.range = 0;
  EXPECT_EQ(print_header()[5], std::string(33, ' ') + "SPRINGFIELD IL 62701");
  rt.printed.clear();
  p.sel.range = 1;
  // The period goes into the blank left part of the city line: margin, label and dates take 28
  // characters and 5 blanks fill up to column 33, so the city does not move and the page keeps its
  // length.
  EXPECT_EQ(print_header()[5], " Period: 01/01/92 - 06/30/92     SPRINGFIELD IL 62701");
}

TEST_F(HeaderTest, PageHeaderRuleIsAlways77WithHeadOfAccount) {
  p.patient.head_text = " Head of Acct: JANE DOE 3-1-244 ";
  const std::vector<std::string> lines = print_header();
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[15], " " + std::string(19, '=') + p.patient.head_text + std::string(26, '='));
  // One margin blank and the 77 characters of the rule.
  EXPECT_EQ(lines[15].size(), 78u);
}

}  // namespace
}  // namespace kx
