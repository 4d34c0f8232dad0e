#pragma once
// The patient-file lock shared by the workstations (DRGLOCK).

#include "frame/session.h"

namespace kx {

// True when the lock is held (or not needed); false when this workstation gave up.
// From the moment this workstation's id may stand in DRGLOCK the end of the
// program is deferred (Runtime::defer_ending) until the lock is given back;
// an error or an end on the way gives it back before it goes on.
// Nothing is locked with fewer than two workstations (context field 14).
// Otherwise up to 34 attempts (the waiting line at row 20 after each one
// lost, and the holder's id at row 21), 100 ms apart on the runtime's clock
// with the screen kept drawn, the marker file, a read back (statements
// 1258-1275); after the 34th
// "UNSUCCESSFUL ACCESS TO PATIENT FILES." and a pause, false. Sets
// p.lock.id_may_stand and the runtime's deferral. Throws RuntimeError of
// DRGLOCK or the marker file, after giving the lock back on the way out.
bool take_lock(Session& p);
// Sets the lock free and lifts the deferral. When it cannot be written, the
// error goes on and the lock is also reported at the end (stderr).
// Writes the free marker whoever stands there (statements 1280, 1282);
// nothing with fewer than two workstations. Otherwise clears
// p.lock.id_may_stand whether the write succeeds or not. Throws RuntimeError
// when DRGLOCK cannot be written.
void give_lock_back(Session& p);
// For every way out while the id may stand in DRGLOCK (an error, a signal, the
// end of the input, the key that ends at once): sets record 1 free when it
// still names this workstation, and lifts the deferral, which ends the program
// when an end is pending. Does nothing when the lock is not held. A lock that
// cannot be given back is reported at the end; no RuntimeError leaves it.
// Clears p.lock.id_may_stand and leaves p.frame.statement as it found it.
void give_lock_back_on_the_way_out(Session& p);

}  // namespace kx
