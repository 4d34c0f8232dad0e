// The CSV rows and the JSON document of an account's ledger.
#include "ledger/data_forms.h"

#include <array>
#include <charconv>
#include <cstring>

#include "ledger/dates.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

constexpr std::array<std::string_view, 16> kColumns = {
    "ledger", "row",         "patient",     "account", "member",      "date",
    "iso_date", "end_date",  "iso_end_date", "code",   "description", "units",
    "amount",  "balance",    "open",        "doctor"};

// A date key YYMMDD as MMDDYY.
std::string mmddyy_of_key(double key) {
  const long k = static_cast<long>(key);
  std::string out;
  for (const long part : {k / 100 % 100, k % 100, k / 10000 % 100}) {
    out += static_cast<char>('0' + part / 10);
    out += static_cast<char>('0' + part % 10);
  }
  return out;
}

std::string number_text(double n) { return string_form(n); }

// MM/DD/YY as the ledger shows it; nothing for none.
void append_shown_date(std::string_view mmddyy, std::string& out) {
  if (mmddyy.empty()) return;
  char form[8];
  out += display_form(mmddyy, form);
}

bool plain(std::string_view cell) {
  for (char ch : cell)
    if (ch == ',' || ch == '"' || ch == '\r' || ch == '\n') return false;
  return true;
}

const char* line_kind(const DataLine& l) {
  if (l.payment_type == 0) return "charge";
  return l.adjustment ? "adjustment" : "payment";
}

void append_json_amount(std::string_view key, double amount, std::string& out) {
  append_json_string(key, out);
  out += ':';
  append_exact_amount(amount, out);
}

}  // namespace

std::string shown_date(std::string_view mmddyy) {
  std::string d;
  append_shown_date(mmddyy, d);
  return d;
}

std::string utf8_text(std::string_view text, const DataContext& context) {
  if (context.utf8 == nullptr) return std::string(text);
  return context.utf8->convert(text);
}

std::string ledger_csv_header() {
  std::string out;
  append_csv_row(std::span<const std::string_view>(kColumns), out);
  return out;
}

namespace {

bool formula_start(std::string_view text) {
  return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

// The bytes a text cell holds as they are: ASCII that needs no quotes.
constexpr std::array<bool, 256> kPlainBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 128; ++c) plain[c] = c != ',' && c != '"' && c != '\r' && c != '\n';
  return plain;
}();

// A text as a cell, appended to out: converted to UTF-8, guarded against a
// formula and quoted when it must be.
void append_text_cell(std::string_view text, const DataContext& c, std::string& out) {
  const size_t at = out.size();
  if (c.utf8 != nullptr) c.utf8->convert(text, out);
  else out.append(text);
  const std::string_view cell = std::string_view(out).substr(at);
  const bool guard = formula_start(cell);
  if (!guard && plain(cell)) return;
  std::string converted = out.substr(at);
  out.resize(at);
  if (guard) converted.insert(0, 1, '\'');
  append_csv_cell(converted, out);
}

// A row written through a pointer into room made at the end of the rows,
// each byte placed with no check of the text's capacity; what needs more
// room than a row's cells take (a text to convert or quote, an amount only
// the mask gives) is appended in between.
class Row {
 public:
  Row(std::string& out, size_t room) : out_(out) { open(room); }
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;

  void put(char c) { *at_++ = c; }
  void put(std::string_view s) {
    std::memcpy(at_, s.data(), s.size());
    at_ += s.size();
  }
  // MM/DD/YY as append_shown_date writes it (8 bytes at the most).
  void put_shown_date(std::string_view mmddyy) {
    if (mmddyy.empty()) return;
    char form[8];
    put(display_form(mmddyy, form));
  }
  // The date as shown, a comma and its ISO form (19 bytes at the most).
  void put_dates(std::string_view mmddyy, CenturyPivot pivot) {
    put_shown_date(mmddyy);
    put(',');
    if (iso_date_text(mmddyy, pivot, at_)) at_ += 10;
  }
  // A whole number (11 bytes at the most).
  void put_number(int n) { at_ = std::to_chars(at_, at_ + 11, n).ptr; }
  // An amount (kExactCentsRoom bytes at the most); one the digits cannot
  // give is appended by the mask, with room made again after it.
  void put_amount(double value, size_t room_after) {
    if (const size_t n = exact_cents_text(value, at_)) {
      at_ += n;
      return;
    }
    append_exact_amount(value, close());
    open(room_after);
  }
  // A text cell; a plain ASCII one (nearly every one) is copied as it is
  // checked, any other appended whole, with room made again after it.
  void put_text(std::string_view text, const DataContext& c, size_t room_after) {
    if (!formula_start(text)) {
      char* const cell = at_;
      size_t k = 0;
      while (k < text.size() && kPlainBytes[static_cast<unsigned char>(text[k])]) *at_++ = text[k++];
      if (k == text.size()) return;
      at_ = cell;
    }
    append_text_cell(text, c, close());
    open(room_after);
  }
  ~Row() {
    if (at_ != nullptr) close();
  }

