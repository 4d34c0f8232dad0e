#pragma once
// Keyboard line input: every question the program asks goes through here.

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/program.h"

namespace kx {

// Writes the prompt at the print position and reads one line. length: its
// absolute value is the most characters (0 no limit); > 0 draws the field as
// "_" at once, < 0 draws it as blanks at the first printable key, 0 no field.
// Leaves p.frame.last_key 13 (Enter) or 27 (Esc; the answer is then empty).
std::string line_input(Program& p, std::string_view prompt, int16_t length);

// At row 22, column 0: "Press RETURN to continue: " (-1); answer in p.frame.answer.
void continue_prompt(Program& p);
// At row 22, column 0: the page prompt (-5); answer in p.frame.answer.
void page_prompt(Program& p);

// Waits for one key; an extended key's second code is taken with it, so that
// it does not arrive as an ordinary key at the next prompt.
void wait_for_key(Program& p);

}  // namespace kx
