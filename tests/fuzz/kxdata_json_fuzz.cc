// kxdata's practice description: any bytes are refused as JSON, refused as a
// description with a message, or read into a practice, whose files must then
// be written without an error (the reader is the only check).

#include <stdlib.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/fuzz/fuzz_check.h"
#include "tools/kxdata/describe.h"
#include "tools/kxdata/writer.h"

namespace {

// One folder for the whole run, removed at its end (kept alive for the exit
// handler, which runs after static objects are destroyed).
const std::string& scratch_folder() {
  static const std::string* const dir = [] {
    auto* t = new std::string(
        (std::filesystem::temp_directory_path() / "kxdata-fuzz-XXXXXX").string());
    kx::fuzz::check(::mkdtemp(t->data()) != nullptr, "a scratch folder");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(scratch_folder(), ec);
    });
    return t;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nlohmann::json d = nlohmann::json::parse(data, data + size, nullptr, false);
  if (d.is_discarded()) return 0;
  kxdata::Practice practice;
  try {
    practice = kxdata::read_description(d);
  } catch (const kxdata::DescriptionError& e) {
    kx::fuzz::check(e.what()[0] != '\0', "a refusal says why");
    return 0;
  }
  kxdata::write_practice_files(practice, scratch_folder());
  return 0;
}
