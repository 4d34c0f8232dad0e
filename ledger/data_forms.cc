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

// One CSV row of the ledger's columns; cells left out are empty.
struct CsvRow {
  std::array<std::string, kColumns.size()> cell;
  std::string& operator[](std::string_view column) {
    for (size_t k = 0; k < kColumns.size(); ++k)
      if (kColumns[k] == column) return cell[k];
    return cell[0];  // never: every column named here is one of the form's
  }
};

void append_row(const CsvRow& row, std::string& out) {
  std::array<std::string_view, kColumns.size()> views;
  for (size_t k = 0; k < views.size(); ++k) views[k] = row.cell[k];
  append_csv_row(std::span<const std::string_view>(views), out);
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
  // A row of the account's own (a total, a bucket): the account's patient.
  auto account_row = [&](std::string_view kind) {
    CsvRow row;
    row["ledger"] = c.ledger;
    row["row"] = kind;
    row["patient"] = number_text(head.patient);
    row["account"] = head.account;
    row["member"] = csv_text(utf8_text(head.name, c));
    return row;
  };
  if (range) {
    CsvRow row = account_row("period");
    const std::string first = mmddyy_of_key(data.selection.first);
    const std::string last = mmddyy_of_key(data.selection.last);
    row["date"] = shown_date(first);
    row["iso_date"] = iso_date(first, c.pivot);
    row["end_date"] = shown_date(last);
    row["iso_end_date"] = iso_date(last, c.pivot);
    row["description"] = data.selection.payments_excluded ? "payments left out" : "";
    append_row(row, out);
  }
  for (const DataMember& m : data.members) {
    const std::string name = csv_text(utf8_text(m.name, c));
    const std::string patient = number_text(m.patient);
    auto member_row = [&](std::string_view kind) {
      CsvRow row;
      row["ledger"] = c.ledger;
      row["row"] = kind;
      row["patient"] = patient;
      row["account"] = m.account;
      row["member"] = name;
      return row;
    };
    for (const DataLine& l : m.lines) {
      CsvRow row = member_row("line");
      row["date"] = shown_date(l.date);
      row["iso_date"] = iso_date(l.date, c.pivot);
      if (!l.span_end.empty()) {
        row["end_date"] = shown_date(l.span_end);
        row["iso_end_date"] = iso_date(l.span_end, c.pivot);
      }
      row["code"] = csv_text(utf8_text(l.code, c));
      row["description"] = csv_text(utf8_text(l.description, c));
      if (l.units > 0) row["units"] = std::to_string(l.units);
      row["amount"] = exact_amount(l.amount);
      row["balance"] = exact_amount(l.running_balance);
      if (l.open_mark != ' ') row["open"] = std::string(1, l.open_mark);
      if (l.doctor > 0) row["doctor"] = std::to_string(l.doctor);
      append_row(row, out);
    }
    CsvRow balance = member_row(range ? "member total" : "member balance");
    balance["amount"] = exact_amount(m.balance);
    append_row(balance, out);
    for (const std::string& line : m.note) {
      CsvRow note = member_row("note");
      note["description"] = csv_text(utf8_text(line, c));
      append_row(note, out);
    }
  }
  CsvRow total = account_row(range ? "account total" : "account balance");
  total["amount"] = exact_amount(data.total);
  append_row(total, out);
  if (!data.aging_shown) return;
  const std::array<double, 5> buckets = buckets_in_order(data.aging);
  for (size_t k = 0; k < buckets.size(); ++k) {
    CsvRow row = account_row(kBucketLabels[k]);
    row["amount"] = exact_amount(buckets[k]);
    append_row(row, out);
  }
  CsvRow credit = account_row("unapplied credit");
  credit["amount"] = exact_amount(data.unapplied_credit);
  append_row(credit, out);
  if (!data.statement_sent.empty()) {
    CsvRow sent = account_row("statement sent");
    sent["date"] = shown_date(data.statement_sent);
    sent["iso_date"] = iso_date(data.statement_sent, c.pivot);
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
