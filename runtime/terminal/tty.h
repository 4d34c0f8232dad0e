#pragma once
// The terminal of the real host and the signals that end the process: stdin's
// modes (raw for the run, normal while a child runs and on every way out), the
// alternate screen, and the handlers of every signal whose default action ends
// the process. The state is process-wide, not part of a runtime object,
// because the signal handlers and the exit handler must reach it.
//
// A handler restores the terminal (the modes, and the alternate screen left)
// and lets the signal take its default action; while the end is deferred a
// SIGHUP, SIGTERM, SIGINT or SIGQUIT is only recorded, and a byte is written
// to the wake descriptor, which a key wait polls beside its input.

#include <string_view>

namespace kx {

// Installs, once, the signal handlers (a signal the parent left ignored stays
// so), an exit handler that restores the modes, and the wake descriptor.
void install_ending_handlers();

// Keeps stdin's modes when stdin is a terminal (read once); true when kept.
bool keep_terminal_modes();
// Raw mode on stdin: no echo, no line editing, no signals from keys, no flow
// control, no CR/LF translation, output unchanged. Nothing unless kept.
void set_raw_mode();
// The modes kept, after the output written so far has drained.
void set_normal_mode();

// The alternate screen: rmcup is kept for the handlers (false when it is too
// long to keep; the screen is then not to be entered).
bool keep_screen_restore(std::string_view rmcup);
// The program entered (smcup written) or left the alternate screen.
void set_alternate_screen(bool on);
// Writes rmcup when the program is on the alternate screen; safe in a handler.
void leave_alternate_screen();

// While deferred, the ends an operator or the system asks for are recorded.
void defer_signals(bool deferred);
bool signals_deferred();
// The first signal recorded while deferred; 0 when none.
int recorded_signal();
// Readable once a signal was recorded; -1 when there is none.
int wake_descriptor();
// Ends the process by the signal's default action (128 + sig should it return).
[[noreturn]] void end_by_default_action(int sig);

}  // namespace kx
