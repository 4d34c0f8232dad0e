// The printed ledger as data: the walk on paper written as CSV rows line by
// line, or read whole into a JSON document, for the printer destination.
#include "screens/printing/ledger_as_data.h"

#include <optional>
#include <string>

#include "ledger/data_forms.h"
#include "ledger/ledger_data.h"
#include "ledger/walk.h"
#include "screens/selections.h"
#include "screens/note/ledger_note.h"

namespace kx {

namespace {

// The account's CSV rows from the walk as it goes, with nothing of the
// ledger kept.
void append_walked_csv(LedgerWalk& walk, const DataContext& context, std::string& out) {
  LedgerCsvRows rows(context, walk.options().selection, out);
  for (;;) {
    walk.start_member();
    const LedgerMember m = walk.member();
    rows.start_member(m.patient, walk.account_number(), m.name);
    while (const LedgerLine* line = walk.next()) rows.line(data_line_view(*line));
    rows.member_total(walk.end_member().balance);
    for (std::string_view line : walk.note_lines())
      if (!line.empty()) rows.note(line);
    if (!walk.more_members()) break;
    walk.next_member();
  }
  const AccountEnd& end = walk.end_account();
  rows.end_account(end.total, end.aging, end.unapplied_credit, end.aging_shown,
                   statement_sent_date(end.statement_note));
}

}  // namespace

std::string ledger_as_data(Program& p, PrintForm form, PrintJob& job) {
  LedgerWalk walk(p, {.medium = LedgerMedium::kPaper,
                      .selection = ledger_selection(p.sel),
                      .load_note = [&p] { load_ledger_note(p); }});

  // Without the run's character sets (a test's console) the code page is the default one.
  const Charsets* charsets = p.con.charsets();
  std::optional<ByteForms> default_forms;
  if (!charsets) default_forms.emplace(kDefaultCodePage, "UTF-8");
  const DataContext context{.pivot = {p.print.century_pivot},
                            .utf8 = charsets ? &charsets->data_out : &*default_forms,
                            .ledger = job.patient,
                            .working_date = p.ctx[ctx::kWorkingDate]};
  // The bytes are gathered whole before the printer is on: a walk that fails
  // part way leaves nothing of the ledger in the destination.
  std::string bytes;
  bytes.reserve(8192);  // most ledgers: one allocation
  if (form == PrintForm::kCsv) {
    static const std::string head = ledger_csv_header();
    job.data_head = head;
    append_walked_csv(walk, context, bytes);
  } else {
    append_ledger_json(read_ledger_data(walk), context, bytes);
  }
  return bytes;
}

}  // namespace kx
