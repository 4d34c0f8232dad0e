/*
 * Runs start_up against a fake runtime and checks what it leaves behind: console text, hand-offs,
 * pauses, screen saves and the ending code. A test first picks its start, chain() for a context
 * handed over or standalone() for one read from a TMPV file. It then types the keys the run will
 * read, or sets a hook that throws to stop or fail the run part way. run() absorbs the expected
 * endings, and the test reads the results from rt and p. The last tests call single steps such as
 * pause directly.
 */
#include "app/lifecycle.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "frame/statements.h"
#include "records/statements.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "tests/support/fixture.h"

namespace kx::test {
namespace {

// A fake whose start-up steps can be watched or made to fail.
class ProbeRuntime : public FakeRuntime {
 public:
  using FakeRuntime::FakeRuntime;
  // Both hooks are called from inside start-up, so an exception thrown by one leaves through
  // start_up's own code, as a real failure at that point would.
  std::function<void()> on_free_memory;  // when start-up sizes the page tables
  std::function<void()> on_sleep;        // the banner's pause
  bool handoff_unreadable = false;
  std::optional<std::vector<Value>> take_handoff() override {
    if (handoff_unreadable) throw RuntimeError("Cannot read /tmp/TMPH1: Permission denied");
    return FakeRuntime::take_handoff();
  }
  int free_memory() override {
    if (on_free_memory) on_free_memory();
    return FakeRuntime::free_memory();
  }
  void sleep_ms(int ms) override {
    // The pause is counted before the hook runs, so a hook that throws does not lose it.
    FakeRuntime::sleep_ms(ms);
    if (on_sleep) on_sleep();
  }
};

// Not derived from RuntimeError, so a handler for program errors does not take the stop for a
// failure and report it.
struct Stop {};  // ends a run at the probe, before the menus

class LifecycleTest : public ::testing::Test {
 protected:
  // The context is filled in the body because it is declared last and does not exist yet while rt
  // and p are being built.
  LifecycleTest() : rt(dir.path()), p(rt) { set_test_context(context, dir.path()); }

  std::string programs() const { return dir.path() + "/"; }
  // The context record arrives with a hand-off.
  void chain() { rt.handoff_in = context.values(1, ctx::kHandedFields); }
  // The parent wrote the context file for workstation "1".
  void standalone(const std::string& id = "1") {
    // The argument and the file name must carry the same id, since start-up finds the file by it.
    rt.arg = id;
    SeqOutput out = SeqOutput::create(rt, "TMPV" + id);
    out.write(kContextFields, context.values(1, 51));
    out.close();
  }
  void stop_before_set_up() {
    // The free memory is asked for after the banner and the context are done, so those can be
    // checked without any key typed for the menus.
    rt.on_free_memory = [] { throw Stop{}; };
  }
  // Takes the two regular endings and the probe's stop. A RuntimeError is not caught here, so one
  // that escapes start_up fails the test.
  void run() {
    try {
      start_up(p);
    } catch (const HandedOff&) {
    } catch (const ProgramEnded&) {
    } catch (const Stop&) {
    }
  }
  Screen screen() const { return Screen(rt.console); }

