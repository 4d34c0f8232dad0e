/*
 * Runs a fixed table of checks ahead of a ledger-note change and refuses the change at the first
 * one that returns a notice. Each check reads state and returns either nothing or a filled notice;
 * drawing, reporting and pausing are left to one function. The screen lines are cut to fit, while
 * the report for stderr carries the patient and the full reason.
 */
#include "screens/note/note_checks.h"

#include <string_view>

#include "frame/run.h"
#include "frame/terminal.h"
#include "records/file_path.h"
#include "records/layouts.h"
#include "screens/note/note_journal.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

// In the order they run.
constexpr NoteCheck kNoteChecks[] = {
    context_file_names_this_workstation,
    note_files_writable,
    journal_usable,
};

constexpr int kNoticeRow = 22;
constexpr int kNoticePause = 4;
constexpr size_t kNoticeWidth = 79;

double current_patient(const Program& p) {
  return layout::pmas::patient_of(p.frame.current_record);
}

// A path and what is wrong with it in one line of the notice; a long path
// keeps its end, which names the file.
std::string path_line(const std::string& path, const std::string& why) {
  const std::string tail = ": " + why;
  if (path.size() + tail.size() <= kNoticeWidth) return path + tail;
  // With the reason "read-only" the tail is 11 characters, so room is 79 - 11 - 3 = 65, and a
  // 100-character path becomes "...", its last 65 characters and the tail, 79 in all. A tail of 76
  // characters or more leaves no room for the path.
  const size_t room = kNoticeWidth > tail.size() + 3 ? kNoticeWidth - tail.size() - 3 : 0;
  return "..." + path.substr(path.size() - std::min(room, path.size())) + tail;
}

}  // namespace

bool note_change_may_start(Program& p) {
  for (NoteCheck check : kNoteChecks) {
    if (const std::optional<NoteNotice> notice = check(p)) {
      show_note_notice(p, *notice);
      return false;
    }
  }
  return true;
}

void show_note_notice(Program& p, const NoteNotice& notice) {
  clear_from_and_return(p, kNoticeRow, 0);
  p.con.print(notice.first.substr(0, kNoticeWidth));
  p.con.end_line();
  p.con.print(notice.second.substr(0, kNoticeWidth));
  // Queued before the pause, since the pause can throw EndRequested and the report would then be
  // lost.
  if (!notice.report.empty()) p.rt.report_at_end(notice.report);
  pause(p, kNoticePause);
}

std::optional<NoteNotice> context_file_names_this_workstation(Program& p) {
  const std::string& named = p.frame.context_file_id;
  const std::string& held = p.ctx[ctx::kWorkstationId];
  // Outside a standalone start the two ids are not compared and the change goes on.
  if (!p.frame.standalone || named == held) return std::nullopt;
  const std::string file = "TMPV" + named;
  NoteNotice n;
  n.first = "THE NOTE CANNOT BE CHANGED - THE CONTEXT FILE NAMES ANOTHER WORKSTATION:";
  n.second = file + " holds the id " + held + ", not " + named +
             ": write one for each with kxdata workstations";
  n.report = "KXPL: the note of patient " + string_form(current_patient(p)) +
             " was not changed: the context file " + file + " holds the workstation id " + held +
             ", not " + named + ", so this workstation would take the lock of workstation " +
             held + " as its own; kxdata workstations writes one context file for each";
  return n;
}

std::optional<NoteNotice> note_files_writable(Program& p) {
  // The last two entries stay empty with a single workstation, and the loop skips empty paths, so
  // the lock files are looked at only when several workstations share them.
  std::string files[4] = {file_path(p.ctx, layout::kPmas2), file_path(p.ctx, layout::kPtnotes)};
  if (p.ctx[ctx::kWorkstations] > 1) {
    files[2] = file_path(p.ctx, layout::kDrglock);
    files[3] = file_path(p.ctx, layout::kDrglock.dir,
                         std::string(layout::kLockMarkerPrefix) + p.ctx[ctx::kWorkstationId]);
  }
  for (const std::string& path : files) {
    if (path.empty()) continue;
    const std::string why = p.rt.write_refusal(path);
    if (why.empty()) continue;
    NoteNotice n;
    n.first = "THE NOTE CANNOT BE CHANGED - A FILE IT WRITES CANNOT BE WRITTEN:";
    n.second = path_line(path, why);
    n.report = "KXPL: the note of patient " + string_form(current_patient(p)) +
               " was not changed: " + path + " cannot be written by this user (" + why + ")";
    return n;
  }
  return std::nullopt;
}

std::optional<NoteNotice> journal_usable(Program& p) {
  const std::string why = journal_refusal(p);
  if (why.empty()) return std::nullopt;
  NoteNotice n;
  n.first = "THE NOTE CANNOT BE CHANGED - THE NOTE JOURNAL CANNOT BE USED:";
  // The bare reason is enough here, because the first line already says that the journal cannot be
  // used; the report takes the prefixed text.
  n.second = p.rt.journal_refusal();
  n.report = "KXPL: the note of patient " + string_form(current_patient(p)) +
             " was not changed: " + why;
  return n;
}

}  // namespace kx
