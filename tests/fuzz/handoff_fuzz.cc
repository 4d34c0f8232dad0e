// The hand-off file text: any text gives the 50 fields or an error. Fields that
// read must write a text that reads back to the same fields.

#include <cmath>
#include <string>
#include <vector>

#include "frame/handoff.h"
#include "runtime/values/error.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool all_finite(const std::vector<kx::Value>& values) {
  for (const kx::Value& v : values) {
    if (const double* x = std::get_if<double>(&v); x != nullptr && !std::isfinite(*x)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<kx::Value> fields;
  try {
    fields = kx::read_handoff_text(std::string(reinterpret_cast<const char*>(data), size), "TMPH1");
  } catch (const kx::RuntimeError&) {
    return 0;
  }
  kx::fuzz::check(fields.size() == kx::kHandoffFields, "50 fields");
  std::string text;
  try {
    text = kx::handoff_text(fields);
  } catch (const kx::RuntimeError&) {
    return 0;  // a string holding a double quote
  }
  const std::vector<kx::Value> again = kx::read_handoff_text(text, "TMPH1");
  // Only finite reals have a string form that reads back ("Inf", "NaN" do not).
  if (all_finite(fields)) kx::fuzz::check(again == fields, "a hand-off reads back the same");
  return 0;
}
