/*
 * Redraws the terminal from the console's shadow when the window changes, or shows a one-line size
 * notice while the window is too small. read_key and wait_keeping_the_screen both pass changes to
 * window_changed, which picks between the two and records the choice in p.frame.window_too_small.
 * read_key drops keys while that flag is set.
 */
#include "frame/redraw.h"

#include <string>

#include "frame/terminal.h"
#include "runtime/terminal/screen_shadow.h"

namespace kx {

namespace {

constexpr int kNeededRows = ScreenShadow::kRows;
constexpr int kNeededCols = ScreenShadow::kCols;

bool too_small(const WindowSize& w) {
  // A size of 0 rows counts as large enough, so the notice stays away.
  return w.rows > 0 && (w.rows < kNeededRows || w.cols < kNeededCols);
}

void show_size_line(Session& p, const WindowSize& w) {
  p.con.repaint_control(p.ctx[ctx::kHighlightOff]);
  p.con.repaint_control(p.ctx[ctx::kClearScreen]);
  if (!p.ctx[ctx::kCursorLeadIn].empty()) p.con.repaint_control(cursor_sequence(p.ctx, 0, 0));
  p.con.repaint_text("The window is " + std::to_string(w.cols) + " x " + std::to_string(w.rows) +
                     "; KXPL needs " + std::to_string(kNeededCols) + " x " +
                     std::to_string(kNeededRows) + ". Please make it larger.");
}

// After a change (or at the first look): the size line or the screen again.
void window_changed(Session& p, bool repaint_when_large) {
  const WindowSize w = p.rt.window_size();
  const bool small = too_small(w);
  if (small) {
    show_size_line(p, w);
  } else if (repaint_when_large || p.frame.window_too_small) {
    repaint_screen(p);
  }
  p.frame.window_too_small = small;
}

}  // namespace

void repaint_screen(Session& p) {
  const ScreenShadow& s = p.con.shadow();
  const ContextRecord& c = p.ctx;
  // Without an addressing sequence (no context record yet) nothing can be placed.
  if (c[ctx::kCursorLeadIn].empty()) return;
  p.con.repaint_control(c[ctx::kHighlightOff]);
  p.con.repaint_control(c[ctx::kClearScreen]);
  for (int row = 0; row < ScreenShadow::kRows; ++row) {
    int end = ScreenShadow::kCols;
    while (end > 0 && s.at(row, end - 1) == ' ' && !s.highlighted(row, end - 1)) --end;
    if (end == 0) continue;
    p.con.repaint_control(cursor_sequence(c, row, 0));
    bool on = false;
    int from = 0;
    // Runs one past the last column so that the final stretch is sent too. With end 5 and columns
    // 2 and 3 highlighted, the stretches are 0-1, 2-3 and 4, with a highlight switch between them.
    for (int col = 0; col <= end; ++col) {
      if (col < end && s.highlighted(row, col) == on) continue;
      std::string run;
      for (int k = from; k < col; ++k) run += s.at(row, k);
      p.con.repaint_text(run);
      if (col == end) break;
      on = !on;
      p.con.repaint_control(on ? c[ctx::kHighlightOn] : c[ctx::kHighlightOff]);
      from = col;
    }
    if (on) p.con.repaint_control(c[ctx::kHighlightOff]);
  }
  p.con.repaint_control(cursor_sequence(c, s.row(), s.col()));
  // Text printed next must come out in the mode the program had set.
  if (s.highlight()) p.con.repaint_control(c[ctx::kHighlightOn]);
}

void wait_keeping_the_screen(Session& p, int ms) {
  // A fixed end time, so that window changes do not lengthen the wait.
  const int64_t end = p.rt.now_ms() + ms;
  for (int64_t left = ms; left > 0; left = end - p.rt.now_ms()) {
    if (!p.rt.wait_or_window_change(static_cast<int>(left))) return;
    window_changed(p, true);
  }
}

int read_key(Session& p) {
  if (!p.frame.window_checked) {
    p.frame.window_checked = true;
    window_changed(p, false);
  }
  for (;;) {
    const int key = p.rt.wait_key();
    if (key == kWindowChanged) {
      window_changed(p, true);
      continue;
    }
    if (p.frame.window_too_small) continue;  // typed blind: dropped
    return key;
  }
}

}  // namespace kx
