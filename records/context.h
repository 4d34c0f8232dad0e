#pragma once
// The context record: 51 values that travel between the programs of the suite.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/values/value.h"

namespace kx {

// Field list of the context record, fields 1 to 51.
inline constexpr std::string_view kContextFields =
    "sssiiiiisssssissssssssisssiiissiisssiiiiiiiiiiiiirr";
// Fields 1 to 50 (what a hand-off carries) plus the current record number and
// the prompt, as written for a child program.
inline constexpr std::string_view kChildContextFields =
    "sssiiiiisssssissssssssisssiiissiisssiiiiiiiiiiiiirrs";

// A context field: its number, and as T the type the field list gives it.
template <class T>
struct ContextField {
  int number;
};

// The fields this program reads or sets, by what they hold. The others are
// passed on unchanged: they belong to other programs of the suite.
namespace ctx {
using Text = ContextField<std::string>;
using Int = ContextField<int16_t>;
using Real = ContextField<double>;
inline constexpr Text kWorkingDate{1};       // MMDDYY; six characters after a hand-off
inline constexpr Int kErrorStatement{4};     // statement number of the last trapped error
inline constexpr Text kErrorText{9};         // its error text
inline constexpr Text kErrorRecord{10};      // the current record number then, as text
inline constexpr Text kErrorLookup{11};      // the lookup number then, as text
inline constexpr Text kPatientHandOver{13};  // a patient number handed over, or "-" and the last
inline constexpr Int kWorkstations{14};      // sharing the data: above 1 takes the lock
inline constexpr Text kWorkstationId{15};
inline constexpr Text kProgramsDir{16};  // every directory with its trailing separator
inline constexpr Text kReferenceDir{17};
inline constexpr Text kPatientDir{18};
inline constexpr Text kTransactionDir{19};
inline constexpr Text kNotesDir{20};
inline constexpr Text kControlDir{21};
inline constexpr Int kTutor{23};          // above 1: the tutor program runs at every prompt
inline constexpr Text kProgramCode{24};   // "PL", or the option code at a hand-off
inline constexpr Text kOptionCodes{26};   // permitted option codes, each followed by a comma
inline constexpr Int kDoctors{27};        // doctor numbers run from 1 to this
inline constexpr Int kPayerNaming{29};    // 0: the payer suffix "caid", else "-cal"
inline constexpr Text kClearScreen{30};   // the terminal's sequences, fields 30 to 37
inline constexpr Text kCursorLeadIn{31};  // or "ANSI"
inline constexpr Int kColumnOffset{32};   // added to the first coordinate of a lead-in
inline constexpr Int kRowOffset{33};      // added to the second
inline constexpr Text kClearToEnd{34};    // or "NOCEOS" and a clear-to-end-of-line sequence
inline constexpr Text kHighlightOn{35};
inline constexpr Text kHighlightOff{36};
inline constexpr Int kRowFirst{37};        // 1: a lead-in sends the row first
inline constexpr Int kPageEjectFirst{46};  // character codes of the printer's page eject
inline constexpr Int kPageEjectSecond{47};
inline constexpr Real kDelayFactor{50};     // counting steps per pause unit
inline constexpr Real kDefaultPatient{51};  // record number a standalone start offers
// Fields 1 to this travel with a hand-off.
inline constexpr int kHandedFields = 50;
}  // namespace ctx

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

  // The field by name: p.ctx[ctx::kWorkstationId].
  template <class T>
  T& operator[](ContextField<T> f) {
    return std::get<T>(field[f.number]);
  }
  template <class T>
  const T& operator[](ContextField<T> f) const {
    return std::get<T>(field[f.number]);
  }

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
