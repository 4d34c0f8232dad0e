/*
 * Forks test children and turns the raw wait status into one number that tells an exit from a
 * death by signal.
 */
#include "tests/support/child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace kx::test {

void run_child_body(const std::function<int()>& body) {
  // Both catch blocks leave this value in place.
  int status = kChildThrew;
  try {
    status = body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "test child: uncaught exception: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "test child: uncaught exception\n");
  }
  // _exit does not flush stdio, so output still buffered in the child would be lost.
  std::fflush(nullptr);
  ::_exit(status);
}

pid_t fork_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) run_child_body(body);
  return pid;
}

namespace {

int status_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

int wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // EINTR only means that a signal interrupted the wait, so it is tried again.
    if (errno != EINTR) return -1;
  }
  return status_of(status);
}

int wait_any_child(pid_t& pid) {
  int status = 0;
  // pid is assigned on every try, so it is -1 when no child is left.
  while ((pid = ::waitpid(-1, &status, 0)) < 0) {
    if (errno != EINTR) return -1;
  }
  return status_of(status);
}

}  // namespace kx::test
