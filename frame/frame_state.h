#pragma once
// Values of the frame: start mode, error reporting, the patient in work, line
// input results and the values set up at start; the cursor settings; the
// patient-file lock.

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/runtime.h"

namespace kx {

inline constexpr const char* kMoneyMask = "$$###,###.##";
inline constexpr int kRuleWidth = 77;

// Plain data, no invariants beyond the notes at each field. A fresh Session
// starts with these defaults; start-up sets the values set up at start.
struct Frame {
  bool standalone = false;        // start mode: set at a standalone start, never cleared
  int statement = 0;              // statement number recorded last
  std::string error_text;         // text of the error that reached the trap; "" after a plain jump
  double current_record = 0;      // PMAS record number of the patient in work (patient + 1), 0 none
  double lookup_number = 0;       // reported in field 11 by the error trap
  int saved_cursor = 0;           // row * 256 + column saved at a standalone start
  // The id the context file was named by at a standalone start (TMPV + it);
  // "" at a chained start. Context field 15 holds the file's own id.
  std::string context_file_id;
  bool screen_saved = false;

  int16_t last_key = 0;           // key that ended the last line input (13, 27), see line input
  int16_t run_result = 0;         // result of the last child run, reported as EXEC ERROR when > 0
  std::string status_text;        // shown by F2; never set by this program
  std::string answer;             // shared answer of the continue, page and yes/no prompts

  std::string menu_choice;        // main menu answer; "SI" for a single patient
  std::string action;             // "VU", "PR", "CH" or anything else
  std::string patient_entry;      // text naming the patient
  // The patient left in field 13, as loaded: the option menu identifies him by
  // these, since family members and later batches replace the patient information.
  int16_t handed_doctor = 0;
  std::string handed_medical_record;

  // Values set up at start.
  int page_capacity = 0;          // page tables hold entries 0..page_capacity
  bool statement_file_present = false;  // UPS
  bool notes_file_present = false;      // PTNOTES
  bool note_index_present = false;      // PMAS2
  std::string payer_suffix = "caid";

  // The terminal window: looked at once at the first key wait; too small while
  // the size line stands instead of the screen.
  bool window_checked = false;
  bool window_too_small = false;
};

// Cursor settings of terminal control: the caller sets them, then calls an operation.
// row and col are 0-based. The operations over a Session in frame/terminal.h
// read them; only their callers and the "at row r, column c" shorthands set
// them.
struct Cursor {
  int16_t row = 0;
  int16_t col = 0;
  int16_t paper_margin = 0;  // added by printer column: 0 on screen, 1 on paper
};

// The patient-file lock: set from the moment this workstation's id may stand
// in DRGLOCK until it is given back.
struct PatientLock {
  bool id_may_stand = false;
  // The marker DUMY<id>, kept open with an exclusive advisory lock on it
  // while the id may stand: the lock goes with the process, so that anyone
  // can tell a live holder from one that is gone.
  std::unique_ptr<File> marker;
};

}  // namespace kx
