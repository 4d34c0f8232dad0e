/*
 * Records a ledger-note change as one JSON line handed to the runtime's journal. Both recording
 * functions take the old lines from the caller and the new ones from p.note, so p.note must
 * already hold the typed text when they are called. A RuntimeError from the append ends here, as a
 * message or a report, and does not reach the caller.
 */
#include "screens/note/note_journal.h"

#include "frame/run.h"
#include "frame/terminal.h"
#include "runtime/values/error.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

constexpr int kMessageRow = 22;
constexpr int kMessagePause = 4;
constexpr size_t kMessageWidth = 79;
constexpr const char* kNotWritten = "NOTE SAVED - THE NOTE JOURNAL WAS NOT WRITTEN:";

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u >= 0x7f) {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

void append_pair(std::string& out, const std::string (&lines)[2]) {
  out += '[';
  append_json_string(out, lines[0]);
  out += ',';
  append_json_string(out, lines[1]);
  out += ']';
}

}  // namespace

std::string journal_line(std::string_view time, std::string_view workstation, double patient,
                         const std::string (&old_lines)[2], const std::string (&new_lines)[2],
                         std::string_view not_saved) {
  std::string line = "{\"time\":";
  append_json_string(line, time);
  line += ",\"workstation\":";
  append_json_string(line, workstation);
  line += ",\"patient\":" + string_form(patient) + ",\"old\":";
  append_pair(line, old_lines);
  line += ",\"new\":";
  append_pair(line, new_lines);
  // The key is left out rather than written empty, so its presence alone marks a change that was
  // not saved.
  if (!not_saved.empty()) {
    line += ",\"not_saved\":";
    append_json_string(line, not_saved);
  }
  line += '}';
  return line;
}

std::string journal_refusal(Program& p) {
  const std::string why = p.rt.journal_refusal();
  // An empty reason gets no prefix, because callers take an empty string to mean that nothing is
  // wrong.
  return why.empty() ? why : "The note journal cannot be used: " + why;
}

void journal_note_change(Program& p, double patient, const std::string& old_line1,
                         const std::string& old_line2) {
  if (!p.rt.journal_wanted()) return;
  const std::string old_lines[2] = {old_line1, old_line2};
  const std::string new_lines[2] = {p.note.line1, p.note.line2};
  try {
    p.rt.append_journal(
        journal_line(p.rt.local_time(), p.ctx[ctx::kWorkstationId], patient, old_lines, new_lines));
  } catch (const RuntimeError& e) {
    const std::string why = e.what();
    move_to(p, kMessageRow, 0);
    p.con.print(kNotWritten);
    p.con.end_line();
    p.con.print(why.substr(0, kMessageWidth));
    pause(p, kMessagePause);
    // The report carries the whole reason, which the screen line above cuts to 79 characters.
    p.rt.report_at_end("KXPL: the note journal was not written for patient " +
                        string_form(patient) + ": " + why);
  }
}

void keep_unsaved_note_change(Program& p, double patient, const std::string& old_line1,
                              const std::string& old_line2, const std::string& why) {
  const std::string old_lines[2] = {old_line1, old_line2};
  const std::string new_lines[2] = {p.note.line1, p.note.line2};
  // This wording stands only when no journal is wanted; otherwise the outcome of the append
  // replaces it.
  std::string where = "nowhere else: no journal is kept";
  if (p.rt.journal_wanted()) {
    try {
      p.rt.append_journal(journal_line(p.rt.local_time(), p.ctx[ctx::kWorkstationId], patient,
                                       old_lines, new_lines, why));
      where = "in the note journal";
    } catch (const RuntimeError& e) {
      where = std::string("nowhere else: the note journal was not written either (") + e.what() + ")";
    }
  }
  // Made whether or not the journal took the entry, so the report holds the typed lines in either
  // case.
  p.rt.report_at_end("KXPL: the note of patient " + string_form(patient) + " was NOT saved (" +
                     why + "); the lines typed were: 1) " + p.note.line1 + " 2) " + p.note.line2 +
                     "; they are kept " + where);
}

}  // namespace kx
