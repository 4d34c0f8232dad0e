#include "runtime/pdf_font_program.h"

#include <zlib.h>

#include <algorithm>

#include "runtime/error.h"

namespace kx {

namespace {

// The bytes of one of the library's memory streams.
std::string memory_stream_bytes(HPDF_Stream stream) {
  std::string bytes;
  const HPDF_UINT blocks = HPDF_MemStream_GetBufCount(stream);
  for (HPDF_UINT i = 0; i < blocks; ++i) {
    HPDF_UINT length = 0;
    const HPDF_BYTE* block = HPDF_MemStream_GetBufPtr(stream, i, &length);
    if (block != nullptr) bytes.append(reinterpret_cast<const char*>(block), length);
  }
  return bytes;
}

// The stream's dictionary names its filter here: the library itself names
// only the filters it applies while writing, and the bytes are compressed
// already.
HPDF_STATUS write_flate_filter(HPDF_Dict, HPDF_Stream stream) {
  return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

}  // namespace

PdfFontProgram build_font_program(HPDF_Doc doc, const char* font_name, const std::string& font_path) {
  const std::string failed = "Cannot use the PDF font " + font_path;
  HPDF_FontDef def = HPDF_Doc_FindFontDef(doc, font_name);
  if (def == nullptr || def->type != HPDF_FONTDEF_TYPE_TRUETYPE || def->attr == nullptr) {
    throw RuntimeError(failed + ": not a TrueType font");
  }
  auto* attr = static_cast<HPDF_TTFontDefAttr>(def->attr);
  std::fill_n(attr->glyph_tbl.flgs, attr->num_glyphs, HPDF_BYTE{1});  // every glyph
  HPDF_Stream out = HPDF_MemStream_New(doc->mmgr, HPDF_STREAM_BUF_SIZ);
  if (out == nullptr) throw RuntimeError(failed + ": out of memory");
  const HPDF_STATUS status = HPDF_TTFontDef_SaveFontData(def, out);
  const std::string font = memory_stream_bytes(out);
  HPDF_Stream_Free(out);
  HPDF_FontDef_Cleanup(def);
  if (status != HPDF_OK || font.size() != attr->length1) throw RuntimeError(failed + ": cannot embed it");

  PdfFontProgram program;
  program.length1 = attr->length1;
  uLongf size = compressBound(static_cast<uLong>(font.size()));
  program.deflated.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(program.deflated.data()), &size,
                reinterpret_cast<const Bytef*>(font.data()), static_cast<uLong>(font.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw RuntimeError(failed + ": cannot compress it");
  }
  program.deflated.resize(size);
  attr->embedding = HPDF_FALSE;  // the documents get the program built here
  return program;
}

void embed_font_program(HPDF_Doc doc, HPDF_Font font, const PdfFontProgram& program) {
  HPDF_FontDef def = static_cast<HPDF_FontAttr>(font->attr)->fontdef;
  if (def->descriptor != nullptr) return;
  // The library makes the descriptor when it first writes a font of the
  // definition and keeps it for the other fonts. Made now, with the library's
  // embedding off, it holds everything but the font file.
  if (font->before_write_fn(font) != HPDF_OK || def->descriptor == nullptr) return;
  HPDF_Dict file = HPDF_DictStream_New(doc->mmgr, doc->xref);
  if (file == nullptr) return;  // the library has reported the failure
  file->write_fn = write_flate_filter;
  HPDF_Stream_Write(file->stream, reinterpret_cast<const HPDF_BYTE*>(program.deflated.data()),
                    static_cast<HPDF_UINT>(program.deflated.size()));
  HPDF_Dict_AddNumber(file, "Length1", static_cast<HPDF_INT32>(program.length1));
  HPDF_Dict_Add(def->descriptor, "FontFile2", file);
}

}  // namespace kx
