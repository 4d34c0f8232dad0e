#pragma once
// The patient-file lock shared by the workstations (DRGLOCK).

#include "frame/program.h"

namespace kx {

// True when the lock is held (or not needed); false when this workstation gave up.
bool take_lock(Program& p);
void give_lock_back(Program& p);

}  // namespace kx
