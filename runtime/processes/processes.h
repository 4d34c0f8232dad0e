#pragma once
// Child processes of the real host: the argument vector and exec of a program
// (a script without "#!" run by the shell), the wait for a child, and a child
// run with its result as the program sees it.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kx {

inline constexpr const char* kShell = "/bin/sh";

// An argument vector prepared before fork, so that the child only execs.
class Argv {
 public:
  explicit Argv(std::vector<std::string> words);
  Argv(const Argv&) = delete;
  Argv& operator=(const Argv&) = delete;
  char* const* get() const { return ptrs_.data(); }
  const char* path() const { return words_[0].c_str(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

// Execs args[0] with args; a file without a recognised format (a script
// without "#!") is run by the shell, as a shell would do. exec returns only on
// failure, with errno set.
class ExecPlan {
 public:
  explicit ExecPlan(std::vector<std::string> args);
  void exec() const;

 private:
  Argv direct_;
  Argv by_shell_;
};

// In a forked child before its exec: SIGPIPE, SIGINT and SIGQUIT back to their
// default actions (this program ignores or catches them).
void default_signals_for_child();

// Waits for the child; its wait status, or -1 when it cannot be waited for.
int wait_for(pid_t pid);

// The argument vector of a child run: the program with the argument text as
// its one argument (none when empty); "COMMAND.COM" (the last path component,
// in any case) is the shell, with an argument "/C text" becoming -c text.
std::vector<std::string> child_arguments(const std::string& program, const std::string& argument);

// Runs the program with the argument text and waits. The exit status; 128 +
// the signal when killed; 127 when the program does not exist, 126 when it
// cannot be started otherwise. SIGINT and SIGQUIT are ignored here meanwhile
// (the child alone answers the keyboard's signals, as system() does).
int run_child(const std::string& program, const std::string& argument);

}  // namespace kx
