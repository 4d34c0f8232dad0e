// The patient search: the name index first, then the master records of the
// patients above the indexed count, shown in pages of at most 13 entries.

#include "records/search.h"

#include <optional>

#include "frame/line_input.h"
#include "frame/run.h"
#include "frame/terminal.h"
#include "ledger/dates.h"
#include "records/file_path.h"
#include "records/layouts.h"
#include "records/master_reader.h"
#include "records/statements.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/text.h"

namespace kx {

namespace {

namespace ni = layout::name_index;
namespace pm = layout::pmas;

bool begins_with(std::string_view text, const std::string& name) {
  if (text.size() < name.size()) return false;
  // Most records differ in the first character: settle those without a call.
  if (!name.empty() && text[0] != name[0]) return false;
  return text.compare(0, name.size(), name) == 0;
}

void add_entry(SearchState& s, std::string text, int16_t doctor, double record) {
  ++s.count;
  s.text[s.count] = std::move(text);
  s.doctor[s.count] = doctor;
  s.record[s.count] = record;
  s.found_any = true;
}

// Adds the indexed count from CONTROL and the matches of the index group file
// after the resume line. Any failure ends the scan quietly, keeping what was found.
void index_scan(Program& p, const std::string& name) {
  SearchState& s = p.search;
  s.indexed_count = 0;
  try {
    p.statement(stmt::kOpenControl);
    SeqInput control = SeqInput::open(p.rt, file_path(p.ctx, layout::kControl));
    p.statement(stmt::kReadIndexCounts);
    for (int k = 1; k < ni::kControlValues; ++k) s.indexed_count += as_real(control.read_item('i')) - 1;
    p.statement(stmt::kReadLastIndexCount);
    s.indexed_count += as_real(control.read_item('i'));
    p.statement(stmt::kCloseControl);
    control.close();

    const std::string_view group = name.empty() ? std::string_view() : ni::group_of(name[0]);
    if (group.empty()) return;
    p.statement(stmt::kOpenIndexGroup);
    SeqInput index = SeqInput::open(p.rt, file_path(p.ctx, layout::kControl.dir, group));
    int line = 1;
    try {
      for (; line <= ni::kMaxLines; ++line) {
        p.statement(stmt::kReadIndexLine);
        const std::string text = index.read_line();
        if (line <= s.resume_line || !begins_with(text, name)) continue;
        p.statement(stmt::kTakeIndexText);
        std::string list_text = layout::get(text, ni::kText);
        p.statement(stmt::kTakeIndexDoctor);
        const int16_t doctor = to_int16(numeric_value(layout::get(text, ni::kDoctor)));
        p.statement(stmt::kStoreIndexEntry);
        add_entry(s, std::move(list_text), doctor,
                  numeric_value(layout::last(text, ni::kPatientDigits)) + 1);
        if (s.count == SearchState::kPageSize) break;
      }
    } catch (const RuntimeError&) {
      // End of the file or a read failure: reading stops at this line.
    }
    p.statement(stmt::kCloseIndexGroup);
    index.close();
    s.resume_line = line;
  } catch (const RuntimeError&) {
    // CONTROL or the group file missing or unreadable: the master scan covers the rest.
  }
}

// Scans master records from `first` below the patient end mark until the page is full.
void master_scan(Program& p, MasterBlockReader& reader, const std::string& name, double first) {
  SearchState& s = p.search;
  for (double record = first; record < p.files.patient_end; ++record) {
    p.statement(stmt::kReadMasterInScan);
    const std::string_view text = reader.text(record);
    if (begins_with(text, name)) {
      p.statement(stmt::kTakeMasterName);
      std::string list_text = layout::get(text, pm::kName) + "  ";
      p.statement(stmt::kTakeMasterDate);
      list_text += display_form(layout::get(text, pm::kListDate));
      p.statement(stmt::kTakeMasterDoctor);
      const int16_t doctor = to_int16(numeric_value(layout::get(text, pm::kDoctor)));
      p.statement(stmt::kStoreMasterEntry);
      add_entry(s, std::move(list_text), doctor, record);
    }
    s.last_master = record;
    if (s.count == SearchState::kPageSize) return;
  }
}

void show_choice_list(Program& p) {
  const SearchState& s = p.search;
  clear_from(p, 4, 0);
  move_to(p, 5, 0);
  for (int k = 1; k <= s.count; ++k) {
    p.statement(stmt::kWriteChoiceLine);
    p.con.tab(19);
    const std::string doctor = string_form(s.doctor[k]);
    if (doctor.size() < 2) p.con.print(" ");  // right-aligned in two characters
    p.con.print(doctor);
    p.con.print("-");
    p.con.print(string_form(p.files.middle_number));
    p.con.print("-");
    p.con.print(string_form(pm::patient_of(s.record[k])));
    p.con.tab(31);
    p.con.print(s.text[k]);
    p.con.end_line();
  }
  p.con.end_line();
}

}  // namespace

std::string patient_search(Program& p, const std::string& typed_name) {
  SearchState& s = p.search;
  s.count = 0;
  s.found_any = false;
  s.last_master = 0;
  s.resume_line = 0;
  s.indexed_count = 0;
  std::optional<MasterBlockReader> reader;

  for (;;) {
    s.count = 0;
    clear_from(p, 3, 0);
    move_to(p, 11, 25);
    p.con.print("- -   S E A R C H I N G   - -");

    double first = s.last_master + 1;
    bool scan = true;
    if (s.last_master <= 0) {
      index_scan(p, typed_name);
      first = s.indexed_count + 2;
      scan = s.count < SearchState::kPageSize && s.indexed_count != p.files.patient_end - 2;
    }
    if (scan && first < p.files.patient_end) {
      if (!reader) reader.emplace(p.rt, file_path(p.ctx, layout::kPmas),
                                layout::kPmas.reclen);
      master_scan(p, *reader, typed_name, first);
    }

    if (!s.found_any) {
      patient_not_found(p, "  " + typed_name + "  ");
      return "";
    }
    if (s.count == 0) return "";
    if (s.count == 1) {
      p.statement(stmt::kReturnSingleMatch);
      return string_form(pm::patient_of(s.record[1]));
    }
    show_choice_list(p);
    const std::string answer = line_input(p, "    Enter the Number of the correct patient: ", -10);
    if (upper_ascii(answer) == "X") return "";
    if (numeric_value(answer) != 0) return answer;
    if (s.count < SearchState::kPageSize) return "";
  }
}

void patient_not_found(Program& p, std::string_view text) {
  clear_from(p, 3, 0);
  clear_from_and_return(p, 10, 21);
  p.con.print("Sorry, Patient");
  p.con.print(text);
  p.con.print("does not exist");
  p.con.end_line();
  pause(p, 3);
}

}  // namespace kx
