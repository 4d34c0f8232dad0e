/*
 * Tells whether the workstation named in the lock record still runs, by testing the advisory lock
 * on its marker file. take_lock calls show_holder_gone once its attempts are used up; that prints
 * only when holder_life finds the marker present and unlocked. The holder builds its marker path
 * with the same lock_marker_path, so both sides look at one file.
 */
#include "frame/lock_holder.h"

#include <memory>

#include "frame/terminal.h"
#include "records/file_path.h"
#include "records/layouts.h"
#include "runtime/values/error.h"

namespace kx {

namespace {

constexpr int kGoneRow = 23;
// Keeps the line to 12 + 9 + 56 = 77 characters, so on row 23, the last, it cannot wrap at column
// 80 and scroll the screen.
constexpr size_t kShownIdLength = 9;

// Only an id that can name a file in the folder has a marker to look at.
bool names_a_file(const std::string& id) {
  if (id.empty() || id == layout::drglock::kFree || id == "." || id == "..") return false;
  for (char c : id) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the control-character
    // test without this cast.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string lock_marker_path(const Session& p, const std::string& id) {
  return file_path(p.ctx, layout::kDrglock.dir, std::string(layout::kLockMarkerPrefix) + id);
}

HolderLife holder_life(Session& p, const std::string& id) {
  if (!names_a_file(id)) return HolderLife::kUnknown;
  try {
    std::unique_ptr<File> marker = p.rt.open_file(lock_marker_path(p, id), FileMode::kRead);
    const std::optional<bool> locked = marker->locked_elsewhere();
    if (!locked) return HolderLife::kUnknown;
    return *locked ? HolderLife::kLive : HolderLife::kGone;
  } catch (const RuntimeError&) {
    return HolderLife::kUnknown;  // no marker: a program that takes the lock by record 1 alone
  }
}

void show_holder_gone(Session& p, const std::string& holder, int back_row, int back_col) {
  if (holder_life(p, holder) != HolderLife::kGone) return;
  const Cursor settings = p.cur;
  move_to(p, kGoneRow, 0);
  p.con.print("WORKSTATION " + holder.substr(0, kShownIdLength) +
              " HAS STOPPED BUT HOLDS THE LOCK: kxdata unlock FREES IT.");
  move_to(p, back_row, back_col);
  // Both move_to calls overwrote p.cur; the terminal's cursor stays at back_row, back_col.
  p.cur = settings;
}

}  // namespace kx
