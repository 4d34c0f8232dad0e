/*
 * Maps each byte of a code page to its Unicode character by converting the 256 bytes one at a time
 * with iconv.
 */
#include "runtime/pdf_code_page.h"

#include <iconv.h>

#include <cstdlib>

#include "runtime/error.h"

namespace kx {

std::string pdf_code_page_name() {
  const char* named = std::getenv("KX_CHARSET");
  return named != nullptr && named[0] != '\0' ? named : "CP437";
}

std::array<char32_t, 256> code_page_characters(const std::string& code_page) {
  // The LE form fixes the byte order, so no byte order mark is written to break the 4-byte test
  // below.
  iconv_t cd = ::iconv_open("UTF-32LE", code_page.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw RuntimeError("Unknown code page " + code_page + " (KX_CHARSET)");
  }
  std::array<char32_t, 256> chars{};
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char* in_at = &in;
    char* out_at = reinterpret_cast<char*>(out);
    size_t in_left = 1, out_left = sizeof out;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh state for each byte
    // A byte that is undefined, or only starts a longer sequence, keeps the 0 that chars began
    // with.
    if (::iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) ||
        sizeof out - out_left != 4) {
      continue;
    }
    // Lowest byte first: in CP437, 0x80 converts to C7 00 00 00, which gives U+00C7.
    chars[static_cast<size_t>(b)] =
        static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
  }
  ::iconv_close(cd);
  return chars;
}

}  // namespace kx
