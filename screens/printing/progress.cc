/*
 * Draws the printing screen at once or, in a throttled batch, holds back a patient who comes too
 * soon after the last drawing, until a later call draws him or a newer patient takes his place.
 */
#include "screens/printing/progress.h"

#include "frame/terminal.h"

namespace kx {

namespace {

constexpr int64_t kProgressMs = 50;

void draw(Program& p, double patient) {
  clear_from(p, 2, 0);
  move_to(p, 11, 28);
  p.con.print("--  P R I N T I N G  --");
  p.con.end_line();
  p.con.tab(38);
  p.con.print_number(patient);
  p.con.print("    ");
  p.con.end_line();
}

}  // namespace

void show_printing(Program& p) {
  Batch& b = p.batch;
  const double patient = p.frame.current_record - 1;
  if (b.throttled && !p.rt.printer_can_block()) {
    const int64_t now = p.rt.now_ms();
    // After a drawing at 1000 ms, a call at 1049 is held back and one at 1050 draws. Held calls
    // leave progress_ms alone, so they never lengthen the wait.
    if (b.progress_drawn && now - b.progress_ms < kProgressMs) {
      b.progress_pending = true;
      b.pending_patient = patient;
      return;
    }
    b.progress_drawn = true;
    b.progress_ms = now;
  }
  b.progress_pending = false;
  draw(p, patient);
}

void show_pending_printing(Program& p) {
  Batch& b = p.batch;
  if (!b.progress_pending) return;
  b.progress_pending = false;
  draw(p, b.pending_patient);
}

void start_batch_progress(Program& p) {
  p.batch.throttled = true;
  p.batch.progress_drawn = false;
  p.batch.progress_pending = false;
}

void end_batch_progress(Program& p) {
  show_pending_printing(p);
  p.batch.throttled = false;
}

}  // namespace kx
