// The patient-file lock: record 1 of DRGLOCK names the workstation holding it,
// "0" when it is free. Every workstation of the practice speaks this protocol,
// so the values and the order of the steps are fixed: read, write our id when
// free, write the marker file, read back and compare.
#include "frame/lock.h"

#include <memory>
#include <string>

#include "frame/redraw.h"
#include "frame/run.h"
#include "frame/terminal.h"
#include "records/file_path.h"
#include "records/layouts.h"
#include "frame/lock_holder.h"
#include "records/statements.h"
#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/values/text.h"
#include "runtime/values/value.h"

namespace kx {

namespace {

constexpr int kAttemptLimit = 34;
// Between two attempts that found the lock held: 33 waits, about 3.3 s in
// all, so that a colleague who is just saving a note can finish.
constexpr int kRetryWaitMs = 100;
constexpr int kWaitingRow = 20;
constexpr int kHolderRow = 21;
constexpr int kFailurePause = 4;
constexpr const char* kWaiting = "WAITING TO ACCESS PATIENT FILES -";
constexpr const char* kFailure = "UNSUCCESSFUL ACCESS TO PATIENT FILES. ";
constexpr const char* kMarkerItem = "DUMY";

// Field 14 is the number of workstations sharing the data. Below 2 (a single
// workstation, and the meaningless 0 or less) nothing is locked and nothing is
// freed, so a lock can never be left behind by a value the protocol does not
// provide for.
bool shared_use(const Session& p) { return p.ctx[ctx::kWorkstations] > 1; }

std::string lock_path(const Session& p) {
  return file_path(p.ctx, layout::kDrglock);
}

std::string marker_path(const Session& p) { return lock_marker_path(p, p.ctx[ctx::kWorkstationId]); }

// How long the marker's advisory lock is tried for: a look by `kxdata unlock`
// or by a workstation that gave up holds it (shared) only for a moment.
constexpr int kMarkerLockTries = 50;

// Creates the marker afresh and takes its advisory lock, kept with the open
// file in p.lock.marker until the lock is given back. Where it cannot be had
// (no such locks, or a workstation with the same id holds it) the record
// protocol goes on without it.
void hold_marker(Session& p) {
  p.statement(stmt::kCreateMarker);
  p.lock.marker = p.rt.open_file(marker_path(p), FileMode::kCreate);
  for (int k = 0; k < kMarkerLockTries && !p.lock.marker->try_lock_exclusive(); ++k) {
    p.rt.sleep_ms(1);
  }
}

// One attempt: true when record 1 was free (or already ours) and now names us.
// The read and the write are made one step for the other instances of this
// program by an exclusive advisory lock on DRGLOCK held only during the step;
// without it two workstations could both read "0", and the later writer could
// come after the earlier one's check. Workstations that only speak the record
// protocol are still caught by the check after writing. On a network folder
// record 1 is read from the file server, not from this client's cache, and
// the id written is on the server before the step lock is given back.
bool try_once(Session& p, const std::string& id, std::string& holder_seen) {
  const std::string path = lock_path(p);
  p.statement(stmt::kOpenLock);
  std::unique_ptr<File> step = p.rt.open_file(path, FileMode::kRead);
  step->lock_exclusive();
  RecordFile lock = RecordFile::open(p.rt, path, layout::kDrglock.reclen);
  lock.read_from_server(true);
  p.statement(stmt::kReadLock);
  const std::string holder = as_string(lock.read(1, layout::drglock::kFields).at(0));
  holder_seen = holder;
  const bool won = holder == id || holder == layout::drglock::kFree;
  if (won) {
    // From here on the id may stand in the record: every way out gives it back.
    p.lock.id_may_stand = true;
    p.rt.defer_ending(true);
    lock.write(1, layout::drglock::kFields, {id});
    // The marker's lock is taken before the step lock is given back, so that
    // whoever looks at record 1 under the step lock finds a live holder's
    // marker locked.
    hold_marker(p);
  } else {
    move_to(p, kWaitingRow, 0);
    p.con.print(kWaiting);
    p.con.end_line();
  }
  p.statement(stmt::kCloseLock);
  if (won) lock.flush();
  lock.close();
  step.reset();
  return won;
}

// The workstation whose id stands in record 1, on the row below the waiting
// line; the cursor goes back to where that line's end left it, so that the
// failure message still comes on the row after.
void show_holder(Session& p, const std::string& holder) {
  clear_from_and_return(p, kHolderRow, 0);  // a shorter id leaves nothing of a longer one
  p.con.print("PATIENT FILES IN USE BY WORKSTATION " + visible_text(holder));
  move_to(p, kHolderRow, 0);
}

// The marker's line, written through the handle hold_marker keeps open.
void write_marker(Session& p) {
  p.statement(stmt::kWriteMarker);
  p.lock.marker->write_at(0, encode_items("s", {std::string(kMarkerItem)}) + "\r\n");
  p.statement(stmt::kCloseMarker);
}

std::string read_holder(Session& p) {
  p.statement(stmt::kOpenLockForCheck);
  RecordFile lock = RecordFile::open_read_only(p.rt, lock_path(p), layout::kDrglock.reclen);
  lock.read_from_server(true);
  p.statement(stmt::kReadLockForCheck);
  const std::string holder = as_string(lock.read(1, layout::drglock::kFields).at(0));
  p.statement(stmt::kCloseLockForCheck);
  lock.close();
  return holder;
}

// The text for stderr when the lock could not be given back: the operator
// (or the administrator) must free it by hand.
std::string not_given_back(const Session& p, const RuntimeError& e) {
  return "KXPL: the patient-file lock " + lock_path(p) + " may still name workstation " +
         p.ctx[ctx::kWorkstationId] + " (" + e.what() + "); it must be set free by hand";
}

// On a way out: record 1 is set free when it names this workstation (an id
// written by another workstation since is theirs and stays), as one step
// under the advisory lock, as try_once takes it.
void free_if_ours(Session& p) {
  const std::string path = lock_path(p);
  p.statement(stmt::kGiveLockBack);
  std::unique_ptr<File> step = p.rt.open_file(path, FileMode::kRead);
  step->lock_exclusive();
  RecordFile lock = RecordFile::open(p.rt, path, layout::kDrglock.reclen);
  lock.read_from_server(true);
  const std::string holder = as_string(lock.read(1, layout::drglock::kFields).at(0));
  const bool ours = holder == p.ctx[ctx::kWorkstationId];
  if (ours) lock.write(1, layout::drglock::kFields, {std::string(layout::drglock::kFree)});
  p.statement(stmt::kCloseLockGivenBack);
  if (ours) lock.flush();
  lock.close();
}

}  // namespace

bool take_lock(Session& p) {
  if (!shared_use(p)) return true;
  const std::string id = p.ctx[ctx::kWorkstationId];
  try {
    for (;;) {
      int attempts = 0;
      bool won = false;
      std::string holder;
      while (!won) {
        if (++attempts > kAttemptLimit) {
          p.con.end_line();
          p.con.print(kFailure);
          show_holder_gone(p, holder, kWaitingRow + 2,
                           static_cast<int>(std::string_view(kFailure).size()));
          pause(p, kFailurePause);
          return false;
        }
        won = try_once(p, id, holder);
        if (!won) {
          show_holder(p, holder);
          if (attempts < kAttemptLimit) wait_keeping_the_screen(p, kRetryWaitMs);
        }
      }
      write_marker(p);
      // Another workstation may have written its id between our write and now:
      // then it holds the lock and we start over with a fresh count.
      if (read_holder(p) == id) return true;
      p.lock.id_may_stand = false;
      p.lock.marker.reset();
      p.rt.defer_ending(false);
    }
  } catch (...) {
    give_lock_back_on_the_way_out(p);
    throw;
  }
}

void give_lock_back(Session& p) {
  if (!shared_use(p)) return;
  try {
    p.statement(stmt::kGiveLockBack);
    RecordFile lock = RecordFile::open(p.rt, lock_path(p), layout::kDrglock.reclen);
    lock.write(1, layout::drglock::kFields, {std::string(layout::drglock::kFree)});
    p.statement(stmt::kCloseLockGivenBack);
    lock.flush();
    lock.close();
  } catch (const RuntimeError& e) {
    if (p.lock.id_may_stand) p.rt.report_at_end(not_given_back(p, e));
    p.lock.id_may_stand = false;
    p.lock.marker.reset();
    p.rt.defer_ending(false);
    throw;
  }
  p.lock.id_may_stand = false;
  p.lock.marker.reset();  // after record 1 is free: a live holder's marker stays locked till then
  p.rt.defer_ending(false);
}

void give_lock_back_on_the_way_out(Session& p) {
  if (!p.lock.id_may_stand) return;
  p.lock.id_may_stand = false;
  {
    // The report of the error on the way keeps its statement.
    StatementScope keep(p);
    try {
      free_if_ours(p);
    } catch (const RuntimeError& e) {
      p.rt.report_at_end(not_given_back(p, e));
    }
  }
  p.lock.marker.reset();
  p.rt.defer_ending(false);
}

}  // namespace kx
