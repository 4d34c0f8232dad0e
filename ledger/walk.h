#pragma once
// The ledger of one account as values: the members in chain order, each
// member's lines with their running balance, each member's balance and the
// account's totals and aging. Both ledgers (screen and paper) draw from it;
// neither follows a link, adds a balance or settles a member itself.
//
// The ledger is pulled a line at a time and never held: a walk keeps the link
// it stands at and the current transaction, and the screen goes back to a page
// by resuming from the point it saved at the page's start.
//
// A walk over one account, as both ledgers use it:
//
//   LedgerWalk walk(p, {.medium = LedgerMedium::kPaper, .selection = ...});
//   for (;;) {
//     walk.start_member();
//     while (const LedgerLine* line = walk.next()) draw(*line);
//     const MemberEnd& end = walk.end_member();
//     if (!walk.more_members()) break;
//     walk.next_member();
//   }
//   const AccountEnd& account = walk.end_account();
//
// The walk keeps its values in the ledger's own program state: the current
// transaction (p.tx) and the ledger totals (p.totals), which it changes as the
// readers do. It reads the patient loaded in p.patient and loads each family
// member there, and reads the patient file set through the readers.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ledger/ledger_access.h"
#include "ledger/readers.h"

namespace kx {

// Where the screen ledger and the paper ledger differ, all of it:
//   - kScreen: each member starts with the current transaction's open amount
//     at 0; the readers count only where the walk is told to (set_counting:
//     the screen counts a page the first time it reads it); the links are
//     taken apart under statement 1004; a member is settled by settle_member
//     (the whole credit through the cascade); the note shows both its lines
//     whenever the first is not empty; the account's end always has its aging
//     and, above 0.001, its unapplied credit.
//   - kPaper: the open amount carries on from the member before; every read
//     counts; links under statement 1127; a member is settled by
//     settle_member_on_paper (a positive credit through the cascade, a
//     negative one only onto current, and the aged total back to the family
//     running total); a note line shows when it is not empty and does not
//     begin with "-"; under a date range the account's end has neither its
//     aging nor its statement-sent note, and never the unapplied credit.
enum class LedgerMedium { kScreen, kPaper };

struct LedgerOptions {
  LedgerMedium medium = LedgerMedium::kScreen;
  LedgerSelection selection;
  // Loads p.note for the member the walk stands at (load_ledger_note). Left
  // empty, a ledger has no notes (p.note is left as it is).
  std::function<void()> load_note;
};

// The five buckets, oldest last.
struct AgingBuckets {
  double current = 0, d31_60 = 0, d61_90 = 0, d91_120 = 0, over120 = 0;
};

// One line of a member's ledger: a transaction that passed the selections.
// The views refer to the walk's current transaction and hold until the walk
// reads on.
struct LedgerLine {
  std::string_view date;      // as stored (MMDDYY); of a span its first day
  std::string span_end;       // MMDDYY of a span's last day; "" for one day
  int days = 0;               // a span's days; 0 for a one-day line
  std::string_view code;
  std::string_view description;
  int16_t units = 0;          // shown as "X" and the units when above 1
  double amount = 0;          // charges positive, payments negative
  double open_amount = 0;     // as the record (or the transaction before) left it
  double running_balance = 0; // after this line
  char open_mark = ' ';       // '*' partly open, 'o' nothing paid, ' ' settled or a payment
  int16_t doctor = 0;
  bool doctor_shown = false;  // a charge of another doctor than the member's
  int16_t payment_type = 0;   // 1-13 for a payment or adjustment, 0 a charge
  bool open_charge = false;   // a charge with something left to pay
  // Rows the line takes: a span has one for its dates and one for the rest.
  int rows() const { return span_end.empty() ? 1 : 2; }
};

// Where a walk stands in a member's chain: the link of the next transaction
// and the running balance before it. A point saved at a page's start takes
// the walk back there.
struct LedgerPoint {
  std::string link;
  double running_balance = 0;
};

// The member the walk stands at. The name refers to p.patient and holds
// until the next member is loaded.
struct LedgerMember {
  double patient = 0;         // patient number
  std::string_view name;      // display name
  int16_t doctor = 0;
};

// A member's end: his balance, his aging after the settle rule of the medium.
struct MemberEnd {
  bool any_line = false;      // at least one line passed the selections
  double balance = 0;         // the member's own amounts
  AgingBuckets aging;
  double unapplied_credit = 0;
};

// The account's end: the family total and the whole family's aging.
struct AccountEnd {
  bool family = false;        // at least one family member was loaded
  double total = 0;           // family running total (the patient's alone without a family)
  AgingBuckets aging;         // the family gathered
  double unapplied_credit = 0;
  // The aging block (on paper with the statement-sent line) is part of this
  // medium's end.
  bool aging_shown = true;
  bool credit_shown = false;  // the unapplied credit line is
  std::string_view statement_note;  // of the member loaded last; "" none
};

class LedgerWalk {
 public:
  LedgerWalk(const LedgerAccess& p, const LedgerOptions& options);
  LedgerWalk(const LedgerWalk&) = delete;
  LedgerWalk& operator=(const LedgerWalk&) = delete;

