/*
 * Runs the tool inside the test process, catching both of its streams in strings for assertions.
 */
#include "tests/support/kxdata_run.h"

#include <sstream>

#include "tools/kxdata/commands.h"

namespace kx::test {

KxdataResult run_kxdata(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = kxdata::run_command(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace kx::test
