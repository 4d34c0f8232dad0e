#pragma once
// A practice folder on a file server: what kxdata check says of the folder's
// file system, and the two-mount test that proves a network folder's lock
// and notes right (kxdata mount-test), whose result is kept in the folder.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/kxdata/check.h"

namespace kxdata {

struct FolderFileSystem {
  std::string type;      // as the mount table names it: "ext4", "nfs4", "fuse.glusterfs", ...
  bool network = false;  // another machine may change the files (network, cluster, FUSE)
};
// The file system of the folder: its statfs type, and its name in
// /proc/self/mountinfo (the mount of the folder's device). Nothing when the
// folder cannot be looked at.
std::optional<FolderFileSystem> file_system_of(const std::string& dir);

// The result of the two-mount test, kept in the lock's folder.
inline constexpr const char* kMountTestFile = "MOUNTTST";
struct MountTestResult {
  bool passed = false;
  std::string date;         // local time, ISO 8601
  long rounds = 0;          // note changes made, half through each mount
  long lost = 0;            // changes the other mount did not read under the next lock
  double ms_per_round = 0;  // one change under the lock
  std::string file_system;  // the type it ran on
  std::string other;        // the folder through the second mount
};
// Reads the result in the folder (ending in "/"); nothing when there is none
// or it is not in the form.
std::optional<MountTestResult> read_mount_test(const std::string& folder);

// The "file system" lines of kxdata check, one for each folder of the
// practice's files: OK on a local file system; on a network one WARN with
// the setting it needs and the two-mount test, until that test has passed on
// the folder of the lock (then OK with its date); FAIL when it failed there.
void check_file_system(const PracticeDirs& d, CheckReport& report);

// mount-test [--rounds N] DIR OTHER: DIR and OTHER are the same folder (the
// one holding DRGLOCK) through two mounts. Two processes, one through each,
// take turns under an advisory lock on a scratch file of the folder: each
// reads the count the other saved, from the server as KXPL reads under the
// patient-file lock, and saves it one higher, flushed before the lock is
// given back. Lookups of the file from outside the lock go on meanwhile, as
// other workstations make them. 0 when no change was lost (the result is
// recorded in DIR), 1 when one was (recorded too) or the test could not run
// (nothing recorded), 2 for a usage error.
int cmd_mount_test(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kxdata
