// The built KXPL in a pseudo-terminal whose locale uses UTF-8: typed
// characters reach the files as the practice's code-page bytes and the
// code page's texts reach the screen as UTF-8.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>
#include <string>

#include "tests/support/demo_test.h"
#include "tests/support/fixture.h"
#include "tests/support/pdf_check.h"
#include "tests/support/pty.h"

namespace kx {
namespace {

using test::Pty;
using test::PtyCommand;

// Runs the built program in a pseudo-terminal and checks both directions of character conversion.
// Typed UTF-8 is followed into the PTNOTES file, and accented names are followed from the
// practice's files to the screen, the printed job and a PDF. The tests work as a dialogue: wait
// for a prompt at a fixed row and column, send keys, then examine the screen or a file. Where a
// text may already have appeared, the length of the output so far is taken before the keys are
// sent, so that only new output can satisfy the next wait.
const std::string kPatientPrompt = "Enter Patient Name or Number: ";

// MM/DD/YY followed by a blank: a date in its columns.
bool is_date(const std::string& s) {
  // The size test comes first, so the fixed indexes below cannot run past a short string.
  // "12/15/26 " passes, while "2/15/26  " fails because s[2] is '1'.
  if (s.size() != 9 || s[2] != '/' || s[5] != '/' || s[8] != ' ') return false;
  for (int k : {0, 1, 3, 4, 6, 7}) {
    if (s[k] < '0' || s[k] > '9') return false;
  }
  return true;
}

class CharsetEndToEnd : public test::EndToEndTest {
 protected:
  PtyCommand utf8_command() const {
    PtyCommand c = test::kxpl_in(dir.path());
    return test::in_utf8_locale(c);
  }
  // Goes back through the main menu and expects exit status 0. An ASSERT that fails here returns
  // from this helper only, not from the test that called it.
  void leave(Pty& tty) {
    tty.send("\r");  // the main menu
    ASSERT_TRUE(tty.wait_for_screen(9, 30, "SI) SINGLE ledger.")) << tty.screen().dump();
    tty.send("\r");
    EXPECT_EQ(tty.wait_exit(), 0);
  }
};

TEST_F(CharsetEndToEnd, NoteTypedInUtf8IsSavedInTheCodePage) {
  Pty tty(utf8_command());
  tty.render_utf8();
  ASSERT_TRUE(tty.wait_for_screen(14, 4, "Please enter your choice: ")) << tty.screen().dump();
  tty.send("1C\r");
  ASSERT_TRUE(tty.wait_for_screen(13, 0, "1) ")) << tty.screen().dump();
  // "Cafés", two Backspaces (DEL), "é" again, then the euro sign CP437 lacks.
  tty.send("Caf\xC3\xA9s\x7f\x7f\xC3\xA9");
  // The first Backspace removes "s" and the second must remove "é" whole, although it was typed as
  // two bytes. If only one byte went, the retyped "é" would not leave "Café" in this place.
  ASSERT_TRUE(tty.wait_for_screen(13, 4, "Café")) << tty.screen().dump();
  // Taken before the euro sign is sent, so a bell rung earlier cannot pass for the answer to it.
  const size_t before_euro = tty.output().size();
  tty.send("\xE2\x82\xAC");
  ASSERT_TRUE(tty.wait_for("\a", before_euro)) << "no bell for a character the code page lacks";
  tty.send(" ok\r");
  ASSERT_TRUE(tty.wait_for_screen(14, 0, "2) ")) << tty.screen().dump();
  EXPECT_TRUE(tty.screen().has(13, 0, "1)  Café ok")) << tty.screen().dump();
  tty.send("\r");
  ASSERT_TRUE(tty.wait_for(kPatientPrompt, before_euro)) << tty.screen().dump();

  const std::string notes = test::read_text_file(dir.file("PTNOTES"));
  // CP437 holds "é" as the single byte 0x82. The euro sign has left nothing between it and " ok".
  EXPECT_NE(notes.find("Caf\x82 ok"), std::string::npos);
  EXPECT_EQ(notes.find('\xC3'), std::string::npos);  // no UTF-8 byte reached the file
  EXPECT_EQ(notes.find('\xE2'), std::string::npos);
  leave(tty);
}

// The demonstration practice built in a code page, and KXPL run on it with that
// code page on a UTF-8 terminal.
class CodePageScreens : public test::EndToEndTest,
                        public ::testing::WithParamInterface<const char*> {
 protected:
  // The parameter goes to the base constructor, so the practice's files are already in that code
  // page when a test body starts. command() hands the same parameter to the program, and the two
  // must agree for the names to read correctly.
  CodePageScreens() : EndToEndTest(test::demo_practice(GetParam())) {}
  PtyCommand command() const {
    PtyCommand c = test::kxpl_in(dir.path());
    c.env.emplace_back("KX_CHARSET", GetParam());
    return test::in_utf8_locale(c);
  }
};

TEST_P(CodePageScreens, AccentedNamesInTheChoiceListHeaderAndLedger) {
  Pty tty(command());
  tty.render_utf8();
  ASSERT_TRUE(tty.wait_for_screen(14, 4, "Please enter your choice: ")) << tty.screen().dump();
  tty.send("SI\r");
  ASSERT_TRUE(tty.wait_for_screen(11, 4, kPatientPrompt)) << tty.screen().dump();
  // "MÜ" matches two patients, so the choice list appears. MUÑOZ is not among them, which shows
  // that Ü and U are kept apart in the search.
  tty.send("M\xC3\x9C\r");  // "MÜ"
  ASSERT_TRUE(tty.wait_for_screen(8, 0, "    Enter the Number of the correct patient: "))
      << tty.screen().dump();
  {
    const test::Screen s = tty.screen();
    EXPECT_TRUE(s.has(5, 18, " 1-1-45     MÜLLER, JÖRG          ")) << s.dump();
    EXPECT_TRUE(s.has(6, 18, " 2-1-46     MÜNCH, HANNA          "));
    for (int row : {5, 6}) EXPECT_TRUE(is_date(s.at(row, 52, 9))) << s.dump();
  }
  // Picks MÜLLER by the last part of the number listed as 1-1-45.
  tty.send("45\r");
  ASSERT_TRUE(tty.wait_for_screen(11, 30, "VU)  View Patient Ledger")) << tty.screen().dump();
  tty.send("VU\r");
  ASSERT_TRUE(tty.wait_for("print charges by date?")) << tty.screen().dump();
  tty.send("N\r");
  ASSERT_TRUE(tty.wait_for_screen(22, 0, "Press RETURN to continue: ")) << tty.screen().dump();
  {
    const test::Screen s = tty.screen();
    EXPECT_TRUE(s.has(1, 0, "Patient #  1-1-45         ----")) << s.dump();
    EXPECT_TRUE(s.has(2, 27, "Insured #1:               Insured #2:"));
    EXPECT_EQ(s.row(4), "MÜLLER, JÖRG") << s.dump();
    EXPECT_TRUE(s.has(10, 65, " Page 1 ===="));
    EXPECT_TRUE(is_date(s.at(11, 0, 9)));
    EXPECT_TRUE(s.has(11, 8, "   99213      OFFICE VISIT"));
    EXPECT_TRUE(s.has(11, 59, "45.00      45.00 o"));
    // The payment of 15.00 brings the balance from 45.00 to 30.00, the figure the balance box on
    // the last page must repeat.
    EXPECT_TRUE(s.has(12, 58, "-15.00      30.00"));
    EXPECT_EQ(s.row(20), " Spricht Deutsch: Grüße an Frau Müller.");
  }
  size_t from = tty.output().size();
  tty.send("\r");
  ASSERT_TRUE(tty.wait_for("Enter page number", from)) << tty.screen().dump();
  {
    const test::Screen s = tty.screen();
    EXPECT_TRUE(s.has(19, 60, "----------------")) << s.dump();
    // The bar stands in the same column for both patients: 11 characters and 9 blanks here, 10 and
    // 10 for JOSÉ MUÑOZ below. Padding counted in UTF-8 bytes would shift it by one for each
    // accented letter.
    EXPECT_TRUE(s.has(20, 28, "Balance for JÖRG MÜLLER         |       $30.00 |"));
    EXPECT_TRUE(s.has(21, 60, "----------------"));
  }
  from = tty.output().size();
  tty.send("X\r");
  ASSERT_TRUE(tty.wait_for(kPatientPrompt, from)) << tty.screen().dump();
  // "MU" finds only MUÑOZ: the action menu comes at once.
  from = tty.output().size();
  tty.send("MU\r");
  ASSERT_TRUE(tty.wait_for_screen(11, 30, "VU)  View Patient Ledger")) << tty.screen().dump();
  tty.send("VU\r");
  ASSERT_TRUE(tty.wait_for("print charges by date?", from)) << tty.screen().dump();
  tty.send("N\r");
  ASSERT_TRUE(tty.wait_for_screen(22, 0, "Enter page number")) << tty.screen().dump();
  {
    const test::Screen s = tty.screen();
    EXPECT_TRUE(s.has(1, 0, "Patient #  3-1-47         ----")) << s.dump();
    EXPECT_EQ(s.row(4), "MUÑOZ, JOSÉ");
    EXPECT_TRUE(s.has(11, 59, "45.00      45.00 o"));
    EXPECT_TRUE(s.has(20, 28, "Balance for JOSÉ MUÑOZ          |       $30.00 |"));
  }
}

// Prints patient 45 (MÜLLER, JÖRG) at once from the patient prompt, with the
// printer settings given; true when the program came back to the prompt.
bool print_mueller(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& env) {
  PtyCommand c = test::kxpl_in(dir);
  // A setting given by the caller replaces the one kxpl_in made under the same name, and is
  // appended otherwise. No name is therefore added a second time.
  for (const auto& e : env) {
    bool replaced = false;
    for (auto& [name, value] : c.env) {
      if (name == e.first) value = e.second, replaced = true;
    }
    if (!replaced) c.env.push_back(e);
  }
  Pty tty(test::in_utf8_locale(c));
  if (!tty.wait_for_screen(14, 4, "Please enter your choice: ")) return false;
  tty.send("SI\r");
  if (!tty.wait_for(kPatientPrompt)) return false;
  tty.send("45P\r");
  if (!tty.wait_for("P r e s s   E N T E R")) return false;
  // The patient prompt has already been shown once, so the wait for its return must start from
  // here. Otherwise it would succeed before the job was printed.
  const size_t ready = tty.output().size();
  tty.send("\r");
  const bool back = tty.wait_for(kPatientPrompt, ready);
  EXPECT_TRUE(back) << tty.screen().dump();
  return back;
}

TEST_F(CharsetEndToEnd, PrinterGetsTheCodePageOrItsOwnCharacterSet) {
  struct Case {
    const char* printer_charset;  // empty: not set
    std::string name;
  } cases[] = {{"", "M\x9ALLER, J\x99RG"},
               {"UTF-8", "MÜLLER, JÖRG"},
               {"ISO-8859-1", "M\xDCLLER, J\xD6RG"}};
  for (const Case& c : cases) {
    // Removes the previous case's job, so that its text cannot satisfy the checks of the next
    // case.
    std::remove(dir.file("printed").c_str());
    std::vector<std::pair<std::string, std::string>> env;
    // The first case leaves the variable out altogether and expects the practice's own code page,
    // where Ü is 0x9A and Ö is 0x99.
    if (c.printer_charset[0] != '\0') env.emplace_back("KX_PRINTER_CHARSET", c.printer_charset);
    ASSERT_TRUE(print_mueller(dir.path(), env)) << c.printer_charset;
    const std::string printed = test::read_text_file(dir.file("printed"));
    EXPECT_NE(printed.find(c.name), std::string::npos) << c.printer_charset;
    EXPECT_NE(printed.find("\x0c\r"), std::string::npos);  // the page eject, unchanged
  }
}

// The PDF recipe of docs/printing.md (enscript reads Latin-1), read back with pdftotext.
TEST_F(CharsetEndToEnd, PdfRecipeKeepsAccentedNames) {
  const std::string pdf = dir.file("ledger.pdf");
  ASSERT_TRUE(print_mueller(dir.path(),
                            {{"KX_PRINTER", "|tr -d \"\\r\" | enscript -B -f Courier10 -p - 2>/dev/null | "
                                            "ps2pdf - " + pdf},
                             {"KX_PRINTER_CHARSET", "ISO-8859-1"}}));
  EXPECT_EQ(test::pdf_structure_faults(pdf), "");
  const std::string text_file = dir.file("ledger.txt");
  // The text is asked for in UTF-8 so that it can be compared with the UTF-8 literals in this
  // source.
  ASSERT_EQ(std::system(("pdftotext -enc UTF-8 " + pdf + " " + text_file).c_str()), 0);
  const std::string text = test::read_text_file(text_file);
  EXPECT_NE(text.find("MÜLLER, JÖRG"), std::string::npos) << text;
  EXPECT_NE(text.find("PATIENT LEDGER"), std::string::npos);
}

// Runs the screen test once for each code page. The expected screens are the same for both,
// although the bytes in the files differ.
INSTANTIATE_TEST_SUITE_P(CodePages, CodePageScreens, ::testing::Values("CP437", "ISO-8859-1"));

}  // namespace
}  // namespace kx
