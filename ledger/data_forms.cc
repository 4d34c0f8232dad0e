// The CSV rows and the JSON document of an account's ledger.
#include "ledger/data_forms.h"

#include <array>

#include "runtime/text.h"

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

// One CSV row of the ledger's columns, its cells views of texts that outlive
// the row; cells left out are empty.
struct CsvRow {
  std::array<std::string_view, kColumns.size()> cell{};
};

enum Column : size_t {
  kLedger, kRow, kPatient, kAccount, kMember, kDate, kIsoDate, kEndDate, kIsoEndDate,
  kCode, kDescription, kUnits, kAmount, kBalance, kOpen, kDoctor
};

void append_row(const CsvRow& row, std::string& out) {
  append_csv_row(std::span<const std::string_view>(row.cell), out);
}

// A cell that may hold a comma, a quote or a line end, quoted as RFC 4180 says.
void append_text_cell(std::string_view cell, std::string& out) {
  const std::array<std::string_view, 1> one = {cell};
  std::string row;
  append_csv_row(std::span<const std::string_view>(one), row);
  out.append(row, 0, row.size() - 2);  // without the row's CR LF
}

bool plain(std::string_view cell) {
  for (char ch : cell)
    if (ch == ',' || ch == '"' || ch == '\r' || ch == '\n') return false;
  return true;
}

// A text cell in UTF-8 that a spreadsheet takes as text, in a buffer reused
// from row to row.
std::string_view text_cell(std::string_view text, const DataContext& c, std::string& buffer) {
  buffer.clear();
  if (c.utf8 != nullptr) c.utf8->convert(text, buffer);
  else buffer.assign(text);
  if (!buffer.empty() && (buffer[0] == '=' || buffer[0] == '+' || buffer[0] == '-' || buffer[0] == '@'))
    buffer.insert(0, 1, '\'');
  return buffer;
}

const char* line_kind(const DataLine& l) {
  if (l.payment_type == 0) return "charge";
  return l.adjustment ? "adjustment" : "payment";
}

void append_json_number(std::string_view key, const std::string& value, std::string& out) {
  append_json_string(key, out);
  out += ':';
  out += value;
}

}  // namespace

