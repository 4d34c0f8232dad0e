// The printed ledger: one patient (and the family members he heads) on paper,
// with page breaks counted line by line.
#include "screens/printing/printed_ledger.h"

#include <string>
#include <string_view>

#include "frame/key_codes.h"
#include "frame/line_input.h"
#include "frame/terminal.h"
#include "screens/ledger/totals_display.h"
#include "screens/ledger/view.h"
#include "ledger/walk.h"
#include "screens/header.h"
#include "screens/printing/ledger_as_data.h"
#include "screens/printing/progress.h"
#include "screens/selections.h"
#include "screens/statements.h"
#include "records/layouts.h"
#include "screens/note/ledger_note.h"
#include "records/patient_info.h"
#include "runtime/values/error.h"
#include "runtime/values/text.h"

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
  eject += static_cast<char>(p.ctx[ctx::kPageEjectFirst]);
  eject += static_cast<char>(p.ctx[ctx::kPageEjectSecond]);
  p.con.control(eject);
}

// The member's lines, then his balance line.
void print_member_transactions(Program& p, LedgerWalk& walk) {
  walk.start_member();
  while (const LedgerLine* line = walk.next()) {
    print_ledger_line(p, *line);
    // A span's first row is counted with the line, without a page check.
    if (line->rows() == 2) ++p.paging.line_counter;
    count_line(p);
  }
  const MemberEnd& end = walk.end_member();
  const char* label = walk.options().selection.range ? "  Total" : "Balance";

  if (!end.any_line) {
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
    print_cut_before(p, {label, " for ", walk.member().name, ":"}, column_position(p, 53));
    at_column(p, 53);
    p.con.print_masked(kMoneyMask, {end.balance});
    p.con.end_line();
  }
  count_line(p);
}

// The note lines of the member just printed that paper shows.
void print_note_lines(Program& p, LedgerWalk& walk) {
  for (std::string_view line : walk.note_lines()) {
    if (line.empty()) continue;
    at_column(p, 1);
    p.con.print(line);
    p.con.end_line();
    count_line(p);
  }
}

// " Ledger for:  NAME 3-1-12 -----..." after 19 dashes: always 77 characters.
void print_member_separator(Program& p, const LedgerWalk& walk) {
  static const std::string rule(kRuleWidth, '-');
  at_column(p, 1);
  p.con.print(std::string_view(rule).substr(0, 19));
  print_cut_before(p, {" Ledger for:  ", walk.member().name, " ", walk.account_number(), " ", rule},
                   p.con.position() + 58);
  p.con.end_line();
}

void print_family_total_and_footer(Program& p, LedgerWalk& walk) {
  const bool range = walk.options().selection.range;
  const AccountEnd& account = walk.end_account();
  if (account.family) {
    at_column(p, 1);
    static const std::string rule(kRuleWidth, '=');
    p.con.print(rule);
    p.con.end_line();
    p.con.end_line();
    count_line(p);
    count_line(p);
    const char* label = range ? "        FAMILY ACCOUNT TOTAL:" : "TOTAL FAMILY ACCOUNT BALANCE:";
    at_column(p, 30);
    static const std::string mask = std::string("&     ") + kMoneyMask;
    p.con.print_masked(mask, {label, account.total});
    p.con.end_line();
    p.con.end_line();
    count_line(p);
    count_line(p);
  }
  if (!account.aging_shown) return;  // no aging block and no statement line for a date range

  // The five aging lines and the statement line are counted before they are
  // printed, so that the page ejects before the block rather than inside it.
  p.paging.line_counter = static_cast<int16_t>(p.paging.line_counter + 5);
  count_line(p);
  print_aging_block(p, account.aging, 1);
  at_column(p, 1);
  p.con.print(account.statement_note);
  p.con.end_line();
}

// One account on paper, between printer on and printer off: the page header,
// then each member of the family in chain order (transactions, note lines, a
// separator), the family total and footer, and the page eject.
void print_account(Program& p) {
  print_page_header(p);
  LedgerWalk walk(p, {.medium = LedgerMedium::kPaper,
                      .selection = ledger_selection(p.sel),
                      .load_note = [&p] { load_ledger_note(p); }});
  for (;;) {
    print_member_transactions(p, walk);
    p.con.end_line();
    count_line(p);
    print_note_lines(p, walk);

    if (!walk.more_members()) break;
    walk.next_member();
    print_member_separator(p, walk);
    count_line(p);
  }
  print_family_total_and_footer(p, walk);
  print_page_eject(p);
}

// What the printer destination is told about this ledger: a PDF destination
// names and titles its file by it.
PrintJob print_job(const Program& p) {
  const std::string& date = p.ctx[ctx::kWorkingDate];  // MMDDYY
  PrintJob job;
  job.patient = string_form(p.frame.current_record - 1);
  job.name = p.patient.display_name;
  job.date = mid(date, 5, 2) + mid(date, 1, 2) + mid(date, 3, 2);
  job.shown_date = mid(date, 1, 2) + "/" + mid(date, 3, 2) + "/" + mid(date, 5, 2);
  job.page_eject = {static_cast<char>(p.ctx[ctx::kPageEjectFirst]),
                    static_cast<char>(p.ctx[ctx::kPageEjectSecond])};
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
  PrintJob job = print_job(p);
  const PrintForm form = p.rt.print_form();
  const std::string data = form == PrintForm::kText ? std::string() : ledger_as_data(p, form, job);
  p.statement(stmt::kPrinterOn);
  p.con.printer_on(job);
  try {
    if (form == PrintForm::kText) print_account(p);
    else p.con.write_data(data);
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
