/*
 * Turns SIGWINCH into one process-wide flag, set by the handler and cleared by ordinary code,
 * while the size itself is asked of the terminal separately.
 */
#include "runtime/terminal/window_watch.h"

#include <signal.h>
#include <sys/ioctl.h>

#include <cstring>

namespace kx {

namespace {

volatile sig_atomic_t g_changed = 0;

void note_change(int) { g_changed = 1; }

}  // namespace

void watch_window_changes() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = note_change;  // no SA_RESTART: a waiting poll returns
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGWINCH, &sa, nullptr);
}

bool take_window_change() {
  // Cleared before returning, so a signal that lands while the caller acts on this change is kept
  // for the next call.
  if (!g_changed) return false;
  g_changed = 0;
  return true;
}

bool window_change_pending() { return g_changed != 0; }

WindowSize terminal_window_size(int fd) {
  winsize ws{};
  // The call can succeed with 0 rows or columns when no size was ever set, so 0 by 80 counts as a
  // failure too.
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return {};
  return {ws.ws_row, ws.ws_col};
}

}  // namespace kx
