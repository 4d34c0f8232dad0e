#pragma once
// A stream of the PDF library that reads bytes kept in a string, so that a
// stream object's bytes go to the document as they are instead of first being
// copied, a byte at a time, into one of the library's memory streams.

#include <hpdf.h>

#include <string>

namespace kx {

struct PdfStringSource {
  const std::string* bytes = nullptr;
  size_t at = 0;
};

// Gives a stream dictionary the bytes of source (which must outlive the
// dictionary) in place of its own memory stream. False when out of memory.
bool read_stream_from(HPDF_Dict dict, PdfStringSource& source);

}  // namespace kx
