/*
 * Makes a shared group and some users through the system's admin tools, then runs shell commands
 * as them with setpriv. The constructor never throws for a failed step but records the reason in
 * missing_, so a test must look at missing() before asking for a user. The destructor removes just
 * what was recorded as made.
 */
#include "tests/support/unix_users.h"

#include <grp.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/fixture.h"

namespace kx::test {

namespace {

// useradd and groupadd take a lock on /etc/passwd and /etc/group that other
// tests running at the same time may hold for a moment: try again.
bool run_admin(const std::string& command) {
  // Up to 50 tries 100 ms apart, so a command that can never succeed costs about five seconds.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
    ::usleep(100 * 1000);
  }
  return false;
}

bool have(const char* path) { return ::access(path, X_OK) == 0; }

// A single quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

UnixUsers::UnixUsers(int count) {
  if (::geteuid() != 0) {
    missing_ = "not running as root: no throw-away users can be made";
    return;
  }
  for (const char* tool : {"/usr/sbin/useradd", "/usr/sbin/groupadd", "/usr/sbin/userdel",
                           "/usr/sbin/groupdel", "/usr/bin/setpriv"}) {
    if (!have(tool)) {
      missing_ = std::string("no ") + tool;
      return;
    }
  }
  const std::string prefix = "kx" + std::to_string(::getpid());
  group_ = prefix + "g";
  if (!run_admin("/usr/sbin/groupadd " + group_)) {
    missing_ = "groupadd " + group_ + " failed";
    // An empty name keeps the destructor from deleting a group this object did not make.
    group_.clear();
    return;
  }
  for (int k = 0; k < count; ++k) {
    const std::string name = prefix + static_cast<char>('a' + k);
    if (!run_admin("/usr/sbin/useradd -M -U -d /nonexistent -s /bin/sh -G " + group_ + " " +
                   name)) {
      // Users made before this one stay in users_, so the destructor still removes them and the
      // group.
      missing_ = "useradd " + name + " failed";
      return;
    }
    users_.push_back(name);
  }
}

UnixUsers::~UnixUsers() {
  for (const std::string& u : users_) run_admin("/usr/sbin/userdel " + u);
  if (!group_.empty()) run_admin("/usr/sbin/groupdel " + group_);
}

gid_t UnixUsers::group_id() const {
  const struct group* g = ::getgrnam(group_.c_str());
  return g != nullptr ? g->gr_gid : static_cast<gid_t>(-1);
}

PtyCommand UnixUsers::as(int k, const std::string& shell_command, const std::string& dir) const {
  PtyCommand c;
  c.program = "/usr/bin/setpriv";
  // The user name serves as --regid too, because useradd -U made a group of that name;
  // --init-groups adds the shared group.
  c.args = {"--reuid=" + user(k), "--regid=" + user(k), "--init-groups", "--",
            "/bin/sh", "-c", shell_command};
  c.dir = dir;
  c.env = {{"LC_ALL", "C"}, {"HOME", "/"}};
  c.unset = {"KX_HANDOFF", "KX_CHARSET", "KX_TERMINAL_CHARSET", "KX_PRINTER_CHARSET"};
  return c;
}

std::string UnixUsers::output_as(int k, const std::string& shell_command) const {
  // This line passes through a shell first, hence quoted(); as() hands over separate arguments and
  // needs none.
  return command_output("/usr/bin/setpriv --reuid=" + user(k) + " --regid=" + user(k) +
                        " --init-groups -- /bin/sh -c " + quoted(shell_command));
}

}  // namespace kx::test
