#include "screens/menus/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/values/error.h"
#include "runtime/values/value.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"

namespace kx {
namespace {

using test::HandedOff;
using test::KeysExhausted;
using test::patient;

// 60 patients; patient 57 is SMITH, JOHN, patient 58 is deleted, patient 59 SMITH, ANN.
class MenuTest : public test::ProgramTest {
 protected:
  MenuTest() {
    std::vector<kxdata::Patient> patients = sixty_patients();
    patients[57] = test::deleted_patient();
    test::write_practice(d(), test::practice_of(patients));  // patient end mark 62
  }
  // Patients 1 to 60; 57 is SMITH, JOHN (doctor 2), 59 SMITH, ANN (doctor 4).
  static std::vector<kxdata::Patient> sixty_patients() {
    std::vector<kxdata::Patient> patients;
    for (int k = 1; k <= 60; ++k) patients.push_back(patient("PATIENT, NO" + std::to_string(k)));
    patients[56] = patient("SMITH, JOHN", 2, "010292", "MR57");
    patients[58] = patient("SMITH, ANN", 4, "020392", "MR59");
    return patients;
  }
  std::string d() const { return dir.path() + "/"; }

  // Runs the main menu with the keys; true when it returned (empty answer),
  // false when it was still waiting for a key.
  bool run_main_menu(const std::string& keys) {
    rt.type(keys);
    try {
      main_menu(p);
      return true;
    } catch (const KeysExhausted&) {
      return false;
    }
  }

  bool shown(std::string_view text) const { return rt.console.find(text) != std::string::npos; }
  // The screen as it stood right after text was written (the whole console when absent).
  std::string console_upto(std::string_view text) const {
    const size_t at = rt.console.find(text);
    return at == std::string::npos ? rt.console : rt.console.substr(0, at + text.size());
  }

  // Runs the option menu; the program handed off to (the full path), "" when
  // the menu returned, "<waiting>" when it waits for a key.
  std::string run_option_menu(const std::string& keys) {
    rt.type(keys);
    try {
      option_menu(p);
      return "";
    } catch (const HandedOff& h) {
      return h.program;
    } catch (const KeysExhausted&) {
      return "<waiting>";
    }
  }
  const Value& handed(int field) const { return rt.handoffs.back().fields.at(field - 1); }
};

TEST_F(MenuTest, MainMenuScreenAndEmptyAnswerReturns) {
  EXPECT_TRUE(run_main_menu("\r"));
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(0, 26, "P a t i e n t   L e d g e r")) << s.dump();
  EXPECT_TRUE(s.has(1, 26, "---------------------------"));
  EXPECT_TRUE(s.has(7, 6, "What do you wish to do:"));
  EXPECT_TRUE(s.has(9, 30, "SI) SINGLE ledger."));
  EXPECT_TRUE(s.has(10, 30, "AL) Print ALL ledgers."));
  EXPECT_TRUE(s.has(11, 30, "RA) Print RANGE of ledgers."));
  EXPECT_TRUE(s.has(12, 30, "LS) Print LIST of ledgers."));
  EXPECT_EQ(s.row(13), "");
  EXPECT_EQ(s.row(14), "    Please enter your choice:");
}

TEST_F(MenuTest, MainMenuClearsPrinterPreparedAndDoctorFilter) {
  p.print.prepared = true;
  p.sel.doctor_filter = 2;
  EXPECT_TRUE(run_main_menu("\r"));
  EXPECT_FALSE(p.print.prepared);
  EXPECT_EQ(p.sel.doctor_filter, 0);
}

TEST_F(MenuTest, PatientNumberAtTheMainMenuGoesStraightToTheActionMenu) {
  EXPECT_FALSE(run_main_menu("57\r"));
  test::Screen s(rt.console);
  EXPECT_FALSE(shown("Enter Patient Name or Number: "));
  EXPECT_EQ(p.frame.current_record, 58);
  EXPECT_EQ(p.frame.menu_choice, "SI");
  EXPECT_EQ(s.row(9), "      What do you wish to do:") << s.dump();
  EXPECT_TRUE(s.has(11, 30, "VU)  View Patient Ledger"));
  EXPECT_TRUE(s.has(12, 30, "PR)  Print Patient Ledger"));
  EXPECT_EQ(s.row(13), "");  // no note index: no CH
  EXPECT_EQ(s.row(14), "    Please enter your choice:");
}

TEST_F(MenuTest, ActionMenuOffersChangeNoteWithTheNoteIndex) {
  p.frame.note_index_present = true;
  EXPECT_FALSE(run_main_menu("57\r"));
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(13, 30, "CH)  Change Ledger Note")) << s.dump();
  EXPECT_EQ(s.row(15), "    Please enter your choice:");
}

