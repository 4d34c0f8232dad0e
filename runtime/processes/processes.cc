/*
 * Runs a program with one argument string as a child process and waits for it. The arguments are
 * made into an ExecPlan before the fork, and a pipe tells the parent whether the exec worked. The
 * result is the child's exit code, 128 plus the signal that ended it, 127 for a program not found,
 * or 126 for other failures.
 */
#include "runtime/processes/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kx {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Both kinds of slash end a folder name, so "C:\DOS\command.com" counts too.
bool is_command_interpreter(const std::string& program) {
  size_t slash = program.find_last_of("/\\");
  std::string_view last = program;
  if (slash != std::string::npos) last.remove_prefix(slash + 1);
  return equals_ignoring_case(last, "COMMAND.COM");
}

// The result of a child run from its wait status.
int run_result(int status) {
  // A negative status is wait_for's failure. A child ended by SIGINT (2) gives 130.
  if (status < 0) return 126;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 126;
}

std::vector<std::string> with_shell_first(std::vector<std::string> args) {
  args.insert(args.begin(), kShell);
  return args;
}

}  // namespace

// The pointers lead into the stored words, so they are taken only once all words are in place;
// execv needs the null at the end.
Argv::Argv(std::vector<std::string> words) : words_(std::move(words)) {
  for (std::string& w : words_) ptrs_.push_back(w.data());
  ptrs_.push_back(nullptr);
}

// Both argument lists are built here, so that exec() allocates nothing in the forked child.
ExecPlan::ExecPlan(std::vector<std::string> args)
    : direct_(args), by_shell_(with_shell_first(args)) {}

void ExecPlan::exec() const {
  ::execv(direct_.path(), direct_.get());
  // ENOEXEC is what a script without a "#!" line gives; the shell is then asked to run it. This
  // method returns only on failure, with the first attempt's errno.
  if (errno == ENOEXEC) {
    ::execv(by_shell_.path(), by_shell_.get());
    errno = ENOEXEC;
  }
}

// Ignored signals stay ignored across an exec, so the child must set them back itself.
void default_signals_for_child() {
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGQUIT, SIG_DFL);
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// COMMAND.COM with "/C dir x" becomes the shell with "-c" and "dir x". Any other argument stays
// one word, blanks included.
std::vector<std::string> child_arguments(const std::string& program, const std::string& argument) {
  std::vector<std::string> args{program};
  if (is_command_interpreter(program)) {
    args[0] = kShell;
    if (argument.size() >= 3 && argument[0] == '/' && (argument[1] == 'C' || argument[1] == 'c') &&
        argument[2] == ' ') {
      args.push_back("-c");
      args.push_back(argument.substr(3));
    } else if (!argument.empty()) {
      args.push_back(argument);
    }
  } else if (!argument.empty()) {
    args.push_back(argument);
  }
  return args;
}

int run_child(const std::string& program, const std::string& argument) {
  const ExecPlan plan(child_arguments(program, argument));
  // The child tells a failed exec by its errno on this pipe (closed on a
  // successful exec).
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return 126;
  // While the child runs, an interrupt or quit from the terminal is left to it; the former
  // handling comes back after the wait.
  struct sigaction ignore, old_int, old_quit;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(err_pipe[0]);
    default_signals_for_child();
    plan.exec();
    int e = errno;
    ssize_t ignored = ::write(err_pipe[1], &e, sizeof e);
    (void)ignored;
    ::_exit(127);
  }
  ::close(err_pipe[1]);
  int result;
  if (pid < 0) {
    result = 126;
  } else {
    int exec_errno = 0;
    ssize_t n;
    // After a successful exec the read returns 0, since the last write end is closed; a full errno
    // means that the exec failed.
    do {
      n = ::read(err_pipe[0], &exec_errno, sizeof exec_errno);
    } while (n < 0 && errno == EINTR);
    const int status = wait_for(pid);
    if (n == static_cast<ssize_t>(sizeof exec_errno)) {
      result = exec_errno == ENOENT || exec_errno == ENOTDIR ? 127 : 126;
    } else {
      result = run_result(status);
    }
  }
  ::close(err_pipe[0]);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}

}  // namespace kx
