#include "runtime/terminal/terminfo.h"

#include <unistd.h>

// term.h defines many short macros; it is included here only.
#include <curses.h>
#include <term.h>

namespace kx {

namespace {

bool terminfo_loaded() {
  // setupterm reads $TERM; a missing or unknown entry is reported through err
  // and leaves no entry loaded.
  static const bool loaded = [] {
    int err = 0;
    return setupterm(nullptr, STDOUT_FILENO, &err) == OK;
  }();
  return loaded;
}

}  // namespace

std::string terminfo_string(const char* name) {
  if (!terminfo_loaded()) return {};
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

}  // namespace kx
