// Batch printing: every patient ("AL"), a range of patient numbers ("RA"), or
// the patients named in a list file ("LS").
#include "screens/printing/batch.h"

#include <cmath>
#include <string>

#include "frame/line_input.h"
#include "frame/run.h"
#include "frame/terminal.h"
#include "ledger/totals.h"
#include "screens/printing/printed_ledger.h"
#include "screens/printing/progress.h"
#include "screens/selections.h"
#include "screens/statements.h"
#include "records/file_path.h"
#include "records/file_set.h"
#include "records/layouts.h"
#include "records/patient_info.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

// Runs a batch's printing loop between the start and the end of its progress
// screen (the end also when the loop throws), then ends the print run.
// Whole ledgers to a file are gathered meanwhile and written together.
template <class Loop>
void printing_batch(Program& p, Loop loop) {
  p.rt.look_afresh();  // the first ledger sees the files as they stand now
  start_batch_progress(p);
  p.rt.gather_print_jobs(true);
  try {
    loop();
  } catch (...) {
    end_batch_progress(p);
    // The error stops the batch; what was printed before it reaches the file.
    try {
      p.rt.gather_print_jobs(false);
    } catch (const RuntimeError&) {
    }
    throw;
  }
  end_batch_progress(p);
  p.con.end_print_run();
}

// Loads the patient in master record `record` under the doctor filter and
// prints his ledger unless he is skipped. Skipped patients show nothing.
void print_record(Program& p, double record) {
  p.rt.take_change_notices();  // what other workstations changed so far is seen by this ledger
  p.batch.current = record;
  p.frame.current_record = record;
  reset_ledger_totals(p);
  load_patient_information(p, record, p.sel.doctor_filter);
  if (p.patient.skip_mark != layout::pmas::kDeleted) print_ledger(p);
}

// "RA": asks the range until it is valid. False when FIRST was left empty.
bool ask_range(Program& p) {
  const double end = p.files.patient_end;
  for (;;) {
    clear_from(p, 3, 0);
    move_to(p, 11, 4);
    const std::string first = line_input(p, "Enter FIRST patient number: ", -10);
    if (first.empty()) return false;
    p.batch.first = std::trunc(numeric_value(first)) + 1;

    clear_from_and_return(p, 12, 4);
    const std::string last = line_input(p, "Enter LAST patient number:  ", -10);
    p.batch.last = std::trunc(numeric_value(last)) + 1;
    if (p.batch.last <= 1 || p.batch.last >= end) p.batch.last = end - 1;  // to the last patient

    if (p.batch.first <= p.batch.last && p.batch.first >= 2) return true;
    p.con.print("\x07");
    p.con.end_line();
  }
}

bool refused_list_name(const std::string& name) {
  return name.find('/') != std::string::npos || name.find('*') != std::string::npos ||
         name.find(':', 2) != std::string::npos;
}

}  // namespace

void range_batch(Program& p) {
  open_patient_file_set(p);
  if (p.frame.menu_choice == "AL") {
    p.batch.first = 2;
    p.batch.last = p.files.patient_end - 1;
  } else if (!ask_range(p)) {
    close_patient_file_set(p);
    return;
  }

  ask_doctor_selection(p);
  p.frame.answer.clear();  // an "X" left by an earlier batch must not stop this one
  printing_batch(p, [&] {
    for (double record = p.batch.first; record <= p.batch.last; ++record) {
      print_record(p, record);
      if (p.frame.answer == "X") break;
    }
  });
  close_patient_file_set(p);
}

void list_search(Program& p, const std::string& name) {
  p.batch.found = 0;
  // A path or a wildcard is never searched; a drive letter ("A:") is allowed.
  if (refused_list_name(name)) return;

  p.batch.list_dir.clear();
  p.batch.found = p.rt.file_exists(name) ? 1 : 0;
  for (int field : {layout::kNotesDir, layout::kReferenceDir, layout::kPatientDir,
                    layout::kTransactionDir, layout::kControlDir}) {
    if (p.batch.found) break;
    p.batch.list_dir = p.ctx.s(field);
    p.batch.found = p.rt.file_exists(p.batch.list_dir + name) ? 1 : 0;
  }
}

