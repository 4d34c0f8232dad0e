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

struct ContextRecord {
  // field[0] is unused; field[n] is context field n, typed by kContextFields.
  std::array<Value, 52> field;

  ContextRecord();  // every field empty or 0
  std::string& s(int n) { return std::get<std::string>(field[n]); }
  int16_t& i(int n) { return std::get<int16_t>(field[n]); }
  double& r(int n) { return std::get<double>(field[n]); }
  const std::string& s(int n) const { return std::get<std::string>(field[n]); }
  int16_t i(int n) const { return std::get<int16_t>(field[n]); }
  double r(int n) const { return std::get<double>(field[n]); }

  // Sets fields first..first+values.size()-1, converting each value to the
  // field's type.
  void assign(int first, const std::vector<Value>& values);
  // Fields first..last as values.
  std::vector<Value> values(int first, int last) const;
};

}  // namespace kx
