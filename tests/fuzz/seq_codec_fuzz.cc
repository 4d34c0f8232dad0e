// Sequential file text: items read under a field list until the text ends or an
// error, then lines. Items that read must write in a form that reads back the
// same (a string holding a double quote cannot be written: an error, no crash).

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/values/error.h"
#include "runtime/files/seq_codec.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using kx::fuzz::check;

bool same(const kx::Value& a, const kx::Value& b) {
  if (a.index() != b.index()) return false;
  if (const double* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    return (std::isnan(*x) && std::isnan(y)) || *x == y;
  }
  return a == b;
}

void round_trip(char type, const kx::Value& v) {
  std::string line;
  try {
    line = kx::encode_items(std::string_view(&type, 1), {v});
  } catch (const kx::RuntimeError&) {
    return;
  }
  kx::ItemReader back(line + "\r\n", "round trip");
  const kx::Value written = kx::as_type(type, v);
  const kx::Value read = kx::as_type(type, back.read_item(type));
  // Only finite reals have a string form that reads back ("Inf", "NaN" do not).
  if (const double* x = std::get_if<double>(&written); x != nullptr && !std::isfinite(*x)) return;
  check(same(written, read), "an item written reads back the same");
  check(back.at_end(), "one item is one line");
}

}  // namespace

// Input: up to 8 bytes of field letters (ended by a NUL byte), then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  static constexpr char kLetters[] = {'s', 'i', 'r'};
  std::string fields;
  while (!in.empty() && in[0] != '\0' && fields.size() < 8) {
    fields += kLetters[static_cast<unsigned char>(in[0]) % 3];
    in.remove_prefix(1);
  }
  if (!in.empty()) in.remove_prefix(1);
  if (fields.empty()) fields = "s";

  kx::ItemReader reader{std::string(in), "FUZZ"};
  try {
    for (int rounds = 0; rounds < 64 && !reader.at_end(); ++rounds) {
      const std::vector<kx::Value> values = reader.read_items(fields);
      check(values.size() == fields.size(), "one value per field");
      for (size_t k = 0; k < fields.size(); ++k) round_trip(fields[k], values[k]);
    }
  } catch (const kx::RuntimeError&) {
  }
  kx::ItemReader lines{std::string(in), "FUZZ"};
  try {
    while (!lines.at_end()) lines.read_line();
  } catch (const kx::RuntimeError&) {
  }
  return 0;
}
