// The main menu, the patient prompt, the action menu and the option menu: the
// conversation with the operator between start-up and the end of the run.

#include "screens/menus/menu.h"

#include <string>
#include <string_view>

#include "frame/key_codes.h"
#include "frame/line_input.h"
#include "frame/patient_entry.h"
#include "frame/run.h"
#include "frame/statements.h"
#include "frame/terminal.h"
#include "ledger/totals.h"
#include "screens/ledger/view.h"
#include "screens/printing/batch.h"
#include "screens/header.h"
#include "screens/printing/printed_ledger.h"
#include "screens/selections.h"
#include "records/file_set.h"
#include "screens/note/ledger_note.h"
#include "records/patient_info.h"
#include "screens/menus/search.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

constexpr std::string_view kMainChoices[] = {
    "SI) SINGLE ledger.",
    "AL) Print ALL ledgers.",
    "RA) Print RANGE of ledgers.",
    "LS) Print LIST of ledgers.",
};

struct OptionLine {
  std::string_view code, text;
};
constexpr OptionLine kOptionLines[] = {
    {"PP", "PP)  Post Payments"},
    {"AC", "AC)  Add Charges"},
    {"NP", "NP)  New Patients"},
};

// Codes honoured only on workstation "1".
constexpr std::string_view kFirstStationCodes = "TR,BI,FR,PS,DI,";

void show_at(Program& p, int row, int col, std::string_view text) {
  move_to(p, row, col);
  p.con.print(text);
}

// The default patient of a standalone start: patient number and "V"; "" for none.
std::string default_entry(const Program& p) {
  if (p.ctx[ctx::kDefaultPatient] <= 1) return "";
  return string_form(p.ctx[ctx::kDefaultPatient] - 1) + "V";
}

// Shows the patient prompt; false when the operator left it empty.
bool patient_prompt(Program& p) {
  clear_from(p, 2, 0);
  move_to(p, 1, 0);
  p.con.print(repeat(' ', 25));
  p.con.end_line();
  std::string fallback = default_entry(p);
  if (!fallback.empty()) {
    // The answer field starts at column 34: the default stands in it until a key is typed.
    show_at(p, 11, 34, fallback);
    p.con.end_line();
  }
  move_to(p, 11, 4);
  p.frame.patient_entry = line_input(p, "Enter Patient Name or Number: ", -20);
  if (p.frame.last_key == key::kEsc) fallback.clear();
  if (p.frame.patient_entry.empty()) p.frame.patient_entry = fallback;
  p.ctx[ctx::kDefaultPatient] = 0;
  return !p.frame.patient_entry.empty();
}

// Reports a bad patient number and closes the file set; true when the current
// record number names a patient in use.
bool patient_in_range(Program& p) {
  const double record = p.frame.current_record;
  const double end = p.files.patient_end;
  if (record < 1 || record >= end) patient_not_found(p, "  #" + p.frame.patient_entry + "  ");
  if (record < 2 || record >= end) {
    close_patient_file_set(p);
    return false;
  }
  return true;
}

// The message for an entry that names no patient, and the file set closed.
void no_such_patient(Program& p) {
  p.frame.current_record = 0;
  patient_in_range(p);
}

void action_menu(Program& p) {
  // The patient the choice acts on: the identification lines, and the name
  // where the ledger header shows it, on rows the menu leaves empty.
  show_identification_line(p);
  show_at(p, 4, 0, p.patient.name);
  show_at(p, 9, 0, "      What do you wish to do:");
  p.con.end_line();
  p.con.end_line();
  for (std::string_view line : {"VU)  View Patient Ledger", "PR)  Print Patient Ledger"}) {
    p.con.tab(31);
    p.con.print(line);
    p.con.end_line();
  }
  if (p.frame.note_index_present) {
    p.con.tab(31);
    p.con.print("CH)  Change Ledger Note");
    p.con.end_line();
  }
  p.con.end_line();
  p.frame.action = upper_ascii(line_input(p, "    Please enter your choice: ", -2));
  if (p.frame.action == "PR" || p.frame.action == "VU") ask_date_selections(p);
}

// One patient from the patient entry: find, load, act, and leave its number in field 13.
// An entry names that patient or none: a number with anything but one action
// letter after it, or an account form whose doctor or middle number is not
// the patient's, gives the message with the entry as typed.
void handle_patient_entry(Program& p) {
  std::string& entry = p.frame.patient_entry;
  open_patient_file_set(p);
  PatientEntry named = read_patient_entry(entry);
  if (named.kind == PatientEntry::Kind::kName) {
    entry = patient_search(p, entry);
    if (entry.empty()) {
      // No choice: straight back to the prompt, no second message.
      p.frame.current_record = 1;
      patient_in_range(p);
      return;
    }
    named = read_patient_entry(entry);
  }
  if (named.kind == PatientEntry::Kind::kName || named.kind == PatientEntry::Kind::kNone ||
      (named.kind == PatientEntry::Kind::kAccount && named.middle != p.files.middle_number)) {
    no_such_patient(p);
    return;
  }
  p.frame.current_record = named.patient + 1;
  if (!patient_in_range(p)) return;

  clear_from(p, 2, 0);
  show_at(p, 11, 13, "G e t t i n g   P a t i e n t   I n f o r m a t i o n  - - ");
  reset_ledger_totals(p);
  load_patient_information(p, p.frame.current_record, 0);
  if (p.patient.skip_mark == "*" ||
      (named.kind == PatientEntry::Kind::kAccount && named.doctor != p.patient.doctor)) {
    no_such_patient(p);
    return;
  }

  const int16_t doctor = p.patient.doctor;  // a family member shown later replaces it
  switch (named.action) {
    case 'V': p.frame.action = "VU"; break;
    case 'P': p.frame.action = "PR"; break;
    case 'C': p.frame.action = "CH"; break;
    default: action_menu(p); break;
  }
  if (p.frame.action == "VU") view_ledger(p);
  if (p.frame.action == "PR") {
    print_ledger(p);
    p.con.end_print_run();  // a ledger printed on its own is a run of its own
  }
  close_patient_file_set(p);
  if (p.frame.note_index_present && p.frame.action == "CH") change_ledger_note(p);
  p.ctx[ctx::kPatientHandOver] = string_form(-(p.frame.current_record - 1));
  p.frame.handed_doctor = doctor;
  p.frame.handed_medical_record = p.patient.medical_record;
}

