#pragma once
// Who holds the patient-file lock, as far as the holder's marker tells: a
// workstation of this program keeps an advisory lock on its marker DUMY<id>
// while it holds the patient-file lock, and the lock goes with its process.

#include <string>

#include "frame/session.h"

namespace kx {

// The marker file of workstation `id` in the folder of DRGLOCK.
std::string lock_marker_path(const Session& p, const std::string& id);

enum class HolderLife {
  kLive,     // the marker is locked: a live process of this program holds it
  kGone,     // the marker is there and not locked: its process has ended
  kUnknown,  // no marker, an id that names no file, or no locks to tell by
};

// Looks at the marker of workstation `id` with a shared advisory lock tried
// without waiting and given back at once. Reads and writes no byte; changes
// nothing. Throws nothing.
HolderLife holder_life(Session& p, const std::string& id);

// After "UNSUCCESSFUL ACCESS": when the holder named in record 1 is gone,
// says so on row 23 with what frees the lock, and puts the cursor back at
// (back_row, back_col), where the message before it left it; p.cur is left as
// it was. Nothing is freed here: the suite's other programs take the lock by
// record 1 alone. Throws nothing.
void show_holder_gone(Session& p, const std::string& holder, int back_row, int back_col);

}  // namespace kx
