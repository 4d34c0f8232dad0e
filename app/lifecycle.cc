#include "app/lifecycle.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "frame/error_report.h"
#include "frame/line_input.h"
#include "screens/menus/menu.h"
#include "frame/statements.h"
#include "frame/terminal.h"
#include "records/file_path.h"
#include "records/layouts.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

constexpr std::string_view kBanner = "UPD-3.5:9/22/92 ";
constexpr std::string_view kErrorInLine = " ERROR IN LINE ";

// The text an error report shows; never empty, so that a report is told from a
// plain jump. Bytes of a damaged record in it show as "^[" and the like.
std::string error_text_of(const RuntimeError& e) {
  std::string text = visible_text(e.what());
  return text.empty() ? std::string("Runtime error") : text;
}

// Printer output must not swallow an error report: end the print job first,
// and the print run with it, so that what was printed reaches its file.
void printer_off_for_report(Program& p) {
  end_print_job(p);
  try {
    p.con.end_print_run();
  } catch (const RuntimeError&) {
  }
}

// The workstation id names files (TMPV, DUMY): it may hold neither "/" nor a
// NUL, and must not be empty when the context file is read by it.
// Returns the reason for refusing it, or "" when it is fine.
std::string workstation_problem(const std::string& id, bool file_needed) {
  if (id.empty() && file_needed) {
    return "No workstation id given. Start the program as: KXPL WORKSTATION";
  }
  if (id.find('/') != std::string::npos || id.find('\0') != std::string::npos) {
    return "Workstation id refused: it names the files TMPV, DUMY and TMPH, "
           "so it may not hold \"/\" or a NUL character";
  }
  // The lock record holds the id as one string field: its length byte, then the id.
  constexpr size_t kLongest = layout::kDrglock.reclen - 1;
  if (id.size() > kLongest) {
    return "Workstation id refused: the patient-file lock holds at most " +
           std::to_string(kLongest) + " characters, \"" + visible_text(id) + "\" has " +
           std::to_string(id.size());
  }
  return "";
}

[[noreturn]] void refuse_workstation(Program& p, const std::string& reason) {
  p.con.end_line();
  p.con.print(reason);
  p.con.end_line();
  end_program(p, kRefusedWorkstation);
}

// The error trap of a chained run: the error program of the suite reports the
// error from fields 4, 9, 10 and 11; when it cannot be reached the error is
// shown here and the run ends after a key.
[[noreturn]] void error_trap(Program& p, const RuntimeError& e) {
  printer_off_for_report(p);
  p.frame.error_text = error_text_of(e);
  // Field 9 travels in the hand-off file, whose strings cannot hold a double quote.
  p.ctx[ctx::kErrorText] = p.frame.error_text;
  std::replace(p.ctx[ctx::kErrorText].begin(), p.ctx[ctx::kErrorText].end(), '"', '\'');
  p.ctx[ctx::kErrorRecord] = string_form(p.frame.current_record);
  p.ctx[ctx::kErrorLookup] = string_form(p.frame.lookup_number);
  p.ctx[ctx::kErrorStatement] = to_int16(p.frame.statement);
  try {
    p.statement(stmt::kHandOffToErrorProgram);
    hand_off(p, "KXTRAP");
  } catch (const RuntimeError&) {
    // The hand-off did not take place: report here.
  }
  p.con.end_line();
  show_error_report(p, p.ctx[ctx::kErrorText] + std::string(kErrorInLine) +
                           string_form(p.ctx[ctx::kErrorStatement]));
  wait_for_key(p);
  end_program(p, kEndedAfterError);
}

// Shows a pending error (reached through the trap) and the statement number,
// and after it the advice given, with a key prompt. Returns true when one was
// shown.
bool report_pending_error(Program& p, const std::string& advice) {
  if (p.frame.error_text.empty()) return false;
  printer_off_for_report(p);
  p.con.end_line();
  show_error_report(p, p.frame.error_text + std::string(kErrorInLine) +
                           string_form(p.frame.statement));
  p.con.end_line();
  if (!advice.empty()) {
    p.con.end_line();
    show_error_report(p, visible_text(advice));  // the id may hold control characters
    p.con.end_line();
    p.con.end_line();
    p.con.print("Press any key to end. ");
  }
  wait_for_key(p);
  return true;
}