TEST_F(MenuTest, OtherActionCodesCloseTheFileSetAndComeBackToThePatientPrompt) {
  EXPECT_FALSE(run_main_menu("57\rZZ\r"));
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(11, 4, "Enter Patient Name or Number: ")) << s.dump();
  EXPECT_FALSE(p.files.open);
  EXPECT_EQ(p.ctx[ctx::kPatientHandOver], "-57");
}

TEST_F(MenuTest, NumberWithPPrintsAtOnceWithoutActionMenuOrDateQuestions) {
  // The printer's ready prompt takes Enter; the patient prompt then waits.
  EXPECT_FALSE(run_main_menu("57P\r\r"));
  EXPECT_FALSE(shown("VU)  View Patient Ledger"));
  EXPECT_FALSE(shown("Do you wish to print charges by date?"));
  EXPECT_NE(rt.printed.find("PATIENT LEDGER"), std::string::npos);
  EXPECT_NE(rt.printed.find("SMITH, JOHN"), std::string::npos);
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(11, 4, "Enter Patient Name or Number: ")) << s.dump();
  EXPECT_EQ(p.ctx[ctx::kPatientHandOver], "-57");
}

TEST_F(MenuTest, ALedgerPrintedOnItsOwnIsAPrintRunOfItsOwn) {
  // The run ends once the ledger is printed, before the patient prompt asks
  // again: a PDF destination writes the ledger's file at once.
  EXPECT_FALSE(run_main_menu("57P\r\r"));
  ASSERT_EQ(rt.job_descriptions.size(), 1u);
  EXPECT_EQ(rt.job_descriptions[0].patient, "57");
  EXPECT_EQ(rt.run_ends, std::vector<size_t>{1});
}

TEST_F(MenuTest, NameAtTheMainMenuRunsTheSearch) {
  EXPECT_FALSE(run_main_menu("SMITH\r"));
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(5, 18, " 2-1-57")) << s.dump();
  EXPECT_TRUE(s.has(6, 18, " 4-1-59")) << s.dump();
}

TEST_F(MenuTest, SearchChoiceLeadsToThatPatientsActionMenu) {
  EXPECT_FALSE(run_main_menu("SI\rSMITH\r59\r"));
  EXPECT_EQ(p.frame.current_record, 60);
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(11, 30, "VU)  View Patient Ledger")) << s.dump();
}

