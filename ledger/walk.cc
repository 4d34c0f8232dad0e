// The ledger of one account as values, pulled a line at a time: the chain
// walk, the running balance, the settle rules and the family's totals that
// both ledgers draw.
#include "ledger/walk.h"

#include "ledger/dates.h"
#include "ledger/statements.h"
#include "ledger/totals.h"
#include "records/layouts.h"
#include "records/patient_info.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

bool on_paper(const LedgerOptions& o) { return o.medium == LedgerMedium::kPaper; }

// Copies the buckets as they stand now: one member's after settling, the family's once
// gather_family has run.
AgingBuckets buckets_of(const LedgerTotals& t) {
  return {t.current, t.d31_60, t.d61_90, t.d91_120, t.over120};
}

// The line's mark: "*" for a charge partly open, "o" for one with nothing
// paid (open amount 0), " " for a payment or a settled charge.
char open_mark(const CurrentTransaction& t) {
  char mark = '*';
  if (t.open_amount == 0) mark = 'o';
  if (t.payment_type > 0 || t.open_amount < 0) mark = ' ';
  return mark;
}

}  // namespace

LedgerWalk::LedgerWalk(const LedgerAccess& p, const LedgerOptions& options) : p_(p), options_(options) {
  set_counting(true);
}

LedgerMember LedgerWalk::member() const {
  const PatientInfo& m = p_.patient;
  LedgerMember member;
  // Until load_family_member sets the flag, the number comes from the master record: record 246 is
  // patient 245.
  member.patient = p_.totals.family_flag == 1 ? m.member_patient : p_.current_record - 1;
  member.name = m.display_name;
  member.doctor = m.doctor;
  return member;
}

std::string LedgerWalk::account_number() const {
  return patient_account_number(p_.patient.doctor, p_.files.middle_number, member().patient);
}

void LedgerWalk::start_member() {
  if (!on_paper(options_)) {
    if (options_.load_note) options_.load_note();
    p_.tx.open_amount = 0;
  }
  any_line_ = false;
  start_member_ledger(p_);
  // A copy, so the walk can move on while first_link stays as it was for the test in at_end.
  link_ = p_.patient.first_link;
}

// The end link stops the walk anywhere, but the none link only when it is also the member's first
// link, which means he has no transactions.
bool LedgerWalk::at_end() const {
  return link_ == layout::link::kEnd ||
         (link_ == layout::link::kNone && link_ == p_.patient.first_link);
}

// Restores only the link and the running balance. The other totals stay, so a caller reading a
// page again on screen first turns counting off, or its amounts count twice.
void LedgerWalk::resume(const LedgerPoint& point) {
  link_ = point.link;
  p_.totals.running_balance = point.running_balance;
}

const LedgerLine* LedgerWalk::next() {
  const CurrentTransaction& t = p_.tx;
  do {
    if (at_end()) return nullptr;
    p_.statement(on_paper(options_) ? stmt::kTakeLinkApartOnPaper : stmt::kTakeLinkApartOnScreen);
    read_linked_transaction(p_, link_, options_.selection, counting_);
    // A skipped transaction moves the link too, otherwise the loop would read it forever.
    link_ = t.next_link;
  } while (t.skipped);

  any_line_ = true;
  // Added whether or not the reads count, which is why a point must carry it: from 100.00, a
  // charge of 25.00 and a payment of -10.00 give 125.00 and 115.00 on every pass.
  p_.totals.running_balance += t.amount;
  LedgerLine& line = line_;
  // The line object is reused, so a span's last day left here would make the next one-day line
  // take two rows.
  line.span_end.clear();
  line.days = 0;
  line.date = t.date;
  if (t.date.size() == layout::kDateSpanLength) {
    line.date = line.date.substr(0, layout::kDateLength);
    // A span's stored date ends in its days as three digits: "005" gives 5.
    line.days = to_int16(numeric_value(right(t.date, 3)));
    p_.statement(stmt::kSpanEndDate);
    line.span_end = span_end_date(line.date, line.days);
  }
  line.code = t.code;
  line.description = t.description;
  line.units = t.units;
  line.amount = t.amount;
  line.open_amount = t.open_amount;
  line.running_balance = p_.totals.running_balance;
  line.open_mark = open_mark(t);
  line.doctor = t.doctor;
  line.doctor_shown = t.payment_type == 0 && t.doctor != p_.patient.doctor;
  line.payment_type = t.payment_type;
  // An open amount of 0 means nothing is paid yet, so it counts as open. For a charge of 80.00, 0
  // gives 'o' and 30.00 gives '*', both open; a negative one is settled.
  line.open_charge = t.amount > 0 && t.open_amount >= 0;
  return &line;
}

