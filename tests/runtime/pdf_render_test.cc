// Every character of the code page on a PDF page: rendered by poppler, each
// glyph cell must look more like FreeType's own rendering of that character,
// from the font file, than like that of any other character; and the text
// read back must be the characters themselves.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "runtime/printers/pdf_code_page.h"
#include "runtime/printers/pdf_layout.h"
#include "runtime/printers/pdf_printer.h"
#include "tests/support/fixture.h"
#include "tests/support/pdf_check.h"

namespace kx::test {
namespace {

// CP437 from 128 to 255, as the code page's own table shows it (the last one
// is the no-break space).
constexpr const char* kCp437High =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

constexpr int kDpi = 144;
constexpr int kPerRow = 16;

std::vector<char32_t> decode(const std::string& utf8) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? lead : lead & (0x7F >> n);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<size_t>(n);
  }
  return out;
}

// The codes shown: every one from 32 to 255 but 127, which CP437 holds as the
// control code DEL and a printer does not print.
struct Shown {
  unsigned char byte;
  char32_t character;
};
std::vector<Shown> shown_characters() {
  std::vector<Shown> shown;
  for (int b = 32; b < 127; ++b) shown.push_back({static_cast<unsigned char>(b), static_cast<char32_t>(b)});
  const std::vector<char32_t> high = decode(kCp437High);
  for (size_t k = 0; k < high.size(); ++k) shown.push_back({static_cast<unsigned char>(128 + k), high[k]});
  return shown;
}

// A grey image, ink as 0-255 (255 - the grey level of the page).
struct Image {
  int width = 0, height = 0;
  std::vector<int> ink;
  int at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : ink[static_cast<size_t>(y * width + x)];
  }
};

Image read_pgm(const std::string& path) {
  const std::string bytes = read_text_file(path);
  Image image;
  int maxval = 0;
  int consumed = 0;
  if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &image.width, &image.height, &maxval, &consumed) != 3 ||
      maxval != 255) {
    return {};
  }
  const size_t start = static_cast<size_t>(consumed) + 1;  // one white space after the header
  if (bytes.size() < start + static_cast<size_t>(image.width * image.height)) return {};
  for (size_t k = 0; k < static_cast<size_t>(image.width * image.height); ++k) {
    image.ink.push_back(255 - static_cast<unsigned char>(bytes[start + k]));
  }
  return image;
}

// A glyph cell: the window around one character's place on the page.
struct Cell {
  int x = 0, y = 0;  // its top left pixel on the page
  std::vector<int> ink;
};
constexpr int kCellWidth = 2 * 10 * kDpi / 72 * 6 / 10 + 1;  // two columns
constexpr int kCellHeight = 10 * kDpi / 72 * 17 / 10;         // 1.2 em above the baseline, 0.5 below

// FreeType's rendering of a glyph with its origin at (ox, oy) on the page, cut
// to the cell at (x, y).
Cell reference(FT_Face face, FT_UInt glyph, double ox, double oy, int x, int y) {
  Cell cell{x, y, std::vector<int>(kCellWidth * kCellHeight, 0)};
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) != 0) return cell;
  const double fx = ox - std::floor(ox), fy = oy - std::floor(oy);
  if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Outline_Translate(&face->glyph->outline, static_cast<FT_Pos>(std::lround(fx * 64)),
                         -static_cast<FT_Pos>(std::lround(fy * 64)));
  }
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return cell;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  const int left = static_cast<int>(std::floor(ox)) + face->glyph->bitmap_left - x;
  const int top = static_cast<int>(std::floor(oy)) - face->glyph->bitmap_top - y;
  for (int r = 0; r < static_cast<int>(bitmap.rows); ++r) {
    for (int c = 0; c < static_cast<int>(bitmap.width); ++c) {
      const int cx = left + c, cy = top + r;
      if (cx < 0 || cy < 0 || cx >= kCellWidth || cy >= kCellHeight) continue;
      cell.ink[static_cast<size_t>(cy * kCellWidth + cx)] = bitmap.buffer[r * bitmap.pitch + c];
    }
  }
  return cell;
}

