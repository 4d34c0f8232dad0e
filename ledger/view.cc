// The screen ledger: seven transactions a page under the patient header, the
// page prompt, then each family member and the family totals. The ledger is
// never held in memory: the page tables keep, per page reached, the link and
// the running balance at its start, and going back reads the chain again from
// there. Totals are counted only while a page is read for the first time.
#include "ledger/view.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "frame/line_input.h"
#include "frame/terminal.h"
#include "ledger/dates.h"
#include "ledger/readers.h"
#include "ledger/statements.h"
#include "ledger/totals.h"
#include "ledger/totals_display.h"
#include "printing/header.h"
#include "records/layouts.h"
#include "records/ledger_note.h"
#include "records/patient_info.h"
#include "runtime/error.h"
#include "runtime/text.h"
#include "runtime/value.h"

namespace kx {

namespace {

constexpr int kLinesPerPage = 7;
constexpr int kRuleRow = 10;
constexpr int kPageLabelCol = 65;
constexpr int kBackMarkCol = 73;
constexpr int kMemberLabelCol = 19;
constexpr int kNotesRow = 11;  // first row cleared for a page
constexpr int kStatementRow = 19;
constexpr int kFooterCol = 46;
constexpr int kBoxCol = 60;
constexpr int kBoxBottomRow = 21;
constexpr int kBoxClearRow = 20;
constexpr int kNoteTabEnd = 77;
// The last page the 16-bit page counters can number (from 0: page 32767).
constexpr int16_t kLastPage = 32766;
constexpr const char* kPastLastPage =
    "The ledger goes on past page 32767, the last one the view can show.";
constexpr const char* kLineMask = "######.## ###,###.## &";
constexpr const char* kBoxRule = "----------------";

// Where the walk stands in the chain, and the most pages any person of this
// view recorded (their link entries are emptied at the end).
struct Walk {
  std::string link;
  int16_t most_recorded = 0;
  // The start of the furthest page reached beyond the tables' capacity (its
  // link and running balance), so that the last page of a long chain is
  // reached again without reading from the page at the capacity. -1: none.
  int16_t known_page = -1;
  std::string known_link;
  double known_balance = 0;
};

int16_t capacity(const Program& p) { return static_cast<int16_t>(p.frame.page_capacity); }

void size_page_tables(Program& p) {
  const size_t entries = static_cast<size_t>(std::max(0, p.frame.page_capacity)) + 1;
  if (p.paging.page_link.size() < entries) p.paging.page_link.resize(entries);
  if (p.paging.page_balance.size() < entries) p.paging.page_balance.resize(entries);
}

// The readers count only while the page is read for the first time.
bool counting(const Program& p) { return p.paging.current == p.paging.highest; }

void page_header(Program& p, Walk& w) {
  Paging& g = p.paging;
  g.line_counter = 0;
  move_to(p, kRuleRow, kPageLabelCol);
  highlight_on(p);
  p.con.print(" Page");
  p.con.print_number(g.current + 1);
  highlight_off(p);
  if (g.current <= capacity(p)) {
    p.statement(stmt::kLoadPageStart);
    w.link = g.page_link[static_cast<size_t>(g.current)];
    p.totals.running_balance = g.page_balance[static_cast<size_t>(g.current)];
  } else if (g.current == w.known_page) {
    w.link = w.known_link;
    p.totals.running_balance = w.known_balance;
  }
}

void notes_block(Program& p) {
  clear_from(p, kNotesRow, 0);
  move_to(p, kStatementRow, 0);
  p.con.print(p.note.statement_note);
  if (p.note.line1.empty()) return;
  highlight_on(p);
  p.con.end_line();
  for (const std::string* line : {&p.note.line1, &p.note.line2}) {
    p.con.print(" " + *line);
    p.con.tab(kNoteTabEnd);
    p.con.end_line();
  }
  highlight_off(p);
}

// Makes the requested page the current one; the page header that follows
// loads its start. A page beyond the tables' capacity has no stored start:
// going back to it reads forward from the page at the capacity. Only when the
// walk stands at the start of the old page (a page has just filled) can it
// go on from there instead.
//
// Beyond the capacity the walk also knows the start of the furthest page it
// reached: a page at or after that one is read on from there. The back mark
// still follows the tables alone, so the screen is the same either way.
void reposition(Program& p, Walk& w, bool at_start_of_old_page) {
  Paging& g = p.paging;
  const int16_t old = g.current;
  int16_t page = std::min(g.requested, g.last_recorded);
  if (page > capacity(p)) page = capacity(p);
  if (at_start_of_old_page && g.requested >= old && old > capacity(p)) page = old;
  const int16_t wanted = std::min(g.requested, g.last_recorded);
  g.current = page;
  if (page == capacity(p) && w.known_page > page && wanted >= w.known_page) g.current = w.known_page;
  if (old > page) {
    move_to(p, kRuleRow, kBackMarkCol);
    p.con.print("====");
  }
}

// The page asked for at a page prompt, from 1; 0 or less for none. A number
// that would make the requested page 32000 ("no page chosen") or more asks
// for the page before that: a page beyond the end all the same.
int page_choice(const Program& p) {
  if (p.frame.answer == "-") return p.paging.requested > 0 ? p.paging.requested : 1;
  return std::min<int>(to_int16(numeric_value(p.frame.answer)), Paging::kNoPage);
}

void page_footer(Program& p, Walk& w) {
  move_to(p, kStatementRow, kFooterCol);
  p.con.print_masked(std::string("&") + kMoneyMask,
                     {std::string("Running Balance: "), p.totals.running_balance});
  p.con.end_line();
  page_prompt(p);
  const int n = page_choice(p);
  p.paging.requested = static_cast<int16_t>(n > 0 ? n - 1 : p.paging.requested + 1);
  if (p.frame.answer != "X") {
    notes_block(p);
    reposition(p, w, true);
  }
}

// A key typed while pages are read unseen stops at the page being read; the
// key itself (both codes of an extended key) is dropped.
void take_waiting_key(Program& p) {
  Paging& g = p.paging;
  if (g.requested <= g.current || !p.rt.key_waiting()) return;
  g.requested = g.current;
  if (p.rt.wait_key() <= 1 && p.rt.key_waiting()) p.rt.wait_key();
}

// The page counters are 16-bit: a ledger that goes on past the last page
// they can number is shown to that page, then the view stops with a message.
void stop_at_last_page(Program& p) {
  clear_from(p, kBoxBottomRow, 0);
  move_to(p, kBoxBottomRow, 0);
  p.con.print(kPastLastPage);
  p.con.end_line();
  continue_prompt(p);
  p.frame.answer = "X";
}

void walk_chain(Program& p, Walk& w) {
  Paging& g = p.paging;
  notes_block(p);
  page_header(p, w);
  if (p.patient.first_link == layout::link::kNone) return;
  for (;;) {
    while (w.link != layout::link::kEnd) {
      p.statement(stmt::kTakeLinkApartOnScreen);
      read_linked_transaction(p, w.link, counting(p));
      w.link = p.tx.next_link;
      const CurrentTransaction& t = p.tx;
      if (g.start_page_mark == 0 && !t.skipped && t.amount > 0 && t.open_amount >= 0) {
        g.start_page_mark = static_cast<int16_t>(g.current + 1);
      }
      // Only at a page's first line can a key change what is shown: it
      // stops the walk at that page.
      if (g.line_counter == 0) take_waiting_key(p);
      ++g.line_counter;
      ledger_line(p);
      if (g.line_counter < kLinesPerPage) continue;
      if (g.current == kLastPage) {
        stop_at_last_page(p);
        return;
      }

      ++g.current;
      if (g.current > capacity(p) && g.current >= w.known_page) {
        w.known_page = g.current;
        w.known_link = w.link;
        w.known_balance = p.totals.running_balance;
      }
      if (g.current > g.highest) {
        ++g.highest;
        g.last_recorded = g.highest;
        w.most_recorded = std::max(w.most_recorded, g.last_recorded);
        if (g.highest <= capacity(p)) {
          p.statement(stmt::kStorePageLink);
          g.page_link[static_cast<size_t>(g.highest)] = w.link;
          p.statement(stmt::kStorePageBalance);
          g.page_balance[static_cast<size_t>(g.highest)] = p.totals.family_running;
        }
      }
      if (g.current > g.requested) page_footer(p, w);
      if (p.frame.answer == "X") return;
      if (g.start_page_mark > 0 && g.requested == Paging::kNoPage) {
        g.requested = static_cast<int16_t>(g.start_page_mark - 1);
        reposition(p, w, true);
      }
      page_header(p, w);
    }
    // The end of the chain: nothing is counted again.
    g.highest = static_cast<int16_t>(g.last_recorded + 1);
    if (g.requested <= g.current) return;
    // The page asked for lies beyond the end: the last page is the one shown.
    // An empty last page (the one after a page that filled exactly) is shown
    // as it stands; one with lines is read again and shown.
    g.requested = g.current;
    if (g.line_counter == 0) return;
    reposition(p, w, false);
    page_header(p, w);
  }
}

void balance_box(Program& p) {
  move_to(p, kStatementRow, kBoxCol);
  p.con.print(kBoxRule);
  p.con.end_line();
  p.con.tab(29);
  p.con.print(std::string(p.sel.range ? "  Total" : "Balance") + " for " + p.patient.display_name);
  p.con.tab(61);
  p.con.print_masked(std::string("& ") + kMoneyMask + " &",
                     {std::string("|"), p.totals.member_balance, std::string("|")});
  p.con.end_line();
  move_to(p, kBoxBottomRow, kBoxCol);
  p.con.print(kBoxRule);
}

void show_persons_ledger(Program& p, Walk& w) {
  Paging& g = p.paging;
  g.requested = p.sel.range ? 0 : Paging::kNoPage;
  g.line_shown = false;
  start_member_ledger(p);
  p.tx.open_amount = 0;
  g.line_counter = g.current = g.highest = g.last_recorded = g.start_page_mark = 0;
  w.known_page = -1;
  p.statement(stmt::kStoreFirstPageStart);
  g.page_link[0] = p.patient.first_link;
  g.page_balance[0] = p.totals.family_running;
  p.frame.answer.assign(1, '~');  // no prompt answered yet for this person

  for (;;) {
    walk_chain(p, w);
    if (!g.line_shown) {
      move_to(p, 12, 15);
      p.con.print(kNoTransactions);
      p.con.end_line();
      continue_prompt(p);
      return;
    }
    // The box covers the note rows: let the note be read first.
    if (p.frame.answer == "~" && !p.note.line1.empty()) continue_prompt(p);
    clear_from(p, kBoxClearRow, 0);
    if (p.frame.answer == "X") return;
    balance_box(p);
    page_prompt(p);
    const int n = page_choice(p);
    if (n <= 0) return;
    g.requested = static_cast<int16_t>(n - 1);
    reposition(p, w, false);
  }
}

}  // namespace

void view_ledger(Program& p) {
  size_page_tables(p);
  Walk w;
  p.cur.paper_margin = 0;
  show_ledger_header(p);

  double members = 0;  // of the family chain, counted against a chain that loops
  for (;;) {
    load_ledger_note(p);
    show_persons_ledger(p, w);
    settle_member(p);
    if (p.frame.answer == "X" || p.patient.head_link != 0 || p.patient.family_link == 0) break;
    count_family_member(p, members);
    clear_from_and_return(p, kRuleRow, 0);
    p.con.print(std::string(kRuleWidth, '='));
    p.con.end_line();
    load_family_member(p);
    move_to(p, kRuleRow, kMemberLabelCol);
    highlight_on(p);
    p.con.print(" Ledger for: " + p.patient.display_name + " " +
                patient_account_number(p.patient.doctor, p.files.middle_number,
                                       p.patient.member_patient) +
                " ");
    highlight_off(p);
    move_to_next_member(p);
  }
  if (p.frame.answer != "X") show_family_totals(p);

  p.statement(stmt::kEmptyPageTables);
  const int16_t last = std::min(w.most_recorded, capacity(p));
  for (int16_t k = 1; k <= last; ++k) p.paging.page_link[static_cast<size_t>(k)].clear();
  p.frame.answer.clear();
}

void load_family_member(Program& p) {
  PatientInfo& m = p.patient;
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
  p.paging.start_page_mark = 0;
  p.totals.member_balance = 0;
}

void ledger_line(Program& p) {
  const CurrentTransaction& t = p.tx;
  Paging& g = p.paging;
  if (t.skipped) return;
  g.line_shown = true;
  p.totals.running_balance += t.amount;

  const bool span = t.date.size() == layout::kDateSpanLength;
  int days = 0;
  std::string span_end;
  if (span) {
    days = to_int16(numeric_value(right(t.date, 3)));
    p.statement(stmt::kSpanEndDate);
    span_end = span_end_date(left(t.date, layout::kDateLength), days);
    ++g.line_counter;
  }
  if (g.requested > g.current) return;

  Console::Line line(p.con);
  column_tab(p, line, 1);
  p.statement(stmt::kDisplayForm);
  char form[8];
  const std::string_view date(t.date);
  line.print(display_form(span ? date.substr(0, layout::kDateLength) : date, form));
  if (span) {
    line.print(" - ");
    line.print(display_form(span_end, form));
    line.print("   (");
    line.print(string_form(days));
    line.print(" DAYS)");
    line.end_line();
  }
  const bool units = t.units > 1;
  column_tab(p, line, 12);
  // Cut before the next column: a long code or description never pushes the
  // amounts onto a line of their own.
  print_cut_before(line, t.code, column_position(p, 23));
  column_tab(p, line, 23);
  print_cut_before(line, t.description, column_position(p, units ? 52 : 56));
  if (units) {
    column_tab(p, line, 52);
    line.print("X");
    line.print(string_form(t.units));
  }
  char marker = '*';
  if (t.open_amount == 0) marker = 'o';
  if (t.payment_type > 0 || t.open_amount < 0) marker = ' ';
  column_tab(p, line, 56);
  line.print_masked(kLineMask, {t.amount, p.totals.running_balance, std::string_view(&marker, 1)});
  if (t.payment_type == 0 && t.doctor != p.patient.doctor) {
    line.print_masked("##", {static_cast<double>(t.doctor)});
  }
  line.end_line();
}

}  // namespace kx
