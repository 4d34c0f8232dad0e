// The PDF printer: the page layout of printed bytes, file-name patterns, and
// real PDF files read back with pdftotext and pdfinfo, each checked by qpdf
// and pdffonts.
#include "runtime/printers/pdf_printer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "runtime/values/error.h"
#include "runtime/printers/pdf_code_page.h"
#include "runtime/printers/pdf_layout.h"
#include "tests/support/fixture.h"
#include "tests/support/pdf_check.h"

namespace kx::test {
namespace {

// ---- Layout -------------------------------------------------------------------

// Each page as its lines, overstruck characters after a "|": "ab|1x" is the
// text "ab" with "x" struck over column 1.
std::vector<std::vector<std::string>> pages_of(std::string_view bytes, int lines = 66) {
  // The bytes are laid out with the usual eject pair, form feed and carriage return. Going through
  // the pages and lines in the order lay_out gives them keeps a whole print comparable with one
  // literal.
  std::vector<std::vector<std::string>> out;
  for (const PrintedPage& page : lay_out(bytes, "\f\r", lines)) {
    std::vector<std::string> shown;
    for (const PrintedLine& line : page) {
      std::string s = line.text;
      // A struck-over character is shown as "|", its column and its byte, in the order lay_out
      // holds them, so "abc\r__" must come out as "abc|0_|1_" and not with the columns swapped.
      for (const auto& o : line.over) s += "|" + std::to_string(o.column) + o.byte;
      shown.push_back(s);
    }
    out.push_back(shown);
  }
  return out;
}

// Each case gives the raw bytes and the full list of sheets they must become, so an extra empty
// line or sheet fails as surely as a wrong character.
TEST(PdfLayout, PrintsAsALinePrinter) {
  using Pages = std::vector<std::vector<std::string>>;
  const struct {
    const char* what;
    std::string bytes;
    Pages pages;
  } cases[] = {
      {"lines end with CR LF", "ab\r\ncd\r\n", {{"ab", "cd"}}},
      {"the eject at the end leaves no empty sheet", "ab\r\n\f\r", {{"ab"}}},
      {"the eject pair starts a sheet", "ab\f\rcd", {{"ab"}, {"cd"}}},
      {"a lone form feed too", "ab\fcd", {{"ab"}, {"cd"}}},
      {"a line feed after the eject begins the sheet with an empty line",
       "ab\f\r\r\ncd\f\r", {{"ab"}, {"", "cd"}}},
      {"a sheet of one empty line between two ejects", "ab\f\r\r\n\f\r", {{"ab"}, {}}},
      {"a carriage return strikes over the line", "abc\r__", {{"abc|0_|1_"}}},
      {"a backspace strikes over one character", "ab\b_c", {{"abc|1_"}}},
      {"the same character twice is printed once", "a\ba", {{"a"}}},
      {"a blank never erases", "abc\r  d", {{"abc|2d"}}},
      {"backspace stops at the margin", "\b\bx", {{"x"}}},
      {"a tab goes to the next multiple of 8", "a\tb", {{"a       b"}}},
      {"other control codes print nothing", "a\x1b\x07" "b", {{"ab"}}},
      {"nothing printed is no sheet", "", {}},
  };
  // EXPECT lets the remaining cases run after one has failed, and the case's description tells
  // which it was.
  for (const auto& c : cases) EXPECT_EQ(pages_of(c.bytes), c.pages) << c.what;
}

TEST(PdfLayout, PaperRunsOnToTheNextSheetPastItsLines) {
  // There is no eject in these bytes: five lines at two to a sheet fill two sheets and leave one
  // line on the third.
  EXPECT_EQ(pages_of("1\r\n2\r\n3\r\n4\r\n5", 2),
            (std::vector<std::vector<std::string>>{{"1", "2"}, {"3", "4"}, {"5"}}));
}

TEST(PdfLayout, ThePageEjectIsTheContextPair) {
  // Fields 46 and 47 may name another pair; it ends the sheet like a form feed.
  const auto pages = lay_out("ab\x1b" "Ecd", "\x1b" "E", 66);
  // This must be an ASSERT, since the next check indexes the second page and would read past the
  // end if there were only one.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1][0].text, "cd");
}

// ---- Patterns ---------------------------------------------------------------------

const std::array<char32_t, 256>& cp437() {
  // The table is built on the first call and kept for the rest of the process, so the returned
  // reference stays valid for every test.
  static const std::array<char32_t, 256> chars = code_page_characters("CP437");
  return chars;
}

TEST(PdfPattern, ItemsAreReplaced) {
  // In CP437 the byte \x9a is "Ü", which the expected names hold as the UTF-8 bytes \xc3\x9c.
  const PrintJob job{"57", "M\x9aLLER, HANS", "261223", "12/23/26", "\f\r"};
  // In these cases per_job is true just where a real %p occurs. "%n-%d.pdf" is not per job
  // although the name varies, and in "%%p.pdf" the doubled percent sign is used up first, which
  // leaves a plain "p".
  const struct {
    const char* pattern;
    const char* name;
    bool per_job;
  } cases[] = {
      {"out/%p.pdf", "out/57.pdf", true},
      {"%n-%d.pdf", "M\xc3\x9cLLER_HANS-261223.pdf", false},
      {"%p_%n.pdf", "57_M\xc3\x9cLLER_HANS.pdf", true},
      {"100%%-%d.pdf", "100%-261223.pdf", false},
      {"%%p.pdf", "%p.pdf", false},
      {"ledgers.pdf", "ledgers.pdf", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expand_pdf_pattern(c.pattern, job, cp437()), c.name) << c.pattern;
    EXPECT_EQ(pdf_pattern_per_job(c.pattern), c.per_job) << c.pattern;
  }
}

TEST(PdfPattern, UnknownItemsAndAnEmptyPatternAreErrors) {
  const PrintJob job{"57", "X", "261223", "12/23/26", "\f\r"};
  // These are no pattern at all, an item letter with no meaning, and a percent sign with nothing
  // after it.
  for (const char* pattern : {"", "out/%x.pdf", "out%"}) {
    EXPECT_THROW(expand_pdf_pattern(pattern, job, cp437()), RuntimeError) << pattern;
  }
}

TEST(PdfPattern, NamesAreMadeSafeForAFileName) {
  // The comma and the blank in "SMITH, JOHN" give one underscore, not two. A result must not begin
  // with a dot, and a name with nothing usable left becomes "patient". The bytes \xa5 and \x90 are
  // "Ñ" and "É" in CP437.
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {
      {"SMITH, JOHN", "SMITH_JOHN"},      {"O'NEIL/ANN", "O_NEIL_ANN"},
      {" ..HIDDEN ", "_.HIDDEN"},         {"", "patient"},
      {"***", "patient"},                 {"MU\xa5OZ, JOS\x90", "MU\xc3\x91OZ_JOS\xc3\x89"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_name_safe(c.name, cp437()), c.safe) << c.name;
}

// ---- Files --------------------------------------------------------------------------

const PrintJob kMuller{"57", "M\x9aLLER, HANS", "261223", "12/23/26", "\f\r"};

void print_one(PdfPrinter& printer, const std::string& pattern, const PrintJob& job,
               const std::string& text) {
  // The calls go in the order the printer is used: begin, write, end the job, end the run. Ending
  // the run as well means that a file shared by the jobs of a run is also on disk on return, not
  // just one made per job.
  printer.begin_job(pattern, job);
  printer.write(text);
  printer.end_job();
  printer.end_run();
}

class PdfFileTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so neither the files here nor changes to the
  // settings carry over to the next one.
  TempDir dir;
  Settings settings;  // as read at start
};

TEST_F(PdfFileTest, CodePageTextAndTitleReachThePdf) {
  PdfPrinter printer{settings};
  // The second line goes through the box and Greek parts of CP437: \xc4 is "─", \xb3 is "│", \xe0
  // is "α" and \xe1 is "ß". Both lines begin with a blank, which the text read back does not show.
  print_one(printer, dir.file("%p.pdf"), kMuller,
            " M.R.#     MR57   M\x9aLLER, HANS\r\n \xc4\xc4\xc4 \xb3 \xe0 \xe1\r\n\f\r");
  const std::string pdf = dir.file("57.pdf");
  // pdftotext starts each page's text at its leftmost character.
  EXPECT_EQ(command_output("pdftotext -layout " + pdf + " - 2>/dev/null"),
            "M.R.#     MR57   M\xc3\x9cLLER, HANS\n"
            "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80 \xe2\x94\x82 \xce\xb1 \xc3\x9f\n\f");
  const std::string info = command_output("pdfinfo " + pdf + " 2>/dev/null");
  // The title joins the job's name, turned into UTF-8, and its date with slashes, not the 261223
  // form that %d puts into file names.
  EXPECT_NE(info.find("Title:           M\xc3\x9cLLER, HANS 12/23/26\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << info;
  EXPECT_NE(command_output("pdffonts " + pdf).find("DejaVuSansMono"), std::string::npos);
  EXPECT_SOUND_PDF(pdf);
}

TEST_F(PdfFileTest, A4PaperAndAnotherCodePage) {
  settings.pdf_paper = "a4";
  settings.charset = "ISO-8859-1";
  PdfPrinter printer{settings};
  // The byte \xdc is "Ü" in ISO-8859-1 but the block "▄" in CP437, so the text read back shows
  // which charset was used.
  print_one(printer, dir.file("a.pdf"), kMuller, "M\xdcLLER\r\n");
  EXPECT_EQ(command_output("pdftotext " + dir.file("a.pdf") + " - 2>/dev/null"), "M\xc3\x9cLLER\n\n\f");
  EXPECT_NE(command_output("pdfinfo " + dir.file("a.pdf")).find("(A4)"), std::string::npos);
  EXPECT_SOUND_PDF(dir.file("a.pdf"));
}

TEST_F(PdfFileTest, StruckOverCharactersStandOnTheLineInTheirColumns) {
  PdfPrinter printer{settings};
  // The return goes back to column 0 and the five underscores strike over columns 0 to 4. "AB"
  // then takes columns 6 and 7, and the backspace puts the last underscore over column 7.
  print_one(printer, dir.file("%p.pdf"), kMuller, "SMITH\r_____ AB\b_\r\n");
  // Each word as pdftotext finds it: its text and the box it takes.
  const std::string words = command_output("pdftotext -bbox " + dir.file("57.pdf") + " - | grep '<word'");
  // Finds the word between its tags, then goes back to the nearest "<word" to cut out the
  // coordinates. The ">" in front keeps a search for "_" from matching the end of "_____". A word
  // that is not found gives an empty string.
  const auto box = [&](const std::string& word) {
    const size_t end = words.find(">" + word + "</word>");
    const size_t start = words.rfind("<word", end);
    return end == std::string::npos ? std::string() : words.substr(start, end - start);
  };
  EXPECT_NE(box("SMITH"), "") << words;
  // Equal strings mean that all four edges agree: same line, same first column, same width.
  EXPECT_EQ(box("_____"), box("SMITH"));
  // Only the part from xMax on is compared below, because "AB" begins one column before the
  // underscore.
  const std::string b = box("AB"), underline = box("_");
  // With an empty string the find below would return npos and substr would throw, so the test
  // stops here instead.
  ASSERT_NE(underline, "") << words;
  // The "_" ends where "AB" ends: over the "B".
  EXPECT_EQ(underline.substr(underline.find("xMax")), b.substr(b.find("xMax")));
  EXPECT_SOUND_PDF(dir.file("57.pdf"));
}

TEST_F(PdfFileTest, AJobThatPrintedNothingIsOneEmptyPage) {
  PdfPrinter printer{settings};
  // The layout of no bytes has no sheets, yet the job must still leave a file that opens with one
  // page.
  print_one(printer, dir.file("%p.pdf"), kMuller, "");
  EXPECT_NE(command_output("pdfinfo " + dir.file("57.pdf")).find("Pages:           1\n"), std::string::npos);
  EXPECT_EQ(pdf_structure_faults(dir.file("57.pdf")), "");
}

TEST_F(PdfFileTest, TheFontMayBeNamedForFontconfig) {
  settings.pdf_font = "DejaVu Sans Mono:bold";
  PdfPrinter printer{settings};
  print_one(printer, dir.file("%p.pdf"), kMuller, "M\x9aLLER\r\n");
  // The "+" ends the tag that PDF puts before the name of an embedded font subset, and the blank
  // after "Bold" rules out longer style names.
  EXPECT_NE(command_output("pdffonts " + dir.file("57.pdf")).find("+DejaVuSansMono-Bold "), std::string::npos);
  EXPECT_SOUND_PDF(dir.file("57.pdf"));
}

TEST_F(PdfFileTest, AFontNameFontconfigDoesNotKnowIsAnErrorNamingIt) {
  // fontconfig answers any name with some font: one of another family is refused.
  settings.pdf_font = "No Such Family Mono";
  PdfPrinter printer{settings};
  try {
    // The printer is built outside the try block: the font error is expected from begin_job,
    // before anything is written.
    printer.begin_job(dir.file("%p.pdf"), kMuller);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot find the PDF font No Such Family Mono (KX_PDF_FONT names a "
                                     "font file or a font fontconfig knows)");
  }
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST_F(PdfFileTest, JobsOfARunShareAFileWithoutPatientNumber) {
  PdfPrinter printer{settings};
  for (const char* patient : {"1", "2", "3"}) {
    // Only the patient number differs between the jobs, and the pattern holds no %p, so all three
    // expand to the same path.
    PrintJob job = kMuller;
    job.patient = patient;
    printer.begin_job(dir.file("run.pdf"), job);
    printer.write(std::string("LEDGER ") + patient + "\r\n\f\r");
    printer.end_job();
  }
  EXPECT_TRUE(names_in(dir.path()).empty()) << "written before the run ended";
  printer.end_run();
  // Each job keeps its own page, in the order the jobs were printed.
  EXPECT_EQ(command_output("pdftotext -layout " + dir.file("run.pdf") + " - 2>/dev/null"),
            "LEDGER 1\n\fLEDGER 2\n\fLEDGER 3\n\f");
  EXPECT_SOUND_PDF(dir.file("run.pdf"));
  // This shared file carries a general title with the date, not the name of one patient.
  EXPECT_NE(command_output("pdfinfo " + dir.file("run.pdf")).find("Title:           Patient ledgers 12/23/26"),
            std::string::npos);
  // The next run replaces the file.
  print_one(printer, dir.file("run.pdf"), kMuller, "AGAIN\r\n");
  EXPECT_EQ(command_output("pdftotext -layout " + dir.file("run.pdf") + " - 2>/dev/null"), "AGAIN\n\f");
  // The exact list also shows that no temporary file stays behind.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"run.pdf"});
}

TEST_F(PdfFileTest, AMissingFontIsAnErrorNamingIt) {
  settings.pdf_font = "/nowhere/Mono.ttf";
  PdfPrinter printer{settings};
  try {
    printer.begin_job(dir.file("%p.pdf"), kMuller);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("/nowhere/Mono.ttf"), std::string::npos) << e.what();
  }
  settings.pdf_font.clear();
  EXPECT_TRUE(names_in(dir.path()).empty());
}

TEST_F(PdfFileTest, NotAFontIsAnErrorNamingIt) {
  // The file exists and can be read, so the error has to come from its contents and not from
  // opening it.
  write_text_file(dir.file("bad.ttf"), "this is no font");
  settings.pdf_font = dir.file("bad.ttf");
  PdfPrinter printer{settings};
  try {
    printer.begin_job(dir.file("%p.pdf"), kMuller);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.file("bad.ttf")), std::string::npos) << e.what();
  }
  settings.pdf_font.clear();
}

// Runs body in a forked child and returns the error text it saw ("" none).
// The child leaves through _exit on every path.
std::string error_in_child(const std::function<void()>& body, const std::string& report) {
  // The bodies change the user id or the process limits, which could not be undone for the tests
  // that follow, so they run in a process of their own.
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::string text;
    try {
      body();
    } catch (const RuntimeError& e) {
      text = e.what();
    } catch (...) {
      text = "other exception";
    }
    // The child's memory is its own, so the text goes back through a file. It is written under
    // whatever user and limits the body left, so the report must be writable there and small.
    // _exit then keeps the child from running the parent's clean-up, such as removing the
    // temporary folder, or further tests.
    write_text_file(report, text);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal is reported here, so it cannot pass for one that saw no error.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return read_text_file(report);
}

TEST_F(PdfFileTest, AFolderThatCannotBeWrittenIsAnErrorAndHoldsNoFile) {
  const std::string folder = dir.file("locked");
  // Mode 0555 lets the folder be listed and entered but lets no file be created in it.
  ASSERT_EQ(::mkdir(folder.c_str(), 0555), 0);
  ::chmod(dir.path().c_str(), 0777);  // the report file below is written by the child
  const std::string error = error_in_child(
      [&] {
        // The superuser writes into any folder: the job runs as nobody then.
        if (::geteuid() == 0 && ::setuid(65534) != 0) throw RuntimeError("setuid failed");
        PdfPrinter printer{settings};
        print_one(printer, folder + "/%p.pdf", kMuller, "LEDGER\r\n\f\r");
      },
      dir.file("report"));
  EXPECT_EQ(error, "Cannot write PDF " + folder + "/57.pdf: Permission denied");
  EXPECT_TRUE(names_in(folder).empty());
}

TEST_F(PdfFileTest, AFullDiskLeavesTheEarlierFileWhole) {
  const std::string pdf = dir.file("57.pdf");
  write_text_file(pdf, "the earlier ledger");
  const std::string error = error_in_child(
      [&] {
        PdfPrinter printer{settings};
        // This comes before the limit is set, so that only the output of the PDF can run into it.
        printer.begin_job(dir.file("%p.pdf"), kMuller);  // the font is ready
        // A file size limit fails the write as a full disk would.
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit is 1000 bytes for any file the child writes. With SIGXFSZ ignored, a write
        // past it fails with "File too large" instead of killing the process, while the short
        // report still fits.
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        printer.write("LEDGER\r\n\f\r");
        // No end_run follows: a file with the patient number in its name is due when its job ends,
        // so the error must have come up by here.
        printer.end_job();
      },
      dir.file("report"));
  EXPECT_EQ(error, "Cannot write PDF " + pdf + ": File too large");
  EXPECT_EQ(read_text_file(pdf), "the earlier ledger");
  // "report" is the child's own message file. Any other name would be a partly written PDF left in
  // the folder.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"57.pdf", "report"}));
}

}  // namespace
}  // namespace kx::test
