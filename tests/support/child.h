#pragma once
// Forked children of a test. A child ends with _exit on every path, also when
// its body throws: it never returns or unwinds into a second copy of the test
// runner, whose tests and exit handlers would run twice.

#include <sys/types.h>

#include <functional>

namespace kx::test {

// The exit status of a child whose body threw (its message goes to stderr).
inline constexpr int kChildThrew = 125;

// Runs body in a child process, which exits with the value body returns.
// Output buffered in the parent is flushed first, so it is not written twice.
// Returns the child's process id; throws std::runtime_error when fork fails.
pid_t fork_child(const std::function<int()>& body);

// Ends the calling child: body's result, kChildThrew when it throws.
[[noreturn]] void run_child_body(const std::function<int()>& body);

// Waits for the child: its exit status, or 128 + the signal that killed it.
int wait_child(pid_t pid);

// Waits for whichever child ends first: sets pid to it and returns its status
// as wait_child does; -1 (pid -1) when there is none.
int wait_any_child(pid_t& pid);

}  // namespace kx::test
