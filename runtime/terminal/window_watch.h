#pragma once
// Window-size changes of the terminal (SIGWINCH), for the real host.

#include "runtime/runtime.h"

namespace kx {

// Installs the SIGWINCH handler (once). It only notes the change; a blocking
// key wait is interrupted by it.
void watch_window_changes();
// True once after each change (or several) since the last call.
bool take_window_change();
// A change noted and not taken yet.
bool window_change_pending();
// The size of the terminal on fd; 0 rows when it cannot be had.
WindowSize terminal_window_size(int fd);

}  // namespace kx