TEST_F(MenuTest, BadPatientEntriesShowTheMessageAndComeBack) {
  struct Case {
    const char* entry;
    const char* message;  // "" for none
  } cases[] = {
      {"-3", "Sorry, Patient  #-3  does not exist"},
      {"61", "Sorry, Patient  #61  does not exist"},  // end mark 62 minus 1
      {"58", "Sorry, Patient  #58  does not exist"},  // deleted
      {"58V", "Sorry, Patient  #58V  does not exist"},
      {"NOBODY", "Sorry, Patient  NOBODY  does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    rt.console.clear();
    rt.paused_ms = 0;
    EXPECT_FALSE(run_main_menu(std::string("SI\r") + c.entry + "\r"));
    test::Screen at_message(console_upto(c.message));
    EXPECT_TRUE(at_message.has(10, 21, c.message)) << at_message.dump();
    EXPECT_EQ(rt.paused_ms, 3);
    test::Screen s(rt.console);
    EXPECT_TRUE(s.has(11, 4, "Enter Patient Name or Number: "));
    EXPECT_FALSE(p.files.open);
  }
}

// An entry names that patient or none: the account form as the screens show
// it (doctor of the patient's own record, the PMAS middle number), digits with
// one action letter in either case; anything else after a number is no patient.
TEST_F(MenuTest, AnEntrySelectsThatPatientOrNone) {
  struct Case {
    const char* entry;
    double record;        // the patient whose action menu follows; 0 for the message
  } cases[] = {
      {"2-1-57", 58}, {"02-1-57", 58}, {" 57 ", 58},
      {"2-9-57", 0},   // another middle number
      {"4-1-57", 0},   // not the doctor of patient 57's record
      {"2-1-57X", 0}, {"2-1", 0}, {"2--57", 0}, {"57ZZ", 0}, {"5E1", 0}, {"57X", 0},
      {"57.0", 0}, {"+57", 0}, {"57VV", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    rt.console.clear();
    EXPECT_FALSE(run_main_menu(std::string("SI\r") + c.entry + "\r"));
    test::Screen s(rt.console);
    if (c.record == 0) {
      const std::string message = std::string("Sorry, Patient  #") + c.entry + "  does not exist";
      test::Screen at_message(console_upto(message));
      EXPECT_TRUE(at_message.has(10, 21, message)) << at_message.dump();
      EXPECT_TRUE(s.has(11, 4, "Enter Patient Name or Number: ")) << s.dump();
      EXPECT_FALSE(p.files.open);
    } else {
      EXPECT_EQ(p.frame.current_record, c.record);
      EXPECT_TRUE(s.has(11, 30, "VU)  View Patient Ledger")) << s.dump();
    }
  }
}

TEST_F(MenuTest, TheActionMenuNamesItsPatient) {
  EXPECT_FALSE(run_main_menu("57\r"));
  test::Screen s(rt.console);
  // Row 1 as on the ledger screen: the line beside the title's rule.
  EXPECT_EQ(s.row(1), "Patient #  2-1-57         ---------------------------") << s.dump();
  EXPECT_EQ(s.row(2), "M.R. #    MR57");
  EXPECT_EQ(s.row(9), "      What do you wish to do:");
  EXPECT_EQ(s.row(14), "    Please enter your choice:");
  // Back at the patient prompt the patient is gone again.
  EXPECT_FALSE(run_main_menu("ZZ\r"));
  test::Screen back(rt.console);
  EXPECT_EQ(back.row(1), "                          ---------------------------") << back.dump();
  EXPECT_EQ(back.row(2), "");
}

TEST_F(MenuTest, CodesAndLettersTypedInLowerCase) {
  // "si" is SI; "57p" prints at once; "vu" at the action menu views, with its
  // date question answered "n".
  EXPECT_FALSE(run_main_menu("si\r57p\r\r"));
  EXPECT_NE(rt.printed.find("SMITH, JOHN"), std::string::npos);
  EXPECT_FALSE(shown("Sorry, Patient"));
  rt.console.clear();
  EXPECT_FALSE(run_main_menu("57\rvu\rn\r"));
  EXPECT_EQ(p.frame.action, "VU");
  EXPECT_TRUE(shown("No transactions") || shown("Press RETURN")) << rt.console;
}

TEST_F(MenuTest, SearchWithoutAChoiceGivesNoSecondMessage) {
  // Two SMITHs, Enter on the list: back to the patient prompt, no message at all.
  EXPECT_FALSE(run_main_menu("SI\rSMITH\r\r"));
  EXPECT_FALSE(shown("Sorry, Patient"));
  EXPECT_EQ(rt.paused_ms, 0);
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(11, 4, "Enter Patient Name or Number: ")) << s.dump();
}

TEST_F(MenuTest, EmptyPatientPromptGoesBackToTheMainMenu) {
  EXPECT_TRUE(run_main_menu("SI\r\r\r"));
  EXPECT_FALSE(p.files.open);
}

TEST_F(MenuTest, DefaultPatientOfAStandaloneStart) {
  p.frame.standalone = true;
  p.ctx[ctx::kDefaultPatient] = 58;
  EXPECT_FALSE(run_main_menu(""));
  {
    test::Screen s(rt.console);
    EXPECT_TRUE(s.has(11, 4, "Enter Patient Name or Number: 57V")) << s.dump();
    EXPECT_TRUE(s.has(11, 34, "57V"));
    EXPECT_FALSE(shown("SI) SINGLE"));
  }

  // Enter alone takes the default: patient 57's ledger at once, no action menu.
  rt.console.clear();
  run_main_menu("\r");
  EXPECT_EQ(p.frame.current_record, 58);
  EXPECT_TRUE(shown("G e t t i n g   P a t i e n t   I n f o r m a t i o n  - - "));
  EXPECT_FALSE(shown("VU)  View Patient Ledger"));
  EXPECT_EQ(p.ctx[ctx::kDefaultPatient], 0);
}

TEST_F(MenuTest, EscAtTheDefaultLeadsToTheMainMenuAndForgetsIt) {
  p.frame.standalone = true;
  p.ctx[ctx::kDefaultPatient] = 58;
  EXPECT_FALSE(run_main_menu("\x1b"));
  EXPECT_FALSE(shown("G e t t i n g"));
  EXPECT_EQ(p.ctx[ctx::kDefaultPatient], 0);
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(9, 30, "SI) SINGLE ledger.")) << s.dump();
  // The default is gone for the rest of the run.
  rt.console.clear();
  EXPECT_FALSE(run_main_menu("SI\r"));
  EXPECT_FALSE(shown("57V"));
}

