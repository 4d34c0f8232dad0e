// Aging the practice's accounts: every account walked as the screen ledger
// walks it, its figures in cents as the screen shows them, checked to add up.
#include "tools/kxdata/aging.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include "ledger/totals.h"
#include "screens/program.h"
#include "ledger/data_forms.h"
#include "records/file_path.h"
#include "records/file_set.h"
#include "records/layouts.h"
#include "screens/note/ledger_note.h"
#include "records/patient_info.h"
#include "runtime/values/charset.h"
#include "runtime/host/files_only_runtime.h"

namespace kxdata {

namespace {

// An amount that is not a number (Inf, NaN, beyond 10^15: damaged data) is
// kNotANumber, and so is every sum it enters or that would overflow.
constexpr int64_t kNotANumber = INT64_MIN;

int64_t cents(double v) { return kx::shown_cents(v).value_or(kNotANumber); }

int64_t add_cents(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (a == kNotANumber || b == kNotANumber || __builtin_add_overflow(a, b, &sum)) return kNotANumber;
  return sum;
}

// The statement-sent note of the member the walk stands at, which is all of
// the note the aging needs.
void load_statement_of_member(kx::Program& p) {
  load_statement_note(p, p.totals.family_flag == 1
                             ? p.patient.member_patient
                             : kx::layout::pmas::patient_of(p.frame.current_record));
}

// Why the account does not add up, in cents: its buckets against its
// balance, its members' balances and its last running balance against its
// total. "" when it adds up.
std::string mismatch_of(const AgingAccount& a, int64_t members, std::optional<int64_t> last) {
  if (a.balance == kNotANumber) return "balance is not a number";
  int64_t buckets = 0;
  for (int64_t b : a.buckets) buckets = add_cents(buckets, b);
  if (buckets == kNotANumber) return "buckets are not a number";
  if (members == kNotANumber) return "members' balances are not a number";
  if (last && *last == kNotANumber) return "last running balance is not a number";
  if (buckets != a.balance)
    return "buckets add up to " + cents_text(buckets) + ", balance " + cents_text(a.balance);
  if (members != a.balance)
    return "members' balances add up to " + cents_text(members) + ", balance " +
           cents_text(a.balance);
  if (last && *last != a.balance)
    return "last running balance " + cents_text(*last) + ", balance " + cents_text(a.balance);
  return {};
}

// The latest of two MMDDYY dates by their century; "" is none.
void keep_latest(std::string_view date, kx::CenturyPivot pivot, std::string& kept, std::string& kept_iso) {
  const std::string iso = kx::iso_date(date, pivot);
  if (iso.empty() || iso <= kept_iso) return;
  kept_iso = iso;
  kept.assign(date);
}

// One account walked as the screen walks it, its figures read off the walk
// as they come (nothing of the ledger is kept).
void age_account(kx::Program& p, const kx::DataContext& text, const AgingOptions& o,
                 std::set<double>& in_families, AgingAccount& a) {
  kx::LedgerWalk walk(p, {.medium = kx::LedgerMedium::kScreen, .load_note = [&p] { load_statement_of_member(p); }});
  const kx::LedgerMember head = walk.member();
  a.patient = head.patient;
  a.account = walk.account_number();
  a.name = utf8_text(head.name, text);
  a.doctor = head.doctor;
  int64_t members = 0;
  std::optional<double> last;
  std::string statement_iso, payment_iso;
  for (a.members = 1;; ++a.members) {
    walk.start_member();
    if (a.members > 1) in_families.insert(walk.member().patient);
    while (const kx::LedgerLine* line = walk.next()) {
      last = line->running_balance;
      if (line->payment_type > 0 && line->code.find("ADJ") == std::string_view::npos)
        keep_latest(line->date, o.pivot, a.last_payment, payment_iso);
    }
    members = add_cents(members, cents(walk.end_member().balance));
    const std::string_view note = walk.note().statement_note;
    if (note.size() >= 8) {
      const std::string_view d = note.substr(note.size() - 8);
      keep_latest(std::string(d.substr(0, 2)) + std::string(d.substr(3, 2)) + std::string(d.substr(6, 2)),
                  o.pivot, a.statement_sent, statement_iso);
    }
    if (!walk.more_members()) break;
    walk.next_member();
  }
  const kx::AccountEnd& end = walk.end_account();
  a.family = end.family;
  const std::array<double, 5> b = kx::buckets_in_order(end.aging);
  for (size_t k = 0; k < b.size(); ++k) a.buckets[k] = cents(b[k]);
  a.credit = cents(end.unapplied_credit);
  a.balance = cents(end.total);
  a.mismatch = mismatch_of(a, members, last ? std::optional<int64_t>(cents(*last)) : std::nullopt);
}

// The oldest bucket that holds something owed (4 over 120 .. 0 current); -1 none.
int oldest_owed(const AgingAccount& a) {
  for (int k = 4; k >= 0; --k)
    if (a.buckets[static_cast<size_t>(k)] > 0) return k;
  return -1;
}

bool listed(const AgingAccount& a, const AgingOptions& o) {
  if (!o.all && a.balance == 0 && a.credit == 0 &&
      std::all_of(a.buckets.begin(), a.buckets.end(), [](int64_t b) { return b == 0; }))
    return false;
  if (a.balance < o.min_balance) return false;
  if (o.over_days >= 0 && oldest_owed(a) < (o.over_days + 29) / 30) return false;
  return true;
}

// The accounts in the order asked, sorted as pointers.
void order_accounts(std::vector<AgingAccount*>& by, AgingOrder order) {
  using P = const AgingAccount*;
  switch (order) {
    case AgingOrder::kAccount:
      std::stable_sort(by.begin(), by.end(), [](P x, P y) { return x->patient < y->patient; });
      break;
    case AgingOrder::kName:
      std::stable_sort(by.begin(), by.end(), [](P x, P y) { return x->name < y->name; });
      break;
    case AgingOrder::kBalance:
      std::stable_sort(by.begin(), by.end(), [](P x, P y) { return x->balance > y->balance; });
      break;
    case AgingOrder::kOldest:
      std::stable_sort(by.begin(), by.end(), [](P x, P y) {
        const int ox = oldest_owed(*x), oy = oldest_owed(*y);
        if (ox != oy) return ox > oy;
        if (ox >= 0 && x->buckets[static_cast<size_t>(ox)] != y->buckets[static_cast<size_t>(oy)])
          return x->buckets[static_cast<size_t>(ox)] > y->buckets[static_cast<size_t>(oy)];
        return x->balance > y->balance;
      });
      break;
  }
}

}  // namespace

AgingReport age_accounts(const PracticeDirs& dirs, const AgingOptions& o) {
  AgingReport report;
  report.pivot = o.pivot;
  report.date = o.date.empty() ? dirs.working_date : o.date;
  if (kx::iso_date(report.date, o.pivot).empty())
    throw std::runtime_error("the working date \"" + report.date +
                             "\" is no MMDDYY date (give one with --date)");

  kx::FilesOnlyRuntime rt(kx::FilesOnlyRuntime::WatchedPaths{});
  kx::Program p(rt);
  p.ctx[kx::ctx::kWorkingDate] = report.date;
  p.ctx[kx::ctx::kProgramsDir] = dirs.root;
  for (int f = kx::ctx::kReferenceDir.number; f <= kx::ctx::kControlDir.number; ++f)
    p.ctx.s(f) = dirs.field[f];
  p.frame.statement_file_present = rt.file_exists(kx::file_path(p.ctx, kx::layout::kUps));
  const kx::Charsets charsets = kx::make_charsets(o.code_page, "", "");
  const kx::DataContext text{.pivot = o.pivot, .utf8 = &charsets.data_out};
  kx::open_patient_file_set(p);

  std::vector<AgingAccount> all;
  // The header's end mark may be damaged: a record past the file's end is an
  // error when it is read, never an allocation of that size.
  all.reserve(static_cast<size_t>(std::clamp(p.files.patient_end, 0.0, 1e6)));
  std::set<double> in_families, members_seen;
  for (double record = 2; record < p.files.patient_end; ++record) {
    p.frame.current_record = record;
    kx::reset_ledger_totals(p);
    kx::load_ledger_patient(p, record, static_cast<int16_t>(o.doctor));
    if (p.patient.skip_mark == kx::layout::pmas::kDeleted) continue;
    if (p.patient.head_link > 0) {
      // A member is aged with the account of his head.
      members_seen.insert(kx::layout::pmas::patient_of(record));
      continue;
    }
    // Aged in place: an account is moved once, into the report.
    age_account(p, text, o, in_families, all.emplace_back());
  }
  kx::close_patient_file_set(p);

  // A member whose head's family does not hold him is in no account: his
  // amounts would be left out without a word.
  if (o.doctor == 0) {
    for (double patient : members_seen) {
      if (in_families.count(patient)) continue;
      AgingAccount a;
      a.patient = patient;
      a.account = "patient " + std::to_string(static_cast<long>(patient));
      a.mismatch = "a family member whom no family holds: his ledger is in no account";
      report.mismatched.push_back(a);
    }
  }
  report.checked = static_cast<long>(all.size() + report.mismatched.size());
  for (const AgingAccount& a : all)
    if (!a.mismatch.empty()) report.mismatched.push_back(a);
  std::stable_sort(report.mismatched.begin(), report.mismatched.end(),
                   [](const AgingAccount& x, const AgingAccount& y) { return x.patient < y.patient; });
  std::vector<AgingAccount*> chosen;
  for (AgingAccount& a : all)
    if (listed(a, o)) chosen.push_back(&a);
  order_accounts(chosen, o.order);
  report.accounts.reserve(chosen.size());
  for (AgingAccount* a : chosen) report.accounts.push_back(std::move(*a));
  for (const AgingAccount& a : report.accounts) {
    for (size_t k = 0; k < 5; ++k) report.buckets[k] = add_cents(report.buckets[k], a.buckets[k]);
    report.credit = add_cents(report.credit, a.credit);
    report.balance = add_cents(report.balance, a.balance);
  }
  return report;
}

void append_cents(int64_t cents, std::string& out) {
  const bool minus = cents < 0;
  uint64_t u = minus ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  char text[24];
  char* at = text + sizeof text;
  *--at = static_cast<char>('0' + u % 10);
  *--at = static_cast<char>('0' + u / 10 % 10);
  *--at = '.';
  u /= 100;
  do {
    *--at = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u > 0);
  if (minus) *--at = '-';
  out.append(at, text + sizeof text);
}

std::string cents_text(int64_t cents) {
  std::string text;
  append_cents(cents, text);
  return text;
}

}  // namespace kxdata
