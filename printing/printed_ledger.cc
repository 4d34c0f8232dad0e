// The printed ledger: one patient (and the family members he heads) on paper,
// with page breaks counted line by line.
#include "printing/printed_ledger.h"

#include <string>
#include <string_view>

#include "frame/key_codes.h"
#include "frame/line_input.h"
#include "frame/terminal.h"
#include "ledger/readers.h"
#include "ledger/totals.h"
#include "ledger/totals_display.h"
#include "ledger/view.h"
#include "printing/header.h"
#include "printing/progress.h"
#include "printing/statements.h"
#include "records/layouts.h"
#include "records/ledger_note.h"
#include "records/patient_info.h"
#include "runtime/error.h"
#include "runtime/text.h"

namespace kx {

namespace {

constexpr int kHeaderLines = 16;

// Paper column c: tab column c through the printer column, which adds the
// paper margin, so column c is printed at tab c + 1.
void at_column(Program& p, int column) { column_tab(p, column); }

// The two characters of context fields 46 and 47. Written as control bytes:
// they move the paper, not the print position.
void print_page_eject(Program& p) {
  std::string eject;
  eject += static_cast<char>(p.ctx.i(46));
  eject += static_cast<char>(p.ctx.i(47));
  p.con.control(eject);
}

// Unapplied credit in its paper form: a positive credit pays the buckets down
// oldest first; a negative one only raises the current bucket.
void settle_member_on_paper(Program& p) {
  LedgerTotals& t = p.totals;
  t.unapplied_credit = t.aged_total - t.family_running;
  if (t.unapplied_credit > 0) {
    apply_credit_cascade(p, t.unapplied_credit);
  } else if (t.unapplied_credit < 0) {
    t.current += -t.unapplied_credit;
  }
  t.aged_total = t.family_running;
}

// The member's transactions along his chain, then his balance line.
void print_member_transactions(Program& p) {
  std::string link = p.patient.first_link;
  p.paging.line_shown = false;
  start_member_ledger(p);  // running balance and aged total from the family running total

  if (link != layout::link::kNone) {
    while (link != layout::link::kEnd) {
      p.statement(stmt::kTakeLinkApartOnPaper);
      read_linked_transaction(p, link, true);
      ledger_line(p);
      count_line(p);
      link = p.tx.next_link;
    }
  }
  settle_member_on_paper(p);
  const char* label = p.sel.range ? "  Total" : "Balance";

  if (!p.paging.line_shown) {
    p.con.end_line();
    count_line(p);
    at_column(p, 17);
    p.con.print(kNoTransactions);
    p.con.end_line();
  } else {
    at_column(p, 56);
    p.con.print("----------");
    p.con.end_line();
    count_line(p);
    at_column(p, 23);
    // Cut before the amount's column: a long name never pushes the amount onto
    // a line of its own, outside its column and not counted.
    print_cut_before(p, {label, " for ", p.patient.display_name, ":"}, column_position(p, 53));
    at_column(p, 53);
    p.con.print_masked(kMoneyMask, {p.totals.member_balance});
    p.con.end_line();
  }
  count_line(p);
}

// Note lines of the member just printed; a line beginning with "-" stays off paper.
void print_note_lines(Program& p) {
  for (const std::string* line : {&p.note.line1, &p.note.line2}) {
    if (line->empty() || (*line)[0] == '-') continue;
    at_column(p, 1);
    p.con.print(*line);
    p.con.end_line();
    count_line(p);
  }
}

// " Ledger for:  NAME 3-1-12 -----..." after 19 dashes: always 77 characters.
void print_member_separator(Program& p, double member_patient) {
  static const std::string rule(kRuleWidth, '-');
  const std::string account =
      patient_account_number(p.patient.doctor, p.files.middle_number, member_patient);
  at_column(p, 1);
  p.con.print(std::string_view(rule).substr(0, 19));
  print_cut_before(p, {" Ledger for:  ", p.patient.display_name, " ", account, " ", rule},
                   p.con.position() + 58);
  p.con.end_line();
}

void print_family_total_and_footer(Program& p) {
  if (p.totals.family_flag == 1) {
    at_column(p, 1);
    static const std::string rule(kRuleWidth, '=');
    p.con.print(rule);
    p.con.end_line();
    p.con.end_line();
    count_line(p);
    count_line(p);
    const char* label =
        p.sel.range ? "        FAMILY ACCOUNT TOTAL:" : "TOTAL FAMILY ACCOUNT BALANCE:";
    at_column(p, 30);
    static const std::string mask = std::string("&     ") + kMoneyMask;
    p.con.print_masked(mask, {label, p.totals.family_running});
    p.con.end_line();
    p.con.end_line();
    count_line(p);
    count_line(p);
    gather_family(p);
  }
  if (p.sel.range) return;  // no aging block and no statement line for a date range

  // The five aging lines and the statement line are counted before they are
  // printed, so that the page ejects before the block rather than inside it.
  p.paging.line_counter = static_cast<int16_t>(p.paging.line_counter + 5);
  count_line(p);
  print_aging_block(p, 1);
  at_column(p, 1);
  p.con.print(p.note.statement_note);
  p.con.end_line();
}

// One account on paper, between printer on and printer off: the page header,
// then each member of the family in chain order (transactions, note lines, a
// separator), the family total and footer, and the page eject.
void print_account(Program& p) {
  print_page_header(p);
  double members = 0;  // of the family chain, counted against a chain that loops
  for (;;) {
    print_member_transactions(p);
    p.con.end_line();
    count_line(p);
    load_ledger_note(p);
    print_note_lines(p);

    if (p.patient.head_link != 0 || p.patient.family_link == 0) break;
    const double member_patient = p.patient.family_link - 1;
    count_family_member(p, members);
    p.patient.member_patient = member_patient;
    load_family_member(p);
    print_member_separator(p, member_patient);
    count_line(p);
    move_to_next_member(p);
  }
  print_family_total_and_footer(p);
  print_page_eject(p);
}

// What the printer destination is told about this ledger: a PDF destination
// names and titles its file by it.
PrintJob print_job(const Program& p) {
  const std::string& date = p.ctx.s(1);  // MMDDYY
  PrintJob job;
  job.patient = string_form(p.frame.current_record - 1);
  job.name = p.patient.display_name;
  job.date = mid(date, 5, 2) + mid(date, 1, 2) + mid(date, 3, 2);
  job.shown_date = mid(date, 1, 2) + "/" + mid(date, 3, 2) + "/" + mid(date, 5, 2);
  job.page_eject = {static_cast<char>(p.ctx.i(46)), static_cast<char>(p.ctx.i(47))};
  return job;
}

}  // namespace

void prepare_printer(Program& p) {
  p.print.prepared = true;
  clear_from(p, 2, 0);
  move_to(p, 9, 17);
  p.con.print("P l a c e   p a p e r   i n   p r i n t e r .");
  p.con.end_line();
  p.con.end_line();
  p.con.tab(25);
  p.con.print("T u r n   p r i n t e r   o n .");
  p.con.end_line();
  p.con.end_line();
  p.con.tab(12);
  p.frame.answer = line_input(p, "P r e s s   E N T E R   w h e n   r e a d y   (X to Exit):  ", -3);
  // Only a whole number of lines changes the page length; "0", "-3", "abc",
  // "0.5" or nothing keep it.
  const int16_t lines = to_int16(numeric_value(p.frame.answer));
  if (lines > 0) p.print.page_length = lines;
}

void check_abort(Program& p) {
  while (p.rt.key_waiting()) {
    if (p.rt.wait_key() != key::kEsc) continue;  // other keys are dropped
    show_pending_printing(p);
    p.frame.answer = line_input(p, "ABORT (Y/N)?", -1);
    p.batch.progress_drawn = false;  // the next ledger draws over the question
    if (p.frame.answer == "Y") p.frame.answer = "X";
  }
}

void count_line(Program& p) {
  ++p.paging.line_counter;
  if (p.paging.line_counter >= p.print.page_length) {
    p.paging.line_counter = 0;
    print_page_eject(p);
    p.con.end_line();
  }
}

void print_ledger(Program& p) {
  p.frame.action = "PR";
  p.cur.paper_margin = 1;
  p.paging.line_counter = kHeaderLines;
  p.paging.requested = 0;
  p.paging.current = 0;
  p.paging.highest = 0;

  if (!p.print.prepared) prepare_printer(p);
  check_abort(p);
  if (p.frame.answer == "X") {
    p.print.prepared = false;
    return;
  }

  show_printing(p);
  p.statement(stmt::kPrinterOn);
  p.con.printer_on(print_job(p));
  try {
    print_account(p);
  } catch (const RuntimeError&) {
    if (p.con.printer_failed()) p.statement(stmt::kPrinterWrite);
    // The error report belongs on the screen: leave printer mode first. A
    // second failure of the printer itself adds nothing to the first error.
    try {
      p.con.printer_off();
    } catch (const RuntimeError&) {
    }
    throw;
  }
  p.statement(stmt::kPrinterOff);
  p.con.printer_off();
}

}  // namespace kx
