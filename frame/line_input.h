#pragma once
// Keyboard line input: every question the program asks goes through here.

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/session.h"

namespace kx {

// Writes the prompt at the print position and reads one line. length: its
// absolute value is the most characters (0 no limit); > 0 draws the field as
// "_" at once, < 0 draws it as blanks at the first printable key, 0 no field.
// Leaves p.frame.last_key 13 (Enter) or 27 (Esc; the answer is then empty).
// Runs the tutor first when context field 23 is above 1; reads keys through
// read_key, hands extended keys to the function-key handler. Changes
// p.frame.last_key and run_result (an EXEC ERROR is shown, waited on and
// cleared) and the console; records statement 108 at a Backspace. Returns
// the answer, or "LIST" when the keys typed since the last Backspace spelled
// it past the limit. A double quote is never taken. Throws what the
// function-key handler throws, EndRequested from a key wait.
std::string line_input(Session& p, std::string_view prompt, int16_t length);

// At row 22, column 0: "Press RETURN to continue: " (-1); answer in p.frame.answer.
// This and page_prompt set p.cur to row 22, column 0 and throw what
// line_input throws.
void continue_prompt(Session& p);
// At row 22, column 0: the page prompt (-5); answer in p.frame.answer.
void page_prompt(Session& p);

// Waits for one key; an extended key's second code is taken with it, so that
// it does not arrive as an ordinary key at the next prompt.
// Leaves p.frame.last_key as it was. Throws EndRequested from the key wait.
void wait_for_key(Session& p);

}  // namespace kx
