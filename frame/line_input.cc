#include "frame/line_input.h"

#include <algorithm>
#include <string>

#include "frame/function_keys.h"
#include "frame/key_codes.h"
#include "frame/redraw.h"
#include "frame/statements.h"
#include "frame/terminal.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

using key::kBackspace;
using key::kCtrlL;
using key::kDoubleQuote;
using key::kEnter;
using key::kEsc;
constexpr int kF2 = key::handled(key::f(2));

// Backspaces move the terminal's cursor back; the console's print position follows.
void back(Session& p, int n) {
  if (n <= 0) return;
  p.con.control(repeat('\b', n));
  p.con.set_screen_column(std::max(0, p.con.position() - n));
}

// Draws the answer field at the cursor and returns to its start.
void draw_field(Session& p, char fill, int width) {
  p.con.print(repeat(fill, width));
  back(p, width);
}

// The tutor program of the suite, run before the first key of every prompt
// when field 23 asks for it. Its argument: the length of the programs
// directory as two digits, the directory, the program code and the prompt.
void run_tutor(Session& p, std::string_view prompt) {
  const std::string& dir = p.ctx[ctx::kProgramsDir];
  const std::string arg = right("00" + string_form(static_cast<double>(dir.size())), 2) + dir +
                          p.ctx[ctx::kProgramCode] + std::string(prompt);
  p.frame.run_result = to_int16(p.rt.run_program(dir + "KXTUTOR.EXE", arg));
}

// F2: the status text at the end of row 0, then back to the start of the
// answer field; the cursor settings stay as they were.
void show_status(Session& p, std::string_view prompt) {
  const Cursor saved = p.cur;
  p.cur.row = 0;
  p.cur.col = static_cast<int16_t>(79 - static_cast<int>(p.frame.status_text.size()));
  move_cursor(p);
  p.con.print(p.frame.status_text);
  p.con.end_line();
  p.cur.row = saved.row;
  p.cur.col = static_cast<int16_t>(saved.col + static_cast<int>(prompt.size()));
  move_cursor(p);
  p.cur = saved;
}

}  // namespace

std::string line_input(Session& p, std::string_view prompt, int16_t length) {
  std::string answer;
  std::string typed;  // every printable key, without the limit: for the "LIST" rule
  p.frame.last_key = 0;
  int limit = length;  // int: the magnitude of -32768 must fit

  p.con.print(prompt);
  const char fill = limit > 0 ? '_' : ' ';
  if (limit > 0) draw_field(p, fill, limit);

  if (p.ctx[ctx::kTutor] > 1) run_tutor(p, prompt);

  while (p.frame.last_key != kEnter && p.frame.last_key != kEsc) {
    const size_t n = answer.size();
    p.frame.last_key = to_int16(read_key(p));
    const int key = p.frame.last_key;
    if (key == kDoubleQuote) continue;  // a double quote can never be part of an answer
    if (key <= 1) {
      function_key_handler(p, prompt);
      if (p.frame.last_key == kF2) show_status(p, prompt);
      continue;  // F5, F2 and every other extended key: go on reading
    }
    if (key == kCtrlL) {
      repaint_screen(p);
    } else if (key == kBackspace) {
      if (n > 0) {
        p.statement(stmt::kEraseTypedCharacter);
        answer.pop_back();
        typed = answer;
        back(p, 1);
        p.con.print(std::string(1, fill));
        back(p, 1);
      }
    } else if (key >= 32) {
      const char c = static_cast<char>(key);
      typed += c;
      if (limit < 0) {
        // The field appears at the first printable key, over whatever stood there.
        limit = -limit;
        draw_field(p, fill, limit);
      }
      if (limit == 0 || static_cast<int>(n) < limit) {
        answer += c;
        p.con.print(std::string(1, c));
      }
    }
  }

  if (typed == "LIST") answer = "LIST";
  if (p.frame.last_key == kEsc) {
    answer.clear();
  } else {
    p.con.end_line();
  }
  if (p.frame.run_result > 0) {
    p.con.print("EXEC ERROR");
    p.con.print_number(p.frame.run_result);
    wait_for_key(p);
    p.frame.run_result = 0;
  }
  return answer;
}

void continue_prompt(Session& p) {
  move_to(p, 22, 0);
  p.frame.answer = line_input(p, "Press RETURN to continue: ", -1);
}

void page_prompt(Session& p) {
  move_to(p, 22, 0);
  p.frame.answer =
      line_input(p, "Enter page number, or Press RETURN to continue (X to Exit): ", -5);
}

void wait_for_key(Session& p) {
  if (read_key(p) == 0) p.rt.wait_key();
}

}  // namespace kx
