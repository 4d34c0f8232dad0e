#pragma once
// The main menu, the patient prompt, the action menu and the option menu.

#include "frame/program.h"

namespace kx {

// Runs until the operator leaves it with an empty answer (then returns, for the
// exit path) or the run ends.
void main_menu(Program& p);

// Reached from the exit path of a chained run; ends the run with a hand-off.
// Returns when the operator pressed Esc with a patient shown (back to the exit path).
void option_menu(Program& p);

}  // namespace kx