TEST_F(MenuTest, ChainedStartShowsTheHandedOverPatientAtOnce) {
  p.ctx[ctx::kPatientHandOver] = "57";
  // Patient 57 has no transactions: two continue prompts of the view take
  // Enter, and the patient prompt follows.
  EXPECT_FALSE(run_main_menu("\r\r"));
  EXPECT_EQ(p.frame.patient_entry, "57V");
  EXPECT_TRUE(shown("G e t t i n g   P a t i e n t   I n f o r m a t i o n  - - "));
  EXPECT_TRUE(shown("SMITH, JOHN"));
  EXPECT_FALSE(shown("SI) SINGLE"));
  EXPECT_FALSE(shown("VU)  View Patient Ledger"));
  EXPECT_EQ(p.ctx[ctx::kPatientHandOver], "-57");
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(11, 4, "Enter Patient Name or Number: ")) << s.dump();
}

// ---- Option menu ------------------------------------------------------------

TEST_F(MenuTest, OptionMenuRowsForThreeCodes) {
  p.ctx[ctx::kPatientHandOver] = "-57";
  p.frame.current_record = 58;
  p.frame.handed_doctor = 2;  // as the flow leaves them with field 13
  p.frame.handed_medical_record = "MR57";
  p.files.middle_number = 1;
  EXPECT_EQ(run_option_menu(""), "<waiting>");
  test::Screen s(rt.console);
  EXPECT_EQ(s.row(1), "Patient #  2-1-57") << s.dump();
  EXPECT_TRUE(s.has(7, 30, "PP)  Post Payments"));
  EXPECT_TRUE(s.has(9, 30, "AC)  Add Charges"));
  EXPECT_TRUE(s.has(11, 30, "NP)  New Patients"));
  EXPECT_EQ(s.row(14), "    Please enter your choice:");
  EXPECT_EQ(s.cursor_col(), 30);
}

TEST_F(MenuTest, OptionMenuRowsForOneCode) {
  p.ctx[ctx::kOptionCodes] = "PP,";
  EXPECT_EQ(run_option_menu(""), "<waiting>");
  test::Screen s(rt.console);
  EXPECT_TRUE(s.has(7, 30, "PP)  Post Payments")) << s.dump();
  EXPECT_EQ(s.row(9), "");
  EXPECT_EQ(s.row(10), "    Please enter your choice:");
  EXPECT_EQ(s.row(1), "");  // no patient handled
}

TEST_F(MenuTest, OptionMenuWithoutCodesReturnsToTheSelectionList) {
  p.ctx[ctx::kOptionCodes] = "TR,BI,";
  EXPECT_EQ(run_option_menu(""), d() + "KXMSLT");
}

