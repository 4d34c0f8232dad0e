/*
 * The default end of a destination reports a RuntimeError on stderr instead of passing it on; the
 * shared descriptor write empties its buffer before it throws.
 */
#include "runtime/printers/print_destination.h"

#include <cstdio>

#include "runtime/values/error.h"
#include "runtime/files/posix_file.h"

namespace kx {

void PrintDestination::finish() {
  try {
    end_run();
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "KXPL: %s\n", e.what());
  }
}

void write_print_bytes(int fd, std::string& bytes, const std::string& name) {
  const int err = write_all(fd, bytes);
  bytes.clear();
  if (err != 0) throw_system_error("Cannot write to printer", name, err);
}

}  // namespace kx