  // The order of these members matters: rt is built from the folder's path and p from rt, and they
  // are destroyed in reverse, so the folder outlives both.
  TempDir dir;
  ProbeRuntime rt;
  Program p;
  ContextRecord context;
};

TEST_F(LifecycleTest, ChainedStartShowsTheBannerAndPausesTwoUnits) {
  context[ctx::kDelayFactor] = 3;
  chain();
  stop_before_set_up();
  run();
  EXPECT_FALSE(p.frame.standalone);
  EXPECT_EQ(rt.workstation, 1);
  // rfind from position 0 finds the text only at the very start, so nothing may be written before
  // the banner.
  EXPECT_EQ(rt.console.rfind("\x1b[23;1fUPD-3.5:9/22/92 \r\n", 0), 0u) << rt.console;
  // Two units times the delay factor 3 set above.
  EXPECT_EQ(rt.paused_ms, 6);
  EXPECT_EQ(p.ctx[ctx::kProgramCode], "PL");
  EXPECT_EQ(p.ctx[ctx::kDefaultPatient], 0);
  EXPECT_EQ(rt.screen_saves, 0);
}

TEST_F(LifecycleTest, ChainedRunLeavesThroughTheSelectionList) {
  context[ctx::kOptionCodes] = "";  // no option program may be chosen
  chain();
  rt.type("\r");       // empty answer at the main menu
  run();
  ASSERT_EQ(rt.handoffs.size(), 1u);
  EXPECT_EQ(rt.handoffs[0].program, programs() + "KXMSLT");
  // The handed fields count from 0 and the context fields from 1: fields[23] is context field 24,
  // and fields[12] is field 13, the patient hand-over, which must leave empty.
  EXPECT_EQ(as_string(rt.handoffs[0].fields[23]), "PL");
  EXPECT_EQ(as_string(rt.handoffs[0].fields[12]), "");
  EXPECT_TRUE(screen().has(10, 10, "R e t u r n i n g   t o   S e l e c t i o n   L i s t"))
      << screen().dump();
}

TEST_F(LifecycleTest, StandaloneStartReadsTheContextFileAndSavesTheScreen) {
  // A parent may write anything here: the mode comes from the start.
  context[ctx::kWorkingDate] = "";
  standalone();
  // Row times 256 plus column: row 5, column 7 is 1287.
  rt.cursor = 5 * 256 + 7;
  stop_before_set_up();
  run();
  EXPECT_TRUE(p.frame.standalone);
  EXPECT_EQ(rt.workstation, 0);
  EXPECT_EQ(p.ctx[ctx::kWorkstationId], "1");
  EXPECT_EQ(p.ctx[ctx::kProgramsDir], programs());
  EXPECT_EQ(p.ctx[ctx::kClearScreen], "\x1b[2J");
  EXPECT_EQ(p.ctx[ctx::kDelayFactor], 1);
  EXPECT_EQ(rt.screen_saves, 1);
  EXPECT_EQ(p.frame.saved_cursor, 5 * 256 + 7);
  EXPECT_EQ(rt.console.find("UPD-3.5"), std::string::npos);
  EXPECT_EQ(rt.paused_ms, 0);
}

TEST_F(LifecycleTest, StandaloneDefaultPatientComesFromFields51And13) {
  struct Case {
    std::string field13;
    double field51;
    double expected51;
  };
  // A negative field 13 names a patient, and "-57" gives the master record 57 + 1 = 58. A positive
  // "12" is passed over for field 51, whose sign is dropped, so -58 gives 58. With neither set the
  // result is 1.
  const Case cases[] = {
      {"-57", 0, 58}, {"-57", 58, 58}, {"", 58, 58}, {"12", -58, 58}, {"", 0, 1}, {"0", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field13 + " / " + std::to_string(c.field51));
    context[ctx::kWorkingDate] = "";
    context[ctx::kPatientHandOver] = c.field13;
    context[ctx::kDefaultPatient] = c.field51;
    standalone();
    // A new program for each case, so that no value set by the case before can make this one pass.
    Program q(rt);
    stop_before_set_up();
    try {
      start_up(q);
    } catch (const Stop&) {
    }
    EXPECT_EQ(q.ctx[ctx::kDefaultPatient], c.expected51);
    EXPECT_EQ(q.ctx[ctx::kPatientHandOver], "");
  }
}

TEST_F(LifecycleTest, MissingContextFileIsReportedAtStatement142) {
  rt.arg = "1";
  // The report waits for a key. That none is left afterwards shows that it did wait.
  rt.type("x");
  run();
  Screen s = screen();
  EXPECT_NE(s.dump().find("TMPV1"), std::string::npos) << s.dump();
  EXPECT_NE(s.dump().find(" ERROR IN LINE 142"), std::string::npos) << s.dump();
  EXPECT_EQ(rt.keys_left(), 0u);
  EXPECT_TRUE(rt.handoffs.empty());
  EXPECT_EQ(rt.ended, 1);
  // The failure comes before the screen is saved, so there is nothing to restore either.
  EXPECT_EQ(rt.screen_saves, 0);
  EXPECT_EQ(rt.screen_restores, 0);
}

// Bytes from data in an error text (here the workstation id in a file name)
// cannot clear the screen or ring: the report shows them visibly.
TEST_F(LifecycleTest, ControlCharactersInAnErrorTextShowVisibly) {
  rt.arg = "\x1b[2J\a\b\f";
  rt.type("x");
  run();
  EXPECT_EQ(rt.console.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(rt.console.find('\a'), std::string::npos);
  Screen s = screen();
  // A control byte shows as a caret and the character 64 above it: 27 as ^[, 7 as ^G, 8 as ^H and
  // 12 as ^L. The "[2J" after the escape is plain text and stays.
  EXPECT_NE(s.dump().find("TMPV^[[2J^G^H^L ERROR IN LINE 142"), std::string::npos)
      << s.dump();
  EXPECT_EQ(rt.ended, 1);
}

TEST_F(LifecycleTest, ShortOrGarbledContextFileIsReportedAtStatement149) {
  const char* texts[] = {
      "\"123192\"\r\n\"\"\r\n",               // 2 of 51 values
      "\"123192\r\n",                         // a quote never closed
      "",                                     // empty
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    write_text_file(dir.file("TMPV1"), text);
    // The runtime is shared by the rounds, so the console and the ending code are cleared, or an
    // earlier round's report would satisfy the checks.
    rt.console.clear();
    rt.ended.reset();
    rt.arg = "1";
    rt.type("x");
    Program q(rt);
    try {
      start_up(q);
    } catch (const ProgramEnded&) {
    }
    EXPECT_NE(Screen(rt.console).dump().find(" ERROR IN LINE 149"), std::string::npos)
        << Screen(rt.console).dump();
    EXPECT_EQ(rt.ended, 1);
    EXPECT_TRUE(rt.handoffs.empty());
    EXPECT_EQ(q.ctx[ctx::kWorkingDate], "");  // nothing of a broken file is taken over
  }
}

TEST_F(LifecycleTest, RefusedWorkstationIdEndsBeforeAnyFileIsTouched) {
  // The length 3 is given because a plain literal would end at the zero byte and leave only "a".
  // The last id has ten characters, one more than the lock can hold.
  for (std::string id : {std::string(""), std::string("../x"), std::string("a\0b", 3),
                         std::string("1234567890")}) {
    SCOPED_TRACE(id);
    rt.console.clear();
    rt.ended.reset();
    rt.arg = id;
    Program q(rt);
    try {
      start_up(q);
    } catch (const ProgramEnded&) {
    }
    EXPECT_EQ(rt.ended, 2);
    // The first letter is left out so that the match does not depend on its case.
    EXPECT_NE(rt.console.find("orkstation id"), std::string::npos) << rt.console;
    EXPECT_EQ(rt.console.find("ERROR IN LINE"), std::string::npos);
    EXPECT_EQ(rt.screen_saves, 0);
  }
  // A chained start with such an id is refused too.
  for (const char* id : {"1/2", "WORKSTATION"}) {
    SCOPED_TRACE(id);
    context[ctx::kWorkstationId] = id;
    chain();
    rt.ended.reset();
    run();
    EXPECT_EQ(rt.ended, 2);
    EXPECT_TRUE(rt.handoffs.empty());
  }
  EXPECT_NE(rt.console.find("Workstation id refused: the patient-file lock holds at most 9 "
                            "characters, \"WORKSTATION\" has 11"),
            std::string::npos)
      << rt.console;
  // Nine characters fit: the start goes on to the context file.
  rt.console.clear();
  rt.ended.reset();
  rt.arg = "123456789";
  rt.type("x");
  Program q(rt);
  try {
    start_up(q);
  } catch (const ProgramEnded&) {
  }
  // A refused id ends with 2. The 1 here, with the file's name on the console, shows that the id
  // was accepted and that the absent context file ended the run.
  EXPECT_EQ(rt.ended, 1);
  EXPECT_NE(rt.console.find("TMPV123456789"), std::string::npos) << rt.console;
}

TEST_F(LifecycleTest, WorkstationIdReadFromTheContextFileIsRefusedToo) {
  // The id in the file replaces the argument and names the lock marker file.
  context[ctx::kWorkingDate] = "";
  context[ctx::kWorkstationId] = "../x";
  // The argument "1" is acceptable by itself, so the refusal can only come from the id inside the
  // file.
  standalone("1");
  run();
  EXPECT_EQ(rt.ended, 2);
  EXPECT_NE(rt.console.find("orkstation id"), std::string::npos) << rt.console;
  EXPECT_EQ(rt.screen_saves, 0);
  EXPECT_EQ(rt.keys_left(), 0u);
}

TEST_F(LifecycleTest, UnreadableHandOffIsShownAndEndsTheRun) {
  rt.handoff_unreadable = true;
  rt.type("x");
  run();
  EXPECT_TRUE(screen().has(1, 0, "Cannot read /tmp/TMPH1: Permission denied")) << screen().dump();
  EXPECT_EQ(rt.keys_left(), 0u);
  EXPECT_EQ(rt.ended, 1);
  EXPECT_TRUE(rt.handoffs.empty());
}

TEST_F(LifecycleTest, ChainedErrorHandsTheErrorToTheErrorProgram) {
  context[ctx::kPatientHandOver] = "-57";
  context.s(22) = "kept";
  chain();
  // Set before the run so that the report has known values to carry: they arrive as the texts "58"
  // and "12" in fields[9] and fields[10].
  p.frame.current_record = 58;
  p.frame.lookup_number = 12;
  p.statement(stmt::kOpenPmas);
  // The banner's pause comes after the hand-off is taken and before the set-up, so the error has a
  // context to travel with.
  rt.on_sleep = [] { throw RuntimeError("Cannot read TRANSREC record 9: short record"); };
  run();
  ASSERT_EQ(rt.handoffs.size(), 1u);
  const auto& h = rt.handoffs[0];
  EXPECT_EQ(h.program, programs() + "KXTRAP");
  ASSERT_EQ(h.fields.size(), 50u);
  EXPECT_EQ(as_int(h.fields[3]), 683);
  EXPECT_EQ(as_string(h.fields[8]), "Cannot read TRANSREC record 9: short record");
  EXPECT_EQ(as_string(h.fields[9]), "58");
  EXPECT_EQ(as_string(h.fields[10]), "12");
  // Field 13 goes to the error program as it came, unlike the return to the selection list, which
  // empties it.
  EXPECT_EQ(as_string(h.fields[12]), "-57");
  EXPECT_EQ(as_string(h.fields[21]), "kept");
  EXPECT_EQ(as_string(h.fields[15]), programs());
  // The hand-off has moved the statement on to 1519, while the report holds 683. The failing
  // statement must therefore be noted before the hand-off sets its own.
  EXPECT_EQ(p.frame.statement, 1519);
}

TEST_F(LifecycleTest, ErrorTextWithADoubleQuoteStillReachesTheErrorProgram) {
  chain();
  rt.on_sleep = [] { throw RuntimeError("File not found: /data/\"old\"/PMAS"); };
  run();
  ASSERT_EQ(rt.handoffs.size(), 1u);
  // Each double quote arrives as a single one; the rest of the text is unchanged.
  EXPECT_EQ(as_string(rt.handoffs[0].fields[8]), "File not found: /data/'old'/PMAS");
}

TEST_F(LifecycleTest, ErrorProgramMissingShowsTheErrorAndEndsAfterAKey) {
  chain();
  p.statement(stmt::kOpenPmas);
  // The hand-off is still recorded but control comes back, so the run has to show the error
  // itself.
  rt.handoff_takes_place = false;
  rt.on_sleep = [] { throw RuntimeError("Disk full"); };
  rt.type("x");
  run();
  EXPECT_EQ(rt.handoffs.size(), 1u);
  EXPECT_NE(screen().dump().find("Disk full ERROR IN LINE 683"), std::string::npos)
      << screen().dump();
  EXPECT_EQ(rt.keys_left(), 0u);
  EXPECT_EQ(rt.ended, 1);
}

TEST_F(LifecycleTest, StandaloneErrorIsReportedThenScreenAndCursorRestored) {
  context[ctx::kWorkingDate] = "";
  standalone();
  rt.cursor = 5 * 256 + 7;
  // Fails after the screen and cursor were saved, so this error, unlike an absent context file,
  // must restore both.
  rt.on_free_memory = [this] {
    p.statement(stmt::kSetUpWorkTables);
    throw RuntimeError("Out of memory");
  };
  rt.type("x");
  run();
  EXPECT_NE(screen().dump().find("Out of memory ERROR IN LINE 161"), std::string::npos)
      << screen().dump();
  EXPECT_EQ(rt.keys_left(), 0u);
  EXPECT_EQ(rt.screen_restores, 1);
  EXPECT_TRUE(rt.console.ends_with("\x1b[6;8f")) << rt.console;  // row 5, column 7, offsets 1
  EXPECT_TRUE(rt.handoffs.empty());
  EXPECT_EQ(rt.ended, 1);
}

TEST_F(LifecycleTest, StandalonePlainExitReportsNothing) {
  context[ctx::kWorkingDate] = "";
  context[ctx::kPatientHandOver] = "";
  standalone();
  rt.type("\r");  // empty answer at the main menu
  run();
  EXPECT_EQ(rt.console.find("ERROR IN LINE"), std::string::npos) << rt.console;
  // A plain exit restores the screen as an error does, but ends with 0 and hands off to no
  // program.
  EXPECT_EQ(rt.screen_restores, 1);
  EXPECT_TRUE(rt.handoffs.empty());
  EXPECT_EQ(rt.ended, 0);
}

TEST(PageTableCapacity, SixteenBitArithmetic) {
  struct Case {
    int free, capacity;
  };
  // The values fit (free - 3000) / 25 with the fraction cut: 20000 gives 17000 / 25 = 680, and
  // 3010 gives 0. A difference below 0 gives 1000, as for 2000. For -30000 the difference wraps
  // first, -33000 + 65536 = 32536, and so counts as positive: 1301.
  const Case cases[] = {
      {20000, 680}, {3010, 0}, {2000, 1000}, {28000, 1000}, {32767, 1190}, {3000, 0},
      {-30000, 1301},  // -33000 wraps to 32536
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_table_capacity(c.free), c.capacity) << c.free;
  }
}

class SetUpTest : public ProgramTest {};

TEST_F(SetUpTest, ProgramValuesFromTheContextAndTheFiles) {
  rt.free_bytes = 20000;
  p.ctx[ctx::kProgramCode] = "XX";
  p.ctx[ctx::kDoctors] = 7;
  // An empty file is enough, as only its presence is tested.
  write_text_file(file("PTNOTES"), "");
  set_up_program_values(p);
  EXPECT_EQ(p.ctx[ctx::kProgramCode], "PL");
  EXPECT_EQ(p.frame.page_capacity, 680);
  // One entry more than the capacity, for pages 0 to 680.
  EXPECT_EQ(p.paging.page_link.size(), 681u);
  EXPECT_EQ(p.paging.page_balance.size(), 681u);
  EXPECT_FALSE(p.frame.statement_file_present);
  EXPECT_TRUE(p.frame.notes_file_present);
  EXPECT_FALSE(p.frame.note_index_present);
  EXPECT_EQ(p.sel.doctors, 7);
  EXPECT_EQ(p.print.page_length, 63);
  EXPECT_EQ(p.frame.payer_suffix, "caid");

  write_text_file(file("UPS"), "");
  write_text_file(file("PMAS2"), "");
  p.ctx[ctx::kPayerNaming] = 1;
  // The second call on the same program must look at the files again and replace the earlier
  // answers.
  set_up_program_values(p);
  EXPECT_TRUE(p.frame.statement_file_present);
  EXPECT_TRUE(p.frame.note_index_present);
  EXPECT_EQ(p.frame.payer_suffix, "-cal");
}

TEST_F(SetUpTest, PauseCountsUnitsTimesTheDelayFactor) {
  struct Case {
    int units;
    double factor;
    long ms;
  };
  // 3 x 1.5 = 4.5 pauses 4 ms, 80000 is held to 32767, the largest 16-bit value, and a negative
  // product gives no pause.
  const Case cases[] = {{2, 1, 2}, {3, 1.5, 4}, {4, 20000, 32767}, {2, -5, 0}, {0, 9, 0}};
  for (const Case& c : cases) {
    rt.paused_ms = 0;
    p.ctx[ctx::kDelayFactor] = c.factor;
    pause(p, c.units);
    EXPECT_EQ(rt.paused_ms, c.ms) << c.units << " x " << c.factor;
  }
}

TEST_F(SetUpTest, ReturnToSelectionListEndsWhenTheHandOffFails) {
  p.ctx[ctx::kPatientHandOver] = "57";
  rt.handoff_takes_place = false;
  // With no program to take over, the call must not return to its caller: it ends the run with 1,
  // after field 13 was emptied and the message shown.
  EXPECT_THROW(return_to_selection_list(p), ProgramEnded);
  ASSERT_EQ(rt.handoffs.size(), 1u);
  EXPECT_EQ(rt.handoffs[0].program, file("KXMSLT"));
  EXPECT_EQ(as_string(rt.handoffs[0].fields[12]), "");
  EXPECT_EQ(p.frame.statement, 1243);
  EXPECT_TRUE(screen().has(10, 10, "R e t u r n i n g   t o   S e l e c t i o n   L i s t   "));
  EXPECT_EQ(rt.ended, 1);
}

}  // namespace
}  // namespace kx::test