// Call it before next_member, which zeroes the member balance and moves the buckets on. The result
// is overwritten by the next call.
const MemberEnd& LedgerWalk::end_member() {
  if (on_paper(options_)) settle_member_on_paper(p_);
  else settle_member(p_);
  const LedgerTotals& t = p_.totals;
  member_end_.any_line = any_line_;
  member_end_.balance = t.member_balance;
  member_end_.aging = buckets_of(t);
  member_end_.unapplied_credit = t.unapplied_credit;
  return member_end_;
}

// On paper this call loads the note, so it must precede end_account, which takes the statement
// note from the same p_.note. The views hold until a note is loaded again.
std::array<std::string_view, 2> LedgerWalk::note_lines() {
  if (on_paper(options_) && options_.load_note) options_.load_note();
  std::array<std::string_view, 2> lines;
  const LedgerNote& n = p_.note;
  if (!on_paper(options_)) {
    if (!n.line1.empty()) lines = {n.line1, n.line2};
    return lines;
  }
  // Packs the shown lines to the front: if the first begins with "-", the second takes its place.
  size_t k = 0;
  for (const std::string* line : {&n.line1, &n.line2})
    if (!line->empty() && (*line)[0] != '-') lines[k++] = *line;
  return lines;
}

bool LedgerWalk::more_members() const {
  // Loading a member replaces family_link but not head_link, so the head test is always about the
  // account's first patient.
  return p_.patient.head_link == 0 && p_.patient.family_link != 0;
}

void LedgerWalk::next_member() {
  // Counted before the read, so a looping chain is stopped here. The walk's link is still the old
  // member's until start_member.
  count_family_member(p_, members_);
  load_family_member(p_);
  move_to_next_member(p_);
}

const AccountEnd& LedgerWalk::end_account() {
  LedgerTotals& t = p_.totals;
  AccountEnd& a = account_end_;
  a.family = t.family_flag == 1;
  a.total = t.family_running;
  if (a.family) gather_family(p_);
  a.aging = buckets_of(t);
  a.unapplied_credit = t.unapplied_credit;
  if (on_paper(options_)) {
    a.aging_shown = !options_.selection.range;
    a.credit_shown = false;
  } else {
    a.aging_shown = true;
    // The margin keeps a rounding remainder such as 0.0004 from showing as a credit, while one
    // cent still shows.
    a.credit_shown = t.unapplied_credit > 0.001;
  }
  a.statement_note = p_.note.statement_note;
  return a;
}

void load_family_member(const LedgerAccess& p) {
  PatientInfo& m = p.patient;
  // Kept in a local because family_link is overwritten below with the link of the member after
  // this one.
  const double record = m.family_link;
  m.member_patient = layout::pmas::patient_of(record);
  p.statement(stmt::kReadFamilyMember);
  // A view of the record read: its fields are taken before the next read.
  const std::string_view text = p.files.pmas.read_text(record);
  m.display_name = display_name(layout::view(text, layout::pmas::kName));
  p.statement(stmt::kTakeFamilyLink);
  m.family_link = numeric_value(layout::view(text, layout::pmas::kFamilyLink));
  p.statement(stmt::kTakeMemberFirstLink);
  m.first_link.assign(layout::view(text, layout::pmas::kFirstLink));
  p.statement(stmt::kTakeMemberDoctor);
  m.doctor = to_int16(numeric_value(layout::view(text, layout::pmas::kDoctor)));
  p.totals.family_flag = 1;
  p.totals.member_balance = 0;
}

}  // namespace kx
