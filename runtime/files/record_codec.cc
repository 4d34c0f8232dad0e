/*
 * Converts between a list of values and a packed byte record, steered by a string with one type
 * letter per field. Encoding appends each field in turn and pads the result with zero bytes. Both
 * decoders run through one shared walk that checks bounds and hands each field to a callback, so
 * they differ only in how they store it. The layout is spelled out twice, in the encoder and in
 * that walk, and the two must change together.
 */
#include "runtime/files/record_codec.h"

#include <bit>
#include <cstring>
#include <type_traits>

#include "runtime/values/error.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

// Only 'r' fields depend on this: their eight bytes are copied as they lie in memory, while 'i'
// fields are put together by shifts.
static_assert(std::endian::native == std::endian::little, "record layout assumes a little-endian host");

[[noreturn]] void bad_letter(std::string_view fields, size_t k) {
  throw RuntimeError("Bad field type '" + std::string(1, fields[k]) + "' in field list \"" +
                     std::string(fields) + "\"");
}

// Decodes the fields of a record in order, handing each to emit(k, value):
// a std::string_view into the record for 's' and 'c', an int16_t for 'i', a
// double for 'r'. Throws RuntimeError when a field runs past the end of the
// record or the field list holds another letter.
template <class Emit>
void walk_fields(std::string_view fields, std::string_view record, Emit&& emit) {
  size_t pos = 0;
  // pos never passes record.size(), so the subtraction cannot wrap. Messages count fields from 1.
  auto need = [&](size_t n, size_t k) {
    if (record.size() - pos < n) {
      throw RuntimeError("Field " + std::to_string(k + 1) + " runs past the end of the record (" +
                         std::to_string(record.size()) + " bytes)");
    }
  };
  for (size_t k = 0; k < fields.size(); ++k) {
    switch (fields[k]) {
      case 's':
      case 'c': {
        need(1, k);
        // Without the unsigned cast a length byte of 200 could turn negative and become a huge
        // size.
        const size_t n = static_cast<unsigned char>(record[pos++]);
        need(n, k);
        emit(k, record.substr(pos, n));
        pos += n;
        break;
      }
      case 'i': {
        need(2, k);
        // Bytes FE FF give 0xFFFE, which becomes -2 as int16_t.
        const uint16_t u = static_cast<uint16_t>(static_cast<unsigned char>(record[pos]) |
                                                 (static_cast<unsigned char>(record[pos + 1]) << 8));
        emit(k, static_cast<int16_t>(u));
        pos += 2;
        break;
      }
      case 'r': {
        need(8, k);
        double d;
        // Copied, not cast: a field may start at any offset, aligned or not.
        std::memcpy(&d, record.data() + pos, 8);
        emit(k, d);
        pos += 8;
        break;
      }
      default:
        bad_letter(fields, k);
    }
  }
}

}  // namespace

std::string encode_record(std::string_view fields, const std::vector<Value>& values,
                          size_t reclen) {
  if (values.size() != fields.size()) {
    throw RuntimeError("Field list \"" + std::string(fields) + "\" has " +
                       std::to_string(fields.size()) + " fields, " +
                       std::to_string(values.size()) + " values given");
  }
  std::string out;
  out.reserve(reclen);
  for (size_t k = 0; k < fields.size(); ++k) {
    switch (fields[k]) {
      case 's':
      case 'c': {
        std::string s = as_string(values[k]);
        if (s.size() > 255) {
          throw RuntimeError("String too long in field " + std::to_string(k + 1) + ": " +
                             std::to_string(s.size()) + " bytes, at most 255");
        }
        out += static_cast<char>(s.size());
        out += s;
        break;
      }
      case 'i': {
        uint16_t u = static_cast<uint16_t>(as_int(values[k]));
        out += static_cast<char>(u & 0xff);
        out += static_cast<char>(u >> 8);
        break;
      }
      case 'r': {
        double d = as_real(values[k]);
        char b[8];
        std::memcpy(b, &d, 8);
        out.append(b, 8);
        break;
      }
      default:
        bad_letter(fields, k);
    }
  }
  // Checked before the resize, which would otherwise cut the last fields off silently. With "si",
  // the text "abc" and reclen 10, the fields take 1 + 3 + 2 = 6 bytes and 4 zero bytes follow.
  if (out.size() > reclen) {
    throw RuntimeError("Fields do not fit the record: they need " + std::to_string(out.size()) +
                       " bytes, the record length is " + std::to_string(reclen));
  }
  out.resize(reclen, '\0');
  return out;
}

// The result points into the record's bytes and is valid only as long as they are.
std::optional<std::string_view> leading_string(std::string_view record) {
  if (record.empty()) return std::nullopt;
  const size_t n = static_cast<unsigned char>(record[0]);
  if (n + 1 > record.size()) return std::nullopt;
  return record.substr(1, n);
}

std::vector<Value> decode_record(std::string_view fields, std::string_view record) {
  std::vector<Value> values;
  values.reserve(fields.size());
  walk_fields(fields, record, [&](size_t, auto field) {
    if constexpr (std::is_same_v<decltype(field), std::string_view>) {
      // Text is copied, so the values outlive the record's buffer.
      values.emplace_back(std::string(field));
    } else {
      values.emplace_back(field);
    }
  });
  return values;
}

// When a later field throws, the entries before it in out have already been overwritten.
void decode_fields(std::string_view fields, std::string_view record, FieldView* out) {
  walk_fields(fields, record, [&](size_t k, auto field) {
    FieldView& f = out[k];
    using T = decltype(field);
    if constexpr (std::is_same_v<T, std::string_view>) {
      f.text = field;
      f.number = 0;
      f.integer = 0;
    } else if constexpr (std::is_same_v<T, int16_t>) {
      f.text = {};
      f.integer = field;
      f.number = f.integer;
    } else {
      f.number = field;
      f.text = {};
      f.integer = to_int16(f.number);
    }
  });
}

}  // namespace kx
