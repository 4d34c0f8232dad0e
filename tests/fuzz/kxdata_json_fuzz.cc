// kxdata's practice description: any bytes are refused as JSON, refused as a
// description with a message, or read into a practice.

#include <nlohmann/json.hpp>

#include "tests/fuzz/fuzz_check.h"
#include "tools/kxdata/describe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json d = nlohmann::json::parse(data, data + size, nullptr, false);
  if (d.is_discarded()) return 0;
  try {
    kxdata::read_description(d);
  } catch (const kxdata::DescriptionError& e) {
    kx::fuzz::check(e.what()[0] != '\0', "a refusal says why");
  }
  return 0;
}
