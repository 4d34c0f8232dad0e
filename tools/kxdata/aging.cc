// Aging the practice's accounts: every account walked as the screen ledger
// walks it, its figures in cents as the screen shows them, checked to add up.
#include "tools/kxdata/aging.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "frame/program.h"
#include "ledger/data_forms.h"
#include "ledger/ledger_data.h"
#include "records/file_path.h"
#include "records/file_set.h"
#include "records/layouts.h"
#include "records/ledger_note.h"
#include "records/patient_info.h"
#include "runtime/charset.h"
#include "runtime/files_only_runtime.h"

namespace kxdata {

namespace {

int64_t cents(double v) { return kx::shown_cents(v).value_or(INT64_MIN); }

std::string amount_text(int64_t c) {
  const bool minus = c < 0;
  const uint64_t u = minus ? 0 - static_cast<uint64_t>(c) : static_cast<uint64_t>(c);
  std::string digits = std::to_string(u / 100);
  const unsigned rest = static_cast<unsigned>(u % 100);
  return (minus ? "-" : "") + digits + "." + static_cast<char>('0' + rest / 10) +
         static_cast<char>('0' + rest % 10);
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
std::string mismatch_of(const kx::LedgerData& d, const AgingAccount& a) {
  int64_t buckets = 0;
  for (int64_t b : a.buckets) buckets += b;
  if (buckets != a.balance)
    return "buckets add up to " + amount_text(buckets) + ", balance " + amount_text(a.balance);
  int64_t members = 0;
  for (const kx::DataMember& m : d.members) members += cents(m.balance);
  if (members != a.balance)
    return "members' balances add up to " + amount_text(members) + ", balance " +
           amount_text(a.balance);
  for (auto m = d.members.rbegin(); m != d.members.rend(); ++m) {
    if (m->lines.empty()) continue;
    const int64_t last = cents(m->lines.back().running_balance);
    if (last != a.balance)
      return "last running balance " + amount_text(last) + ", balance " + amount_text(a.balance);
    break;
  }
  if (a.balance == INT64_MIN) return "balance is not a number";
  return {};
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

void order_accounts(std::vector<AgingAccount>& accounts, AgingOrder order) {
  auto by_patient = [](const AgingAccount& x, const AgingAccount& y) { return x.patient < y.patient; };
  switch (order) {
    case AgingOrder::kAccount:
      std::stable_sort(accounts.begin(), accounts.end(), by_patient);
      break;
    case AgingOrder::kName:
      std::stable_sort(accounts.begin(), accounts.end(),
                       [](const AgingAccount& x, const AgingAccount& y) { return x.name < y.name; });
      break;
    case AgingOrder::kBalance:
      std::stable_sort(accounts.begin(), accounts.end(), [](const AgingAccount& x, const AgingAccount& y) {
        return x.balance > y.balance;
      });
      break;
    case AgingOrder::kOldest:
      std::stable_sort(accounts.begin(), accounts.end(), [](const AgingAccount& x, const AgingAccount& y) {
        const int ox = oldest_owed(x), oy = oldest_owed(y);
        if (ox != oy) return ox > oy;
        if (ox >= 0 && x.buckets[static_cast<size_t>(ox)] != y.buckets[static_cast<size_t>(oy)])
          return x.buckets[static_cast<size_t>(ox)] > y.buckets[static_cast<size_t>(oy)];
        return x.balance > y.balance;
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

  kx::FilesOnlyRuntime rt;
  kx::Program p(rt);
  p.ctx.s(1) = report.date;
  p.ctx.s(16) = dirs.root;
  for (int f = 17; f <= 21; ++f) p.ctx.s(f) = dirs.field[f];
  p.frame.statement_file_present = rt.file_exists(kx::file_path(p.ctx, kx::layout::kUps));
  const kx::Charsets charsets = kx::make_charsets(o.code_page, "", "");
  const kx::DataContext text{.pivot = o.pivot, .utf8 = &charsets.data_out};
  kx::open_patient_file_set(p);

  std::vector<AgingAccount> all;
  std::set<double> in_families, members_seen;
  for (double record = 2; record < p.files.patient_end; ++record) {
    p.frame.current_record = record;
    kx::load_patient_information(p, record, static_cast<int16_t>(o.doctor));
    if (p.patient.skip_mark == kx::layout::pmas::kDeleted) continue;
    if (p.patient.head_link > 0) {
      // A member is aged with the account of his head.
      members_seen.insert(kx::layout::pmas::patient_of(record));
      continue;
    }
    kx::LedgerWalk walk(p, {.medium = kx::LedgerMedium::kScreen, .load_note = load_statement_of_member});
    const kx::LedgerData d = read_ledger_data(walk);
    AgingAccount a;
    const kx::DataMember& head = d.members.front();
    a.patient = head.patient;
    a.account = head.account;
    a.name = utf8_text(head.name, text);
    a.doctor = head.doctor;
    a.family = d.family;
    a.members = static_cast<int>(d.members.size());
    const std::array<double, 5> b = kx::buckets_in_order(d.aging);
    for (size_t k = 0; k < b.size(); ++k) a.buckets[k] = cents(b[k]);
    a.credit = cents(d.unapplied_credit);
    a.balance = cents(d.total);
    std::string latest, latest_statement;
    for (const kx::DataMember& m : d.members) {
      const std::string sent = kx::iso_date(m.statement_sent, o.pivot);
      if (!sent.empty() && sent > latest_statement) {
        latest_statement = sent;
        a.statement_sent = m.statement_sent;
      }
      if (&m != &d.members.front()) in_families.insert(m.patient);
      for (const kx::DataLine& l : m.lines) {
        if (l.payment_type == 0 || l.adjustment) continue;
        const std::string iso = kx::iso_date(l.date, o.pivot);
        if (!iso.empty() && iso > latest) {
          latest = iso;
          a.last_payment = l.date;
        }
      }
    }
    a.mismatch = mismatch_of(d, a);
    all.push_back(std::move(a));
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
  for (AgingAccount& a : all)
    if (listed(a, o)) report.accounts.push_back(std::move(a));
  order_accounts(report.accounts, o.order);
  for (const AgingAccount& a : report.accounts) {
    for (size_t k = 0; k < 5; ++k) report.buckets[k] += a.buckets[k];
    report.credit += a.credit;
    report.balance += a.balance;
  }
  return report;
}

}  // namespace kxdata
