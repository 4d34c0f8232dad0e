#include "frame/run.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kx {

void pause(Program& p, int units) {
  const double steps = units * p.ctx.r(50);
  if (!(steps >= 1)) return;  // negative, zero or not a number: no wait
  p.rt.sleep_ms(static_cast<int>(std::min(std::floor(steps), 32767.0)));
}

void end_program(Program& p, int status) {
  p.rt.end_program(status);
  std::abort();  // not reached: the runtime's end_program does not return
}

}  // namespace kx
