/*
 * Fills, converts and copies out context fields, taking each field's type from its letter in
 * kContextFields, so assignment through here keeps the variant types that the typed accessors rely
 * on.
 */
#include "records/context.h"

#include <stdexcept>

namespace kx {

namespace {

Value empty_value(char type) {
  switch (type) {
    case 'i':
      return int16_t{0};
    case 'r':
      return 0.0;
    default:
      return std::string();
  }
}

char type_of(int n) {
  if (n < 1 || n > static_cast<int>(kContextFields.size())) {
    throw std::out_of_range("context field " + std::to_string(n) + " does not exist");
  }
  // Field numbers start at 1 and the letters at 0: field 4 takes index 3, an "i".
  return kContextFields[n - 1];
}

}  // namespace

ContextRecord::ContextRecord() {
  field[0] = std::string();
  for (int n = 1; n <= static_cast<int>(kContextFields.size()); ++n) field[n] = empty_value(type_of(n));
}

void ContextRecord::assign(int first, const std::vector<Value>& values) {
  for (size_t k = 0; k < values.size(); ++k) {
    const int n = first + static_cast<int>(k);
    // The right side is evaluated first, so type_of throws before an out-of-range n can index
    // field.
    field[n] = as_type(type_of(n), values[k]);
  }
}

std::vector<Value> ContextRecord::values(int first, int last) const {
  std::vector<Value> out;
  for (int n = first; n <= last; ++n) {
    // Called only for its range check.
    type_of(n);
    out.push_back(field[n]);
  }
  return out;
}

}  // namespace kx
