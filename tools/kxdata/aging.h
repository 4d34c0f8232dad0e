#pragma once
// kxdata aging: the practice's accounts receivable, aged, from the ledger
// engine (the account's walk on screen, as the screen ledger shows it), with
// every account checked to add up.

#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ledger/walk.h"
#include "runtime/values/charset.h"
#include "runtime/printers/export_forms.h"
#include "tools/kxdata/check.h"

namespace kxdata {

enum class AgingOrder { kOldest, kBalance, kAccount, kName };

struct AgingOptions {
  std::string date;             // MMDDYY the buckets are aged to; "" the context's working date
  int64_t min_balance = INT64_MIN;  // cents: only accounts with at least this balance
  int over_days = -1;           // 0, 30, 60, 90, 120: only accounts with something older; -1 all
  int doctor = 0;               // only the accounts of this doctor (his patients' heads); 0 all
  AgingOrder order = AgingOrder::kOldest;
  kx::CenturyPivot pivot;
  bool all = false;             // also the accounts whose figures are all 0.00
  std::string code_page = kx::kDefaultCodePage;  // of the names, shown in UTF-8
};

// Cents with two decimals ("-20.00"), appended to out.
void append_cents(int64_t cents, std::string& out);
std::string cents_text(int64_t cents);

// One account: a family head with his members, or a patient alone. Figures in
// cents, each rounded as the screen shows it.
struct AgingAccount {
  double patient = 0;
  std::string account;          // 3-1-245
  std::string name;             // display name, UTF-8
  int doctor = 0;
  bool family = false;
  int members = 1;              // the patient and the members he heads
  std::array<int64_t, 5> buckets{};  // current, 31-60, 61-90, 91-120, over 120
  int64_t credit = 0;           // unapplied credit
  int64_t balance = 0;
  std::string statement_sent;   // MMDDYY, the latest of the members'; "" none
  std::string last_payment;     // MMDDYY of the latest payment (not an adjustment); "" none
  std::string mismatch;         // why the account does not add up; "" it does
};

struct AgingReport {
  std::string date;             // MMDDYY aged to
  kx::CenturyPivot pivot;
  std::vector<AgingAccount> accounts;   // the accounts listed, in the order asked
  std::array<int64_t, 5> buckets{};     // totals of the accounts listed
  int64_t credit = 0, balance = 0;
  long checked = 0;             // accounts read (under the doctor filter)
  std::vector<AgingAccount> mismatched; // every account read that does not add up
};

// Ages every account of the practice in dir. Throws std::runtime_error (or
// kx::RuntimeError) when the practice cannot be read: a missing file, a
// damaged chain or record, a date that is no MMDDYY.
AgingReport age_accounts(const PracticeDirs& dirs, const AgingOptions& options);

// The report as an 80-column table (wide: with the credit and the dates), as
// CSV, or as JSON (docs/export.md).
void write_aging_table(const AgingReport& report, bool wide, std::ostream& out);
void write_aging_csv(const AgingReport& report, std::ostream& out);
void write_aging_json(const AgingReport& report, std::ostream& out);

// aging [--date MMDDYY] [--min-balance AMOUNT] [--over DAYS] [--doctor N]
//       [--order oldest|balance|account|name] [--all] [--wide|--csv|--json] DIR:
// 0 when every account adds up, 1 when one does not (the report still
// written, each such account named in it and on err) or the practice cannot
// be read, 2 for a usage error.
// The names are taken from the code page (--charset, KX_CHARSET, CP437).
int cmd_aging(const std::vector<std::string>& args, const std::string& code_page, std::ostream& out,
              std::ostream& err);

}  // namespace kxdata
