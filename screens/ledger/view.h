#pragma once
// The screen ledger view and the ledger line shared with the printed ledger.

#include "screens/program.h"
#include "ledger/walk.h"

namespace kx {

// Shown in place of the ledger lines of a patient without transactions, on
// the screen and on paper.
inline constexpr const char* kNoTransactions = "N O   T R A N S A C T I O N S   O N   F I L E";

// view_ledger: the patient header, each family member's pages, then the
// family totals; an "X" at a page prompt ends it early. Reads the patient
// in p.patient and the selections in p.sel; through the account's walk
// (ledger/walk.h) changes p.totals, p.tx, p.note (loaded per member),
// p.patient (each family member in turn) and p.frame.lookup_number; changes
// p.paging and p.cur; p.frame.answer is "" at the end. Statements 972, 1004,
// 1016, 1017, 1058, the readers', 949 at the end. Throws RuntimeError of the
// readers (a damaged chain, a file error) and of the family-loop guard.
void view_ledger(Program& p);

// One ledger line at the active output, by print columns plus
// p.cur.paper_margin: a date span on two lines. Draws only: the line's
// running balance, mark and doctor come from the walk. Records statement 192
// first; sets p.cur.col. Throws only what an output write throws.
void print_ledger_line(Program& p, const LedgerLine& line);

}  // namespace kx
