// The patient search: the name index first, then the master records of the
// patients above the indexed count, shown in pages of at most 13 entries.

#include "screens/menus/search.h"

#include <optional>

#include "frame/line_input.h"
#include "frame/run.h"
#include "frame/terminal.h"
#include "ledger/dates.h"
#include "records/file_path.h"
#include "records/layouts.h"
#include "records/master_reader.h"
#include "records/statements.h"
#include "runtime/values/charset.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

namespace ni = layout::name_index;
namespace pm = layout::pmas;

// The fold of the practice's code page; ASCII letters when no character sets are set.
const CaseFold& fold_of(const Program& p) {
  static const CaseFold ascii;
  const Charsets* c = p.con.charsets();
  return c != nullptr ? c->fold : ascii;
}

// The text begins with the name, compared without regard to case: name is
// already folded, text is folded byte by byte as it is compared.
bool begins_with(std::string_view text, const std::string& name, const CaseFold& fold) {
  if (text.size() < name.size()) return false;
  // Most records differ in the first character: settle those without a loop.
  if (!name.empty() && fold.upper(static_cast<unsigned char>(text[0])) !=
                           static_cast<unsigned char>(name[0])) {
    return false;
  }
  for (size_t k = 1; k < name.size(); ++k) {
    if (fold.upper(static_cast<unsigned char>(text[k])) != static_cast<unsigned char>(name[k])) {
      return false;
    }
  }
  return true;
}

void add_entry(SearchState& s, std::string text, int16_t doctor, double record) {
  ++s.count;
  s.text[s.count] = std::move(text);
  s.doctor[s.count] = doctor;
  s.record[s.count] = record;
  s.found_any = true;
}

// The matches of one index group file after its resume line, until the page
// is full. Any failure ends the file quietly, keeping what was found.
void group_scan(Program& p, std::string_view group, const std::string& name, int& resume_line) {
  SearchState& s = p.search;
  const CaseFold& fold = fold_of(p);
  try {
    p.statement(stmt::kOpenIndexGroup);
    SeqInput index = SeqInput::open(p.rt, file_path(p.ctx, layout::kControl.dir, group));
    int line = 1;
    try {
      for (; line <= ni::kMaxLines; ++line) {
        p.statement(stmt::kReadIndexLine);
        const std::string text = index.read_line();
        if (line <= resume_line || !begins_with(text, name, fold)) continue;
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
    resume_line = line;
  } catch (const RuntimeError&) {
    // The group file missing or unreadable: the master scan covers the rest.
    resume_line = ni::kMaxLines + 1;
  }
}

// Adds the indexed count from CONTROL and the matches of the index groups
// after their resume lines: the group of the name's first character and,
// for a name that begins with a letter of another group, "WXYZ" as well,
// where the suite files names that begin with a lower-case letter. Any
// failure ends that part quietly, keeping what was found.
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
  } catch (const RuntimeError&) {
    // CONTROL missing or unreadable: the master scan covers the rest.
    return;
  }
  const std::string_view group = name.empty() ? std::string_view() : ni::group_of(name[0]);
  if (group.empty()) return;
  group_scan(p, group, name, s.resume_line);
  const std::string_view lower_case_group = ni::kGroups.back();
  if (group != lower_case_group && s.count < SearchState::kPageSize) {
    group_scan(p, lower_case_group, name, s.resume_line_lower_case);
  }
}

// Scans master records from `first` below the patient end mark until the page is full.
void master_scan(Program& p, MasterBlockReader& reader, const std::string& name, double first) {
  SearchState& s = p.search;
  const CaseFold& fold = fold_of(p);
  for (double record = first; record < p.files.patient_end; ++record) {
    p.statement(stmt::kReadMasterInScan);
    const std::string_view text = reader.text(record);
    if (begins_with(text, name, fold)) {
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

std::string patient_search(Program& p, const std::string& typed) {
  SearchState& s = p.search;
  // Both sides are compared in upper case, as the practice's code page has it.
  const std::string typed_name = fold_of(p).upper(typed);
  s.count = 0;
  s.found_any = false;
  s.last_master = 0;
  s.resume_line = 0;
  s.resume_line_lower_case = 0;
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
      patient_not_found(p, "  " + typed + "  ");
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