// What to do when a standalone start finds no context file: where it looked,
// what it wanted, and how to make one. "" when the file is there (it could
// not be read: the error says why).
std::string no_context_file_advice(Program& p) {
  const std::string id = p.frame.context_file_id;
  const std::string name = "TMPV" + id;
  if (p.rt.file_exists(name)) return "";
  const std::string folder = p.rt.current_folder();
  const std::string looked = "No context file " + name + " (workstation " + id + ") in " +
                             folder + ".";
  if (p.rt.file_exists(std::string(layout::kPmas.name))) {
    return looked + " The folder holds a practice: kxdata workstations N " + folder +
           " writes a context file for each of N workstations.";
  }
  return looked + " No practice is there either. Start KXPL in a practice's folder, or make one"
                  " to try with: kxdata demo DIR, then start KXPL 1 in DIR.";
}

// The exit path of a standalone run: the parent gets its screen and cursor back.
[[noreturn]] void standalone_exit(Program& p, const std::string& advice = "") {
  const bool failed = report_pending_error(p, advice);
  // A terminal without an alternate screen (TERM=dumb, vt100) cannot give the
  // parent's screen back: it is left empty, the cursor at the top, rather
  // than with this program's last screen under the parent's cursor.
  const bool given_back = !p.frame.screen_saved || p.rt.screen_kept();
  if (p.frame.screen_saved) p.rt.restore_screen();
  // Without an addressing sequence (the context record was never read) there is
  // no way to place the cursor: it stays where the report left it.
  if (!p.ctx[ctx::kCursorLeadIn].empty()) {
    if (given_back) {
      move_to(p, p.frame.saved_cursor / 256, p.frame.saved_cursor % 256);
    } else {
      clear_screen(p);
      move_to(p, 0, 0);
    }
  }
  end_program(p, failed ? kEndedAfterError : kEndedNormally);
}

// The exit path of a chained run, reached by a plain jump: the option menu
// ends the run with a hand-off. It comes back only when the operator left it
// with Esc while a patient was shown (field 13 is then emptied); a return with
// no patient shown would repeat for ever, so it goes to the selection list.
[[noreturn]] void chained_exit(Program& p) {
  for (;;) {
    p.frame.error_text.clear();
    clear_screen(p);
    const bool patient_shown = !p.ctx[ctx::kPatientHandOver].empty();
    option_menu(p);
    if (!patient_shown) return_to_selection_list(p);
  }
}

// Standalone start: the context record comes from the context file TMPV + workstation,
// whose own workstation id must then be acceptable; the parent's cursor and screen
// are saved, and the default patient is chosen.
void read_context_file(Program& p) {
  p.frame.context_file_id = p.ctx[ctx::kWorkstationId];
  p.statement(stmt::kOpenContextFile);
  SeqInput in = SeqInput::open(p.rt, "TMPV" + p.ctx[ctx::kWorkstationId]);
  p.statement(stmt::kReadContextFile);
  const std::vector<Value> values = in.read_items(kContextFields);
  p.ctx.assign(1, values);
  p.statement(stmt::kCloseContextFile);
  in.close();
  // From here on the file's own workstation id names the files (DUMY).
  const std::string problem = workstation_problem(p.ctx[ctx::kWorkstationId], false);
  if (!problem.empty()) refuse_workstation(p, problem);

  p.frame.saved_cursor = p.rt.cursor_position();
  p.rt.save_screen();
  p.frame.screen_saved = true;

  // The default patient: field 51, else the patient last handled (field 13).
  double default_record = std::fabs(p.ctx[ctx::kDefaultPatient]);
  if (default_record == 0) {
    default_record = std::fabs(numeric_value(p.ctx[ctx::kPatientHandOver])) + 1;
  }
  p.ctx[ctx::kDefaultPatient] = default_record;
  p.ctx[ctx::kPatientHandOver].clear();
}

