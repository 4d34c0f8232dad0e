// The date, payment and doctor selections asked before ledgers are viewed or printed.
#include "screens/selections.h"

#include <string>

#include "frame/line_input.h"
#include "frame/terminal.h"
#include "ledger/dates.h"
#include "ledger/statements.h"
#include "screens/statements.h"
#include "records/file_path.h"
#include "records/layouts.h"
#include "runtime/files/files.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

// A one-letter answer, typed in either case.
std::string yes_no(Program& p, const char* prompt) { return upper_ascii(line_input(p, prompt, -1)); }

// Asks the date questions once. Returns false when the operator did not
// confirm the range, so that the questions start again.
bool ask_dates_once(Program& p) {
  p.sel.range = 0;
  p.sel.payments_excluded = 0;

  clear_from(p, 2, 0);
  move_to(p, 11, 4);
  if (yes_no(p, "Do you wish to print charges by date? ") != "Y") return true;

  clear_from_and_return(p, 11, 4);
  const std::string first = line_input(p, "Enter FIRST date: ", 6);
  clear_from_and_return(p, 12, 4);
  const std::string last = line_input(p, "Enter LAST date:  ", 6);

  p.statement(stmt::kDisplayForm);
  p.sel.period = display_form(first) + " - " + display_form(last);
  clear_from_and_return(p, 11, 4);
  p.con.print("  " + p.sel.period);
  p.con.end_line();

  move_to(p, 14, 4);
  if (yes_no(p, "Is this the correct range of dates? ") != "Y") return false;

  p.statement(stmt::kDateKey);
  p.sel.first = date_key(first);
  p.sel.last = date_key(last);
  p.sel.range = 1;

  // The prompt is written over the same words, so the cursor stands on the
  // default "Y" until the operator types.
  clear_from_and_return(p, 14, 4);
  p.con.print("Do you wish to include payments? Y");
  p.con.end_line();
  move_to(p, 14, 27);
  if (yes_no(p, "payments? ") == "N") p.sel.payments_excluded = 1;
  return true;
}

// The identifying text of doctor n: record 4n-3 of DOCTORS, opened and closed
// around the one read.
std::string doctor_text(Program& p, int doctor) {
  const auto& doctors = layout::kDoctors;
  p.statement(stmt::kOpenDoctors);
  RecordFile file = RecordFile::open_read_only(p.rt, file_path(p.ctx, doctors), doctors.reclen);
  p.statement(stmt::kReadDoctor);
  const std::string text = as_string(file.read(layout::doctors::record_of(doctor), layout::kTextFields)[0]);
  p.statement(stmt::kCloseDoctors);
  file.close();
  return text;
}

}  // namespace

void ask_date_selections(Program& p) {
  while (!ask_dates_once(p)) {
  }
}

void ask_doctor_selection(Program& p) {
  ask_date_selections(p);
  p.sel.doctor_filter = 0;
  if (p.sel.doctors == 1) return;

  clear_from(p, 2, 0);
  move_to(p, 11, 4);
  if (yes_no(p, "Do you wish to print by Doctor? ") != "Y") return;

  for (;;) {
    clear_from_and_return(p, 11, 4);
    const std::string answer = line_input(p, "Enter Doctor Number: ", -3);
    if (answer.empty()) return;
    const int doctor = to_int16(numeric_value(answer));
    if (doctor < 1 || doctor > p.sel.doctors) continue;  // asked again, no message

    const std::string text = doctor_text(p, doctor);
    clear_from_and_return(p, 11, 4);
    p.con.print(text);
    p.con.end_line();
    p.con.end_line();
    if (line_input(p, "    Is this the correct doctor? ", -1) == "N") continue;
    p.sel.doctor_filter = static_cast<int16_t>(doctor);
    return;
  }
}

LedgerSelection ledger_selection(const Selections& sel) {
  return {.range = sel.range != 0,
          .first = sel.first,
          .last = sel.last,
          .payments_excluded = sel.payments_excluded != 0};
}

}  // namespace kx
