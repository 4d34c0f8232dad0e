// The screen ledger: seven lines a page under the patient header, the page
// prompt, then each family member and the family totals, drawn from the
// account's walk (ledger/walk.h). The ledger is never held in memory: the page
// tables keep, per page reached, the walk's point at its start, and going back
// resumes the walk there. Totals are counted only while a page is read for the
// first time.
#include "screens/ledger/view.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "frame/line_input.h"
#include "frame/terminal.h"
#include "ledger/dates.h"
#include "ledger/statements.h"
#include "screens/ledger/totals_display.h"
#include "ledger/walk.h"
#include "screens/header.h"
#include "screens/selections.h"
#include "records/layouts.h"
#include "screens/note/ledger_note.h"
#include "runtime/values/error.h"
#include "runtime/values/text.h"
#include "runtime/values/value.h"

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

// The account's walk, and the most pages any person of this view recorded
// (their link entries are emptied at the end).
struct Walk {
  explicit Walk(Program& p)
      : ledger(p, {.medium = LedgerMedium::kScreen,
                   .selection = ledger_selection(p.sel),
                   .load_note = [&p] { load_ledger_note(p); }}) {}
  LedgerWalk ledger;
  int16_t most_recorded = 0;
  // The start of the furthest page reached beyond the tables' capacity, so
  // that the last page of a long chain is reached again without reading from
  // the page at the capacity. -1: none.
  int16_t known_page = -1;
  LedgerPoint known;
};

int16_t capacity(const Program& p) { return static_cast<int16_t>(p.frame.page_capacity); }

void size_page_tables(Program& p) {
  const size_t entries = static_cast<size_t>(std::max(0, p.frame.page_capacity)) + 1;
  if (p.paging.page_link.size() < entries) p.paging.page_link.resize(entries);
  if (p.paging.page_balance.size() < entries) p.paging.page_balance.resize(entries);
}

// The walk counts only while the page is read for the first time.
bool counting(const Program& p) { return p.paging.current == p.paging.highest; }

// A line is drawn only on the page asked for; pages before it are read unseen.
bool shown(const Program& p) { return p.paging.requested <= p.paging.current; }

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
    const auto k = static_cast<size_t>(g.current);
    w.ledger.resume({g.page_link[k], g.page_balance[k]});
  } else if (g.current == w.known_page) {
    w.ledger.resume(w.known);
  }
}

