// kxdata check: the file system of each folder of the practice, and whether
// the two-mount test has proved a network folder right.
#include "tools/kxdata/network_folder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <fstream>
#include <set>
#include <sstream>

#include "runtime/files/path_watch.h"

namespace kxdata {

namespace {

// What the server or the mount must have for the lock and the notes, by kind.
std::string setting_for(const std::string& type) {
  if (type == "fuse.glusterfs") {
    return "GlusterFS: the volume's performance.quick-read off "
           "(gluster volume set VOLUME performance.quick-read off)";
  }
  // The prefix test takes in "nfs" and "nfs4" alike; a FUSE type has its name after "fuse." and so
  // does not match here.
  if (type.rfind("nfs", 0) == 0) {
    return "NFS: locks sent to the server (never nolock or local_lock), a hard mount";
  }
  if (type == "cifs" || type == "smb3") {
    return "SMB: no nobrl, cache=strict (the default) or cache=none";
  }
  return "its client must send advisory locks and direct reads to the server";
}

// The mount table's type of the mount holding device dev, the last mount
// over it.
std::string mount_type(dev_t dev) {
  std::ifstream in("/proc/self/mountinfo");
  // The third field of a mountinfo line is the device as "major:minor" in decimal, for example
  // "0:52", so the number from stat is put in the same form and compared as text.
  const std::string want = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
  std::string line, type;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device;
    fields >> id >> parent >> device;
    // The number of optional fields before the lone dash varies from line to line, so the type is
    // found as the first word after " - " and not by counting fields.
    const size_t dash = line.find(" - ");
    if (device != want || dash == std::string::npos) continue;
    std::istringstream rest(line.substr(dash + 3));
    // Each further match overwrites the type, which leaves the last mount listed; with no match it
    // stays empty and the caller makes a name.
    rest >> type;
  }
  return type;
}

}  // namespace

std::optional<FolderFileSystem> file_system_of(const std::string& dir) {
  struct statfs fs;
  struct stat st;
  if (::statfs(dir.c_str(), &fs) != 0 || ::stat(dir.c_str(), &st) != 0) return std::nullopt;
  FolderFileSystem f;
  // Whether the folder is local is decided from the statfs number alone, so it does not depend on
  // finding a name in the mount table.
  f.network = !kx::kernel_sees_every_change(static_cast<int64_t>(fs.f_type));
  f.type = mount_type(st.st_dev);
  // No mount may carry the device number that stat gives, as with btrfs subvolumes. The statfs
  // number in hex then stands for the name, so the type is never empty.
  if (f.type.empty()) {
    std::ostringstream hex;
    hex << "type 0x" << std::hex << static_cast<uint64_t>(fs.f_type);
    f.type = hex.str();
  }
  return f;
}

std::optional<MountTestResult> read_mount_test(const std::string& folder) {
  std::ifstream in(folder + kMountTestFile);
  if (!in) return std::nullopt;
  MountTestResult r;
  std::string key, value, line;
  bool any = false;
  while (std::getline(in, line)) {
    // Only the first space splits the line, so a value may hold spaces: "other /mnt/b c/" gives
    // the key "other" and the value "/mnt/b c/". A line without a space is skipped, and so is an
    // unknown key.
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    key = line.substr(0, space);
    value = line.substr(space + 1);
    any = true;
    // Any word other than "passed" counts as a failed test.
    if (key == "result") r.passed = value == "passed";
    else if (key == "date") r.date = value;
    else if (key == "rounds") r.rounds = std::atol(value.c_str());
    else if (key == "lost") r.lost = std::atol(value.c_str());
    else if (key == "ms-per-round") r.ms_per_round = std::atof(value.c_str());
    else if (key == "file-system") r.file_system = value;
    else if (key == "other") r.other = value;
  }
  // A result without a date counts as no result, so the check falls back to its warning.
  if (!any || r.date.empty()) return std::nullopt;
  return r;
}

void check_file_system(const PracticeDirs& d, CheckReport& report) {
  // The set drops folders named by more than one field, so each distinct path gets one line, in
  // sorted order and not in field order.
  std::set<std::string> folders{d.root};
  for (int f = 17; f <= 21; ++f) folders.insert(d.field[f]);
  for (const std::string& folder : folders) {
    const std::optional<FolderFileSystem> fs = file_system_of(folder);
    if (!fs) continue;  // a missing folder is reported with the files
    const std::string where = fs->type + " at " + folder;
    if (!fs->network) {
      report.add(Status::kOk, "file system",
                 where + ": local to this machine, whose kernel makes and sees every change");
      continue;
    }
    const std::optional<MountTestResult> test = read_mount_test(folder);
    // A pass counts only for the file system it ran on: one recorded on "nfs4" proves nothing once
    // the folder is mounted as "cifs".
    if (test && test->file_system == fs->type && test->passed) {
      report.add(Status::kOk, "file system",
                 where + ": a network folder; the two-mount test passed here on " + test->date +
                     " (" + std::to_string(test->rounds) + " note changes, none lost)");
      continue;
    }
    // The type matches but the pass above did not hold, so this is a recorded failure.
    if (test && test->file_system == fs->type) {
      report.add(Status::kFail, "file system",
                 where + ": the two-mount test failed here on " + test->date + ": " +
                     std::to_string(test->lost) + " of " + std::to_string(test->rounds) +
                     " note changes lost; set the server as docs/shared-use.md says (" +
                     setting_for(fs->type) + ") and run it again");
      continue;
    }
    // Reached with no readable result in this folder, or with one recorded on another type of file
    // system.
    report.add(Status::kWarn, "file system",
               where + ": a network folder. The lock and the notes are right only with " +
                   setting_for(fs->type) +
                   ", which a client cannot see (docs/shared-use.md); prove it with the "
                   "two-mount test: kxdata mount-test " + folder +
                   " THE-SAME-FOLDER-THROUGH-A-SECOND-MOUNT");
  }
}

}  // namespace kxdata
