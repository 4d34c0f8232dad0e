// The printed ledger as data: the walk on paper, read whole, written as CSV
// rows or a JSON document to the printer destination.
#include "printing/ledger_as_data.h"

#include <string>

#include "ledger/data_forms.h"
#include "ledger/ledger_data.h"
#include "ledger/walk.h"
#include "printing/selections.h"
#include "records/ledger_note.h"

namespace kx {

std::string ledger_as_data(Program& p, PrintForm form, PrintJob& job) {
  LedgerWalk walk(p, {.medium = LedgerMedium::kPaper,
                      .selection = ledger_selection(p.sel),
                      .load_note = load_ledger_note});
  const LedgerData data = read_ledger_data(walk);

  // Without the run's character sets (a test's console) the code page is the default one.
  const Charsets* charsets = p.con.charsets();
  const ByteForms default_forms = charsets ? ByteForms() : ByteForms(kDefaultCodePage, "UTF-8");
  const DataContext context{.pivot = {p.print.century_pivot},
                            .utf8 = charsets ? &charsets->data_out : &default_forms,
                            .ledger = job.patient,
                            .working_date = p.ctx.s(1)};
  std::string bytes;
  if (form == PrintForm::kCsv) {
    job.data_head = ledger_csv_header();
    append_ledger_csv(data, context, bytes);
  } else {
    append_ledger_json(data, context, bytes);
  }
  return bytes;
}

}  // namespace kx