void notes_block(Program& p, Walk& w) {
  clear_from(p, kNotesRow, 0);
  move_to(p, kStatementRow, 0);
  p.con.print(w.ledger.note().statement_note);
  const std::array<std::string_view, 2> lines = w.ledger.note_lines();
  if (lines[0].empty()) return;
  highlight_on(p);
  p.con.end_line();
  for (std::string_view line : lines) {
    p.con.print(" ");
    p.con.print(line);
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
                     {std::string("Running Balance: "), w.ledger.running_balance()});
  p.con.end_line();
  page_prompt(p);
  const int n = page_choice(p);
  p.paging.requested = static_cast<int16_t>(n > 0 ? n - 1 : p.paging.requested + 1);
  if (p.frame.answer != "X") {
    notes_block(p, w);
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
  notes_block(p, w);
  page_header(p, w);
  for (;;) {
    for (;;) {
      w.ledger.set_counting(counting(p));
      const LedgerLine* line = w.ledger.next();
      if (line == nullptr) break;
      if (g.start_page_mark == 0 && line->open_charge) {
        g.start_page_mark = static_cast<int16_t>(g.current + 1);
      }
      // Only at a page's first line can a key change what is shown: it
      // stops the walk at that page.
      if (g.line_counter == 0) take_waiting_key(p);
      g.line_counter = static_cast<int16_t>(g.line_counter + line->rows());
      if (shown(p)) print_ledger_line(p, *line);
      if (g.line_counter < kLinesPerPage) continue;
      if (g.current == kLastPage) {
        stop_at_last_page(p);
        return;
      }

      ++g.current;
      if (g.current > capacity(p) && g.current >= w.known_page) {
        w.known_page = g.current;
        w.known = w.ledger.point();
      }
      if (g.current > g.highest) {
        ++g.highest;
        g.last_recorded = g.highest;
        w.most_recorded = std::max(w.most_recorded, g.last_recorded);
        if (g.highest <= capacity(p)) {
          const LedgerPoint start = w.ledger.point();
          const auto k = static_cast<size_t>(g.highest);
          p.statement(stmt::kStorePageLink);
          g.page_link[k] = start.link;
          p.statement(stmt::kStorePageBalance);
          g.page_balance[k] = start.running_balance;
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

void balance_box(Program& p, const Walk& w) {
  move_to(p, kStatementRow, kBoxCol);
  p.con.print(kBoxRule);
  p.con.end_line();
  p.con.tab(29);
  p.con.print(std::string(w.ledger.options().selection.range ? "  Total" : "Balance") + " for " +
              std::string(w.ledger.member().name));
  p.con.tab(61);
  p.con.print_masked(std::string("& ") + kMoneyMask + " &",
                     {std::string("|"), w.ledger.member_balance(), std::string("|")});
  p.con.end_line();
  move_to(p, kBoxBottomRow, kBoxCol);
  p.con.print(kBoxRule);
}

// One person's pages, then his balance box.
void show_persons_ledger(Program& p, Walk& w) {
  Paging& g = p.paging;
  g.requested = w.ledger.options().selection.range ? 0 : Paging::kNoPage;
  w.ledger.start_member();
  g.line_counter = g.current = g.highest = g.last_recorded = g.start_page_mark = 0;
  w.known_page = -1;
  p.statement(stmt::kStoreFirstPageStart);
  const LedgerPoint first = w.ledger.point();
  g.page_link[0] = first.link;
  g.page_balance[0] = first.running_balance;
  p.frame.answer.assign(1, '~');  // no prompt answered yet for this person

  for (;;) {
    walk_chain(p, w);
    if (!w.ledger.any_line()) {
      move_to(p, 12, 15);
      p.con.print(kNoTransactions);
      p.con.end_line();
      continue_prompt(p);
      return;
    }
    // The box covers the note rows: let the note be read first.
    if (p.frame.answer == "~" && !w.ledger.note().line1.empty()) continue_prompt(p);
    clear_from(p, kBoxClearRow, 0);
    if (p.frame.answer == "X") return;
    balance_box(p, w);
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
  Walk w(p);
  p.cur.paper_margin = 0;
  show_ledger_header(p);

  for (;;) {
    show_persons_ledger(p, w);
    w.ledger.end_member();
    if (p.frame.answer == "X" || !w.ledger.more_members()) break;
    clear_from_and_return(p, kRuleRow, 0);
    p.con.print(std::string(kRuleWidth, '='));
    p.con.end_line();
    w.ledger.next_member();
    move_to(p, kRuleRow, kMemberLabelCol);
    highlight_on(p);
    p.con.print(" Ledger for: " + std::string(w.ledger.member().name) + " " +
                w.ledger.account_number() + " ");
    highlight_off(p);
  }
  if (p.frame.answer != "X") {
    show_family_totals(p, w.ledger.end_account(), w.ledger.options().selection.range);
  }

  p.statement(stmt::kEmptyPageTables);
  const int16_t last = std::min(w.most_recorded, capacity(p));
  for (int16_t k = 1; k <= last; ++k) p.paging.page_link[static_cast<size_t>(k)].clear();
  p.frame.answer.clear();
}

void print_ledger_line(Program& p, const LedgerLine& t) {
  Console::Line line(p.con);
  column_tab(p, line, 1);
  p.statement(stmt::kDisplayForm);
  char form[8];
  line.print(display_form(t.date, form));
  if (t.rows() == 2) {
    line.print(" - ");
    line.print(display_form(t.span_end, form));
    line.print("   (");
    line.print(string_form(t.days));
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
  column_tab(p, line, 56);
  line.print_masked(kLineMask, {t.amount, t.running_balance, std::string_view(&t.open_mark, 1)});
  if (t.doctor_shown) line.print_masked("##", {static_cast<double>(t.doctor)});
  line.end_line();
}

}  // namespace kx