void show_lists(Program& p) {
  clear_from(p, 2, 0);
  move_to(p, 6, 8);
  p.con.print("LISTS AVAILABLE TO PRINT BY:");
  p.con.end_line();
  p.con.end_line();

  int tab = 20;
  int shown = 0;
  // Three names to a line at tabs 20, 37 and 54; the tab moves to the next
  // line by itself once the print position is past it.
  auto show_if_found = [&](const std::string& name) {
    list_search(p, name);
    if (!p.batch.found) return;
    p.con.tab(tab);
    p.con.print(name);
    tab += 17;
    if (tab > 54) tab = 20;
    ++shown;
  };
  show_if_found(std::string(layout::lists::kBilling));
  show_if_found(std::string(layout::lists::kAlpha));

  // DBLIST names are shown like the two known names: only those the list
  // search finds, so the screen never offers a list that cannot be printed.
  SeqInput dblist;
  try {
    p.statement(stmt::kOpenDblist);
    dblist = SeqInput::open(p.rt, file_path(p.ctx, layout::kDblist));
  } catch (const RuntimeError&) {
    // A missing or unreadable DBLIST only removes its names.
  }
  if (dblist.is_open()) {
    try {
      for (int k = 0; k < layout::lists::kMaxDblistItems && !dblist.at_end(); ++k) {
        p.statement(stmt::kReadDblist);
        const std::string name = as_string(dblist.read_item('s'));
        if (name == layout::lists::kEmptySlot) continue;
        show_if_found(name);
      }
    } catch (const RuntimeError&) {
      // The end of the file or a read error ends the names.
    }
    p.statement(stmt::kCloseDblist);
    dblist.close();
  }

  if (shown == 0) {
    p.con.tab(20);
    p.con.print("NONE");
    p.con.end_line();
  }
  p.batch.prompt_row = 17;
  p.batch.prompt_col = 8;
}

void list_batch(Program& p) {
  clear_from(p, 2, 0);
  p.batch.prompt_row = 11;
  p.batch.prompt_col = 4;

  std::string name;
  for (;;) {
    clear_from_and_return(p, p.batch.prompt_row, p.batch.prompt_col);
    name = line_input(p, "Enter NAME of list file: ", -20);
    if (name.empty()) return;
    if (name.find("\\?") != std::string::npos) {
      show_lists(p);
      continue;
    }
    list_search(p, name);
    if (p.batch.found) break;
    p.con.end_line();
    p.con.tab(26);
    p.con.print("** NO FILE **");
    p.con.end_line();
    pause(p, 4);
    show_lists(p);
  }
  p.batch.list_name = name;

  ask_doctor_selection(p);
  open_patient_file_set(p);
  p.statement(stmt::kOpenList);
  SeqInput list = SeqInput::open(p.rt, p.batch.list_dir + name);

  // The end of the list, or an item that cannot be read, is the normal end of
  // the batch. Faults while a patient is loaded or printed go to the error
  // trap like everywhere else, so a ledger that did not print is never passed
  // over in silence.
  p.frame.answer.clear();
  printing_batch(p, [&] {
    for (long k = 0; k < layout::lists::kMaxListItems; ++k) {
      double record = 0;
      try {
        if (list.at_end()) break;
        p.statement(stmt::kReadList);
        record = std::trunc(as_real(list.read_item('r')));
      } catch (const RuntimeError&) {
        break;
      }
      if (record >= 2 && record < p.files.patient_end) print_record(p, record);
      if (p.frame.answer == "X") break;
    }
  });

  close_patient_file_set(p);
  p.statement(stmt::kCloseList);
  list.close();
}

}  // namespace kx