// Patient after patient until the patient prompt is left empty.
void single_ledgers(Program& p) {
  while (patient_prompt(p)) handle_patient_entry(p);
}

}  // namespace

void main_menu(Program& p) {
  for (;;) {
    clear_screen(p);
    show_at(p, 0, 26, "P a t i e n t   L e d g e r");
    p.con.end_line();
    show_at(p, 1, 26, "---------------------------");
    p.con.end_line();

    if (p.frame.standalone && p.ctx[ctx::kDefaultPatient] > 1) {
      p.frame.menu_choice = "SI";
      single_ledgers(p);
      continue;
    }
    if (numeric_value(p.ctx[ctx::kPatientHandOver]) > 0) {
      // A patient handed over by a chained start: its ledger at once.
      p.frame.menu_choice = "SI";
      p.frame.patient_entry = p.ctx[ctx::kPatientHandOver] + "V";
      p.ctx[ctx::kPatientHandOver].clear();
      handle_patient_entry(p);
      single_ledgers(p);
      continue;
    }

    clear_from(p, 3, 0);
    show_at(p, 7, 6, "What do you wish to do:");
    p.con.end_line();
    p.con.end_line();
    for (std::string_view line : kMainChoices) {
      p.con.tab(31);
      p.con.print(line);
      p.con.end_line();
    }
    p.con.end_line();
    p.con.tab(5);
    p.frame.menu_choice = line_input(p, "Please enter your choice: ", -20);
    p.print.prepared = false;
    p.sel.doctor_filter = 0;

    // Codes typed in lower case are taken as upper case; any other answer is a
    // patient entry as typed.
    const std::string choice = upper_ascii(p.frame.menu_choice);
    if (choice.empty()) return;
    if (choice == "SI") {
      p.frame.menu_choice = choice;
      single_ledgers(p);
    } else if (choice == "AL" || choice == "RA") {
      p.frame.menu_choice = choice;  // the batch tells AL from RA by it
      range_batch(p);
    } else if (choice == "LS") {
      list_batch(p);
    } else {
      p.frame.patient_entry = p.frame.menu_choice;
      p.frame.menu_choice = "SI";
      handle_patient_entry(p);
      single_ledgers(p);
    }
  }
}

void option_menu(Program& p) {
  p.statement(stmt::kOptionMenu);
  std::string& handed = p.ctx[ctx::kPatientHandOver];
  handed = mid(handed, 2, 5);
  if (!handed.empty()) {
    // The patient last handled, with his own doctor and M.R. number even when a
    // family member or a batch patient was loaded after him.
    p.frame.current_record = numeric_value(handed) + 1;
    p.patient.doctor = p.frame.handed_doctor;
    p.patient.medical_record = p.frame.handed_medical_record;
    show_identification_line(p);
  }

  p.cur.row = 5;
  p.cur.col = 30;
  std::string code;
  p.frame.last_key = 0;
  for (const OptionLine& option : kOptionLines) {
    if (instr(p.ctx[ctx::kOptionCodes], option.code) == 0) continue;
    p.cur.row += 2;
    move_cursor(p);
    p.con.print(option.text);
    p.con.end_line();
  }
  if (p.cur.row > 5) {
    p.cur.col = 4;
    p.cur.row += 3;
    move_cursor(p);
    p.con.print("Please enter your ");
    code = line_input(p, "choice: ", -2);
  }
  if (!handed.empty() && p.frame.last_key == key::kEsc) {
    handed.clear();
    return;
  }

  clear_screen(p);
  show_at(p, 11, 24, "A   M O M E N T   P L E A S E   ");
  if (code == "BR" || code == "CB" || code.size() != 2) return_to_selection_list(p);
  if (instr(kFirstStationCodes, code + ",") > 0 && p.ctx[ctx::kWorkstationId] != "1") {
    return_to_selection_list(p);
  }
  if (instr(p.ctx[ctx::kOptionCodes], code + ",") > 0) {
    p.ctx[ctx::kProgramCode] = code;
    p.statement(stmt::kHandOffToOption);
    hand_off(p, "KX" + code);
  }
  return_to_selection_list(p);
}

}  // namespace kx
