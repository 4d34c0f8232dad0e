#pragma once
// The characters of the practice's code page, for the PDF printer: each byte
// of printed text as the Unicode character it stands for.

#include <array>
#include <string>

namespace kx {

// The code page named by KX_CHARSET (an iconv name, the settings' charset),
// CP437 when unset.
std::string pdf_code_page_name(const std::string& charset);

// For every byte 0-255 its character in the code page, as the character sets
// convert it for a UTF-8 terminal: a byte below 128 stands for itself, and a
// byte the code page does not define or holds as a control code is "?".
// Throws RuntimeError when iconv does not know the code page.
std::array<char32_t, 256> code_page_characters(const std::string& code_page);

// Appends the UTF-8 form of a character.
void append_utf8(std::string& out, char32_t c);

}  // namespace kx
