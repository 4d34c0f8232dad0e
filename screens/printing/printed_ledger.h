#pragma once
// The printed ledger.

#include "screens/program.h"

namespace kx {

// The ledger of the patient in p.patient (and the members he heads) on
// paper, by the paper margin, drawn from the account's walk on paper
// (ledger/walk.h) under the selections in p.sel. Asks the paper prompts first unless
// p.print.prepared; an "X" there, or a Yes to the abort question, leaves "X"
// in p.frame.answer and prints nothing. Sets p.frame.action "PR" and
// p.cur.paper_margin 1; changes p.paging, p.totals, p.tx, p.note, p.patient
// (the family members), p.frame.lookup_number and p.batch's progress.
// Statements 1130 printer on, 1127 per link, 1131 when a printer write
// failed, 1132 printer off. A destination that takes the ledger as data
// (csv:, json:) gets it as screens/printing/ledger_as_data.h writes it, in place of
// the text. Throws RuntimeError of the printer, the readers
// and the family-loop guard, after leaving printer mode. The print run is
// the caller's to end.
void print_ledger(Program& p);
// The paper prompts: sets p.print.prepared, p.frame.answer (the answer) and
// p.print.page_length when the answer's whole part is 1 or more; sets p.cur.
// Throws what line_input throws.
void prepare_printer(Program& p);
// Takes every key waiting; other keys than Esc are dropped. Esc draws the
// held-back progress and asks "ABORT (Y/N)?" at the print position: "Y"
// leaves "X" in p.frame.answer, any other answer stands there as typed. Sets
// p.batch.progress_drawn false after the question.
void check_abort(Program& p);
// One line more in p.paging.line_counter; at p.print.page_length the page
// ejects (context fields 46 and 47, then a line end) and the count starts
// again at 0. Throws only what a printer write throws.
void count_line(Program& p);

}  // namespace kx
