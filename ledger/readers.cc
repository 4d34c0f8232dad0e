// The transaction readers, the selection filter, the payment type table and
// the one step per link of the ledger walk.
#include "ledger/readers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "ledger/dates.h"
#include "ledger/statements.h"
#include "records/file_set.h"
#include "records/layouts.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/values/text.h"

namespace kx {
namespace {

namespace L = layout;

// Reads record n of one file of the set, reopening the whole set first when n
// is at or beyond the end mark known from the last opening (records added by
// other workstations since). The record is then read without a second check.
// A record below the end mark that the file seems not to hold (a network
// client that has not yet taken the file's new size) is read again from the
// file server before it is an error.
// The fields go to v, which refers to the file's buffer until its next read.
void read_with_reopen(const LedgerAccess& p, RecordFile PatientFileSet::*file,
                      double PatientFileSet::*end_mark, double n, std::string_view fields,
                      Statement statement, FieldView* v) {
  if (n >= p.files.*end_mark) {
    close_patient_file_set(p);
    open_patient_file_set(p);
  }
  p.statement(statement);
  RecordFile& f = p.files.*file;
  try {
    f.read_fields(n, fields, v);
  } catch (const RuntimeError&) {
    if (n >= p.files.*end_mark) throw;
    ReadsFromServer fresh(f);
    f.read_fields(n, fields, v);
  }
}

// The most fields a transaction record has.
constexpr size_t kMaxFields = 9;

int16_t doctor_of(std::string_view provider) {
  return to_int16(numeric_value(L::view(provider, L::provider::kDoctor)));
}

// Aged amount of a counted charge: its open amount when positive, the whole
// amount when the open amount is 0. Settled charges (open amount below 0) are
// not aged.
void age_charge(const LedgerAccess& p) {
  const double aged = p.tx.open_amount > 0 ? p.tx.open_amount : p.tx.amount;
  p.totals.aged_total += aged;
  place_in_bucket(p, std::string_view(p.tx.date).substr(0, 6), aged);
}

void count_amount(const LedgerAccess& p) {
  p.totals.family_running += p.tx.amount;
  p.totals.member_balance += p.tx.amount;
}

struct PaymentType {
  const char* name;  // before the payer suffix
  const char* after_suffix;
  bool adjustment;
  bool suffixed;
};

// Codes 1 to 13.
constexpr std::array<PaymentType, 13> kPaymentTypes = {{
    {"  Personal CK", "", false, false},
    {"  Insurance", "", false, false},
    {"  Medicare", "", false, false},
    {"  Medi", "", false, true},
    {"  Coll. Agency", "", false, false},
    {"  Adj. Cat. #1", "", true, false},
    {"  Cash", "", false, false},
    {"  Industrial", "", false, false},
    {"  Medicare Adj", "", true, false},
    {"  Medi", " Adj", true, true},
    {"  Coll. Adjust", "", true, false},
    {"  Adj. Cat. #2", "", true, false},
    {"  Charge Card", "", false, false},
}};

// The walk's record of a link: file digit and six digits, as stored (the
// link's first characters, up to the end of its record number).
std::string_view link_key(std::string_view link) {
  static_assert(L::link::kFileDigit.start == 1 && L::link::kRecord.start == L::link::kFileDigit.end() + 1);
  return link.substr(0, std::min(link.size(), static_cast<size_t>(L::link::kRecord.end())));
}

[[noreturn]] void damaged(const LedgerAccess& p, std::string_view link, std::string_view why = "") {
  p.tx.guard = ChainGuard{};  // the next walk starts afresh
  std::string text = "Damaged transaction chain: link ";
  text += link.empty() ? std::string("(empty)") : std::string(link);
  if (!why.empty()) text += " " + std::string(why);
  throw RuntimeError(text);
}

// An amount field as read: a NaN or an infinity is no amount but a damaged
// record, reported with its file and record before it can reach a total.
double amount_of(const LedgerAccess& p, double amount, const RecordFile& file, double record,
                 std::string_view what) {
  if (std::isfinite(amount)) return amount;
  p.tx.guard = ChainGuard{};
  throw RuntimeError("Damaged record " + string_form(record) + " of " + file.path() + ": " +
                     std::string(what) + " " + string_form(amount));
}

bool six_digits(std::string_view s) {
  if (s.size() != static_cast<size_t>(L::kLinkDigits)) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Brent's cycle test on the links of one walk. A link equal to the next link
// of the transaction read last continues the walk; any other link starts one.
void check_for_cycle(const LedgerAccess& p, std::string_view link) {
  ChainGuard& g = p.tx.guard;
  const std::string_view key = link_key(link);
  if (g.saved.empty() || key != link_key(p.tx.next_link)) {
    g.saved.assign(key);
    g.power = 1;
    g.since_saved = 0;
    return;
  }
  if (key == g.saved) damaged(p, link, "loops back");
  if (++g.since_saved == g.power) {
    g.saved.assign(key);
    g.power *= 2;
    g.since_saved = 0;
  }
}

}  // namespace

void selection_filter(const LedgerAccess& p, const LedgerSelection& selection) {
  p.tx.skipped = false;
  if (!selection.range) return;
  p.statement(stmt::kDateKey);
  const double key = date_key(p.tx.date);
  if (selection.payments_excluded && p.tx.code == L::transrc2::kPaymentCode) p.tx.skipped = true;
  if (key > selection.last || key < selection.first) p.tx.skipped = true;
}

void payment_type_lookup(const LedgerAccess& p) {
  int code = p.tx.payment_type;
  // A code outside 1-13 is code 1 in every respect, so that the ledger line
  // never takes such a payment for a charge (marker, doctor number).
  if (code < 1 || code > 13) code = 1;
  p.tx.payment_type = static_cast<int16_t>(code);
  const PaymentType& t = kPaymentTypes[static_cast<size_t>(code - 1)];
  p.tx.code = t.adjustment ? "  ADJ" : "  PMT";
  p.tx.type_name.assign(t.name);
  if (t.suffixed) p.tx.type_name += p.payer_suffix;
  p.tx.type_name += t.after_suffix;
}

void read_transrec(const LedgerAccess& p, double record, const LedgerSelection& selection, bool counting) {
  namespace F = L::transrec;
  static_assert(F::kFields.size() <= kMaxFields);
  FieldView v[kMaxFields];
  read_with_reopen(p, &PatientFileSet::transrec, &PatientFileSet::transrec_end, record,
                   F::kFields, stmt::kReadTransrec, v);
  CurrentTransaction& tx = p.tx;
  tx.date.assign(v[F::kDate].text);
  const double rvs_record = v[F::kRvsRecord].integer;
  tx.provider.assign(v[F::kProvider].text);
  tx.open_amount = amount_of(p, v[F::kOpen].number, p.files.transrec, record, "open amount");
  p.lookup_number = v[F::kSpare].number;
  tx.next_link.assign(v[F::kNext].text);
  tx.units = v[F::kUnits].integer;
  tx.payment_type = 0;
  tx.code.clear();
  selection_filter(p, selection);
  if (tx.skipped) return;

  p.statement(stmt::kReadRvs);
  FieldView fee[L::rvs::kFields.size()];
  p.files.rvs.read_fields(rvs_record, L::rvs::kFields, fee);
  tx.code.assign(fee[L::rvs::kCode].text);
  tx.description.assign(fee[L::rvs::kDescription].text);
  tx.amount = amount_of(p, fee[L::rvs::kFee].number, p.files.rvs, rvs_record, "fee") * tx.units;
  if (!std::isfinite(tx.amount)) {
    p.tx.guard = ChainGuard{};
    throw RuntimeError("Damaged record " + string_form(record) + " of " +
                       p.files.transrec.path() + ": " + string_form(tx.units) +
                       " units of the fee are beyond any amount");
  }
  tx.doctor = doctor_of(tx.provider);
  if (counting) count_amount(p);
  if (!counting || tx.open_amount < 0) return;
  age_charge(p);
}

void read_transrc2(const LedgerAccess& p, double record, const LedgerSelection& selection, bool counting) {
  namespace F = L::transrc2;
  static_assert(F::kFields.size() <= kMaxFields);
  FieldView v[kMaxFields];
  read_with_reopen(p, &PatientFileSet::transrc2, &PatientFileSet::transrc2_end, record,
                   F::kFields, stmt::kReadTransrc2, v);
  CurrentTransaction& tx = p.tx;
  tx.date.assign(v[F::kDate].text);
  tx.code.assign(v[F::kCode].text);
  tx.description.assign(v[F::kDescription].text);
  tx.amount = amount_of(p, v[F::kAmount].number, p.files.transrc2, record, "amount");
  tx.provider.assign(v[F::kProvider].text);
  tx.open_amount = amount_of(p, v[F::kOpen].number, p.files.transrc2, record, "open amount");
  p.lookup_number = v[F::kSpare].number;
  tx.next_link.assign(v[F::kNext].text);
  tx.units = v[F::kUnits].integer;
  selection_filter(p, selection);
  if (tx.skipped) return;

  tx.doctor = doctor_of(tx.provider);
  tx.payment_type = 0;
  if (tx.code == F::kPaymentCode) {
    tx.amount = -tx.amount;
    tx.description.insert(0, "  ");
    p.statement(stmt::kTakePaymentType);
    tx.payment_type = to_int16(numeric_value(L::get(tx.provider, L::provider::kPaymentType)));
    payment_type_lookup(p);
  }
  if (counting) count_amount(p);
  if (!counting || tx.open_amount < 0 || tx.amount < 0) return;
  age_charge(p);
}

void read_payments(const LedgerAccess& p, double record, const LedgerSelection& selection, bool counting) {
  namespace F = L::payments;
  static_assert(F::kFields.size() <= kMaxFields);
  FieldView v[kMaxFields];
  read_with_reopen(p, &PatientFileSet::payments, &PatientFileSet::payments_end, record,
                   F::kFields, stmt::kReadPayments, v);
  CurrentTransaction& tx = p.tx;
  tx.date.assign(v[F::kDate].text);
  tx.amount = amount_of(p, v[F::kAmount].number, p.files.payments, record, "amount");
  tx.payment_type = v[F::kType].integer;
  tx.doctor = v[F::kDoctor].integer;
  p.lookup_number = v[F::kSpare].number;
  tx.next_link.assign(v[F::kNext].text);
  tx.code = L::transrc2::kPaymentCode;
  selection_filter(p, selection);
  if (tx.skipped) return;

  tx.amount = -tx.amount;
  payment_type_lookup(p);
  tx.description = tx.type_name;
  tx.units = 1;
  // Payments from this file are never aged: they reach the aging only
  // through the unapplied credit.
  if (counting) count_amount(p);
}

namespace {

// The reader of the file a link names, with the statement of its read.
struct LinkedReader {
  Statement statement;
  void (*read)(const LedgerAccess&, double, const LedgerSelection&, bool);
};

// A file digit that names none of the three files is a damaged chain, under
// the caller's statement.
LinkedReader reader_of(const LedgerAccess& p, std::string_view link) {
  const std::string_view digit = L::view(link, L::link::kFileDigit);
  if (digit.size() == 1) {
    switch (digit[0]) {
      case L::link::kTransrec: return {stmt::kReadTransrec, read_transrec};
      case L::link::kTransrc2: return {stmt::kReadTransrc2, read_transrc2};
      case L::link::kPayments: return {stmt::kReadPayments, read_payments};
      default: break;
    }
  }
  damaged(p, link);
}

}  // namespace

void read_linked_transaction(const LedgerAccess& p, std::string_view link, const LedgerSelection& selection,
                             bool counting) {
  const LinkedReader reader = reader_of(p, link);
  const std::string_view digits = L::view(link, L::link::kRecord);
  // Six digits read directly: any other record part is a damaged link.
  double record = 0;
  if (six_digits(digits))
    for (char c : digits) record = record * 10 + (c - '0');
  p.statement(reader.statement);
  if (!six_digits(digits) || record < 1) damaged(p, link);
  check_for_cycle(p, link);
  reader.read(p, record, selection, counting);
}

}  // namespace kx
