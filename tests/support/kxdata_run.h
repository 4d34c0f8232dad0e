#pragma once
// The data tool run in-process, as its command line would run it.

#include <string>
#include <vector>

namespace kx::test {

struct KxdataResult {
  int status;
  std::string out, err;
};

// kxdata with these arguments (without the program name): its exit status,
// standard output and standard error.
KxdataResult run_kxdata(const std::vector<std::string>& args);

}  // namespace kx::test
