#include "frame/error_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/lifecycle.h"
#include "runtime/values/error.h"
#include "tests/support/fixture.h"

namespace kx::test {
namespace {

using Lines = std::vector<std::string>;

// Empty text still gives one empty line. The blank at a break may sit just past the width: "one
// two" fills width 7 and the blank after it is dropped. A piece left from a cut word shares its
// line with what follows, as "kl mn" does at width 5.
TEST(WrapWords, BreaksAtTheLastBlankThatFits) {
  struct Case {
    std::string text;
    size_t width;
    Lines lines;
  } cases[] = {
      {"", 10, {""}},
      {"short", 10, {"short"}},
      {"exactly ten", 11, {"exactly ten"}},
      {"one two three", 7, {"one two", "three"}},
      {"one two three", 8, {"one two", "three"}},
      {"ERROR IN LINE 1474", 6, {"ERROR", "IN", "LINE", "1474"}},
      {"abcdefghijkl mn", 5, {"abcde", "fghij", "kl mn"}},  // a word too long for a line is cut
      {"two  blanks", 4, {"two ", "blan", "ks"}},  // the blank at the break goes, the other stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrap_words(c.text, c.width), c.lines);
  }
}

TEST(StderrLine, OneLineWithTheProgramNameAndControlsShown) {
  EXPECT_EQ(stderr_line("Cannot open TMPV1 ERROR IN LINE 142"),
            "KXPL: Cannot open TMPV1 ERROR IN LINE 142");
  // A control character becomes a caret and the character whose code differs by 64: 27 gives ^[,
  // 13 gives ^M, 127 gives ^?. The printable "[2J" after the escape stays as it is.
  EXPECT_EQ(stderr_line("bad\x1b[2J\r\nrecord\x7f"), "KXPL: bad^[[2J^M^Jrecord^?");
}

class ErrorReportTest : public ProgramTest {};

TEST_F(ErrorReportTest, LongReportBreaksBetweenWordsOnTheScreen) {
  const std::string text =
      "Cannot open ./practice/shared/patients/PMAS: No such file or directory, "
      "while the files were opened ERROR IN LINE 1474";
  p.con.end_line();
  show_error_report(p, text);
  Screen s = screen();
  // This row has 77 characters; adding " the" would make 81, more than the 80 columns.
  EXPECT_EQ(s.row(1),
            "Cannot open ./practice/shared/patients/PMAS: No such file or directory, while")
      << s.dump();
  EXPECT_EQ(s.row(2), "the files were opened ERROR IN LINE 1474") << s.dump();
  // The copy for stderr keeps the unwrapped text, so the screen's line breaks do not reach it.
  EXPECT_EQ(rt.end_reports, Lines{"KXPL: " + text});
}

TEST_F(ErrorReportTest, MissingContextFileIsShownThenKeptForStderr) {
  p.ctx = ContextRecord();  // nothing handed over: a standalone start
  rt.arg = "1";
  rt.type("x");
  try {
    start_up(p);
  } catch (const ProgramEnded&) {
  }
  EXPECT_EQ(rt.ended, 1);
  Screen s = screen();
  EXPECT_NE(s.dump().find("TMPV1"), std::string::npos) << s.dump();
  EXPECT_NE(s.dump().find(" ERROR IN LINE 142"), std::string::npos) << s.dump();
  // The report, then where the context file was looked for and what to do.
  ASSERT_EQ(rt.end_reports.size(), 2u);
  EXPECT_EQ(rt.end_reports[0].rfind("KXPL: File not found: ", 0), 0u) << rt.end_reports[0];
  EXPECT_NE(rt.end_reports[0].find("TMPV1"), std::string::npos) << rt.end_reports[0];
  EXPECT_EQ(rt.end_reports[0].substr(rt.end_reports[0].size() - 18), " ERROR IN LINE 142");
  EXPECT_EQ(rt.end_reports[1].rfind("KXPL: No context file TMPV1 (workstation 1) in " + dir.path(), 0),
            0u)
      << rt.end_reports[1];
}

// A host whose free-memory figure cannot be had: the start-up fails when it
// sizes the page tables, before any statement number is recorded.
class FailingStepRuntime : public FakeRuntime {
 public:
  using FakeRuntime::FakeRuntime;
  int free_memory() override { throw RuntimeError("Injected fault at set-up"); }
};

TEST(ChainedErrorReport, WithoutTheErrorProgramTheReportIsShownAndKeptForStderr) {
  TempDir dir;
  FailingStepRuntime rt(dir.path());
  Program p(rt);
  set_test_context(p.ctx, dir.path());
  rt.handoff_in = p.ctx.values(1, ctx::kHandedFields);
  rt.handoff_takes_place = false;  // KXTRAP cannot be started
  rt.type("x");
  try {
    start_up(p);
  } catch (const ProgramEnded&) {
  }
  EXPECT_EQ(rt.ended, 1);
  EXPECT_NE(Screen(rt.console).dump().find("Injected fault at set-up ERROR IN LINE 0"),
            std::string::npos)
      << Screen(rt.console).dump();
  EXPECT_EQ(rt.end_reports, Lines{"KXPL: Injected fault at set-up ERROR IN LINE 0"});
}

}  // namespace
}  // namespace kx::test
