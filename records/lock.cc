// Placeholder until this operation is built.
#include "records/lock.h"

namespace kx {

bool take_lock(Program&) { return true; }
void give_lock_back(Program&) {}

}  // namespace kx
