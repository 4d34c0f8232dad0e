/*
 * Presses function keys, through line_input or straight into function_key_handler, and checks
 * which child program runs, its argument, and whether TMPV1 is left on disk. Tests that go through
 * line_input queue every key beforehand, since one call reads them to the end of the line. Tests
 * that call the handler queue only the second code, which it reads itself. The outcome is read
 * back from the fixture's runtime and p.frame.
 */
#include "frame/function_keys.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "frame/line_input.h"
#include "frame/terminal.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "tests/support/fixture.h"

namespace kx::test {
namespace {

constexpr const char* kPatientPrompt = "Enter Patient Name or Number: ";

class FunctionKeysTest : public ProgramTest {
 protected:
  // The patient prompt with the given keys: "12", the function key, "3", Enter.
  std::string patient_prompt_with(int second_code) {
    rt.type("12");
    // The key falls between "12" and "3", so an answer of "123" shows that the handler returned
    // into the same line without losing or adding text.
    rt.press_extended(second_code);
    rt.type("3\r");
    move_to(p, 11, 4);
    return line_input(p, kPatientPrompt, -20);
  }
  std::vector<Value> child_context() {
    SeqInput in = SeqInput::open(rt, "TMPV1");
    return in.read_items(kChildContextFields);
  }
  std::string dir_() const { return dir.path() + "/"; }
};

TEST_F(FunctionKeysTest, F1WritesTheContextFileAndRunsHelp) {
  // The record number is one above the patient number: 57 + 1 = 58. The file must carry both,
  // "-57" in values[12] and 58 in values[50].
  p.frame.current_record = 58;  // patient 57 is in work
  p.ctx[ctx::kPatientHandOver] = "-57";
  EXPECT_EQ(patient_prompt_with(59), "123");  // typed text stays part of the answer
  ASSERT_EQ(rt.runs.size(), 1u);
  EXPECT_EQ(rt.runs[0].program, dir_() + "KXHELP.EXE");
  EXPECT_EQ(rt.runs[0].argument, "1");
  const std::vector<Value> values = child_context();
  ASSERT_EQ(values.size(), 52u);
  EXPECT_EQ(as_string(values[0]), "123192");
  EXPECT_EQ(as_string(values[12]), "-57");
  EXPECT_EQ(as_string(values[15]), dir_());
  EXPECT_EQ(as_string(values[29]), "\x1b[2J");
  EXPECT_EQ(as_real(values[49]), 1);
  EXPECT_EQ(as_real(values[50]), 58);
  EXPECT_EQ(as_string(values[51]), kPatientPrompt);
  // One value per line.
  const std::string text = read_text_file(file("TMPV1"));
  EXPECT_TRUE(text.starts_with("\"123192\"\r\n\"\"\r\n")) << text;
  EXPECT_TRUE(text.ends_with("\r\n58\r\n\"Enter Patient Name or Number: \"\r\n")) << text;
  // The handler left -59 here; the closing Enter then replaced it with 13.
  EXPECT_EQ(p.frame.last_key, 13);
}

TEST_F(FunctionKeysTest, KeysTable) {
  struct Case {
    int second_code;
    std::string program;   // "" when nothing runs
    std::string argument;
    bool context_file;
  };
  const std::string d = dir_();
  // Second codes 59 to 68 are F1 to F10, so 64 is F6, 65 is F7 and 68 is F10. F6 goes through the
  // command interpreter, while F10 runs a program without writing TMPV1.
  const Case cases[] = {
      {64, "COMMAND.COM", "/C " + d + "VIEWLDGR 1", true},
      {65, d + "KXAS.EXE", "1", true},
      {68, d + "KXSC.EXE", "", false},
      {63, "", "", false},  // F5
      {61, "", "", false},  // F3
      {60, "", "", false},  // F2 is line input's
      {71, "", "", false},  // Home
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second_code);
    rt.runs.clear();
    // Without this, the file left by the F7 case would still be there when F10 is checked for
    // writing none.
    rt.remove_file("TMPV1");
    EXPECT_EQ(patient_prompt_with(c.second_code), "123");
    if (c.program.empty()) {
      EXPECT_TRUE(rt.runs.empty());
    } else {
      ASSERT_EQ(rt.runs.size(), 1u);
      EXPECT_EQ(rt.runs[0].program, c.program);
      EXPECT_EQ(rt.runs[0].argument, c.argument);
    }
    EXPECT_EQ(rt.file_exists("TMPV1"), c.context_file);
  }
}

TEST_F(FunctionKeysTest, HandlerLeavesMinusTheSecondCode) {
  // The list mixes keys that run a program with keys that do nothing (63, 61, 72), as last_key is
  // set for both: 59 gives -59, 72 gives -72.
  for (int code : {59, 63, 64, 65, 68, 61, 72}) {
    rt.press(code);
    function_key_handler(p, "x");
    EXPECT_EQ(p.frame.last_key, -code);
  }
}

TEST_F(FunctionKeysTest, ShellCommandWordsAreQuotedWhenTheyAreNotPlain) {
  // A bare ';' or blank would split the command in the shell. Plain words, as in KeysTable, stay
  // unquoted.
  p.ctx[ctx::kWorkstationId] = "1;x";
  p.ctx[ctx::kProgramsDir] = "/suite/my progs/";
  rt.press(64);
  function_key_handler(p, "x");
  ASSERT_EQ(rt.runs.size(), 1u);
  EXPECT_EQ(rt.runs[0].argument, "/C '/suite/my progs/VIEWLDGR' '1;x'");
}

TEST_F(FunctionKeysTest, AfterAStandaloneStartOnlyCode3Works) {
  p.frame.standalone = true;
  for (int code : {59, 64, 65, 68}) {
    rt.press(code);
    function_key_handler(p, kPatientPrompt);
    EXPECT_EQ(p.frame.last_key, 0);
  }
  EXPECT_TRUE(rt.runs.empty());
  EXPECT_FALSE(rt.file_exists("TMPV1"));
  rt.press(3);
  EXPECT_THROW(function_key_handler(p, kPatientPrompt), ProgramEnded);
}

TEST_F(FunctionKeysTest, Code3EndsAtOnceWithNothingWrittenOrRestored) {
  // With a screen marked as saved, the zero count of restores below shows that the restore was
  // skipped, not that there was nothing to restore.
  p.frame.screen_saved = true;
  rt.type("12");
  rt.press_extended(3);
  move_to(p, 11, 4);
  const std::string before_prompt = rt.console;
  EXPECT_THROW(line_input(p, kPatientPrompt, -20), ProgramEnded);
  EXPECT_EQ(rt.ended, 0);
  EXPECT_EQ(rt.screen_restores, 0);
  EXPECT_TRUE(rt.handoffs.empty());
  EXPECT_FALSE(rt.file_exists("TMPV1"));
  EXPECT_TRUE(rt.console.ends_with("12")) << rt.console;
}

TEST_F(FunctionKeysTest, FailedChildIsReportedAsExecError) {
  rt.on_run = [](const FakeRuntime::Run&) { return 2; };
  rt.type("12");
  rt.press_extended(65);
  rt.type("3\r");
  // Queued after "3\r" because the report waits until the line is finished; a report shown at once
  // would take the "3" as its acknowledging key.
  rt.type("x");  // the key that acknowledges the report
  move_to(p, 11, 4);
  EXPECT_EQ(line_input(p, kPatientPrompt, -20), "123");
  Screen s = screen();
  EXPECT_EQ(s.row(11), "    Enter Patient Name or Number: 123");
  EXPECT_EQ(s.row(12), "EXEC ERROR 2") << s.dump();
  EXPECT_EQ(rt.keys_left(), 0u);
  EXPECT_EQ(p.frame.run_result, 0);
}

TEST_F(FunctionKeysTest, ContextFileThatCannotBeCreatedFailsAtStatement61) {
  ASSERT_EQ(mkdir(file("TMPV1").c_str(), 0755), 0);  // a folder where the file belongs
  rt.press(59);
  EXPECT_THROW(function_key_handler(p, kPatientPrompt), RuntimeError);
  EXPECT_EQ(p.frame.statement, 61);
  EXPECT_TRUE(rt.runs.empty());
}

TEST_F(FunctionKeysTest, ContextFileThatCannotBeWrittenFailsAtStatement68) {
  // Counts from the writes already made, so the next one fails. The file can still be created,
  // which is why the error comes at statement 68 and not at 61.
  rt.fail_write_number = rt.writes + 1;
  rt.press(59);
  try {
    function_key_handler(p, kPatientPrompt);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("TMPV1"), std::string::npos) << e.what();
  }
  EXPECT_EQ(p.frame.statement, 68);
  EXPECT_TRUE(rt.runs.empty());
}

}  // namespace
}  // namespace kx::test
