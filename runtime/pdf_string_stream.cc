/*
 * Serves a string to the PDF library through read, seek, tell and size callbacks, which share one
 * position kept in the caller's PdfStringSource.
 */
#include "runtime/pdf_string_stream.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

PdfStringSource& source_of(HPDF_Stream stream) { return *static_cast<PdfStringSource*>(stream->attr); }

HPDF_STATUS read_source(HPDF_Stream stream, HPDF_BYTE* into, HPDF_UINT* size) {
  PdfStringSource& source = source_of(stream);
  // Cannot wrap, since seeks keep the position within 0..size: with 10 bytes, position 8 and 4
  // wanted, n is 2.
  const size_t n = std::min<size_t>(*size, source.bytes->size() - source.at);
  std::memcpy(into, source.bytes->data() + source.at, n);
  source.at += n;
  *size = static_cast<HPDF_UINT>(n);
  // The end is reported together with the last bytes, not on the next call, so *size still counts
  // valid data.
  return source.at == source.bytes->size() ? HPDF_STREAM_EOF : HPDF_OK;
}

HPDF_STATUS seek_source(HPDF_Stream stream, HPDF_INT pos, HPDF_WhenceMode mode) {
  PdfStringSource& source = source_of(stream);
  const auto size = static_cast<HPDF_INT>(source.bytes->size());
  // From the end, pos counts backwards: 10 in a 100-byte string gives 90.
  const HPDF_INT at = mode == HPDF_SEEK_SET   ? pos
                      : mode == HPDF_SEEK_CUR ? static_cast<HPDF_INT>(source.at) + pos
                                              : size - pos;
  if (at < 0 || at > size) return HPDF_SetError(stream->error, HPDF_STREAM_EOF, 0);
  source.at = static_cast<size_t>(at);
  return HPDF_OK;
}

HPDF_INT32 tell_source(HPDF_Stream stream) { return static_cast<HPDF_INT32>(source_of(stream).at); }

HPDF_UINT32 size_source(HPDF_Stream stream) {
  return static_cast<HPDF_UINT32>(source_of(stream).bytes->size());
}

}  // namespace

bool read_stream_from(HPDF_Dict dict, PdfStringSource& source) {
  source.at = 0;
  HPDF_Stream reader =
      HPDF_CallbackReader_New(dict->mmgr, read_source, seek_source, tell_source, size_source, &source);
  if (reader == nullptr) return false;
  // Freed only once the reader exists, so a failure leaves the dictionary its old stream.
  HPDF_Stream_Free(dict->stream);
  dict->stream = reader;
  return true;
}

}  // namespace kx
