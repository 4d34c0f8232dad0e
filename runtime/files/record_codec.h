#pragma once
// The byte layout of record fields under a field list.
//
// Fields are packed in field-list order from the record's first byte:
//   's', 'c': one length byte N (0-255), then N bytes as stored;
//   'i': 2 bytes, two's complement, little-endian;
//   'r': 8 bytes, IEEE 754 binary64, little-endian.
// The rest of a written record is zero bytes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/values/value.h"

namespace kx {

// Encodes values into a record of exactly reclen bytes. Values are converted
// to each field's type (as_string / as_int / as_real). Throws RuntimeError when
// the fields do not fit in reclen, when a string is longer than 255 bytes, or
// when the number of values differs from the field list.
std::string encode_record(std::string_view fields, const std::vector<Value>& values,
                          size_t reclen);

// The text of a record whose first field is a string ('s'): the bytes its
// length byte counts. nullopt when they run past the record (or it is empty).
std::optional<std::string_view> leading_string(std::string_view record);

// Decodes the fields of a record. Throws RuntimeError when a field runs past the
// end of the record (a string whose length byte says more than is left) or the
// field list holds a letter other than s, c, i, r.
std::vector<Value> decode_record(std::string_view fields, std::string_view record);

// One field decoded in place: a string field's text refers to the record's
// bytes; a number field gives number (as as_real would) and integer (as
// as_int would); a string field leaves both 0.
struct FieldView {
  std::string_view text;
  double number = 0;
  int16_t integer = 0;
};

// Decodes like decode_record, with its errors, into out[0] .. out[fields.size()
// - 1], allocating nothing on success.
void decode_fields(std::string_view fields, std::string_view record, FieldView* out);

}  // namespace kx
