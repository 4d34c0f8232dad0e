#pragma once
// The patient-file lock as an administrator sees it: record 1 of DRGLOCK and
// the holder's marker file DUMY<workstation> beside it.

#include <ctime>
#include <optional>
#include <string>

namespace kxdata {

struct LockState {
  bool present = false;              // DRGLOCK exists
  bool free = false;                 // record 1 is "0"
  std::string holder;                // record 1 as it stands
  std::string marker;                // path of the holder's marker, "" when the id cannot name one
  std::optional<std::time_t> since;  // the marker's modification time, when it exists
};

// Reads record 1 of the DRGLOCK at path; ref_dir (ending in "/") holds the
// markers. Throws std::runtime_error when DRGLOCK exists but record 1 cannot be read.
// Nothing present when there is no DRGLOCK; since is set only when the
// holder's marker exists. Changes nothing on disk.
LockState read_lock_state(const std::string& path, const std::string& ref_dir);

// "by workstation 3 since 2026-12-23 21:40:05 (the time of its marker DUMY3)".
// Control characters of the id shown as ^X. Pure; throws nothing.
std::string describe_holder(const LockState& s);

// Local time as "YYYY-MM-DD HH:MM:SS".
std::string local_time_text(std::time_t t);

}  // namespace kxdata
