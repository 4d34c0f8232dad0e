#pragma once
// The monospaced TrueType font of the PDF printer: found on the host, cut down
// to the characters of the practice's code page.
//
// A PDF embeds the font it uses. The whole DejaVu Sans Mono is 340 KB with some
// 3,400 glyphs, and the PDF library copies and compresses every table of it
// into each file; a subset of the few hundred glyphs a code page can reach
// keeps one ledger's PDF small and quick to write.

#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// The font file to use: KX_PDF_FONT when set, otherwise the first of the usual
// places of DejaVu Sans Mono that exists. Throws RuntimeError naming the file
// looked for when there is none.
std::string find_pdf_font();

// A TrueType font holding only .notdef, the glyphs of the given characters
// (Unicode) and the glyphs those are built from, with a cmap for exactly those
// characters. Characters the font lacks are left out. Throws RuntimeError
// naming the file when it cannot be read or is not a TrueType font.
std::string subset_truetype(const std::string& path, const std::vector<char32_t>& characters);

}  // namespace kx
