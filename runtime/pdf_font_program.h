#pragma once
// The embedded font programs of the PDF printer, built once and reused by
// every document that needs the same glyphs.
//
// Left to itself the PDF library rebuilds the TrueType font program of the
// glyphs a file uses for each file it writes, copying and check-summing it a
// byte at a time, and writes it uncompressed: about a third of the time of a
// ledger's file. Here the library builds the program of a set of glyphs (the
// ones a document used, and always printable ASCII, so that most ledgers share
// one set) once, it is compressed once, and each document with that set gets
// those bytes as the font file of the descriptor the library makes for it.

#include <hpdf.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/pdf_string_stream.h"

namespace kx {

class PdfFontPrograms {
 public:
  // Takes over the embedding of the TrueType font font_name loaded into doc
  // for embedding. Throws RuntimeError naming font_path when it is not one.
  PdfFontPrograms(HPDF_Doc doc, const char* font_name, const std::string& font_path);

  // Gives the document being made in doc its font descriptor, holding the
  // program of the glyphs its text has used so far. font is a font of the
  // document; call once, when all its text is shown and before it is saved.
  // False when the library cannot build the program.
  bool embed(HPDF_Font font);

 private:
  struct Program {
    std::string deflated;  // zlib-compressed
    HPDF_UINT length1 = 0;  // the size uncompressed
  };
  const Program* program_of(const std::vector<HPDF_BYTE>& glyphs);

  HPDF_Doc doc_;
  HPDF_FontDef def_;
  PdfStringSource reading_;  // the program of the document being made
  std::vector<HPDF_BYTE> ascii_;  // the flags of the glyphs of printable ASCII
  std::map<std::vector<HPDF_BYTE>, Program> programs_;  // by the glyphs' flags
};

}  // namespace kx
