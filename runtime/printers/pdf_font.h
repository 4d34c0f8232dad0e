#pragma once
// The font of the PDF printer: found with fontconfig (or named as a file),
// cut by HarfBuzz to the characters of the code page, read by FreeType and
// handed to cairo, which embeds in each PDF the subset of the glyphs that PDF
// shows.

#include <cairo.h>

#include <array>
#include <string>

namespace kx {

// Where a font is: a file and the face in it (a collection holds several).
struct PdfFontFile {
  std::string path;
  int face = 0;
};

// The font file to use. named, the setting KX_PDF_FONT, names a file (a value
// holding a "/", or the name of a file that exists) or a font fontconfig knows
// ("DejaVu Sans Mono:bold"); "", DejaVu Sans Mono. Throws RuntimeError naming
// what was looked for when fontconfig has no font of that family.
PdfFontFile find_pdf_font(const std::string& named);

// One font for every PDF of the run, at one size, with each byte of the code
// page as a glyph of the font.
class PdfFont {
 public:
  // Reads the font file. chars gives each byte's character (pdf_code_page.h);
  // a character of 32 or above that the font lacks is shown as "?". Throws
  // RuntimeError naming the file when FreeType cannot read it as a scalable
  // font.
  PdfFont(const PdfFontFile& file, double size, const std::array<char32_t, 256>& chars);
  ~PdfFont();
  PdfFont(const PdfFont&) = delete;
  PdfFont& operator=(const PdfFont&) = delete;

  // The font at its size, for cairo_set_scaled_font; owned by this object.
  cairo_scaled_font_t* scaled() const { return scaled_; }
  // The glyph of a code-page byte, and the text it stands for (UTF-8).
  unsigned long glyph(unsigned char byte) const { return glyphs_[byte]; }
  const std::string& text(unsigned char byte) const { return texts_[byte]; }
  // The advance of "M": one column of the page.
  double char_width() const { return char_width_; }

 private:
  cairo_scaled_font_t* scaled_ = nullptr;
  std::array<unsigned long, 256> glyphs_{};
  std::array<std::string, 256> texts_;
  double char_width_ = 0;
};

}  // namespace kx
