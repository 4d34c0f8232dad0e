// Child runs of the real host: the argument vector, the results, and the
// command interpreter's name standing for the shell.
#include "runtime/processes/processes.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace kx {
namespace {

using test::read_text_file;
using test::TempDir;
using test::write_text_file;

using Words = std::vector<std::string>;

TEST(Processes, ArgumentsOfAChildRun) {
  const struct {
    const char* program;
    const char* argument;
    Words args;
  } cases[] = {
      {"/p/VIEWLDGR", "1", {"/p/VIEWLDGR", "1"}},
      {"/p/VIEWLDGR", "a b", {"/p/VIEWLDGR", "a b"}},  // the text is one argument
      {"/p/VIEWLDGR", "", {"/p/VIEWLDGR"}},             // empty: none at all
      {"COMMAND.COM", "/C echo hi", {"/bin/sh", "-c", "echo hi"}},
      {"C:\\DOS\\command.com", "/c exit 5", {"/bin/sh", "-c", "exit 5"}},
      {"/somewhere/Command.Com", "script", {"/bin/sh", "script"}},
      {"COMMAND.COM", "", {"/bin/sh"}},
      {"COMMAND.COMX", "/C x", {"COMMAND.COMX", "/C x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.argument);
    EXPECT_EQ(child_arguments(c.program, c.argument), c.args);
  }
}

class ChildRuns : public ::testing::Test {
 protected:
  // An executable shell script in the folder; returns its path.
  std::string script(const std::string& name, const std::string& body) {
    return test::write_script(dir.file(name), body);
  }
  TempDir dir;
};

TEST_F(ChildRuns, Results) {
  const std::string args = dir.file("args");
  const std::string record = script("RECORD.EXE", "echo \"$#:$1\" > '" + args + "'");
  EXPECT_EQ(run_child(record, "1"), 0);
  EXPECT_EQ(read_text_file(args), "1:1\n");
  EXPECT_EQ(run_child(record, "a b"), 0);  // the text is one argument
  EXPECT_EQ(read_text_file(args), "1:a b\n");
  EXPECT_EQ(run_child(record, ""), 0);  // empty: no argument at all
  EXPECT_EQ(read_text_file(args), "0:\n");

  EXPECT_EQ(run_child(script("FAIL.EXE", "exit 3"), ""), 3);
  EXPECT_EQ(run_child(script("KILLED.EXE", "kill -TERM $$"), ""), 128 + SIGTERM);
  EXPECT_EQ(run_child(dir.file("MISSING.EXE"), "1"), 127);
  // A file that is not executable cannot be started either.
  write_text_file(dir.file("PLAIN.EXE"), "exit 0\n");
  EXPECT_EQ(run_child(dir.file("PLAIN.EXE"), ""), 126);
  // A script without "#!" is run by the shell.
  write_text_file(dir.file("NOHASH.EXE"), "exit 4\n");
  ASSERT_EQ(::chmod(dir.file("NOHASH.EXE").c_str(), 0755), 0);
  EXPECT_EQ(run_child(dir.file("NOHASH.EXE"), ""), 4);
}

TEST_F(ChildRuns, CommandComIsTheShell) {
  const std::string out = dir.file("out");
  EXPECT_EQ(run_child("COMMAND.COM", "/C echo hi there > '" + out + "'"), 0);
  EXPECT_EQ(read_text_file(out), "hi there\n");
  // The last path component counts, in any case.
  EXPECT_EQ(run_child("C:\\DOS\\command.com", "/C exit 5"), 5);
  EXPECT_EQ(run_child("/somewhere/Command.Com", "/C exit 6"), 6);
  // The shell key's command: a program of the programs folder with its argument.
  script("VIEWLDGR", "echo \"viewing $1\" > '" + out + "'");
  EXPECT_EQ(run_child("COMMAND.COM", "/C " + dir.path() + "/VIEWLDGR 1"), 0);
  EXPECT_EQ(read_text_file(out), "viewing 1\n");
  EXPECT_EQ(run_child("COMMAND.COM", "/C " + dir.path() + "/NOSUCH 1"), 127);
}

TEST_F(ChildRuns, TheKeyboardsSignalsReachTheChildOnly) {
  // The child gets SIGINT with its default action; this process ignores it meanwhile.
  EXPECT_EQ(run_child(script("INT.EXE", "kill -INT $PPID; kill -INT $$"), ""),
            128 + SIGINT);
}

}  // namespace
}  // namespace kx
