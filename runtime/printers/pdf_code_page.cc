/*
 * Builds the table from each byte of a code page to its Unicode character, and writes characters
 * as UTF-8. code_page_characters asks ByteForms for the UTF-8 form of each byte, and decode_utf8
 * turns that form into one number. append_utf8 goes the other way and needs no table.
 */
#include "runtime/printers/pdf_code_page.h"

#include <cstdlib>
#include <string_view>

#include "runtime/values/charset.h"

namespace kx {

namespace {

// The character of one whole UTF-8 sequence.
char32_t decode_utf8(std::string_view form) {
  const auto lead = static_cast<unsigned char>(form.empty() ? '\0' : form[0]);
  const int length = utf8_length(lead);
  // An empty form, or one whose size differs from what its lead byte announces, becomes "?".
  if (length == 0 || form.size() != static_cast<size_t>(length)) return U'?';
  if (length == 1) return lead;
  // The mask keeps the lead byte's data bits: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29
  // gives U+00E9.
  char32_t c = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(form[static_cast<size_t>(i)]) & 0x3F);
  return c;
}

}  // namespace

std::string pdf_code_page_name(const std::string& charset) {
  return !charset.empty() ? charset : kDefaultCodePage;
}

std::array<char32_t, 256> code_page_characters(const std::string& code_page) {
  const ByteForms forms(code_page, "UTF-8");
  std::array<char32_t, 256> chars{};
  for (int b = 0; b < 256; ++b) {
    chars[static_cast<size_t>(b)] = decode_utf8(forms.form(static_cast<unsigned char>(b)));
  }
  return chars;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Each following byte carries six bits: U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace kx
