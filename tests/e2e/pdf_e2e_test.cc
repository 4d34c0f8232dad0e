// The built program in a pseudo-terminal printing the demonstration practice
// to the PDF printer: the PDF read back with pdftotext holds, page by page,
// the lines the text destination prints for the same ledgers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/demo_test.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"
#include "tests/support/pdf_check.h"
#include "tests/support/pty.h"

namespace kx::test {
namespace {

const std::string kKxpl = std::string(KX_BINARY_DIR) + "/KXPL";

using Page = std::vector<std::string>;

std::vector<std::string> split(const std::string& text, const std::string& end) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(end, from)) != std::string::npos; from = at + end.size())
    parts.push_back(text.substr(from, at - from));
  if (from < text.size()) parts.push_back(text.substr(from));
  return parts;
}

// A page as a reader compares it: its lines of text, trailing blanks dropped,
// and the indent every line shares taken off (the PDF's left margin is not the
// printer's). Empty lines are left out: pdftotext does not keep a run of them
// exactly.
Page comparable(const std::vector<std::string>& lines) {
  Page page;
  for (std::string line : lines) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) page.push_back(line);
  }
  size_t indent = std::string::npos;
  for (const std::string& line : page) indent = std::min(indent, line.find_first_not_of(' '));
  for (std::string& line : page) line.erase(0, indent);
  return page;
}

// The pages of a text destination's job: each ends with the page eject (form
// feed, carriage return); lines end with CR LF.
std::vector<Page> text_pages(const std::string& printed) {
  std::vector<Page> pages;
  for (const std::string& sheet : split(printed, "\f\r")) pages.push_back(comparable(split(sheet, "\r\n")));
  return pages;
}

// The pages of a PDF as pdftotext reads them (its pages end with a form
// feed), a column being the width of a character of DejaVu Sans Mono at 10
// points (1233/2048 of the size).
std::vector<Page> pdf_pages(const std::string& pdf) {
  std::vector<Page> pages;
  for (const std::string& sheet : split(command_output("pdftotext -fixed 6.0205 " + pdf + " - 2>/dev/null"), "\f"))
    pages.push_back(comparable(split(sheet, "\n")));
  return pages;
}

