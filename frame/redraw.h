#pragma once
// Redraw and window size. The console keeps a shadow of the screen drawn
// (runtime/terminal/screen_shadow.h); a repaint clears the terminal and draws the
// shadow again. That happens on a window-size change and on Ctrl+L at a line
// input. A window smaller than 80 x 24 shows one line saying so instead of the
// screen, at the first key wait or after a change, until it is large enough;
// keys typed meanwhile are dropped.

#include "frame/session.h"

namespace kx {

// Clears the terminal and draws the shadow: characters, highlight, cursor.
// Reads the console's shadow and context fields 30, 31, 35 and 36; writes
// straight to the terminal, touching neither the shadow nor the print
// positions (in printer mode too). Nothing without an addressing sequence.
void repaint_screen(Session& p);

// Waits ms milliseconds of the runtime's clock for something outside the
// program (another workstation), keeping the screen drawn: a window-size
// change meanwhile repaints it (or shows the size line) at once. Keys typed
// meanwhile stay for the next key wait. Throws EndRequested from the wait.
void wait_keeping_the_screen(Session& p, int ms);

// Waits for a key as the runtime does, dealing with window-size changes and
// the size line on the way.
// Sets p.frame.window_checked and window_too_small; never returns
// kWindowChanged, and drops keys while the window is too small. Throws
// EndRequested from the key wait.
int read_key(Session& p);

}  // namespace kx