[[noreturn]] void run_chained(Program& p) {
  try {
    move_to(p, 22, 0);
    p.con.print(kBanner);
    p.con.end_line();
    pause(p, 2);
    set_up_program_values(p);
    main_menu(p);
    chained_exit(p);
  } catch (const RuntimeError& e) {
    error_trap(p, e);
  }
}

[[noreturn]] void run_standalone(Program& p) {
  p.frame.standalone = true;
  p.ctx[ctx::kWorkstationId] = p.rt.argument();
  const std::string problem = workstation_problem(p.ctx[ctx::kWorkstationId], true);
  if (!problem.empty()) refuse_workstation(p, problem);
  std::string advice;
  try {
    read_context_file(p);
    set_up_program_values(p);
    main_menu(p);
    p.frame.error_text.clear();  // a plain jump: nothing to report
  } catch (const RuntimeError& e) {
    p.frame.error_text = error_text_of(e);
    if (p.frame.statement == stmt::kOpenContextFile.number) advice = no_context_file_advice(p);
  }
  standalone_exit(p, advice);
}

}  // namespace

void start_up(Program& p) {
  try {
    if (auto handed = p.rt.take_handoff()) p.ctx.assign(1, *handed);
  } catch (const RuntimeError& e) {
    // The record handed over cannot be read: nothing is known of the
    // workstation or its terminal, so the error is shown as plain text.
    p.con.end_line();
    show_error_report(p, error_text_of(e));
    p.con.end_line();
    wait_for_key(p);
    end_program(p, kEndedAfterError);
  }
  p.frame.error_text.clear();
  bool chained = false;
  try {
    p.rt.set_workstation(to_int16(numeric_value(p.ctx[ctx::kWorkstationId])));
    chained = p.ctx[ctx::kWorkingDate].size() == 6;
  } catch (const RuntimeError& e) {
    error_trap(p, e);
  }
  if (!chained) run_standalone(p);
  const std::string problem = workstation_problem(p.ctx[ctx::kWorkstationId], false);
  if (!problem.empty()) refuse_workstation(p, problem);
  run_chained(p);
}

void set_up_program_values(Program& p) {
  p.ctx[ctx::kProgramCode] = "PL";
  p.frame.page_capacity = page_table_capacity(p.rt.free_memory());
  p.statement(stmt::kSetUpWorkTables);
  const size_t entries = static_cast<size_t>(p.frame.page_capacity) + 1;
  p.paging.page_link.assign(entries, std::string());
  p.paging.page_balance.assign(entries, 0.0);
  p.search.text.fill(std::string());
  p.search.record.fill(0.0);
  p.search.doctor.fill(0);
  p.print.page_length = 63;

  p.frame.statement_file_present = p.rt.file_exists(file_path(p.ctx, layout::kUps));
  p.frame.notes_file_present = p.rt.file_exists(file_path(p.ctx, layout::kPtnotes));
  p.frame.note_index_present = p.rt.file_exists(file_path(p.ctx, layout::kPmas2));
  p.sel.doctors = p.ctx[ctx::kDoctors];
  p.frame.payer_suffix = p.ctx[ctx::kPayerNaming] == 0 ? "caid" : "-cal";
}

void run_to_the_end(Program& p, void (*step)(Program&)) {
  try {
    step(p);
  } catch (const EndRequested&) {
    // An end recorded while deferred that no step caught: end as it asked.
    end_program(p, kEndedAfterError);
  } catch (const RuntimeError&) {
    // Only the exit path's own terminal writes get here (the traps catch the
    // rest): the end tells the reason on stderr.
    end_program(p, kEndedAfterError);
  }
  end_program(p, kEndedNormally);
}

int page_table_capacity(int free_memory) {
  // The figure and the subtraction are 16-bit two's complement.
  const int16_t free16 = static_cast<int16_t>(free_memory);
  const int16_t rest = static_cast<int16_t>(free16 - 3000);
  const int capacity = rest / 25;
  return capacity < 0 ? 1000 : capacity;
}

}  // namespace kx
