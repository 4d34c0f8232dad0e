#pragma once
// Checks of a PDF file the tests wrote, by the tools of qpdf and poppler.

#include <string>

namespace kx::test {

// What `qpdf --check` says of the file when it finds a fault or a warning in
// its structure or streams; "" when it finds none.
std::string pdf_structure_faults(const std::string& pdf);

// The fonts of the file, as pdffonts lists them, that are not embedded, not a
// subset or have no Unicode map (or the whole listing when it names no font);
// "" when every font is all three.
std::string pdf_font_faults(const std::string& pdf);

}  // namespace kx::test

// Both checks, as test expectations.
#define EXPECT_SOUND_PDF(pdf)                                              \
  do {                                                                     \
    EXPECT_EQ(::kx::test::pdf_structure_faults(pdf), "") << (pdf);         \
    EXPECT_EQ(::kx::test::pdf_font_faults(pdf), "") << (pdf);              \
  } while (0)
