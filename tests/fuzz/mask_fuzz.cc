// Masked numbers: any mask with any mix of numbers (from their 8 bytes or from
// a short text) and strings. A mismatch of argument and field is an error.

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/values/error.h"
#include "runtime/values/mask.h"
#include "runtime/values/text.h"
#include "tests/fuzz/fuzz_check.h"

// Input: the mask up to a NUL byte, then arguments, each a kind byte and its
// bytes: kind % 3 == 0 a real from 8 bytes, 1 a real from a text of up to 24
// bytes (a length byte first), 2 a string (a length byte first).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const size_t nul = in.find('\0');
  const std::string_view mask = in.substr(0, nul);
  in.remove_prefix(nul == std::string_view::npos ? in.size() : nul + 1);

  std::vector<kx::MaskArg> args;
  while (!in.empty() && args.size() < 12) {
    const unsigned char kind = static_cast<unsigned char>(in[0]) % 3;
    in.remove_prefix(1);
    if (kind == 0) {
      if (in.size() < 8) break;
      double v;
      std::memcpy(&v, in.data(), 8);
      in.remove_prefix(8);
      args.emplace_back(v);
      continue;
    }
    if (in.empty()) break;
    size_t n = static_cast<unsigned char>(in[0]);
    in.remove_prefix(1);
    if (kind == 1) n %= 25;
    n = std::min(n, in.size());
    const std::string text(in.substr(0, n));
    in.remove_prefix(n);
    if (kind == 1) args.emplace_back(kx::numeric_value(text));
    else args.emplace_back(text);
  }
  try {
    const std::string out = kx::format_masked(mask, args);
    kx::fuzz::check(!args.empty() || out.size() <= mask.size(), "no arguments: at most the mask");
  } catch (const kx::RuntimeError&) {
  }
  return 0;
}