  const LedgerOptions& options() const { return options_; }
  // The account's first member is the patient loaded in p.patient.
  LedgerMember member() const;
  // The member's account number, doctor-middle-patient: 3-1-245.
  std::string account_number() const;

  // Starts the member the walk stands at: his ledger runs on from the family
  // running total; on screen the open amount starts at 0 and his note is
  // loaded first. Throws what the note loader throws.
  void start_member();
  // The next line of the member's chain, reading past the transactions the
  // selections skip; nullptr at the chain's end (and for a first link of
  // "0000000"). Throws RuntimeError of the readers (a damaged chain or
  // record, a file error); the walk's point then stays at the failed link.
  const LedgerLine* next();
  bool at_end() const;
  // The point before the next line, and a return to a saved one.
  LedgerPoint point() const { return {link_, p_.totals.running_balance}; }
  void resume(const LedgerPoint& point);
  // Whether the reads from here count into the totals (the screen: the page
  // is read for the first time). Paper counts always.
  void set_counting(bool counting) {
    counting_ = counting || options_.medium == LedgerMedium::kPaper;
  }
  double running_balance() const { return p_.totals.running_balance; }
  // The member's own amounts so far (his balance once his chain is read).
  double member_balance() const { return p_.totals.member_balance; }
  bool any_line() const { return any_line_; }

  // Settles the member by the medium's rule and gives his end.
  const MemberEnd& end_member();
  // Loads the member's note (the medium decides when: the screen at the
  // member's start, the paper after his lines) and gives the lines the
  // medium shows, at most two; the rest of the array is empty.
  std::array<std::string_view, 2> note_lines();
  const LedgerNote& note() const { return p_.note; }

  // Whether the account goes on past this member: a patient with no head of
  // account whose family link is not 0.
  bool more_members() const;
  // Goes to the next family member: counted against a family chain that
  // loops (RuntimeError "Damaged family chain: ..."), loaded from PMAS into
  // p.patient (statements 1062-1066; RuntimeError when it cannot be read),
  // and the member's buckets and credit moved to the family's.
  void next_member();

  // Gathers the family and gives the account's end.
  const AccountEnd& end_account();

 private:
  LedgerAccess p_;
  LedgerOptions options_;
  std::string link_;
  bool counting_ = true;
  bool any_line_ = false;
  double members_ = 0;  // of the family chain, counted against a chain that loops
  LedgerLine line_;
  MemberEnd member_end_;
  AccountEnd account_end_;
};

// Loads the next family member (master record at the current family link) into
// p.patient's member fields. Statements 1062 to 1066. Also sets
// p.patient.member_patient and family_link (the next member), p.totals.family_flag 1
// and member_balance 0. Throws RuntimeError when the record cannot be read (a
// family link of 0 included).
void load_family_member(const LedgerAccess& p);

}  // namespace kx
