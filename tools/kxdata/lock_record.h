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

// What the holder's marker tells of the holder: a workstation of KXPL keeps
// an advisory lock on its marker while it holds the patient-file lock, and
// the lock ends with its process.
enum class HolderLife {
  kLive,     // the marker is locked: a live KXPL process holds the lock
  kGone,     // the marker is there, not locked: the process that held it has ended
  kUnknown,  // no marker (the suite's other programs take the lock by record 1
             // alone), or no advisory locks where the marker lies
};

// Looks at the marker with a shared advisory lock tried without waiting and
// given back at once. Changes nothing on disk; throws nothing.
HolderLife holder_life(const LockState& s);

// "a live KXPL process (its marker DUMY3 is locked)" and the like.
std::string describe_life(const LockState& s, HolderLife life);

// Local time as "YYYY-MM-DD HH:MM:SS".
std::string local_time_text(std::time_t t);

}  // namespace kxdata
