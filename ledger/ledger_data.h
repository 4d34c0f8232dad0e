#pragma once
// The ledger of one account read whole into plain values, for the JSON form
// (ledger/data_forms.h; the CSV rows are written straight from the walk):
// the members in chain order with their lines, balances and note lines, and
// the account's end. A line's data as the forms take it. Texts are as
// stored, in the practice's code page.

#include <string>
#include <string_view>
#include <vector>

#include "ledger/walk.h"

namespace kx {

struct DataLine {
  std::string date;           // MMDDYY; of a span its first day
  std::string span_end;       // MMDDYY of a span's last day; "" for one day
  int days = 0;               // a span's days; 0 for a one-day line
  std::string code;           // without the blanks that pad it
  std::string description;    // without the blanks that pad it
  int units = 0;              // a charge's units (1 or more); 0 for a payment or adjustment
  double amount = 0;          // charges positive, payments negative
  double running_balance = 0; // after this line
  char open_mark = ' ';       // '*' partly open, 'o' nothing paid, ' ' settled or a payment
  int doctor = 0;             // a charge's doctor; 0 for a payment or adjustment
  int payment_type = 0;       // 1-13 for a payment or adjustment, 0 a charge
  bool adjustment = false;    // a payment type whose code is ADJ
};

// A line's data as views: of the walk's line (they hold until the walk reads
// on) or of a DataLine.
struct DataLineView {
  std::string_view date, span_end, code, description;
  int days = 0;
  int units = 0;
  double amount = 0;
  double running_balance = 0;
  char open_mark = ' ';
  int doctor = 0;
  int payment_type = 0;
  bool adjustment = false;
};
// What the data forms take of a walk's line: code and description without
// the blanks that pad them, the units and doctor of a charge only.
DataLineView data_line_view(const LedgerLine& line);
DataLineView data_line_view(const DataLine& line);

struct DataMember {
  double patient = 0;
  std::string account;        // 3-1-245
  std::string name;           // display name
  int doctor = 0;
  std::vector<DataLine> lines;
  double balance = 0;         // the member's own amounts (under a range: those shown)
  std::vector<std::string> note;  // the note lines the medium shows
  std::string statement_sent; // MMDDYY of his statement-sent note; "" none
};

struct LedgerData {
  LedgerSelection selection;
  std::vector<DataMember> members;  // the account's patient first
  bool family = false;
  double total = 0;           // the account's total: the family's, or the patient's alone
  AgingBuckets aging;         // of the whole account
  double unapplied_credit = 0;
  bool aging_shown = true;    // the medium shows the aging (not on paper under a date range)
  std::string statement_sent; // MMDDYY of the statement-sent note; "" none
};

// Walks the account from its first member to its end (a new walk, made by the
// caller with the medium, the selections and the note loader of its ledger)
// and gives it as values. Throws what the walk throws; the values of a walk
// that failed are not given.
LedgerData read_ledger_data(LedgerWalk& walk);

// "Statement sent MM/DD/YY" (a statement-sent note) as MMDDYY; "" for none.
std::string statement_sent_date(std::string_view note);

}  // namespace kx