std::string shown_date(std::string_view mmddyy) {
  if (mmddyy.empty()) return {};
  std::string d;
  d.append(mmddyy.substr(0, 2)).append("/").append(mmddyy.substr(2, 2)).append("/").append(
      mmddyy.substr(4, 2));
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

void append_ledger_csv(const LedgerData& data, const DataContext& c, std::string& out) {
  const bool range = data.selection.range;
  const DataMember& head = data.members.front();
  const std::string head_patient = number_text(head.patient);
  const std::string head_name = csv_text(utf8_text(head.name, c));
  // A row of the account's own (a total, a bucket): the account's patient.
  auto account_row = [&](std::string_view kind) {
    CsvRow row;
    row.cell[kLedger] = c.ledger;
    row.cell[kRow] = kind;
    row.cell[kPatient] = head_patient;
    row.cell[kAccount] = head.account;
    row.cell[kMember] = head_name;
    return row;
  };
  std::string a, b, cc, d, code, description, amount;
  if (range) {
    CsvRow row = account_row("period");
    const std::string first = mmddyy_of_key(data.selection.first);
    const std::string last = mmddyy_of_key(data.selection.last);
    a = shown_date(first);
    b = iso_date(first, c.pivot);
    cc = shown_date(last);
    d = iso_date(last, c.pivot);
    row.cell[kDate] = a;
    row.cell[kIsoDate] = b;
    row.cell[kEndDate] = cc;
    row.cell[kIsoEndDate] = d;
    row.cell[kDescription] = data.selection.payments_excluded ? "payments left out" : "";
    append_row(row, out);
  }
  for (const DataMember& m : data.members) {
    const std::string name = csv_text(utf8_text(m.name, c));
    const std::string patient = number_text(m.patient);
    auto member_row = [&](std::string_view kind) {
      CsvRow row;
      row.cell[kLedger] = c.ledger;
      row.cell[kRow] = kind;
      row.cell[kPatient] = patient;
      row.cell[kAccount] = m.account;
      row.cell[kMember] = name;
      return row;
    };
    // The ledger's lines, most of the rows, written cell by cell: only the
    // texts can need quotes.
    std::string prefix;
    for (std::string_view cell : {std::string_view(c.ledger), std::string_view("line"),
                                  std::string_view(patient), std::string_view(m.account)}) {
      if (plain(cell)) prefix.append(cell);
      else append_text_cell(cell, prefix);
      prefix += ',';
    }
    if (plain(name)) prefix.append(name);
    else append_text_cell(name, prefix);
    auto text = [&](std::string_view cell) {
      out += ',';
      if (plain(cell)) out.append(cell);
      else append_text_cell(cell, out);
    };
    for (const DataLine& l : m.lines) {
      out.append(prefix);
      out += ',';
      out.append(shown_date(l.date)).append(",").append(iso_date(l.date, c.pivot)).append(",");
      if (!l.span_end.empty())
        out.append(shown_date(l.span_end)).append(",").append(iso_date(l.span_end, c.pivot));
      else
        out += ',';
      text(text_cell(l.code, c, code));
      text(text_cell(l.description, c, description));
      out += ',';
      if (l.units > 0) out.append(std::to_string(l.units));
      out.append(",").append(exact_amount(l.amount)).append(",").append(exact_amount(l.running_balance));
      out += ',';
      if (l.open_mark != ' ') out += l.open_mark;
      out += ',';
      if (l.doctor > 0) out.append(std::to_string(l.doctor));
      out.append("\r\n");
    }
    CsvRow total = member_row(range ? "member total" : "member balance");
    total.cell[kAmount] = amount = exact_amount(m.balance);
    append_row(total, out);
    for (const std::string& line : m.note) {
      CsvRow note = member_row("note");
      note.cell[kDescription] = text_cell(line, c, description);
      append_row(note, out);
    }
  }
  CsvRow total = account_row(range ? "account total" : "account balance");
  total.cell[kAmount] = amount = exact_amount(data.total);
  append_row(total, out);
  if (!data.aging_shown) return;
  const std::array<double, 5> buckets = buckets_in_order(data.aging);
  for (size_t k = 0; k < buckets.size(); ++k) {
    CsvRow row = account_row(kBucketLabels[k]);
    row.cell[kAmount] = amount = exact_amount(buckets[k]);
    append_row(row, out);
  }
  CsvRow credit = account_row("unapplied credit");
  credit.cell[kAmount] = amount = exact_amount(data.unapplied_credit);
  append_row(credit, out);
  if (!data.statement_sent.empty()) {
    CsvRow sent = account_row("statement sent");
    a = shown_date(data.statement_sent);
    b = iso_date(data.statement_sent, c.pivot);
    sent.cell[kDate] = a;
    sent.cell[kIsoDate] = b;
    append_row(sent, out);
  }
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
    append_json_number(kBucketLabels[k], exact_amount(buckets[k]), out);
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
      append_json_number("amount", exact_amount(l.amount), out);
      out += ',';
      append_json_number("balance", exact_amount(l.running_balance), out);
      out += ",\"open\":";
      append_json_string(l.open_mark == ' ' ? "" : std::string(1, l.open_mark), out);
      out += ",\"doctor\":";
      out += l.doctor > 0 ? std::to_string(l.doctor) : "null";
      out += '}';
    }
    out += "],";
    append_json_number("balance", exact_amount(m.balance), out);
    out += ",\"note\":[";
    for (size_t n = 0; n < m.note.size(); ++n) {
      if (n) out += ',';
      append_json_string(utf8_text(m.note[n], c), out);
    }
    out += "]}";
  }
  out += "],\n ";
  append_json_number("total", exact_amount(data.total), out);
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
