#pragma once
// The main menu, the patient prompt, the action menu and the option menu.

#include "screens/program.h"

namespace kx {

// Runs until the operator leaves it with an empty answer (then returns, for the
// exit path) or the run ends.
// Sets p.frame (menu_choice, patient_entry, action, current_record, the
// handed doctor and M.R. number), context fields 13 and 51,
// p.print.prepared and p.sel.doctor_filter, and through the steps it starts
// every patient, ledger, note, lock and printing struct. A patient handed over
// in field 13 (or field 51 at a standalone start) is shown first. Throws any
// RuntimeError of those steps, to the trap.
void main_menu(Program& p);

// Reached from the exit path of a chained run; ends the run with a hand-off.
// Returns when the operator pressed Esc with a patient shown (back to the exit path).
// Cuts field 13 down to the patient number and, with one there, shows his
// identification line from p.frame's handed doctor and M.R. number (setting
// p.frame.current_record and p.patient's doctor and M.R. number). Offers the
// codes of field 26; a chosen code goes to field 24 and to the hand-off to
// "KX" + code (statement 1214, then 1236); anything else, or a failed
// hand-off, returns to the selection list. Throws RuntimeError when a hand-off
// file cannot be written.
void option_menu(Program& p);

}  // namespace kx