  // Ends the row's room: out holds what was written (and stays so should
  // what is appended next throw).
  std::string& close() {
    out_.resize(static_cast<size_t>(at_ - out_.data()));
    at_ = nullptr;
    return out_;
  }

 private:
  void open(size_t room) {
    const size_t at = out_.size();
    out_.resize(at + room);
    at_ = out_.data() + at;
  }
  std::string& out_;
  char* at_ = nullptr;
};

// Room for a line row's cells but its start and its texts: two dates with
// their ISO forms, units, two amounts, the mark, the doctor, the commas and
// the line end.
constexpr size_t kLineRoom = 2 * 19 + 11 + 2 * kExactCentsRoom + 1 + 11 + 16;
// Room for a labelled row's cells but its start: an amount or two dates and
// the commas.
constexpr size_t kLabelledRoom = 2 * 19 + kExactCentsRoom + 32;

}  // namespace

LedgerCsvRows::LedgerCsvRows(const DataContext& context, const LedgerSelection& selection,
                             std::string& out)
    : c_(context), selection_(selection), out_(out) {
  append_csv_cell(c_.ledger, ledger_);
}

void LedgerCsvRows::start_member(double patient, std::string_view account, std::string_view name) {
  member_.clear();
  append_csv_cell(number_text(patient), member_);
  member_ += ',';
  append_csv_cell(account, member_);
  member_ += ',';
  append_text_cell(name, c_, member_);
  line_start_.assign(ledger_).append(",line,").append(member_).append(",");
  if (started_) return;
  started_ = true;
  account_ = member_;
  if (!selection_.range) return;
  row_start("period", account_);
  Row row(out_, kLabelledRoom + 24);
  row.put(',');
  row.put_dates(mmddyy_of_key(selection_.first), c_.pivot);
  row.put(',');
  row.put_dates(mmddyy_of_key(selection_.last), c_.pivot);
  row.put(",,");
  if (selection_.payments_excluded) row.put("payments left out");
  row.put(",,,,,\r\n");
}

void LedgerCsvRows::row_start(std::string_view kind, const std::string& whose) {
  Row row(out_, ledger_.size() + kind.size() + whose.size() + 2);
  row.put(ledger_);
  row.put(',');
  row.put(kind);
  row.put(',');
  row.put(whose);
}

void LedgerCsvRows::line(const DataLineView& l) {
  Row row(out_, line_start_.size() + l.code.size() + l.description.size() + kLineRoom);
  row.put(line_start_);
  row.put_dates(l.date, c_.pivot);
  row.put(',');
  if (!l.span_end.empty()) row.put_dates(l.span_end, c_.pivot);
  else row.put(',');
  row.put(',');
  row.put_text(l.code, c_, l.description.size() + kLineRoom);
  row.put(',');
  row.put_text(l.description, c_, kLineRoom);
  row.put(',');
  if (l.units > 0) row.put_number(l.units);
  row.put(',');
  row.put_amount(l.amount, kLineRoom);
  row.put(',');
  row.put_amount(l.running_balance, kLineRoom);
  row.put(',');
  if (l.open_mark != ' ') row.put(l.open_mark);
  row.put(',');
  if (l.doctor > 0) row.put_number(l.doctor);
  row.put("\r\n");
}

void LedgerCsvRows::amount_row(std::string_view kind, const std::string& whose, double amount) {
  Row row(out_, ledger_.size() + kind.size() + whose.size() + kLabelledRoom);
  row.put(ledger_);
  row.put(',');
  row.put(kind);
  row.put(',');
  row.put(whose);
  row.put(",,,,,,,,");
  row.put_amount(amount, kLabelledRoom);
  row.put(",,,\r\n");
}

void LedgerCsvRows::member_total(double balance) {
  amount_row(selection_.range ? "member total" : "member balance", member_, balance);
}

void LedgerCsvRows::note(std::string_view line) {
  Row row(out_, ledger_.size() + member_.size() + line.size() + kLabelledRoom);
  row.put(ledger_);
  row.put(",note,");
  row.put(member_);
  row.put(",,,,,,");
  row.put_text(line, c_, kLabelledRoom);
  row.put(",,,,,\r\n");
}

void LedgerCsvRows::end_account(double total, const AgingBuckets& aging, double unapplied_credit,
                                bool aging_shown, std::string_view statement_sent) {
  amount_row(selection_.range ? "account total" : "account balance", account_, total);
  if (!aging_shown) return;
  const std::array<double, 5> buckets = buckets_in_order(aging);
  for (size_t k = 0; k < buckets.size(); ++k) amount_row(kBucketLabels[k], account_, buckets[k]);
  amount_row("unapplied credit", account_, unapplied_credit);
  if (statement_sent.empty()) return;
  row_start("statement sent", account_);
  Row row(out_, kLabelledRoom);
  row.put(',');
  row.put_dates(statement_sent, c_.pivot);
  row.put(",,,,,,,,,\r\n");
}

