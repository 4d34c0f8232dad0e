#pragma once
// The screen ledger view and the ledger line shared with the printed ledger.

#include "frame/program.h"

namespace kx {

// Shown in place of the ledger lines of a patient without transactions, on
// the screen and on paper.
inline constexpr const char* kNoTransactions = "N O   T R A N S A C T I O N S   O N   F I L E";

// view_ledger: the patient header, each family member's pages, then the
// family totals; an "X" at a page prompt ends it early. Reads the patient
// in p.patient and p.sel; changes p.paging, p.totals, p.tx, p.note
// (loaded per member), p.patient (each family member in turn), p.cur and
// p.frame.lookup_number; p.frame.answer is "" at the end. Statements 972,
// 1004, 1016, 1017, 1058, the readers', 949 at the end. Throws RuntimeError
// of the readers (a damaged chain, a file error) and of the family-loop guard.
//
// ledger_line: one line of p.tx at the active output, by print columns plus
// p.cur.paper_margin; nothing for a skipped transaction or while a page is
// read unseen (p.paging.requested above current). Adds the amount to
// p.totals.running_balance, sets p.paging.line_shown and counts the second
// line of a date span in line_counter; sets p.cur.col. Records statements 192
// and, for a span, 234 first. Throws only what an output write throws.
void view_ledger(Program& p);
void ledger_line(Program& p);
// Loads the next family member (master record at the current family link) into
// p.patient's member fields; shared with the printed ledger.
// Statements 1062 to 1066. Also sets p.patient.member_patient and
// family_link (the next member), p.totals.family_flag 1 and member_balance
// 0, p.paging.start_page_mark 0. Throws RuntimeError when the record cannot be
// read (a family link of 0 included).
void load_family_member(Program& p);

}  // namespace kx