TEST_F(MenuTest, OptionCodeDecisions) {
  struct Case {
    const char* permitted;
    const char* workstation;
    const char* keys;
    const char* program;  // handed off to, after the programs directory
  } cases[] = {
      {"PP,AC,NP,", "1", "PP\r", "KXPP"},
      {"PP,AC,NP,", "1", "pp\r", "KXMSLT"},
      {"PP,AC,NP,", "1", "XY\r", "KXMSLT"},
      {"PP,AC,NP,", "1", "\r", "KXMSLT"},
      {"PP,AC,NP,", "1", "P\r", "KXMSLT"},
      {"PP,TR,", "1", "TR\r", "KXTR"},
      {"PP,TR,", "2", "TR\r", "KXMSLT"},
      {"PP,BR,", "1", "BR\r", "KXMSLT"},
      {"PP,CB,", "1", "CB\r", "KXMSLT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.permitted) + " ws " + c.workstation + " " + c.keys);
    p.ctx[ctx::kOptionCodes] = c.permitted;
    p.ctx[ctx::kWorkstationId] = c.workstation;
    p.ctx[ctx::kProgramCode] = "PL";
    p.ctx[ctx::kPatientHandOver] = "-57";
    rt.console.clear();
    EXPECT_EQ(run_option_menu(c.keys), d() + c.program);
    const std::string program = c.program;
    if (program != "KXMSLT") {
      EXPECT_EQ(as_string(handed(24)), program.substr(2));
      EXPECT_EQ(as_string(handed(13)), "57");
      EXPECT_EQ(p.frame.statement, 1236);
    }
    test::Screen s(rt.console);
    if (program != "KXMSLT") {
      EXPECT_TRUE(s.has(11, 24, "A   M O M E N T   P L E A S E")) << s.dump();
    }
  }
}

TEST_F(MenuTest, SixDigitPatientNumberIsCutToFiveDigits) {
  p.ctx[ctx::kPatientHandOver] = "-123456";
  EXPECT_EQ(run_option_menu("AC\r"), d() + "KXAC");
  EXPECT_EQ(as_string(handed(13)), "12345");
}

TEST_F(MenuTest, FailedHandOffReturnsToTheSelectionList) {
  rt.handoff_takes_place = false;
  p.ctx[ctx::kPatientHandOver] = "-57";
  rt.type("NP\r");
  EXPECT_THROW(option_menu(p), ProgramEnded);
  ASSERT_EQ(rt.handoffs.size(), 2u);
  EXPECT_EQ(rt.handoffs[0].program, d() + "KXNP");
  EXPECT_EQ(rt.handoffs[1].program, d() + "KXMSLT");
}

TEST_F(MenuTest, DeletedPatientAfterALedgerKeepsThatPatientsIdentification) {
  // Patient 57 handled (an action that does nothing), then the deleted 58 typed.
  EXPECT_TRUE(run_main_menu("57\rXX\r58\r\r\r"));
  EXPECT_EQ(p.ctx[ctx::kPatientHandOver], "-57");
  rt.console.clear();
  EXPECT_EQ(run_option_menu(""), "<waiting>");
  test::Screen s(rt.console);
  EXPECT_EQ(s.row(1), "Patient #  2-1-57") << s.dump();
  EXPECT_EQ(s.row(2), "M.R. #    MR57");
}

TEST_F(MenuTest, IdentificationIsThePatientHandedOnNotOneLoadedAfterHim) {
  // Patient 57 (doctor 2) heads a family whose member is 59 (doctor 4, MR59).
  std::vector<kxdata::Patient> patients = sixty_patients();
  patients[56].family_link = 60;
  test::write_practice(d(), test::practice_of(patients));
  p.sel.doctors = 1;  // one doctor: no doctor question in the batch
  const struct {
    const char* keys;
  } cases[] = {
      // The family ledger viewed: both "no transactions" screens, the totals.
      {"57\rVU\r\r\r\r\r\r\r"},
      // Patient 57 handled, then a range batch that prints patient 59.
      {"57\rXX\r\rRA\r59\r59\r\r\r\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    p.ctx[ctx::kPatientHandOver].clear();
    EXPECT_TRUE(run_main_menu(c.keys));
    EXPECT_EQ(p.ctx[ctx::kPatientHandOver], "-57");
    rt.console.clear();
    EXPECT_EQ(run_option_menu(""), "<waiting>");
    test::Screen s(rt.console);
    EXPECT_EQ(s.row(1), "Patient #  2-1-57") << s.dump();
    EXPECT_EQ(s.row(2), "M.R. #    MR57");
  }
}

TEST_F(MenuTest, EscWithAPatientGoesBackWithoutThePatient) {
  p.ctx[ctx::kPatientHandOver] = "-57";
  EXPECT_EQ(run_option_menu("\x1b"), "");
  EXPECT_EQ(p.ctx[ctx::kPatientHandOver], "");
  EXPECT_TRUE(rt.handoffs.empty());
  // The next pass, without a patient: Esc leads to the selection list.
  EXPECT_EQ(run_option_menu("\x1b"), d() + "KXMSLT");
}

}  // namespace
}  // namespace kx