void append_ledger_csv(const LedgerData& data, const DataContext& c, std::string& out) {
  LedgerCsvRows rows(c, data.selection, out);
  for (const DataMember& m : data.members) {
    rows.start_member(m.patient, m.account, m.name);
    for (const DataLine& l : m.lines) rows.line(data_line_view(l));
    rows.member_total(m.balance);
    for (const std::string& line : m.note) rows.note(line);
  }
  rows.end_account(data.total, data.aging, data.unapplied_credit, data.aging_shown,
                   data.statement_sent);
}

void append_json_date(std::string_view mmddyy, const DataContext& c, std::string& out) {
  const std::string iso = iso_date(mmddyy, c.pivot);
  if (iso.empty()) {
    out += "null";
    return;
  }
  append_json_string(iso, out);
}

void append_json_aging(const AgingBuckets& aging, std::string& out) {
  const std::array<double, 5> buckets = buckets_in_order(aging);
  out += '{';
  for (size_t k = 0; k < buckets.size(); ++k) {
    if (k) out += ',';
    append_json_amount(kBucketLabels[k], buckets[k], out);
  }
  out += '}';
}

void append_ledger_json(const LedgerData& data, const DataContext& c, std::string& out) {
  const DataMember& head = data.members.front();
  out += "{\"ledger\":";
  out += c.ledger.empty() ? number_text(head.patient) : c.ledger;
  out += ",\"account\":";
  append_json_string(head.account, out);
  out += ",\"name\":";
  append_json_string(utf8_text(head.name, c), out);
  out += ",\"date\":";
  append_json_date(c.working_date, c, out);
  out += ",\"period\":";
  if (data.selection.range) {
    out += "{\"from\":";
    append_json_date(mmddyy_of_key(data.selection.first), c, out);
    out += ",\"to\":";
    append_json_date(mmddyy_of_key(data.selection.last), c, out);
    out += ",\"payments\":";
    out += data.selection.payments_excluded ? "false" : "true";
    out += '}';
  } else {
    out += "null";
  }
  out += ",\"family\":";
  out += data.family ? "true" : "false";
  out += ",\n \"members\":[";
  for (size_t k = 0; k < data.members.size(); ++k) {
    const DataMember& m = data.members[k];
    out += k ? ",\n  " : "\n  ";
    out += "{\"patient\":" + number_text(m.patient) + ",\"account\":";
    append_json_string(m.account, out);
    out += ",\"name\":";
    append_json_string(utf8_text(m.name, c), out);
    out += ",\"doctor\":" + std::to_string(m.doctor) + ",\"lines\":[";
    for (size_t n = 0; n < m.lines.size(); ++n) {
      const DataLine& l = m.lines[n];
      out += n ? ",\n   " : "\n   ";
      out += "{\"date\":";
      append_json_date(l.date, c, out);
      out += ",\"shown_date\":";
      append_json_string(shown_date(l.date), out);
      out += ",\"end_date\":";
      if (l.span_end.empty()) out += "null";
      else append_json_date(l.span_end, c, out);
      out += ",\"days\":" + std::to_string(l.days) + ",\"kind\":";
      append_json_string(line_kind(l), out);
      out += ",\"code\":";
      append_json_string(utf8_text(l.code, c), out);
      out += ",\"description\":";
      append_json_string(utf8_text(l.description, c), out);
      out += ",\"units\":";
      out += l.units > 0 ? std::to_string(l.units) : "null";
      out += ',';
      append_json_amount("amount", l.amount, out);
      out += ',';
      append_json_amount("balance", l.running_balance, out);
      out += ",\"open\":";
      append_json_string(l.open_mark == ' ' ? "" : std::string(1, l.open_mark), out);
      out += ",\"doctor\":";
      out += l.doctor > 0 ? std::to_string(l.doctor) : "null";
      out += '}';
    }
    out += "],";
    append_json_amount("balance", m.balance, out);
    out += ",\"note\":[";
    for (size_t n = 0; n < m.note.size(); ++n) {
      if (n) out += ',';
      append_json_string(utf8_text(m.note[n], c), out);
    }
    out += "]}";
  }
  out += "],\n ";
  append_json_amount("total", data.total, out);
  out += ",\"aging\":";
  if (data.aging_shown) append_json_aging(data.aging, out);
  else out += "null";
  out += ",\"unapplied_credit\":";
  out += data.aging_shown ? exact_amount(data.unapplied_credit) : "null";
  out += ",\"statement_sent\":";
  if (data.aging_shown) append_json_date(data.statement_sent, c, out);
  else out += "null";
  out += '}';
}

}  // namespace kx