// The squared difference of a cell of the page and a reference, the
// reference moved by up to a pixel each way (the two renderers round a
// glyph's place differently), the best of the moves; counting stops above
// limit.
long long distance(const Cell& page, const Cell& ref, long long limit) {
  long long best = std::numeric_limits<long long>::max();
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      long long sum = 0;
      for (int y = 0; y < kCellHeight && sum <= limit; ++y) {
        for (int x = 0; x < kCellWidth; ++x) {
          const int rx = x - dx, ry = y - dy;
          const int r = rx < 0 || ry < 0 || rx >= kCellWidth || ry >= kCellHeight
                            ? 0
                            : ref.ink[static_cast<size_t>(ry * kCellWidth + rx)];
          const int d = page.ink[static_cast<size_t>(y * kCellWidth + x)] - r;
          sum += d * d;
        }
      }
      best = std::min(best, sum);
    }
  }
  return best;
}

// The cell seen a little out of focus (each pixel the mean of the 3 x 3
// around it), so that the half pixel by which two renderers may place the
// same glyph apart weighs little against a glyph of another shape.
Cell blurred(const Cell& cell) {
  Cell out{cell.x, cell.y, std::vector<int>(cell.ink.size(), 0)};
  for (int y = 0; y < kCellHeight; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int sx = x + dx, sy = y + dy;
          if (sx >= 0 && sy >= 0 && sx < kCellWidth && sy < kCellHeight) {
            sum += cell.ink[static_cast<size_t>(sy * kCellWidth + sx)];
          }
        }
      }
      out.ink[static_cast<size_t>(y * kCellWidth + x)] = sum / 9;
    }
  }
  return out;
}

struct FreeTypeFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FreeTypeFace() = default;
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;
  ~FreeTypeFace() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

std::string hex(unsigned char b) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", b);
  return text;
}

