// kxdata: builds, shows and generates the practice's data files.
#include <iostream>
#include <string>
#include <vector>

#include "runtime/processes/std_streams.h"
#include "tools/kxdata/commands.h"

int main(int argc, char** argv) {
  if (!kx::open_missing_standard_streams()) return 2;
  std::vector<std::string> args(argv + 1, argv + argc);
  return kxdata::run_command(args, std::cout, std::cerr);
}
