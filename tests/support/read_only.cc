/*
 * Forks a child that enters its own user and mount namespaces, makes the file read only there and
 * runs the body. The result returns as text through a pipe, with one reserved byte standing for a
 * namespace that could not be set up. The caller's own view of the file system does not change.
 */
#include "tests/support/read_only.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace kx::test {

namespace {

// Reserved answer: a body that returned exactly this one byte would be taken for a skip.
constexpr char kSkip = '\x01';

bool write_proc(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

bool enter_namespace_with_read_only(const std::string& file) {
  // Both ids are read before unshare, because afterwards they show as unmapped until the maps are
  // written.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  // Without privilege the kernel accepts a gid_map only after setgroups has been denied.
  write_proc("/proc/self/setgroups", "deny");
  if (!write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")) return false;
  if (!write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) return false;
  // Private propagation keeps the mounts below from spreading to the parent namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  // The read-only flag takes effect on a bind mount only through a remount, hence the second step.
  return ::mount(nullptr, file.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

void write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::optional<std::string> with_read_only_file(const std::string& file,
                                               const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(fds[0]);
    std::string answer(1, kSkip);
    if (enter_namespace_with_read_only(file)) {
      try {
        answer = body();
      } catch (const std::exception& e) {
        answer = e.what();
      } catch (...) {
        answer = "unknown exception";
      }
    }
    write_all(fds[1], answer);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  // Waiting comes after reading to end of file: a child with an answer larger than the pipe's
  // buffer could not finish otherwise.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (got.size() == 1 && got[0] == kSkip) return std::nullopt;
  return got;
}

}  // namespace kx::test
