#pragma once
// Redraw and window size. The console keeps a shadow of the screen drawn
// (runtime/screen_shadow.h); a repaint clears the terminal and draws the
// shadow again. That happens on a window-size change and on Ctrl+L at a line
// input. A window smaller than 80 x 24 shows one line saying so instead of the
// screen, at the first key wait or after a change, until it is large enough;
// keys typed meanwhile are dropped.

#include "frame/program.h"

namespace kx {

// Clears the terminal and draws the shadow: characters, highlight, cursor.
void repaint_screen(Program& p);

// Waits for a key as the runtime does, dealing with window-size changes and
// the size line on the way.
int read_key(Program& p);

}  // namespace kx
