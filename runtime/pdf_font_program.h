#pragma once
// The embedded font program of the PDF printer, built once for the run of the
// program and linked into every document.
//
// Left to itself the PDF library rebuilds the TrueType font program for each
// file it writes: the glyphs the file uses, copied and check-summed a byte at
// a time, then written out uncompressed. That took about a third of the time
// of a ledger's file. Here the library builds the program once, with every
// glyph of the subset, and it is compressed once; each document gets those
// bytes as its font file, under the descriptor the library makes for the font.

#include <hpdf.h>
#include <hpdf_conf.h>

#include <string>

namespace kx {

struct PdfFontProgram {
  std::string deflated;  // the TrueType font program, zlib-compressed
  HPDF_UINT length1 = 0;  // its size uncompressed
};

// Builds the program of a TrueType font loaded for embedding into doc and
// turns the library's own embedding of it off. Throws RuntimeError naming
// font_path when it cannot.
PdfFontProgram build_font_program(HPDF_Doc doc, const char* font_name, const std::string& font_path);

// Gives the document being made in doc the font's descriptor, with the
// program as its font file, unless it has it already. font is a font of the
// document made from the font definition.
void embed_font_program(HPDF_Doc doc, HPDF_Font font, const PdfFontProgram& program);

}  // namespace kx
