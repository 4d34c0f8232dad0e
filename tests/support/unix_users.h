#pragma once
// Throw-away Unix users for tests that must run as ordinary users (root may
// write any file): a group shared by them, each user with a group of his own,
// all removed when the object goes. Made only when the tests run as root.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/pty.h"

namespace kx::test {

class UnixUsers {
 public:
  // Users "<prefix>a", "<prefix>b", ... (count of them) in the shared group
  // "<prefix>g"; the prefix carries the process id. Nothing is made unless
  // the process runs as root and useradd, groupadd and setpriv are there.
  explicit UnixUsers(int count);
  ~UnixUsers();
  UnixUsers(const UnixUsers&) = delete;
  UnixUsers& operator=(const UnixUsers&) = delete;

  // Empty when the users exist; otherwise why not, for GTEST_SKIP.
  const std::string& missing() const { return missing_; }
  const std::string& user(int k) const { return users_.at(static_cast<size_t>(k)); }
  const std::string& group() const { return group_; }
  gid_t group_id() const;

  // The command run as user k with his groups, through /bin/sh with the
  // shell command given, in dir.
  PtyCommand as(int k, const std::string& shell_command, const std::string& dir) const;
  // The shell command's standard output, run as user k ("" when it cannot run).
  std::string output_as(int k, const std::string& shell_command) const;

 private:
  std::string missing_;
  std::string group_;
  std::vector<std::string> users_;
};

}  // namespace kx::test
