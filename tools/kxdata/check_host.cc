// kxdata check: the lock holder, what this user can write, and whether
// advisory locks hold between two processes on the practice's file system.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "records/layouts.h"
#include "runtime/values/error.h"
#include "runtime/files/posix_file.h"
#include "runtime/files/record_codec.h"
#include "tools/kxdata/check.h"
#include "tools/kxdata/lock_record.h"

namespace kxdata {

namespace L = kx::layout;

namespace {

// The name is returned as a copy because getpwuid's result may sit in storage that a later call
// overwrites. A user without a passwd entry is shown by number.
std::string user_name() {
  if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
  return "uid " + std::to_string(::geteuid());
}

// One thing the program writes: OK when this user may, FAIL otherwise.
void writable(CheckReport& report, const std::string& check, const std::string& path,
              const std::string& why, const std::string& user) {
  // A path that does not exist fails this test as well, with the system's reason in the message.
  if (::access(path.c_str(), W_OK) == 0)
    report.add(Status::kOk, check, "writable by " + user + ": " + why);
  else
    report.add(Status::kFail, check,
               path + " not writable by " + user + " (" + std::strerror(errno) + "): " + why);
}

// Tries the lock from a second process: 0 taken, 1 held by another, 2 no locks.
int child_try(const std::string& path) {
  // If no process can be started, nothing is known about the locks, which counts as 2.
  const pid_t pid = ::fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    // The child opens the file anew because a flock lock belongs to the open file description. A
    // descriptor inherited over fork would share the parent's lock, and the try would succeed even
    // where locks work.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ::_exit(2);
    // _exit leaves without flushing stream buffers copied from the parent, which would otherwise
    // be written twice. It also closes the descriptor, so a lock the child took is gone when the
    // parent goes on.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::_exit(0);
    ::_exit(errno == EWOULDBLOCK ? 1 : 2);
  }
  int status = 0;
  // A signal can interrupt the wait. Without the retry, status would still be 0, which reads as
  // "lock taken".
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

}  // namespace

void check_lock(const PracticeDirs& d, CheckReport& report) {
  const std::string path = d.path(L::kDrglock.dir, L::kDrglock.name);
  LockState s;
  try {
    s = read_lock_state(path, d.field[L::kDrglock.dir]);
  } catch (const std::exception& e) {
    report.add(Status::kFail, "lock", e.what());
    return;
  }
  if (!s.present) return;  // reported with the files
  // A held lock is only a WARN, so it does not make the check fail.
  if (s.free) {
    report.add(Status::kOk, "lock", "free (DRGLOCK record 1 is \"0\")");
  } else {
    report.add(Status::kWarn, "lock", "held " + describe_holder(s));
  }
}

void check_writable(const PracticeDirs& d, CheckReport& report) {
  const std::string user = user_name();
  const std::string notes = d.path(L::kPtnotes.dir, L::kPtnotes.name);
  writable(report, "write PMAS2", d.path(L::kPmas2.dir, L::kPmas2.name),
           "a note change writes the patient's link", user);
  // Creating a file needs write permission on its folder, so that is what is tested while PTNOTES
  // does not exist.
  if (::access(notes.c_str(), F_OK) == 0)
    writable(report, "write PTNOTES", notes, "a note change writes the note", user);
  else
    writable(report, "write PTNOTES", d.field[L::kPtnotes.dir],
             "the first note change creates PTNOTES in this folder", user);
  writable(report, "write DRGLOCK", d.path(L::kDrglock.dir, L::kDrglock.name),
           "a note change takes the lock", user);
  writable(report, "write DUMY*", d.field[L::kDrglock.dir],
           "the lock marker DUMY<workstation> is written in this folder", user);
  writable(report, "write TMPV*", d.root,
           "KXPL runs here: context files for child programs, and LPT1 as the default printer",
           user);
  // The note journal, when this environment names one: a journal that cannot
  // be written is reported and the note change goes ahead, so it only warns.
  const char* journal = std::getenv("KX_JOURNAL");
  // An empty KX_JOURNAL counts as not set.
  if (journal != nullptr && journal[0] != '\0') {
    const std::string path = journal;
    // An empty string means no refusal. A refusal is a FAIL, unlike missing permission below,
    // because it stops note changes.
    if (const std::string why = kx::posix_append_refusal(path); !why.empty()) {
      report.add(Status::kFail, "write journal",
                 "KX_JOURNAL " + why + ": KXPL refuses every note change");
      return;
    }
    const bool exists = ::access(path.c_str(), F_OK) == 0;
    // For a journal not there yet its folder is tested: "logs/j" gives "logs/", "j" gives ".".
    // Keeping the slash makes "/j" give "/" and not an empty path.
    const std::string target =
        exists ? path
               : (path.find('/') == std::string::npos ? "."
                                                      : path.substr(0, path.find_last_of('/') + 1));
    if (::access(target.c_str(), W_OK) == 0)
      report.add(Status::kOk, "write journal", "writable by " + user + ": KX_JOURNAL " + path);
    else
      report.add(Status::kWarn, "write journal",
                 target + " not writable by " + user + " (" + std::strerror(errno) +
                     "): note changes go ahead without their KX_JOURNAL lines");
  }
}

void check_advisory_locks(const PracticeDirs& d, CheckReport& report) {
  const std::string path = d.path(L::kDrglock.dir, L::kDrglock.name);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // reported with the files
  // A workstation in the middle of its lock step holds the lock for a moment.
  int tries = 0;
  int r = 0;
  // Up to 50 tries with 49 pauses of 20 ms, about 1 s. Any error other than EWOULDBLOCK ends the
  // loop at once, since waiting would not help.
  while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EWOULDBLOCK && ++tries < 50)
    ::usleep(20000);
  if (r != 0) {
    // Saved first, because close may change errno.
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK)
      report.add(Status::kWarn, "advisory locks",
                 "not tried: another process kept DRGLOCK locked for 1 s");
    else
      report.add(Status::kWarn, "advisory locks",
                 std::string("not supported here (") + std::strerror(err) +
                     "): only the read-back of DRGLOCK keeps two workstations apart");
    return;
  }
  // This process still holds the lock here, so working locks give 1.
  const int while_held = child_try(path);
  ::flock(fd, LOCK_UN);
  // The second try shows that the lock really comes free. It makes sense only if the first was
  // refused; -1 stands for not tried.
  const int after = while_held == 1 ? child_try(path) : -1;
  ::close(fd);
  if (while_held == 1 && after == 0)
    report.add(Status::kOk, "advisory locks",
               "a lock on DRGLOCK held off a second process and was free for it once given back");
  else if (while_held == 0)
    report.add(Status::kFail, "advisory locks",
               "a second process took the lock on DRGLOCK while it was held: the file system "
               "ignores advisory locks");
  else
    report.add(Status::kWarn, "advisory locks",
               "the second process could not try the lock on DRGLOCK");
}

}  // namespace kxdata