int pdf_page_count(const std::string& pdf) {
  const std::string info = command_output("pdfinfo " + pdf + " 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

class PdfE2eTest : public test::EndToEndTest {
 protected:
  // The same answers given to the program in-process on the same files: what
  // the text destination receives, job by job.
  std::vector<std::string> text_jobs(const std::string& keys,
                                     std::vector<PrintJob>* described = nullptr) {
    FakeRuntime rt(dir.path());
    run_in_process(rt, keys);
    if (described) *described = rt.job_descriptions;
    return rt.print_jobs;
  }

  // Runs the program with the PDF printer; each answer follows its prompt.
  void run_program(const std::string& pattern,
                   const std::vector<std::pair<std::string, std::string>>& answers) {
    Pty pty({.program = kKxpl,
             .args = {"1"},
             .env = {{"KX_PRINTER", "pdf:" + pattern}},
             .unset = {"KX_CHARSET", "KX_PDF_FONT", "KX_PDF_PAPER"},
             .dir = dir.path()});
    for (const auto& [prompt, keys] : answers) answer(pty, prompt, keys);
    ASSERT_TRUE(pty.wait_exit().has_value()) << pty.screen().dump();
  }
};

TEST_F(PdfE2eTest, ALedgerHoldsTheTextDestinationsLinesPageByPage) {
  // Page length 20 at the ready prompt: the family ledger of patient 1 fills
  // three sheets of paper.
  run_program("ledger-%p.pdf", {{"Please enter your choice: ", "1P\r"},
                                {"(X to Exit):  ", "20\r"},
                                {"Enter Patient Name or Number: ", "\r"},
                                {"Please enter your choice: ", "\r"}});
  std::vector<PrintJob> described;
  const std::vector<std::string> jobs = text_jobs("1P\r20\r\r\r", &described);
  ASSERT_EQ(jobs.size(), 1u);
  const std::vector<Page> expected = text_pages(jobs[0]);
  ASSERT_EQ(expected.size(), 3u) << "the ledger is meant to fill three sheets";

  const std::string pdf = dir.file("ledger-1.pdf");
  EXPECT_SOUND_PDF(pdf);
  EXPECT_EQ(pdf_page_count(pdf), 3);
  const std::vector<Page> pages = pdf_pages(pdf);
  ASSERT_EQ(pages.size(), expected.size());
  for (size_t k = 0; k < pages.size(); ++k) EXPECT_EQ(pages[k], expected[k]) << "page " << k + 1;
  EXPECT_NE(command_output("pdfinfo " + pdf).find("Title:           ROBERT ANDERSON " + described[0].shown_date),
            std::string::npos);
}

TEST_F(PdfE2eTest, ARangeBatchGivesAFilePerPatientWithThatPatientOnly) {
  ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0777), 0);
  run_program("out/%p.pdf", {{"Please enter your choice: ", "RA\r"},
                             {"Enter FIRST patient number: ", "1\r"},
                             {"Enter LAST patient number:  ", "5\r"},
                             {"Do you wish to print charges by date? ", "\r"},
                             {"Do you wish to print by Doctor? ", "\r"},
                             {"(X to Exit):  ", "\r"},
                             {"Please enter your choice: ", "\r"}});
  EXPECT_EQ(names_in(dir.file("out")),
            (std::vector<std::string>{"1.pdf", "2.pdf", "3.pdf", "4.pdf", "5.pdf"}));
  const std::vector<std::string> jobs = text_jobs("RA\r1\r5\r\r\r\r\r");
  ASSERT_EQ(jobs.size(), 5u);
  for (size_t k = 0; k < jobs.size(); ++k) {
    const std::string pdf = dir.file("out/" + std::to_string(k + 1) + ".pdf");
    EXPECT_SOUND_PDF(pdf);
    EXPECT_EQ(pdf_pages(pdf), text_pages(jobs[k])) << pdf;
    // Its own header and no other patient's.
    const std::string text = command_output("pdftotext -layout " + pdf + " -");
    size_t headers = 0;
    for (size_t at = text.find("PATIENT LEDGER"); at != std::string::npos;
         at = text.find("PATIENT LEDGER", at + 1))
      ++headers;
    EXPECT_EQ(headers, 1u) << pdf;
    EXPECT_NE(text.find("Patient # "), std::string::npos);
    EXPECT_NE(text.find("- " + std::to_string(k + 1) + "  "), std::string::npos) << text;
  }
}

TEST_F(PdfE2eTest, ABatchWithoutPatientNumberIsOneFileInTheOrderPrinted) {
  run_program("batch-%d.pdf", {{"Please enter your choice: ", "RA\r"},
                               {"Enter FIRST patient number: ", "1\r"},
                               {"Enter LAST patient number:  ", "5\r"},
                               {"Do you wish to print charges by date? ", "\r"},
                               {"Do you wish to print by Doctor? ", "\r"},
                               {"(X to Exit):  ", "\r"},
                               {"Please enter your choice: ", "\r"}});
  std::vector<PrintJob> described;
  std::vector<Page> expected;
  for (const std::string& job : text_jobs("RA\r1\r5\r\r\r\r\r", &described)) {
    for (const Page& page : text_pages(job)) expected.push_back(page);
  }
  ASSERT_EQ(described.size(), 5u);
  std::vector<std::string> pdfs;
  for (const std::string& name : names_in(dir.path()))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0) pdfs.push_back(name);
  EXPECT_EQ(pdfs, std::vector<std::string>{"batch-" + described[0].date + ".pdf"});
  EXPECT_EQ(pdf_pages(dir.file("batch-" + described[0].date + ".pdf")), expected);
  EXPECT_SOUND_PDF(dir.file("batch-" + described[0].date + ".pdf"));
}

}  // namespace
}  // namespace kx::test
