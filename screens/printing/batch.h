#pragma once
// Batch printing: all patients, a range, or a list file.

#include <string>

#include "screens/program.h"

namespace kx {

// range_batch: "AL" (p.frame.menu_choice) prints every patient, otherwise
// the range asked for ("RA"); then the date and doctor selections, and each
// ledger not skipped, until an "X" in p.frame.answer. Opens and closes the
// patient file set, ends the print run. Changes p.batch (first, last,
// current, the progress), p.frame.current_record and answer, and all that
// print_ledger changes. Throws RuntimeError of any ledger, to the trap.
// list_batch: asks for the list name at p.batch.prompt_row and prompt_col
// (with "\?" in it the lists are shown), then the selections, and prints the
// patients whose master record numbers the list file holds (2 up to the end
// mark; statements 1380 open, 1383 each item, 1390 close). An item that
// cannot be read ends the list. Sets p.batch.list_name besides what
// range_batch changes. Throws RuntimeError when the list cannot be opened, or
// of any ledger.
void range_batch(Program& p);
void list_batch(Program& p);
// Looks in the current folder (list_dir "") and then in the folders of the
// notes, reference, patient, transaction and control fields in that order. A
// name holding "/", "*" or a ":" after its second character is refused
// (found 0, list_dir left as it was). Throws nothing.
void list_search(Program& p, const std::string& name);  // sets p.batch.found, list_dir
// The lists screen from row 6: the two known lists and the names of DBLIST
// (statements 1188, 1191, 1194) that list_search finds, three to a line, or
// "NONE". A DBLIST missing or unreadable only removes its names. Sets
// p.batch.prompt_row and prompt_col below it, and found and list_dir as the
// last search left them. Throws only what a screen write throws.
void show_lists(Program& p);

}  // namespace kx
