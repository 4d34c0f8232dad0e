// Records under a field list: the practice's own field lists and made-up ones
// (bad letters included). A record that decodes must encode back to the same
// bytes for the part its fields use, zeros after.

#include <string>
#include <string_view>
#include <vector>

#include "records/layouts.h"
#include "runtime/values/error.h"
#include "runtime/files/record_codec.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using kx::fuzz::check;

constexpr std::string_view kPracticeFields[] = {
    kx::layout::kTextFields,          kx::layout::pmas::kHeaderFields,
    kx::layout::transrec::kFields,    kx::layout::transrc2::kFields,
    kx::layout::payments::kFields,    kx::layout::rvs::kFields,
    kx::layout::ptnotes::kHeaderFields, kx::layout::ptnotes::kFirstFields,
    kx::layout::ptnotes::kSecondFields};

size_t encoded_size(std::string_view fields, const std::vector<kx::Value>& values) {
  size_t n = 0;
  for (size_t k = 0; k < fields.size(); ++k) {
    if (fields[k] == 'i') n += 2;
    else if (fields[k] == 'r') n += 8;
    else n += 1 + std::get<std::string>(values[k]).size();
  }
  return n;
}

}  // namespace

// Input: one byte choosing the field list (a practice list, or the next bytes
// as letters), then the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.empty()) return 0;
  const unsigned char choice = static_cast<unsigned char>(in[0]);
  in.remove_prefix(1);
  std::string fields;
  constexpr size_t kLists = std::size(kPracticeFields);
  if (choice < kLists) {
    fields = kPracticeFields[choice];
  } else {
    static constexpr char kLetters[] = {'s', 'c', 'i', 'r'};
    const size_t n = std::min<size_t>(choice % 16, in.size());
    for (size_t k = 0; k < n; ++k) {
      const unsigned char b = static_cast<unsigned char>(in[k]);
      fields += b < 252 ? kLetters[b % 4] : static_cast<char>(b);  // a few bad letters
    }
    in.remove_prefix(n);
  }
  std::vector<kx::Value> values;
  try {
    values = kx::decode_record(fields, in);
  } catch (const kx::RuntimeError&) {
    return 0;
  }
  check(values.size() == fields.size(), "one value per field");
  const size_t used = encoded_size(fields, values);
  check(used <= in.size(), "the fields lie within the record");
  const std::string again = kx::encode_record(fields, values, in.size());
  check(again.size() == in.size(), "the record keeps its length");
  check(std::string_view(again).substr(0, used) == in.substr(0, used), "the fields encode back");
  check(again.find_first_not_of('\0', used) == std::string::npos, "the rest is zeros");
  return 0;
}
