#include "runtime/printers/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "runtime/values/error.h"
#include "runtime/files/posix_file.h"
#include "runtime/processes/processes.h"

namespace kx {

namespace {

// Print bytes of one job gathered before one write to the destination.
constexpr size_t kPrinterBuffer = 64 * 1024;
// Whole jobs to a regular file gathered (gather) before one write.
constexpr size_t kGatheredJobs = 256 * 1024;

std::string destination(const Settings& settings) {
  return !settings.printer.empty() ? settings.printer : "LPT1";
}

// The printer file. One that KX_PRINTER names may be a device, a FIFO or a
// link, as the administrator set it up. The default LPT1 in the working
// folder is the program's own: a symbolic link or anything but a regular file
// planted under that name is refused, and nothing is written to it.
int open_destination(const std::string& dest, const Settings& settings) {
  if (!settings.printer.empty()) {
    const int fd = ::open(dest.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw_system_error("Cannot open printer", dest, errno);
    return fd;
  }
  const int fd = ::open(dest.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) {
    struct stat st{};
    if (errno == ELOOP && ::lstat(dest.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      throw RuntimeError("Cannot open printer " + dest +
                         ": it is a symbolic link, and no file is written through one");
    }
    throw_system_error("Cannot open printer", dest, errno);
  }
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw RuntimeError("Cannot open printer " + dest + ": not a regular file");
  }
  ::fcntl(fd, F_SETFL, O_APPEND);
  return fd;
}

}  // namespace

Printer::Printer(const Settings& settings, std::function<void()> show_screen)
    : settings_(settings), show_screen_(std::move(show_screen)) {}

Printer::~Printer() {
  if (fd_ >= 0) ::close(fd_);
  if (kept_fd_ >= 0) ::close(kept_fd_);
  if (err_fd_ >= 0) ::close(err_fd_);
}

void Printer::on(const PrintJob& job) {
  if (printing_) return;  // already on: the job goes on
  // The screen is shown before the destination is opened: a spooler, a FIFO
  // or a device may keep the program waiting.
  show_screen_();
  throw_gathered_failure();
  const std::string dest = destination(settings_);
  if (gathered_ > 0 && dest == kept_name_ && kept_fd_ >= 0) {
    // The jobs gathered since the last write go to one file: the check that
    // the name still names it is made at the first job after each write.
    fd_ = kept_fd_;
    kept_fd_ = -1;
    printing_ = true;
    return;
  }
  write_gathered();
  throw_gathered_failure();
  name_ = dest;
  if (dest.rfind("pdf:", 0) == 0) {
    end_other_runs(pdf_.get());
    if (!pdf_) pdf_ = std::make_unique<PdfPrinter>(settings_);
    pdf_->begin_job(dest.substr(4), job);
    pdf_job_ = true;
    printing_ = true;
    return;
  }
  if (const PrintForm form = print_form_of(dest); form != PrintForm::kText) {
    end_other_runs(data_.get());
    if (!data_) data_ = std::make_unique<DataPrinter>(settings_);
    data_->begin_job(form, dest.substr(dest.find(':') + 1), job);
    data_job_ = true;
    printing_ = true;
    return;
  }
  end_other_runs(nullptr);  // the destination changed: a run's document ends
  if (dest[0] == '|') {
    start_command(dest);
    return;
  }
  int fd = take_kept(dest);
  if (fd < 0) {
    fd = open_destination(dest, settings_);
    // What the name must still give for the descriptor to be taken again.
    struct stat st{};
    kept_name_ = ::fstat(fd, &st) == 0 ? dest : std::string();
    kept_dev_ = st.st_dev;
    kept_ino_ = st.st_ino;
    kept_regular_ = S_ISREG(st.st_mode);
  }
  fd_ = fd;
  printing_ = true;
}

void Printer::start_command(const std::string& dest) {
  take_kept(dest);  // a command: no file stays open meanwhile
  kept_name_.clear();
  const std::string command = dest.substr(1);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw_system_error("Cannot start printer", dest, errno);
  int err_fd = -1;
  if (std::FILE* tmp = std::tmpfile()) {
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
  const int fork_err = errno;
  ::close(fds[0]);
  if (null_fd >= 0) ::close(null_fd);
  if (pid < 0) {
    ::close(fds[1]);
    if (err_fd >= 0) ::close(err_fd);
    throw_system_error("Cannot start printer", dest, fork_err);
  }
  fd_ = fds[1];
  pid_ = pid;
  err_fd_ = err_fd;
  printing_ = true;
}

int Printer::take_kept(const std::string& dest) {
  if (kept_fd_ < 0) return -1;
  struct stat now;
  const int fd = kept_fd_;
  kept_fd_ = -1;
  if (dest == kept_name_ && ::stat(dest.c_str(), &now) == 0 && now.st_dev == kept_dev_ &&
      now.st_ino == kept_ino_) {
    return fd;
  }
  ::close(fd);  // renamed, removed or another destination: opened afresh
  return -1;
}

void Printer::end_other_runs(const void* kept) {
  if (pdf_ && pdf_.get() != kept) pdf_->end_run();
  if (data_ && data_.get() != kept) data_->end_run();
}

PrintForm Printer::form() const { return print_form_of(destination(settings_)); }

bool Printer::can_block() {
  const std::string dest = destination(settings_);
  if (dest[0] == '|') return true;
  // Files written whole, never a device.
  if (dest.rfind("pdf:", 0) == 0 || print_form_of(dest) != PrintForm::kText) return false;
  // A regular file never waits; a device or a FIFO (a printer port, a pipe to
  // a spooler) may. A missing file is made as a regular one.
  if (kept_fd_ >= 0 && dest == kept_name_) return !kept_regular_;
  struct stat st;
  if (::stat(dest.c_str(), &st) != 0) return errno != ENOENT;
  return !S_ISREG(st.st_mode);
}

void Printer::write(std::string_view bytes) {
  if (!printing_) throw RuntimeError("Printer is not on");
  if (pdf_job_) {
    pdf_->write(bytes);
    return;
  }
  if (data_job_) {
    data_->write(bytes);
    return;
  }
  buf_.append(bytes);
  // A long job is written in pieces, after the whole jobs gathered before it.
  if (buf_.size() - gathered_ >= kPrinterBuffer) flush();
}

void Printer::flush() {
  if (buf_.empty()) return;
  show_screen_();  // a slow destination may keep the write waiting
  // Emptied after the write whether it failed or not (a failed write is not
  // tried again); the buffer keeps its room for the next job.
  const int err = write_all(fd_, buf_);
  buf_.clear();
  gathered_ = 0;
  if (err != 0) throw_system_error("Cannot write to printer", name_, err);
}

void Printer::write_gathered() {
  if (gathered_ == 0) return;
  const int fd = printing_ ? fd_ : kept_fd_;
  const int err = write_all(fd, std::string_view(buf_).substr(0, gathered_));
  buf_.erase(0, gathered_);
  gathered_ = 0;
  if (err == 0) return;
  if (gathered_failure_.empty()) {
    try {
      throw_system_error("Cannot write to printer", kept_name_, err);
    } catch (const RuntimeError& e) {
      gathered_failure_ = e.what();
    }
  }
  // The file is opened afresh for the next job.
  if (!printing_) {
    ::close(kept_fd_);
    kept_fd_ = -1;
  }
}

void Printer::throw_gathered_failure() {
  if (gathered_failure_.empty()) return;
  const std::string failure = std::move(gathered_failure_);
  gathered_failure_.clear();
  throw RuntimeError(failure);
}

void Printer::gather(bool on) {
  gathering_ = on;
  if (on) return;
  write_gathered();
  throw_gathered_failure();
}

std::string Printer::finish_command() {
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

void Printer::off() {
  if (!printing_) return;
  // The screen is shown before the wait for the spooler; a terminal that
  // cannot be written is reported once the job is closed.
  std::exception_ptr screen_failure;
  try {
    show_screen_();
  } catch (const RuntimeError&) {
    screen_failure = std::current_exception();
  }
  printing_ = false;
  if (pdf_job_) {
    pdf_job_ = false;
    pdf_->end_job();
    if (screen_failure) std::rethrow_exception(screen_failure);
    return;
  }
  if (data_job_) {
    data_job_ = false;
    data_->end_job();
    if (screen_failure) std::rethrow_exception(screen_failure);
    return;
  }
  if (gathering_ && pid_ <= 0 && kept_regular_ && !kept_name_.empty()) {
    // A whole job to a regular file waits for the next ones, up to a size.
    gathered_ = buf_.size();
    kept_fd_ = fd_;
    fd_ = -1;
    if (gathered_ >= kGatheredJobs) write_gathered();
    throw_gathered_failure();
    if (screen_failure) std::rethrow_exception(screen_failure);
    return;
  }
  // The job ends either way; a failed last write is reported once the
  // destination is closed and its command has ended.
  std::string write_failure;
  try {
    flush();
  } catch (const RuntimeError& e) {
    write_failure = e.what();
  }
  int close_err = 0;
  if (pid_ <= 0 && write_failure.empty() && !kept_name_.empty()) {
    // A file: kept open for the next job (every byte of this one is written).
    kept_fd_ = fd_;
  } else {
    close_err = ::close(fd_) != 0 ? errno : 0;
  }
  fd_ = -1;
  if (pid_ > 0) {
    const std::string failure = finish_command();
    if (!failure.empty()) throw RuntimeError("Printer " + name_ + " failed: " + failure);
  } else if (close_err != 0 && close_err != EINTR) {
    throw_system_error("Cannot write to printer", name_, close_err);
  }
  if (!write_failure.empty()) throw RuntimeError(write_failure);
  if (screen_failure) std::rethrow_exception(screen_failure);
}

void Printer::end_run() {
  gather(false);
  end_other_runs(nullptr);
}

void Printer::finish() {
  if (printing_) {
    try {
      off();
    } catch (const RuntimeError&) {
    }
  }
  write_gathered();
  if (!gathered_failure_.empty()) {
    std::fprintf(stderr, "KXPL: %s\n", gathered_failure_.c_str());
    gathered_failure_.clear();
  }
  if (kept_fd_ >= 0) {
    ::close(kept_fd_);
    kept_fd_ = -1;
  }
  end_pdf_quietly();
}

// A PDF document or a data file still open is written on the way out; a
// failure can only be told on stderr now.
void Printer::end_pdf_quietly() {
  try {
    if (pdf_) pdf_->end_run();
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "KXPL: %s\n", e.what());
  }
  try {
    if (data_) data_->end_run();
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "KXPL: %s\n", e.what());
  }
}

}  // namespace kx
