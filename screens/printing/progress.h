#pragma once
// The progress screen of printing: "--  P R I N T I N G  --" and the number of
// the patient being printed.
//
// Outside a batch, and in a batch whose printer may block (a spooler
// command, a device), it is drawn before every ledger, so it stands on the
// screen while the spooler runs. In a batch to a regular file it is drawn at
// most every 50 ms; a patient not shown then is drawn before the batch asks
// anything, when the batch ends or stops (an error included), so the screen
// then always shows the patient printed last.

#include "screens/program.h"

namespace kx {

// Before a ledger is printed: shows p.frame.current_record's patient.
// These read and change p.batch's progress fields only (and p.cur when they
// draw, from row 2); the time comes from the runtime's clock.
// start_batch_progress draws nothing and throws nothing; the others throw
// only what a screen write throws.
void show_printing(Program& p);
// Draws the patient held back, if any.
void show_pending_printing(Program& p);
// Around a batch's patients. After the batch the screen shows its last
// printed patient.
void start_batch_progress(Program& p);
void end_batch_progress(Program& p);

}  // namespace kx
