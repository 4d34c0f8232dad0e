#pragma once
// Program-wide values of the printed ledgers: selections, printing state and batches.

#include <cstdint>
#include <string>

namespace kx {

// first, last and period mean something only while range is 1, and
// payments_excluded is only ever set with a range. doctor_filter is 0 or a
// doctor number from 1 to doctors.
struct Selections {
  int16_t range = 0;              // a date range is in force
  double first = 0, last = 0;     // date keys, both included
  std::string period;             // "MM/DD/YY - MM/DD/YY"
  int16_t payments_excluded = 0;
  int16_t doctor_filter = 0;      // 0 for none
  int16_t doctors = 0;            // number of doctors (context field 27)
};

// page_length is always 1 or more. prepared is cleared at each main-menu
// choice and when the operator leaves the paper prompts with "X".
struct Printing {
  int16_t page_length = 63;
  // Two-digit years below it are 20xx in the ledger as data (csv:, json:),
  // the others 19xx: KX_CENTURY_PIVOT, read at start.
  int16_t century_pivot = 70;
  bool prepared = false;          // the paper prompts were shown
};

// first and last are master record numbers (patient + 1): first at least 2,
// last below the end mark (none when last is below first). list_dir is the
// folder in which the list search found the list ("" the current one), found
// 1 when it found one.
struct Batch {
  double first = 0, last = 0;     // master record numbers of a range batch
  double current = 0;
  std::string list_name;
  std::string list_dir;
  int found = 0;
  // Where the list batch asks for the list name: row 11, column 4, and below
  // the lists screen once it was shown.
  int16_t prompt_row = 11, prompt_col = 4;
  // The progress screen while a batch runs (screens/printing/progress.h).
  bool throttled = false;          // a batch is running: drawings may be held back
  bool progress_drawn = false;     // the progress screen is up since progress_ms
  int64_t progress_ms = 0;
  bool progress_pending = false;   // a patient printed and not shown yet
  double pending_patient = 0;
};

}  // namespace kx
