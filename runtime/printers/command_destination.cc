/*
 * Runs one shell command for each print job and feeds it the print bytes through a pipe. begin_job
 * starts the child, flush sends the gathered bytes down the pipe, and end_job closes the pipe,
 * waits for the child and turns a bad ending into a RuntimeError.
 */
#include "runtime/printers/command_destination.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "runtime/values/error.h"
#include "runtime/files/posix_file.h"
#include "runtime/processes/processes.h"

namespace kx {

CommandDestination::CommandDestination(std::string setting, std::function<void()> show_screen)
    : setting_(std::move(setting)), show_screen_(std::move(show_screen)) {}

CommandDestination::~CommandDestination() {
  if (fd_ >= 0) ::close(fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

void CommandDestination::begin_job(const PrintJob&) {
  const std::string command = setting_.substr(1);
  int fds[2];
  // Close-on-exec keeps the child from inheriting a write end of its own pipe. With one open it
  // would never see the end of its input.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_system_error("Cannot start printer", setting_, errno);
  int err_fd = -1;
  if (std::FILE* tmp = std::tmpfile()) {
    // The duplicate keeps the unnamed file alive after fclose. Without a temporary file stderr
    // goes to /dev/null and the error text has no detail.
    err_fd = ::fcntl(::fileno(tmp), F_DUPFD_CLOEXEC, 0);
    std::fclose(tmp);
  }
  int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const Argv argv({kShell, "-c", command});
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[0], STDIN_FILENO);
    if (null_fd >= 0) ::dup2(null_fd, STDOUT_FILENO);
    if (err_fd >= 0) ::dup2(err_fd, STDERR_FILENO);
    else if (null_fd >= 0) ::dup2(null_fd, STDERR_FILENO);
    default_signals_for_child();
    ::execv(argv.path(), argv.get());
    ::_exit(127);
  }
  // Saved at once, because the close calls below may change errno.
  const int fork_err = errno;
  ::close(fds[0]);
  if (null_fd >= 0) ::close(null_fd);
  if (pid < 0) {
    ::close(fds[1]);
    if (err_fd >= 0) ::close(err_fd);
    throw_system_error("Cannot start printer", setting_, fork_err);
  }
  fd_ = fds[1];
  pid_ = pid;
  err_fd_ = err_fd;
}

void CommandDestination::flush() {
  if (buf_.empty()) return;
  show_screen_();  // the spooler may keep the write waiting
  write_print_bytes(fd_, buf_, setting_);
}

std::string CommandDestination::finish_command() {
  // fd_ must be closed before this wait, or a command that reads to the end of its input would not
  // finish.
  const int status = wait_for(pid_);
  pid_ = -1;
  std::string failure;
  if (status < 0) {
    failure = "lost";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    failure = "exit status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    failure = "killed by signal " + std::to_string(WTERMSIG(status));
  }
  if (err_fd_ >= 0) {
    if (!failure.empty()) {
      char buf[256];
      // The child's writes moved the file offset it shares with err_fd_, so the read names offset
      // 0.
      ssize_t n = ::pread(err_fd_, buf, sizeof buf, 0);
      if (n > 0) {
        std::string line(buf, static_cast<size_t>(n));
        line = line.substr(0, line.find('\n'));
        if (!line.empty()) failure += " (" + line + ")";
      }
    }
    ::close(err_fd_);
    err_fd_ = -1;
  }
  return failure;
}

void CommandDestination::end_job() {
  // The job ends either way; a failed last write is reported once the
  // command has ended.
  std::string write_failure;
  try {
    flush();
  } catch (const RuntimeError& e) {
    write_failure = e.what();
  }
  ::close(fd_);  // the command's end of input
  fd_ = -1;
  const std::string failure = finish_command();
  // The command's failure comes first, since a failed write is often only its consequence.
  if (!failure.empty()) throw RuntimeError("Printer " + setting_ + " failed: " + failure);
  if (!write_failure.empty()) throw RuntimeError(write_failure);
}

}  // namespace kx
