// The CSV rows and the JSON document of an account's ledger.
#include "ledger/data_forms.h"

#include <array>
#include <charconv>
#include <cstring>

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

// MM/DD/YY; nothing for none.
void append_shown_date(std::string_view mmddyy, std::string& out) {
  if (mmddyy.empty()) return;
  out.append(mmddyy.substr(0, 2)).append("/").append(mmddyy.substr(2, 2)).append("/").append(
      mmddyy.substr(4, 2));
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
  append_csv_cell(csv_text(utf8_text(name, c_)), member_);
  line_start_.assign(ledger_).append(",line,").append(member_).append(",");
  if (started_) return;
  started_ = true;
  account_ = member_;
  if (!selection_.range) return;
  row_start("period", account_);
  const std::string first = mmddyy_of_key(selection_.first);
  const std::string last = mmddyy_of_key(selection_.last);
  out_ += ',';
  append_shown_date(first, out_);
  out_ += ',';
  append_iso_date(first, c_.pivot, out_);
  out_ += ',';
  append_shown_date(last, out_);
  out_ += ',';
  append_iso_date(last, c_.pivot, out_);
  out_ += ",,";
  if (selection_.payments_excluded) out_ += "payments left out";
  out_ += ",,,,,\r\n";
}

void LedgerCsvRows::row_start(std::string_view kind, const std::string& whose) {
  out_ += ledger_;
  out_ += ',';
  out_ += kind;
  out_ += ',';
  out_ += whose;
}

void LedgerCsvRows::text_cell(std::string_view text) {
  // Most texts are plain ASCII: written as they are, in one pass.
  bool plain_ascii = text.empty() || (text[0] != '=' && text[0] != '+' && text[0] != '-' && text[0] != '@');
  for (size_t k = 0; k < text.size() && plain_ascii; ++k) {
    const char ch = text[k];
    plain_ascii = static_cast<unsigned char>(ch) < 128 && ch != ',' && ch != '"' && ch != '\r' && ch != '\n';
  }
  if (plain_ascii) {
    out_.append(text);
    return;
  }
  // Converted in place at the end of out_, guarded and quoted there.
  const size_t at = out_.size();
  if (c_.utf8 != nullptr) c_.utf8->convert(text, out_);
  else out_.append(text);
  const std::string_view cell = std::string_view(out_).substr(at);
  const bool guard = !cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@');
  if (!guard && plain(cell)) return;
  std::string converted = out_.substr(at);
  out_.resize(at);
  if (guard) converted.insert(0, 1, '\'');
  append_csv_cell(converted, out_);
}

namespace {

// A line's cells up to its code, and from its units on, gathered in one
// buffer and appended at once.
class Cells {
 public:
  void add(char c) { *at_++ = c; }
  void add(std::string_view s) {
    std::memcpy(at_, s.data(), s.size());
    at_ += s.size();
  }
  // A date of another length (damaged data) is written as append_shown_date writes it.
  void add_shown_date(std::string_view mmddyy, std::string& out) {
    if (mmddyy.size() != 6) {
      flush(out);
      append_shown_date(mmddyy, out);
      return;
    }
    const char text[8] = {mmddyy[0], mmddyy[1], '/', mmddyy[2], mmddyy[3], '/', mmddyy[4], mmddyy[5]};
    add(std::string_view(text, sizeof text));
  }
  void add_iso_date(std::string_view mmddyy, CenturyPivot pivot) {
    if (iso_date_text(mmddyy, pivot, at_)) at_ += 10;
  }
  void add_number(int n) {
    char text[12];
    const auto r = std::to_chars(text, text + sizeof text, n);
    add(std::string_view(text, static_cast<size_t>(r.ptr - text)));
  }
  // An amount; one the digits cannot give is written by the mask.
  void add_amount(double value, std::string& out) {
    if (const size_t n = exact_cents_text(value, at_)) {
      at_ += n;
      return;
    }
    flush(out);
    append_exact_amount(value, out);
  }
  void flush(std::string& out) {
    out.append(buf_, static_cast<size_t>(at_ - buf_));
    at_ = buf_;
  }

 private:
  // Two dates and their ISO forms, units, two amounts, the mark and the
  // doctor, with their commas.
  char buf_[160];
  char* at_ = buf_;
};

}  // namespace

void LedgerCsvRows::line(const DataLineView& l) {
  out_ += line_start_;
  Cells cells;
  cells.add_shown_date(l.date, out_);
  cells.add(',');
  cells.add_iso_date(l.date, c_.pivot);
  cells.add(',');
  if (!l.span_end.empty()) {
    cells.add_shown_date(l.span_end, out_);
    cells.add(',');
    cells.add_iso_date(l.span_end, c_.pivot);
  } else {
    cells.add(',');
  }
  cells.add(',');
  cells.flush(out_);
  text_cell(l.code);
  out_ += ',';
  text_cell(l.description);
  cells.add(',');
  if (l.units > 0) cells.add_number(l.units);
  cells.add(',');
  cells.add_amount(l.amount, out_);
  cells.add(',');
  cells.add_amount(l.running_balance, out_);
  cells.add(',');
  if (l.open_mark != ' ') cells.add(l.open_mark);
  cells.add(',');
  if (l.doctor > 0) cells.add_number(l.doctor);
  cells.add("\r\n");
  cells.flush(out_);
}

void LedgerCsvRows::amount_row(std::string_view kind, const std::string& whose, double amount) {
  row_start(kind, whose);
  out_ += ",,,,,,,,";
  append_exact_amount(amount, out_);
  out_ += ",,,\r\n";
}

void LedgerCsvRows::member_total(double balance) {
  amount_row(selection_.range ? "member total" : "member balance", member_, balance);
}

void LedgerCsvRows::note(std::string_view line) {
  row_start("note", member_);
  out_ += ",,,,,,";
  text_cell(line);
  out_ += ",,,,,\r\n";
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
  out_ += ',';
  append_shown_date(statement_sent, out_);
  out_ += ',';
  append_iso_date(statement_sent, c_.pivot, out_);
  out_ += ",,,,,,,,,\r\n";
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
