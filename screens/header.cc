// The patient header: two identification lines on screen, the screen ledger
// header and the 16-line page header on paper, sharing the insurance block.

#include "screens/header.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "frame/terminal.h"
#include "ledger/dates.h"
#include "ledger/statements.h"
#include "records/patient_info.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

constexpr int kLineWidth = 80;
constexpr int kRuleLead = 19;  // "=" before the head-of-account text

// Prints text at column c of the line, kept before the column `next` (0: the
// line's end). An item never runs into the next column, where the tab would
// start a new line and break the header's line count, nor past the line.
void at_column(Program& p, Console::Line& line, int column, std::initializer_list<std::string_view> text,
               int next = 0) {
  column_tab(p, line, column);
  print_cut_before(line, text, next > 0 ? column_position(p, next) : kLineWidth);
}

void at_column(Program& p, Console::Line& line, int column, std::string_view text, int next = 0) {
  at_column(p, line, column, {text}, next);
}

// Patient numbers run one behind record numbers: current_record 5 is patient 4.
double patient_number(const Program& p) { return p.frame.current_record - 1; }

// Built once and kept, so the returned view and the pieces print_page_header cuts from it stay
// valid; a view of a local string would dangle.
std::string_view double_rule() {
  static const std::string rule = repeat('=', kRuleWidth);
  return rule;
}

}  // namespace

void show_identification_line(Program& p) {
  clear_from(p, 2, 0);
  move_to(p, 1, 0);
  p.con.print("Patient # ");
  highlight_on(p);
  p.con.print(" ");
  p.con.print(patient_account_number(p.patient.doctor, p.files.middle_number, patient_number(p)));
  p.con.print(" ");
  highlight_off(p);
  p.con.print("M.R. #    " + p.patient.medical_record);
  p.con.end_line();
}

// The line ends must add up: labels on row 2, names and addresses on rows 4 to 6, insurance on 8
// and 9, the rule on 10, with rows 3 and 7 blank. The last move to row 10 relies on that count to
// hit the rule.
void show_ledger_header(Program& p) {
  const PatientInfo& pi = p.patient;
  show_identification_line(p);
  move_to(p, 2, 27);
  p.con.print("Insured #1:");
  move_to(p, 2, 53);
  p.con.print("Insured #2:");
  p.con.end_line();
  p.con.end_line();
  const std::string* rows[3][3] = {
      {&pi.name, &pi.insured1.name, &pi.insured2.name},
      {&pi.address, &pi.insured1.address, &pi.insured2.address},
      {&pi.city_line, &pi.insured1.city_line, &pi.insured2.city_line},
  };
  for (const auto& row : rows) {
    // move_to counts columns from 0 and tab from 1, so tab(28) lands under the label at 27.
    // Cutting the text at that same place keeps the tab from starting a new line.
    print_cut_before(p, *row[0], 27);
    p.con.tab(28);
    print_cut_before(p, *row[1], 53);
    p.con.tab(54);
    print_cut_before(p, *row[2], kLineWidth - 1);
    p.con.end_line();
  }
  p.con.end_line();
  print_insurance_block(p);
  p.con.print(double_rule());
  p.con.end_line();
  // The head text overprints the finished rule from column 19 and is cut at the rule's end.
  if (!pi.head_text.empty()) {
    move_to(p, 10, kRuleLead);
    highlight_on(p);
    print_cut_before(p, pi.head_text, kRuleWidth);
    highlight_off(p);
  }
}

void print_insurance_block(Program& p) {
  const Policy* policies[2] = {&p.patient.policy1, &p.patient.policy2};
  Console::Line line(p.con);
  for (int k = 0; k < 2; ++k) {
    const Policy& policy = *policies[k];
    at_column(p, line, 1, {"Ins. #", k == 0 ? "1" : "2", ": ", policy.insurance_line}, 40);
    at_column(p, line, 40, {"Policy #: ", policy.policy_number}, 67);
    at_column(p, line, 67, {"Assign: ", policy.assignment});
    line.end_line();
  }
}

void print_page_header(Program& p) {
  const PatientInfo& pi = p.patient;
  {
    // The header's 16 lines are 13 ended in this block, two from print_insurance_block and the
    // closing rule. The braces end this Line before print_insurance_block opens its own on the
    // same console.
    Console::Line line(p.con);
    auto end = [&line] { line.end_line(); };
    at_column(p, line, 33, "PATIENT LEDGER");
    end();
    at_column(p, line, 33, "--------------");
    end();
    // number_item brings its own blanks, so 2, 5 and 7 print as "Patient # 2 - 5 - 7 ". Its
    // temporary strings live until the call returns, as the views in the list need.
    at_column(p, line, 1,
              {"Patient #", number_item(pi.doctor), "-", number_item(p.files.middle_number), "-",
               number_item(patient_number(p))},
              61);
    p.statement(stmt::kDisplayForm);
    at_column(p, line, 61, {"Date:  ", display_form(p.ctx[ctx::kWorkingDate])});
    end();
    at_column(p, line, 1, {"M.R.#     ", pi.medical_record}, 33);
    at_column(p, line, 33, pi.name);
    end();
    at_column(p, line, 33, pi.address, 61);
    at_column(p, line, 61, {"Phone: ", pi.telephone});
    end();
    // Without a date range the left column stays empty, but the line still counts towards the 16.
    if (p.sel.range != 0) at_column(p, line, 1, {"Period: ", p.sel.period}, 33);
    at_column(p, line, 33, pi.city_line);
    end();
    end();
    at_column(p, line, 18, "Insured #1:");
    at_column(p, line, 53, "Insured #2:");
    end();
    end();
    const Insured* insured[2] = {&pi.insured1, &pi.insured2};
    for (auto item : {&Insured::name, &Insured::address, &Insured::city_line}) {
      at_column(p, line, 18, insured[0]->*item, 53);
      at_column(p, line, 53, insured[1]->*item);
      end();
    }
    end();
  }
  print_insurance_block(p);
  // Always 77 wide: 19 "=", the head-of-account text (when there is one), "=" to the end.
  const std::string_view head = std::string_view(pi.head_text).substr(0, kRuleWidth - kRuleLead);
  const std::string_view rule = double_rule();
  Console::Line line(p.con);
  // A head of 10 characters gives 19 + 10 + 48 = 77. The cut to kRuleWidth - kRuleLead above keeps
  // the last length from going below zero.
  at_column(p, line, 1,
            {rule.substr(0, kRuleLead), head, rule.substr(0, kRuleWidth - kRuleLead - head.size())});
  line.end_line();
}

}  // namespace kx
