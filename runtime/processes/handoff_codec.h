#pragma once
// What the bytes of a hand-off file hold. The runtime moves the bytes (it
// writes the file, execs the program, reads and deletes the file at the other
// end); the form belongs to the program that owns the handed-over record
// (frame/handoff.h), and is given to the runtime as this interface.

#include <cstddef>
#include <string>
#include <vector>

#include "runtime/values/value.h"

namespace kx {

class HandoffCodec {
 public:
  virtual ~HandoffCodec() = default;
  // How many values a hand-off carries.
  virtual size_t fields() const = 0;
  // The most bytes a file in the form can hold.
  virtual size_t max_bytes() const = 0;
  // The file's bytes for the first fields() values. Throws RuntimeError when a
  // value cannot be written in the form.
  virtual std::string encode(const std::vector<Value>& values) const = 0;
  // The values of a file's bytes, read strictly. Anything else (more than
  // max_bytes() among it) is the RuntimeError "Not a hand-off file: NAME (why)".
  virtual std::vector<Value> decode(std::string bytes, const std::string& name) const = 0;
};

}  // namespace kx
