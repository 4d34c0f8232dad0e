// The built program in a pseudo-terminal: both starts, the ways out, the
// function keys with stub programs of the suite written by the tests.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "records/context.h"
#include "runtime/files/files.h"
#include "runtime/files/posix_file.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"
#include "tests/support/pty.h"

namespace kx {
namespace {

using test::Pty;
using test::PtyCommand;
using test::read_text_file;

const std::string kProgram = std::string(KX_BINARY_DIR) + "/KXPL";
constexpr const char* kSmcup = "\x1b[?1049h";  // xterm's, the terminal the tests run
constexpr const char* kRmcup = "\x1b[?1049l";

// Values written one per line under the field list, as the suite writes them.
void write_values(const std::string& path, std::string_view fields, const std::vector<Value>& values) {
  test::FakeRuntime rt("/");
  SeqOutput out = SeqOutput::create(rt, path);
  for (size_t k = 0; k < values.size(); ++k) out.write(fields.substr(k, 1), {values[k]});
  out.close();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

class StartTest : public ::testing::Test {
 protected:
  StartTest() { test::set_test_context(ctx, dir.path()); }

  // An executable stub program of the suite in the programs folder.
  void stub(const std::string& name, const std::string& body) {
    const std::string path = dir.file(name);
    test::write_text_file(path, "#!/bin/sh\n" + body + "\n");
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }
  // The context file of a standalone start, 51 values.
  void write_context_file() { write_values(dir.file("TMPV1"), kContextFields, ctx.values(1, 51)); }
  // What a previous program hands over: fields 1 to 50.
  std::string write_handoff() {
    const std::string path = dir.file("HANDED");
    write_values(path, kContextFields.substr(0, 50), ctx.values(1, ctx::kHandedFields));
    return path;
  }
  PtyCommand command(std::vector<std::string> args) {
    return PtyCommand{kProgram, std::move(args), {}, {"KX_HANDOFF", "KX_PRINTER"}, dir.path()};
  }
  // The selection list program records the record it was handed.
  void stub_selection_list() {
    stub("KXMSLT", "cp \"$KX_HANDOFF\" '" + dir.file("mslt.in") + "'; echo \"$#\" > '" +
                       dir.file("mslt.args") + "'");
  }

  test::TempDir dir;
  ContextRecord ctx;
};

TEST_F(StartTest, HelpAndVersion) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    Pty tty(command({option}));
    EXPECT_EQ(tty.wait_exit(), 0);
    EXPECT_NE(tty.output().find("KXPL"), std::string::npos) << tty.output();
  }
}

// The usage goes to stderr when the start is refused, to stdout when asked
// for; a second argument is refused, not ignored.
TEST_F(StartTest, UsageAndRefusedArguments) {
  struct Case {
    const char* args;
    const char* out;  // what stdout holds, then the status
    const char* err;  // a line stderr holds
  } cases[] = {
      {"", "rc=2\n", "KXPL: no workstation id given\n"},
      {"1 2", "rc=2\n", "KXPL: one argument only: the workstation id\n"},
      {"-x", "rc=2\n", "KXPL: unknown option\n"},
      {"-h", "Usage: KXPL WORKSTATION\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string run = "cd '" + dir.path() + "' && env -u KX_HANDOFF '" + kProgram + "' " +
                            c.args;
    const std::string out = test::command_output(run + " 2>/dev/null; echo rc=$?");
    EXPECT_EQ(out.substr(0, std::string(c.out).size()), c.out) << out;
    const std::string err = test::command_output(run + " 2>&1 >/dev/null");
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    if (std::string(c.err).size() > 0) {
      EXPECT_NE(err.find("Usage: KXPL WORKSTATION"), std::string::npos);
    }
  }
}

TEST_F(StartTest, AStartWithoutAPracticeSaysWhereItLookedAndWhatToDo) {
  Pty tty(command({"1"}));
  ASSERT_TRUE(tty.wait_for("Press any key to end. ")) << tty.screen().dump();
  const test::Screen s = tty.screen();
  std::string all;  // the rows as one text: the report is broken between words
  for (int r = 0; r < 24; ++r) all += s.row(r) + " ";
  EXPECT_NE(all.find(" ERROR IN LINE 142"), std::string::npos) << all;
  EXPECT_NE(all.find("No context file TMPV1 (workstation 1) in " + dir.path()), std::string::npos)
      << all;
  EXPECT_NE(all.find("kxdata demo DIR"), std::string::npos) << all;
  tty.send("x");
  EXPECT_EQ(tty.wait_exit(), 1);
  // Once the screen is given back, both lines again on stderr.
  const std::string& out = tty.output();
  const size_t key = out.find("Press any key to end. ");
  EXPECT_NE(out.find("KXPL: File not found: TMPV1 ERROR IN LINE 142", key), std::string::npos);
  EXPECT_NE(out.find("KXPL: No context file TMPV1", key), std::string::npos) << out;

  // In a practice's folder without this workstation's file, the advice is
  // the one context file per workstation.
  test::write_practice(dir.path(), test::demo_practice());
  Pty second(command({"2"}));
  ASSERT_TRUE(second.wait_for("Press any key to end. ")) << second.screen().dump();
  EXPECT_NE(second.output().find("kxdata workstations N " + dir.path()), std::string::npos)
      << second.screen().dump();
  second.send("x");
  EXPECT_EQ(second.wait_exit(), 1);
}

TEST_F(StartTest, StandaloneStartGivesTheScreenBackAtTheEnd) {
  // As the parent leaves it: the start is told by the missing hand-off.
  ctx[ctx::kWorkingDate].clear();
  write_context_file();
  Pty tty(command({"1"}));
  ASSERT_TRUE(tty.wait_for("Please enter your choice: ")) << tty.screen().dump();
  EXPECT_NE(tty.output().find(kSmcup), std::string::npos);
  EXPECT_EQ(tty.output().find("UPD-3.5"), std::string::npos);
  const size_t before = tty.output().size();
  tty.send("\r");  // the main menu's empty answer: the exit path
  EXPECT_EQ(tty.wait_exit(), 0);
  EXPECT_NE(tty.output().find(kRmcup, before), std::string::npos);
  EXPECT_TRUE(tty.echo_on());
}

// A terminal without an alternate screen keeps nothing to give back: the
// program leaves it empty with the cursor at the top, not its last screen.
TEST_F(StartTest, ATerminalWithoutAnAlternateScreenIsLeftEmpty) {
  ctx[ctx::kWorkingDate].clear();
  write_context_file();
  PtyCommand cmd = command({"1"});
  cmd.env.push_back({"TERM", "dumb"});
  Pty tty(cmd);
  ASSERT_TRUE(tty.wait_for("Please enter your choice: ")) << tty.screen().dump();
  tty.send("\r");
  EXPECT_EQ(tty.wait_exit(), 0);
  EXPECT_EQ(tty.output().find(kSmcup), std::string::npos);
  const test::Screen s = tty.screen();
  for (int r = 0; r < 24; ++r) EXPECT_EQ(s.row(r), "") << s.dump();
  EXPECT_EQ(s.cursor_row(), 0);
  EXPECT_EQ(s.cursor_col(), 0);
  EXPECT_TRUE(tty.echo_on());
}

TEST_F(StartTest, StandaloneStartWithoutContextFileReportsStatement142) {
  Pty tty(command({"1"}));
  ASSERT_TRUE(tty.wait_for(" ERROR IN LINE 142"));
  tty.send("x");
  EXPECT_EQ(tty.wait_exit(), 1);
  EXPECT_TRUE(tty.echo_on());
}

TEST_F(StartTest, MissingFileIsReportedOnTheScreenThenOnStderrAfterTheRestore) {
  struct Case {
    const char* name;
    bool context_file;    // false: TMPV1 is the missing file
    const char* keys;     // typed at the main menu
    const char* statement;
  } cases[] = {
      {"context file", false, "", " ERROR IN LINE 142"},
      {"patient master", true, "1\r", " ERROR IN LINE 683"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir fresh;
    ctx = ContextRecord();
    test::set_test_context(ctx, fresh.path());
    if (c.context_file) write_values(fresh.file("TMPV1"), kContextFields, ctx.values(1, 51));
    PtyCommand cmd = command({"1"});
    cmd.dir = fresh.path();
    Pty tty(cmd);
    if (c.context_file) {
      ASSERT_TRUE(tty.wait_for("Please enter your choice: "));
      tty.send(c.keys);
    }
    ASSERT_TRUE(tty.wait_for(c.statement));
    const size_t shown = tty.output().find(c.statement);
    tty.send("x");
    EXPECT_EQ(tty.wait_exit(), 1);
    const std::string& out = tty.output();
    // After the key: the screen given back (when it was saved), then the
    // report once more as one line of its own with the program name.
    const size_t line = out.find("KXPL: ", shown);
    ASSERT_NE(line, std::string::npos) << out;
    const size_t end = out.find("\r\n", line);
    ASSERT_NE(end, std::string::npos);
    const std::string report = out.substr(line, end - line);
    EXPECT_EQ(report.substr(report.size() - std::string(c.statement).size()), c.statement) << report;
    EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
    if (c.context_file) {
      const size_t restored = out.find(kRmcup, shown);
      ASSERT_NE(restored, std::string::npos);
      EXPECT_LT(restored, line);
    }
    EXPECT_TRUE(tty.echo_on());
  }
}

TEST_F(StartTest, ChainedStartShowsTheBannerAndHandsBackToTheSelectionList) {
  ctx[ctx::kOptionCodes].clear();  // no option programs: the way out is the selection list
  const std::string handed = write_handoff();
  stub_selection_list();
  PtyCommand cmd = command({});
  cmd.env.push_back({"KX_HANDOFF", handed});
  Pty tty(cmd);
  const std::string banner = "UPD-3.5:9/22/92 ";
  ASSERT_TRUE(tty.wait_for(banner));
  const size_t shown = tty.output().find(banner) + banner.size();
  EXPECT_TRUE(test::Screen(tty.output().substr(0, shown)).has(22, 0, banner))
      << test::Screen(tty.output().substr(0, shown)).dump();
  ASSERT_TRUE(tty.wait_for("Please enter your choice: "));
  EXPECT_FALSE(posix_file_exists(handed));
  tty.send("\r");
  EXPECT_EQ(tty.wait_exit(), 0) << tty.screen().dump();
  EXPECT_EQ(tty.output().find(kSmcup), std::string::npos);
  EXPECT_EQ(read_text_file(dir.file("mslt.args")), "0\n");
  const std::vector<std::string> received = lines_of(read_text_file(dir.file("mslt.in")));
  ASSERT_EQ(received.size(), 50u);
  EXPECT_EQ(received[0], "\"123192\"");
  EXPECT_EQ(received[14], "\"1\"");
  EXPECT_EQ(received[23], "\"PL\"");
}

// The help program records its argument and the context file it found.
constexpr const char* kHelpStub =
    "echo \"$#:$1\" > help.args; cp TMPV1 help.tmpv; printf 'HELPED'";

TEST_F(StartTest, F1RunsTheHelpProgramAndEscEndsThePrompt) {
  ctx[ctx::kOptionCodes].clear();
  const std::string handed = write_handoff();
  stub_selection_list();
  stub("KXHELP.EXE", kHelpStub);
  PtyCommand cmd = command({});
  cmd.env.push_back({"KX_HANDOFF", handed});
  Pty tty(cmd);
  ASSERT_TRUE(tty.wait_for("Please enter your choice: ")) << tty.screen().dump();
  tty.send("\x1bOP");  // F1 as an xterm sends it
  ASSERT_TRUE(tty.wait_for("HELPED")) << tty.screen().dump();
  EXPECT_EQ(read_text_file(dir.file("help.args")), "1:1\n");
  const std::vector<std::string> tmpv = lines_of(read_text_file(dir.file("help.tmpv")));
  ASSERT_EQ(tmpv.size(), 52u);
  EXPECT_EQ(tmpv[14], "\"1\"");
  EXPECT_EQ(tmpv[50], "0");
  EXPECT_EQ(tmpv[51], "\"Please enter your choice: \"");
  tty.send("\x1b");  // a lone Esc: the empty answer, on to the selection list
  EXPECT_EQ(tty.wait_exit(), 0) << tty.screen().dump();
  EXPECT_TRUE(posix_file_exists(dir.file("mslt.in")));
}

TEST_F(StartTest, FunctionKeysDoNothingAfterAStandaloneStart) {
  ctx[ctx::kWorkingDate].clear();
  write_context_file();
  stub("KXHELP.EXE", kHelpStub);
  Pty tty(command({"1"}));
  ASSERT_TRUE(tty.wait_for("Please enter your choice: "));
  tty.send("\x1bOP\r");
  EXPECT_EQ(tty.wait_exit(), 0);
  EXPECT_FALSE(posix_file_exists(dir.file("help.args")));
}

}  // namespace
}  // namespace kx
