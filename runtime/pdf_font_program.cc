#include "runtime/pdf_font_program.h"

#include <hpdf_conf.h>
#include <zlib.h>

#include <algorithm>

#include "runtime/error.h"
#include "runtime/pdf_string_stream.h"

namespace kx {

namespace {

// Sets of glyphs kept at most; past that the programs are built anew.
constexpr size_t kProgramsKept = 64;

HPDF_TTFontDefAttr tt_attr(HPDF_FontDef def) { return static_cast<HPDF_TTFontDefAttr>(def->attr); }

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

PdfFontPrograms::PdfFontPrograms(HPDF_Doc doc, const char* font_name, const std::string& font_path)
    : doc_(doc), def_(HPDF_Doc_FindFontDef(doc, font_name)) {
  if (def_ == nullptr || def_->type != HPDF_FONTDEF_TYPE_TRUETYPE || def_->attr == nullptr ||
      !tt_attr(def_)->embedding) {
    throw RuntimeError("Cannot use the PDF font " + font_path + ": not a TrueType font");
  }
  // Measuring a character marks its glyph, and the glyphs it is built of, as used.
  HPDF_FontDef_Cleanup(def_);
  for (HPDF_UINT16 c = 0x20; c < 0x7F; ++c) HPDF_TTFontDef_GetCharWidth(def_, c);
  const HPDF_TTFontDefAttr attr = tt_attr(def_);
  ascii_.assign(attr->glyph_tbl.flgs, attr->glyph_tbl.flgs + attr->num_glyphs);
  HPDF_FontDef_Cleanup(def_);
}

const PdfFontPrograms::Program* PdfFontPrograms::program_of(const std::vector<HPDF_BYTE>& glyphs) {
  if (const auto found = programs_.find(glyphs); found != programs_.end()) return &found->second;
  if (programs_.size() >= kProgramsKept) programs_.clear();
  const HPDF_TTFontDefAttr attr = tt_attr(def_);
  std::copy(glyphs.begin(), glyphs.end(), attr->glyph_tbl.flgs);
  HPDF_Stream out = HPDF_MemStream_New(doc_->mmgr, HPDF_STREAM_BUF_SIZ);
  if (out == nullptr) return nullptr;
  const HPDF_STATUS status = HPDF_TTFontDef_SaveFontData(def_, out);
  const std::string font = memory_stream_bytes(out);
  HPDF_Stream_Free(out);
  if (status != HPDF_OK || font.size() != attr->length1) return nullptr;

  Program program;
  program.length1 = attr->length1;
  uLongf size = compressBound(static_cast<uLong>(font.size()));
  program.deflated.resize(size);
  if (compress2(reinterpret_cast<Bytef*>(program.deflated.data()), &size,
                reinterpret_cast<const Bytef*>(font.data()), static_cast<uLong>(font.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return nullptr;
  }
  program.deflated.resize(size);
  return &programs_.emplace(glyphs, std::move(program)).first->second;
}

bool PdfFontPrograms::embed(HPDF_Font font) {
  if (def_->descriptor != nullptr) return true;
  const HPDF_TTFontDefAttr attr = tt_attr(def_);
  std::vector<HPDF_BYTE> glyphs(attr->glyph_tbl.flgs, attr->glyph_tbl.flgs + attr->num_glyphs);
  for (size_t g = 0; g < glyphs.size(); ++g) glyphs[g] |= ascii_[g];
  const Program* program = program_of(glyphs);
  if (program == nullptr) return false;

  // The library makes the descriptor when it first writes a font of the
  // definition and keeps it for the other fonts. Made now, with its embedding
  // off, it holds everything but the font file.
  attr->embedding = HPDF_FALSE;
  const HPDF_STATUS made = font->before_write_fn(font);
  attr->embedding = HPDF_TRUE;
  if (made != HPDF_OK || def_->descriptor == nullptr) return false;
  HPDF_Dict file = HPDF_DictStream_New(doc_->mmgr, doc_->xref);
  if (file == nullptr) return false;
  reading_.bytes = &program->deflated;
  if (!read_stream_from(file, reading_)) return false;
  file->write_fn = write_flate_filter;
  return HPDF_Dict_AddNumber(file, "Length1", static_cast<HPDF_INT32>(program->length1)) == HPDF_OK &&
         HPDF_Dict_Add(def_->descriptor, "FontFile2", file) == HPDF_OK;
}

}  // namespace kx
