// The account's walk read into plain values: the loop both ledgers draw,
// keeping what it gives.
#include "ledger/ledger_data.h"

namespace kx {

namespace {

std::string_view trimmed(std::string_view text) {
  const size_t from = text.find_first_not_of(' ');
  // Blanks alone or empty text end here: from would be npos, and substr would throw on it.
  if (from == std::string_view::npos) return {};
  // For "  PMT " from is 2 and the last non-blank is at 4, so the length is 4 - 2 + 1 = 3.
  return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

DataLine data_line(const DataLineView& v) {
  DataLine d;
  d.date.assign(v.date);
  d.span_end.assign(v.span_end);
  d.days = v.days;
  d.code.assign(v.code);
  d.description.assign(v.description);
  d.units = v.units;
  d.amount = v.amount;
  d.running_balance = v.running_balance;
  d.open_mark = v.open_mark;
  d.doctor = v.doctor;
  d.payment_type = v.payment_type;
  d.adjustment = v.adjustment;
  return d;
}

}  // namespace

DataLineView data_line_view(const LedgerLine& l) {
  DataLineView d;
  d.date = l.date;
  d.span_end = l.span_end;
  d.days = l.days;
  d.code = trimmed(l.code);
  d.description = trimmed(l.description);
  d.amount = l.amount;
  d.running_balance = l.running_balance;
  d.open_mark = l.open_mark;
  d.payment_type = l.payment_type;
  // A charge stored with fewer than 1 unit is given as 1; a payment or adjustment keeps the 0
  // defaults of units and doctor.
  if (l.payment_type == 0) {
    d.units = l.units > 1 ? l.units : 1;
    d.doctor = l.doctor;
  }
  // This needs the code trimmed above: payment_type_lookup sets "  ADJ" with two leading blanks,
  // which would never equal "ADJ".
  d.adjustment = l.payment_type > 0 && d.code == "ADJ";
  return d;
}

DataLineView data_line_view(const DataLine& l) {
  // Designated initializers must keep the order in which DataLineView declares its fields. The
  // texts refer to l, which has to outlive the view.
  return {.date = l.date, .span_end = l.span_end, .code = l.code, .description = l.description,
          .days = l.days, .units = l.units, .amount = l.amount,
          .running_balance = l.running_balance, .open_mark = l.open_mark, .doctor = l.doctor,
          .payment_type = l.payment_type, .adjustment = l.adjustment};
}

std::string statement_sent_date(std::string_view note) {
  if (note.size() < 8) return {};
  // The date is taken from the end, whatever text precedes it: "Statement sent 03/15/24" leaves
  // "03/15/24" and gives "031524".
  const std::string_view d = note.substr(note.size() - 8);
  if (d[2] != '/' || d[5] != '/') return {};
  std::string date;
  date.append(d.substr(0, 2)).append(d.substr(3, 2)).append(d.substr(6, 2));
  return date;
}

LedgerData read_ledger_data(LedgerWalk& walk) {
  LedgerData data;
  data.selection = walk.options().selection;
  for (;;) {
    walk.start_member();
    const LedgerMember m = walk.member();
    // This reference holds only until the next emplace_back may move the members, so it is used
    // within one pass alone.
    DataMember& member = data.members.emplace_back();
    member.patient = m.patient;
    member.account = walk.account_number();
    member.name.assign(m.name);
    member.doctor = m.doctor;
    while (const LedgerLine* line = walk.next()) member.lines.push_back(data_line(data_line_view(*line)));
    // The balance is taken once next() has returned null, when the member's lines have all been
    // read.
    member.balance = walk.end_member().balance;
    for (std::string_view line : walk.note_lines())
      if (!line.empty()) member.note.emplace_back(line);
    member.statement_sent = statement_sent_date(walk.note().statement_note);
    // Tested before next_member, so the walk moves on only when another member follows; the
    // account's end is read after the last one.
    if (!walk.more_members()) break;
    walk.next_member();
  }
  const AccountEnd& end = walk.end_account();
  data.family = end.family;
  data.total = end.total;
  data.aging = end.aging;
  data.unapplied_credit = end.unapplied_credit;
  data.aging_shown = end.aging_shown;
  data.statement_sent = statement_sent_date(end.statement_note);
  return data;
}

}  // namespace kx
