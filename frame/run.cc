#include "frame/run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "frame/statements.h"
#include "frame/terminal.h"
#include "frame/lock.h"
#include "runtime/values/error.h"

namespace kx {

namespace {

constexpr std::string_view kReturning =
    "R e t u r n i n g   t o   S e l e c t i o n   L i s t   ";

}  // namespace

void pause(Session& p, int units) {
  const double steps = units * p.ctx[ctx::kDelayFactor];
  if (!(steps >= 1)) return;  // negative, zero or not a number: no wait
  p.rt.sleep_ms(static_cast<int>(std::min(std::floor(steps), 32767.0)));
}

void hand_off(Session& p, const std::string& name) {
  p.rt.hand_off(p.ctx[ctx::kProgramsDir] + name, p.ctx.values(1, ctx::kHandedFields));
}

void return_to_selection_list(Session& p) {
  clear_screen(p);
  move_to(p, 10, 10);
  p.con.print(kReturning);
  p.ctx[ctx::kPatientHandOver].clear();
  p.statement(stmt::kHandOffToSelectionList);
  hand_off(p, "KXMSLT");
  end_program(p, kEndedAfterError);
}

void end_print_job(Session& p) {
  try {
    if (p.con.printer_mode()) p.con.printer_off();
  } catch (const RuntimeError&) {
  }
}

void end_program(Session& p, int status) {
  // The key that ends at once may come while the lock names this workstation.
  give_lock_back_on_the_way_out(p);
  p.rt.defer_ending(false);
  end_print_job(p);
  p.rt.end_program(status);
  std::abort();  // not reached: the runtime's end_program does not return
}

}  // namespace kx
