#pragma once
// Runs a program in a pseudo-terminal of 24 rows and 80 columns, as an
// operator's terminal would: the test sends key bytes, reads what the program
// writes and renders it through Screen. Every wait has a generous deadline and
// reports whether its condition came true; none is a fixed sleep.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/screen.h"

namespace kx::test {

// Far above what a loaded machine needs (a wait ends as soon as its condition
// holds), so that only a fault makes a wait run out.
inline constexpr int kPtyTimeoutMs = 30000;

struct PtyCommand {
  std::string program;                                     // path of the executable
  std::vector<std::string> args;                           // after argv[0]
  std::vector<std::pair<std::string, std::string>> env;    // set on top of this environment
  std::vector<std::string> unset;                          // removed from it
  std::string dir;                                         // working directory; "" keeps it
};

// The built KXPL for workstation 1, started in dir, without a hand-off and
// printing to the file "printed" in dir.
PtyCommand kxpl_in(const std::string& dir);

// The command in the UTF-8 locale C.UTF-8 (LC_ALL).
PtyCommand& in_utf8_locale(PtyCommand& c);

class Pty {
 public:
  // Starts the command. TERM is xterm unless the command sets it. Throws
  // std::runtime_error when no pseudo-terminal can be had; a program that
  // cannot be executed exits with status 127.
  explicit Pty(const PtyCommand& command);
  // Runs body in a child process whose stdin, stdout and stderr are the
  // terminal; the child exits with the value body returns.
  explicit Pty(const std::function<int()>& body);
  // Kills the program if it still runs.
  ~Pty();
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Bytes as typed at the keyboard.
  void send(std::string_view bytes);
  // The terminal goes away (a modem or ssh drop): the master side is closed.
  void hang_up();
  // The window takes a new size: the program gets SIGWINCH. Screens are still
  // rendered at 24 x 80.
  void resize(int rows, int cols);
  // Reads output until done(output so far) holds, the program ends or the
  // deadline passes; returns done's last answer.
  bool read_until(const std::function<bool(const std::string&)>& done,
                  int timeout_ms = kPtyTimeoutMs);
  // Output contains text, from the byte `from` on.
  bool wait_for(std::string_view text, size_t from = 0, int timeout_ms = kPtyTimeoutMs);
  // Waits until one of the texts shows at or after byte `from`; returns the
  // index of the one shown last (-1 when none came before the deadline) and
  // moves `from` just past it, so that the next wait looks at newer output.
  int wait_for_latest(const std::vector<std::string>& texts, size_t& from,
                      int timeout_ms = kPtyTimeoutMs);
  // The rendered screen shows text at row r, column c.
  bool wait_for_screen(int r, int c, std::string_view text, int timeout_ms = kPtyTimeoutMs);
  // Waits for the program to end, reading its output meanwhile. The exit status,
  // or 128 + the signal; nothing when it still runs at the deadline.
  std::optional<int> wait_exit(int timeout_ms = kPtyTimeoutMs);

  // Answers the cursor position query ESC [ 6 n from the rendered screen, as a
  // terminal does (on by default).
  void answer_cursor_reports(bool on) { answer_cursor_ = on; }

  const std::string& output() const { return out_; }
  Screen screen() const { return render(out_); }
  // Screens are rendered as a UTF-8 terminal reads bytes (from then on).
  void render_utf8() { utf8_ = true; }
  // The terminal's settings as the program left them.
  bool echo_on() const;
  bool canonical_on() const;
  pid_t pid() const { return pid_; }

 private:
  void start(const std::function<void()>& child);
  // Reads what has arrived within timeout_ms; false once the terminal closed.
  bool pump(int timeout_ms);
  bool reap(bool block);
  Screen render(std::string_view bytes) const {
    if (utf8_) return Screen(Screen::Utf8{}, bytes);
    return Screen(bytes);
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string out_;
  size_t queries_seen_ = 0;
  bool answer_cursor_ = true;
  bool closed_ = false;
  bool utf8_ = false;
  std::optional<int> status_;
};

// One step of a conversation: waits for the prompt in the output after byte
// `seen`, then moves `seen` to the end of the output and types the keys. A
// prompt that does not come fails the test, with the screen as it stands.
void answer(Pty& pty, size_t& seen, const std::string& prompt, const std::string& keys);

}  // namespace kx::test