TEST(PdfRender, EveryCodePageCharacterShowsAsItsOwnGlyphAndReadsBackAsItself) {
  TempDir dir;
  const std::string font = command_output("fc-match -f '%{file}' 'DejaVu Sans Mono'");
  ASSERT_NE(font.find("DejaVuSansMono"), std::string::npos) << font;
  CurrentFolder here(dir.path(), {"KX_CHARSET", "KX_PDF_PAPER"});
  Settings settings;
  settings.pdf_font = font;

  // Rows of 16 characters between two "|", a blank between two and an
  // empty line between two rows, so that no glyph reaches into another's
  // cell (and the blanks, 32 and 255, are inside a line).
  const std::vector<Shown> shown = shown_characters();
  std::string printed, expected_text;
  for (size_t k = 0; k < shown.size(); ++k) {
    if (k % kPerRow == 0) {
      printed += "| ";
      expected_text += "| ";
    }
    printed += static_cast<char>(shown[k].byte);
    // pdftotext gives the no-break space as a blank, as readers do.
    append_utf8(expected_text, shown[k].character == 0xA0 ? U' ' : shown[k].character);
    const bool row_ends = (k + 1) % kPerRow == 0 || k + 1 == shown.size();
    printed += row_ends ? " |\r\n\r\n" : " ";
    expected_text += !row_ends ? " " : k + 1 < shown.size() ? " |\n\n" : " |\n";
  }
  {
    PdfPrinter printer{settings};
    printer.begin_job("all.pdf", {"1", "ALL", "261223", "12/23/26", "\f\r"});
    printer.write(printed + "\f\r");
    printer.end_job();
    printer.end_run();
  }
  const std::string pdf = dir.file("all.pdf");
  EXPECT_SOUND_PDF(pdf);

  // The text layer: each character as itself, one column each (a column is
  // the font's advance, 1233/2048 of the size).
  std::string text = command_output("pdftotext -fixed 6.0205 " + pdf + " - 2>/dev/null");
  std::string lines;  // the page's lines without the indent they share, nor blanks at the end
  size_t from = 0;
  for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
    std::string line = text.substr(from, at - from);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines += line.substr(std::min(line.size(), line.find_first_not_of(' '))) + "\n";
  }
  lines += text.substr(from);
  EXPECT_EQ(lines, expected_text + "\f");

  // The picture: the page at 144 dots to the inch, against FreeType's glyphs.
  ASSERT_EQ(std::system(("pdftoppm -r " + std::to_string(kDpi) + " -gray -f 1 -l 1 " + pdf + " " +
                         dir.file("page") + " 2>/dev/null").c_str()),
            0);
  const Image page = read_pgm(dir.file("page-1.pgm"));
  ASSERT_GT(page.width, 0);

  FreeTypeFace freetype;
  ASSERT_EQ(FT_Init_FreeType(&freetype.library), 0);
  ASSERT_EQ(FT_New_Face(freetype.library, font.c_str(), 0, &freetype.face), 0);
  FT_Face face = freetype.face;
  FT_Fixed advance = 0;
  FT_Get_Advance(face, FT_Get_Char_Index(face, 'M'), FT_LOAD_NO_SCALE, &advance);
  const double char_width = static_cast<double>(advance) / face->units_per_EM * kPdfFontSize;
  const PdfTextGrid grid = pdf_text_grid(612, 792, 66, char_width);
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(kPdfFontSize * 64), kDpi, kDpi);

  const double scale = kDpi / 72.0;
  const double em = kPdfFontSize * scale;
  const size_t rows = (shown.size() + kPerRow - 1) / kPerRow;
  // Where each character's origin is on the page, in pixels, and its cell.
  std::vector<double> ox, oy;
  std::vector<Cell> cells;
  for (size_t k = 0; k < shown.size(); ++k) {
    ox.push_back((grid.left + grid.char_width * static_cast<double>(2 + 2 * (k % kPerRow))) * scale);
    oy.push_back((grid.top + grid.leading * 2 * static_cast<double>(k / kPerRow)) * scale);
    const int x = static_cast<int>(std::floor(ox[k] - 0.5 * grid.char_width * scale));
    const int y = static_cast<int>(std::floor(oy[k] - 1.2 * em));
    Cell cell{x, y, {}};
    for (int cy = 0; cy < kCellHeight; ++cy) {
      for (int cx = 0; cx < kCellWidth; ++cx) cell.ink.push_back(page.at(x + cx, y + cy));
    }
    cells.push_back(blurred(cell));
  }
  // A renderer may round a glyph's place to a part of a pixel (poppler puts
  // a row of text on whole pixels): each row is moved by the part of a pixel,
  // and then each column, that fits the characters of the whole row (or
  // column) best, so that one wrong glyph does not decide it.
  const auto glyph_of = [&](size_t k) { return FT_Get_Char_Index(face, shown[k].character); };
  const auto ref_at = [&](size_t k, size_t glyph_char, double dx, double dy) {
    return blurred(reference(face, glyph_of(glyph_char), ox[k] + dx, oy[k] + dy, cells[k].x, cells[k].y));
  };
  const long long kMax = std::numeric_limits<long long>::max();
  std::vector<double> row_dy(rows, 0), column_dx(kPerRow, 0);
  const auto fit = [&](bool by_row) {
    for (size_t line = 0; line < (by_row ? rows : static_cast<size_t>(kPerRow)); ++line) {
      long long best = kMax;
      for (int step = -4; step <= 4; ++step) {
        long long sum = 0;
        for (size_t k = 0; k < shown.size(); ++k) {
          if ((by_row ? k / kPerRow : k % kPerRow) != line) continue;
          sum += by_row ? distance(cells[k], ref_at(k, k, column_dx[k % kPerRow], step / 8.0), kMax)
                        : distance(cells[k], ref_at(k, k, step / 8.0, row_dy[k / kPerRow]), kMax);
        }
        if (sum < best) {
          best = sum;
          (by_row ? row_dy[line] : column_dx[line]) = step / 8.0;
        }
      }
    }
  };
  fit(true);
  fit(false);
  // Each cell against every character's glyph, drawn where the cell's row
  // and column put it: the character it looks most like, when that is not
  // itself.
  for (size_t k = 0; k < shown.size(); ++k) {
    const double dx = column_dx[k % kPerRow], dy = row_dy[k / kPerRow];
    const Cell own_ref = ref_at(k, k, dx, dy);
    const long long own = distance(cells[k], own_ref, kMax);
    size_t nearest = k;
    long long nearest_distance = own;
    for (size_t other = 0; other < shown.size(); ++other) {
      if (other == k) continue;
      const Cell ref = ref_at(k, other, dx, dy);
      const long long d = distance(cells[k], ref, nearest_distance);
      // Two characters the font draws alike cannot be told apart.
      if (d <= nearest_distance && distance(own_ref, ref, 0) > 0) {
        nearest = other;
        nearest_distance = d;
      }
    }
    if (nearest != k) {
      std::string a, b;
      append_utf8(a, shown[k].character);
      append_utf8(b, shown[nearest].character);
      ADD_FAILURE() << "the glyph of " << hex(shown[k].byte) << " (" << a << ") looks like "
                    << hex(shown[nearest].byte) << " (" << b << ")";
    }
  }
}

}  // namespace
}  // namespace kx::test
