#include "runtime/mask.h"

#include <charconv>
#include <cmath>

#include "runtime/error.h"
#include "runtime/text.h"

namespace kx {

namespace {

// One piece of a mask: literal text, a numeric field or a string field.
struct Piece {
  enum Kind { kLiteral, kNumber, kString } kind = kLiteral;
  std::string text;     // literal text
  int width = 0;        // numeric: every position, the point and decimals included
  int int_places = 0;   // numeric: positions left of the point ("$$" and "," included)
  int decimals = 0;     // numeric: '#' right of the point
  bool has_point = false;
  bool dollar = false;
  bool commas = false;
};

std::vector<Piece> parse_mask(std::string_view m) {
  std::vector<Piece> pieces;
  auto literal = [&](char c) {
    if (pieces.empty() || pieces.back().kind != Piece::kLiteral) pieces.push_back({});
    pieces.back().text += c;
  };
  size_t i = 0;
  while (i < m.size()) {
    char c = m[i];
    bool dollar = c == '$' && i + 1 < m.size() && m[i + 1] == '$';
    bool point = c == '.' && i + 1 < m.size() && m[i + 1] == '#';
    if (c == '&') {
      pieces.push_back({Piece::kString});
      ++i;
    } else if (dollar || c == '#' || point) {
      Piece f{Piece::kNumber};
      if (dollar) {
        f.dollar = true;
        f.int_places = 2;
        i += 2;
      }
      // Digit positions and grouping commas left of the point; a comma counts
      // only when the field goes on after it.
      while (i < m.size()) {
        if (m[i] == '#') {
          ++f.int_places;
          ++i;
        } else if (m[i] == ',' && i + 1 < m.size() &&
                   (m[i + 1] == '#' || m[i + 1] == ',' ||
                    (m[i + 1] == '.' && i + 2 < m.size() && m[i + 2] == '#'))) {
          f.commas = true;
          ++f.int_places;
          ++i;
        } else {
          break;
        }
      }
      if (i + 1 < m.size() && m[i] == '.' && m[i + 1] == '#') {
        f.has_point = true;
        ++i;
        while (i < m.size() && m[i] == '#') {
          ++f.decimals;
          ++i;
        }
      }
      f.width = f.int_places + (f.has_point ? 1 + f.decimals : 0);
      pieces.push_back(f);
    } else {
      literal(c);
      ++i;
    }
  }
  return pieces;
}

// Adds one unit at the last digit of a digit string ("199" -> "200", "99" -> "100").
void round_up(std::string& digits) {
  int k = static_cast<int>(digits.size()) - 1;
  while (k >= 0 && digits[static_cast<size_t>(k)] == '9') digits[static_cast<size_t>(k--)] = '0';
  if (k < 0) {
    digits.insert(digits.begin(), '1');
  } else {
    ++digits[static_cast<size_t>(k)];
  }
}

// The number as it shows in the field, without padding. The shortest decimal
// text of the value is rounded half away from zero, so 2.675 (held in binary as
// 2.67499999...) rounds to 2.68 as written.
std::string format_number(const Piece& f, double value) {
  if (!std::isfinite(value)) return string_form(value);
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
  std::string text(buf, res.ptr);
  size_t dot = text.find('.');
  std::string whole = text.substr(0, dot);
  std::string frac = dot == std::string::npos ? "" : text.substr(dot + 1);
  size_t d = static_cast<size_t>(f.decimals);
  bool up = frac.size() > d && frac[d] >= '5';
  frac.resize(d, '0');
  if (up) {
    std::string all = whole + frac;
    round_up(all);
    whole = all.substr(0, all.size() - d);
    frac = all.substr(all.size() - d);
  }
  size_t nz = whole.find_first_not_of('0');
  whole = nz == std::string::npos ? "" : whole.substr(nz);
  bool zero = whole.empty() && frac.find_first_not_of('0') == std::string::npos;
  if (whole.empty() && f.int_places > 0) whole = "0";
  if (f.commas) {
    std::string grouped;
    for (size_t k = 0; k < whole.size(); ++k) {
      if (k > 0 && (whole.size() - k) % 3 == 0) grouped += ',';
      grouped += whole[k];
    }
    whole = grouped;
  }
  std::string out;
  if (value < 0 && !zero) out += '-';
  if (f.dollar) out += '$';
  out += whole;
  if (f.has_point) out += "." + frac;
  return out;
}

}  // namespace

std::string format_masked(std::string_view mask, const std::vector<MaskArg>& args) {
  std::vector<Piece> pieces = parse_mask(mask);
  bool has_field = false;
  for (const Piece& p : pieces) has_field = has_field || p.kind != Piece::kLiteral;
  if (!has_field && !args.empty()) {
    throw RuntimeError("Mask has no field for its values: \"" + std::string(mask) + "\"");
  }
  std::string out;
  size_t next = 0;
  do {
    for (const Piece& p : pieces) {
      if (p.kind == Piece::kLiteral) {
        out += p.text;
        continue;
      }
      if (next >= args.size()) return out;
      const MaskArg& arg = args[next++];
      if (p.kind == Piece::kString) {
        const auto* s = std::get_if<std::string>(&arg);
        if (!s) throw RuntimeError("Type mismatch: a number given to \"&\" in mask \"" +
                                   std::string(mask) + "\"");
        out += *s;
        continue;
      }
      const auto* v = std::get_if<double>(&arg);
      if (!v) throw RuntimeError("Type mismatch: a string given to a number field in mask \"" +
                                 std::string(mask) + "\"");
      std::string num = format_number(p, *v);
      if (static_cast<int>(num.size()) > p.width) {
        out += "%" + num;
      } else {
        out += std::string(static_cast<size_t>(p.width) - num.size(), ' ') + num;
      }
    }
  } while (next < args.size());
  return out;
}

}  // namespace kx
