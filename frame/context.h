#pragma once
// The context record: 51 values that travel between the programs of the suite.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/value.h"

namespace kx {

// Field list of the context record, fields 1 to 51.
inline constexpr std::string_view kContextFields =
    "sssiiiiisssssissssssssisssiiissiisssiiiiiiiiiiiiirr";
// Fields 1 to 50 (what a hand-off carries) plus the current record number and
// the prompt, as written for a child program.
inline constexpr std::string_view kChildContextFields =
    "sssiiiiisssssissssssssisssiiissiisssiiiiiiiiiiiiirrs";

// Invariant: field[n], n from 1 to 51, always holds the type that letter n of
// kContextFields names (s a std::string, i an int16_t, r a double); field[0]
// is an empty string.
struct ContextRecord {
  // field[0] is unused; field[n] is context field n, typed by kContextFields.
  std::array<Value, 52> field;

  ContextRecord();  // every field empty or 0
  // The field as its type. n is not checked: it must lie in 0 to 51. Asking for
  // a type the field does not have throws std::bad_variant_access.
  std::string& s(int n) { return std::get<std::string>(field[n]); }
  int16_t& i(int n) { return std::get<int16_t>(field[n]); }
  double& r(int n) { return std::get<double>(field[n]); }
  const std::string& s(int n) const { return std::get<std::string>(field[n]); }
  int16_t i(int n) const { return std::get<int16_t>(field[n]); }
  double r(int n) const { return std::get<double>(field[n]); }

  // Sets fields first..first+values.size()-1, converting each value to the
  // field's type.
  // A string becomes its numeric value and a number its string form,
  // saturated to 16 bits for an i field. Throws std::out_of_range at a field
  // number outside 1 to 51; the fields before it are already set then.
  void assign(int first, const std::vector<Value>& values);
  // Fields first..last as values.
  // Throws std::out_of_range when a number in first..last lies outside 1 to 51.
  std::vector<Value> values(int first, int last) const;
};

}  // namespace kx
