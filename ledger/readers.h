#pragma once
// The transaction readers: one record of TRANSREC, TRANSRC2 or PAYMENTS into
// the current transaction (p.tx), with the selection filter and the totals.
//
// A transaction link is 7 characters: a file digit ("0" TRANSREC, "1" TRANSRC2,
// "2" PAYMENTS) and a six-digit record number. A chain starts at the member's
// first link ("0000000": no transactions) and ends at a next link of "END".

#include <string_view>

#include "ledger/ledger_access.h"

namespace kx {

// The date and payment selections a ledger is read under. first, last and
// payments_excluded mean something only while range is true.
struct LedgerSelection {
  bool range = false;
  double first = 0, last = 0;     // date keys, both included
  bool payments_excluded = false;
};

// Each reader fills p.tx from record n of its file. Fields a reader does not
// set keep the previous transaction's values. When n is at or beyond the
// file's end mark the whole patient file set is closed and reopened first (new
// end marks), then the record is read without a second check. The record's
// spare value goes to p.lookup_number. The selection filter (under
// `selection`) decides p.tx.skipped; a skipped record stops the reader. While
// counting, the amount is added to the family running total and the member
// balance, and open charges are aged. Statements: 383 TRANSREC, 387 RVS, 403
// TRANSRC2, 412 payment type of a TRANSRC2 payment, 427 PAYMENTS. File errors
// (record past the end of the file, bad field) propagate as RuntimeError.
// Besides p.tx they change p.lookup_number, p.totals (while counting)
// and p.files (a reopened set).
// An amount that is not a finite number throws RuntimeError "Damaged record
// N of FILE: amount X" ("open amount", "fee"; in TRANSREC also when the units
// times the fee are beyond any amount), and resets p.tx.guard.
void read_transrec(const LedgerAccess& p, double record, const LedgerSelection& selection, bool counting);
void read_transrc2(const LedgerAccess& p, double record, const LedgerSelection& selection, bool counting);
void read_payments(const LedgerAccess& p, double record, const LedgerSelection& selection, bool counting);

// The one step of the ledger walk (ledger/walk.h) per link: reads the
// transaction `link` names with the matching reader. The caller has recorded
// its own statement for taking the link apart (1004 on screen, 1127 on paper),
// has checked that the link is not "END" and, for a first link, not
// "0000000". Afterwards the chain goes on at p.tx.next_link.
//
// A damaged chain always ends with a RuntimeError, never a loop or a crash:
//   - file digit not "0", "1" or "2" (an empty link included):
//       "Damaged transaction chain: link 5000012" ("link (empty)" for an
//       empty one), under the caller's statement;
//   - characters 2-7 not six digits, or record 0 (a next link "0000000"):
//       "Damaged transaction chain: link 0000000", under the reader's
//       statement (383, 403, 427);
//   - a link that comes back to a record this walk already read (a cycle):
//       "Damaged transaction chain: link 1000003 loops back", under the
//       reader's statement, found within three times as many reads as the
//       chain has records (Brent's test: constant memory, no ledger kept).
// The walk is told apart without help from the caller: a link equal to the
// next link of the transaction read last continues the walk; any other link
// (a member's first link, a page start the screen view goes back to) starts a
// new one. Re-reading a page from its stored start is therefore never taken
// for a cycle, while paging forward through a loop still ends.
// Reads p.tx.next_link and changes p.tx.guard, besides what the reader changes.
void read_linked_transaction(const LedgerAccess& p, std::string_view link, const LedgerSelection& selection,
                             bool counting);

// Skipped = a date range is in force and the transaction's date key lies
// outside selection.first..selection.last (both included), or payments are
// excluded and p.tx.code is exactly "PMT". Payments are only ever excluded
// with a date range. Sets p.tx.skipped; records statement 190 (the date key)
// when a range is in force. Throws nothing.
void selection_filter(const LedgerAccess& p, const LedgerSelection& selection);

// From p.tx.payment_type: p.tx.code "  PMT" or "  ADJ" and p.tx.type_name.
// Codes outside 1-13 are code 1 ("  Personal CK"), p.tx.payment_type
// included. Codes 4 and 10 carry p.payer_suffix.
// Changes p.tx.payment_type, code and type_name only; throws nothing.
void payment_type_lookup(const LedgerAccess& p);

}  // namespace kx
