#include "runtime/values/mask.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/values/copy_bytes.h"
#include "runtime/values/error.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

// One piece of a mask: literal text, a numeric field or a string field.
struct Piece {
  enum Kind { kLiteral, kNumber, kString } kind = kLiteral;
  std::string_view text;  // literal text
  int width = 0;          // numeric: every position, the point and decimals included
  int int_places = 0;     // numeric: positions left of the point ("$$" and "," included)
  int decimals = 0;       // numeric: '#' right of the point
  bool has_point = false;
  bool dollar = false;
  bool commas = false;
};

bool starts_field(std::string_view m, size_t i) {
  const char c = m[i];
  const bool next_is = i + 1 < m.size();
  return c == '&' || c == '#' || (c == '$' && next_is && m[i + 1] == '$') ||
         (c == '.' && next_is && m[i + 1] == '#');
}

// The piece that starts at m[i]; i moves past it. Literal text runs up to the
// next field.
Piece next_piece(std::string_view m, size_t& i) {
  const size_t from = i;
  if (!starts_field(m, i)) {
    while (i < m.size() && !starts_field(m, i)) ++i;
    Piece lit;
    lit.text = m.substr(from, i - from);
    return lit;
  }
  if (m[i] == '&') {
    ++i;
    Piece str;
    str.kind = Piece::kString;
    return str;
  }
  Piece f;
  f.kind = Piece::kNumber;
  if (m[i] == '$') {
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
  return f;
}

// The shortest decimal text of a >= 0 in fixed form. (Exact amounts, which
// this search is slow for, are written by exact_number before it is asked.)
std::string_view decimal_text(double a, char* text, size_t room) {
  const auto res = std::to_chars(text, text + room, a, std::chars_format::fixed);
  return std::string_view(text, static_cast<size_t>(res.ptr - text));
}

// "00" to "99": two digits written at once.
constexpr char kPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// Writes the digits of n (below 1000 unless the caller says otherwise)
// backwards from at, without leading zeros; n is not 0.
template <class Whole>
char* plain_digits(Whole n, char* at) {
  while (n >= 100) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * static_cast<size_t>(n % 100), 2);
    n /= 100;
  }
  if (n >= 10) {
    at -= 2;
    std::memcpy(at, kPairs + 2 * static_cast<size_t>(n), 2);
  } else {
    *--at = static_cast<char>('0' + n);
  }
  return at;
}

// The digits of the field for whole number n of its smallest unit: the
// decimals, the point, the whole part (grouped when the field says so), written
// backwards from at; returns where they start. The narrower type of the
// usual amounts divides faster.
template <class Whole>
char* field_digits(const Piece& f, Whole n, char* at) {
  if (f.has_point) {
    int k = 0;
    for (; k + 2 <= f.decimals; k += 2) {
      at -= 2;
      std::memcpy(at, kPairs + 2 * static_cast<size_t>(n % 100), 2);
      n /= 100;
    }
    if (k < f.decimals) {
      *--at = static_cast<char>('0' + n % 10);
      n /= 10;
    }
    *--at = '.';
  } else {
    for (int k = 0; k < f.decimals; ++k) n /= 10;
  }
  if (n == 0) {
    if (f.int_places > 0) *--at = '0';
  } else if (!f.commas) {
    at = plain_digits(n, at);
  } else {
    // Whole groups of three, a comma before each, then the leading group.
    while (n >= 1000) {
      const Whole group = n % 1000;
      n /= 1000;
      at -= 2;
      std::memcpy(at, kPairs + 2 * static_cast<size_t>(group % 100), 2);
      *--at = static_cast<char>('0' + group / 100);
      *--at = ',';
    }
    at = plain_digits(n, at);
  }
  return at;
}

// The number of an exact amount as it shows in the field, without padding,
// written to the end of buf, which holds 40 bytes; the text starts at the
// returned pointer. The value is held exactly at the field's decimals (up to
// three), below 10^12, so its digits are those of one whole number and no
// rounding or shortest-text search is needed. nullptr when the value is not
// such an amount.
constexpr size_t kExactRoom = 40;
char* exact_number(const Piece& f, double value, char* buf) {
  static constexpr double kScale[] = {1, 10, 100, 1000};
  if (f.decimals > 3) return nullptr;
  const double a = std::fabs(value);
  if (!(a < 1e12)) return nullptr;
  const double scale = kScale[f.decimals];
  // a * scale + 0.5 cut to a whole number is std::round(a * scale) wherever
  // the test below can hold: there a * scale lies next to a whole number.
  uint64_t n = static_cast<uint64_t>(a * scale + 0.5);
  if (static_cast<double>(n) / scale != a) return nullptr;
  const bool zero = n == 0;
  char* at = n <= UINT32_MAX ? field_digits(f, static_cast<uint32_t>(n), buf + kExactRoom)
                             : field_digits(f, n, buf + kExactRoom);
  if (f.dollar) *--at = '$';
  if (value < 0 && !zero) *--at = '-';
  return at;
}

// The number as it shows in the field, without padding, appended to out. The
// shortest decimal text of the value is rounded half away from zero, so 2.675
// (held in binary as 2.67499999...) rounds to 2.68 as written.
void format_number(const Piece& f, double value, std::string& out) {
  if (!std::isfinite(value)) {
    out += string_form(value);
    return;
  }
  char text[400];
  const std::string_view t = decimal_text(std::fabs(value), text, sizeof text);
  const size_t dot = t.find('.');
  const std::string_view whole = t.substr(0, dot);
  const std::string_view frac = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
  const size_t d = static_cast<size_t>(f.decimals);
  const bool up = frac.size() > d && frac[d] >= '5';

  // All digits, whole then d decimals, after a leading 0 that takes a carry.
  std::string big;
  char small[512];
  const size_t n = 1 + whole.size() + d;
  char* digits = small;
  if (n > sizeof small) {
    big.resize(n);
    digits = big.data();
  }
  digits[0] = '0';
  std::copy(whole.begin(), whole.end(), digits + 1);
  for (size_t k = 0; k < d; ++k) digits[1 + whole.size() + k] = k < frac.size() ? frac[k] : '0';
  if (up) {
    size_t k = n;
    while (digits[k - 1] == '9') digits[--k] = '0';
    ++digits[k - 1];
  }
  const size_t whole_end = n - d;
  size_t w = 0;
  while (w < whole_end && digits[w] == '0') ++w;
  bool zero = w == whole_end;
  for (size_t k = whole_end; k < n && zero; ++k) zero = digits[k] == '0';

  if (value < 0 && !zero) out += '-';
  if (f.dollar) out += '$';
  if (w == whole_end) {
    if (f.int_places > 0) out += '0';
  } else if (f.commas) {
    const size_t len = whole_end - w;
    for (size_t k = 0; k < len; ++k) {
      if (k > 0 && (len - k) % 3 == 0) out += ',';
      out += digits[w + k];
    }
  } else {
    out.append(digits + w, whole_end - w);
  }
  if (f.has_point) {
    out += '.';
    out.append(digits + whole_end, d);
  }
}

constexpr double kStringFormFrom = 1e15;

// A mask taken apart into its pieces once; literal pieces refer to the
// mask's own copy of its text.
struct CompiledMask {
  std::string text;
  std::vector<Piece> pieces;
  bool has_field = false;
};

void compile(std::string_view mask, CompiledMask& c) {
  c.text.assign(mask);
  c.pieces.clear();
  c.has_field = false;
  const std::string_view m = c.text;
  for (size_t i = 0; i < m.size();) {
    c.pieces.push_back(next_piece(m, i));
    if (c.pieces.back().kind != Piece::kLiteral) c.has_field = true;
  }
}

// The masks in use, each taken apart at its first use: a ledger prints
// with a handful of masks, so a small table keyed by the text's hash keeps
// them all, and a mask that lands on a taken slot replaces the one there.
const CompiledMask& compiled(std::string_view mask) {
  static constexpr size_t kSlots = 64;
  thread_local CompiledMask table[kSlots];
  thread_local bool used[kSlots] = {};
  // The length and three characters tell the masks of a ledger apart.
  size_t h = mask.size();
  if (!mask.empty()) {
    h = h * 31 + static_cast<unsigned char>(mask.front());
    h = h * 31 + static_cast<unsigned char>(mask[mask.size() / 2]);
    h = h * 31 + static_cast<unsigned char>(mask.back());
  }
  const size_t slot = h % kSlots;
  CompiledMask& c = table[slot];
  if (!used[slot] || c.text != mask) {
    compile(mask, c);
    used[slot] = true;
  }
  return c;
}

// Where the formatting writes: a std::string, which grows, or a fixed
// buffer, which only notes that the text did not fit.
class StringOut {
 public:
  explicit StringOut(std::string& out) : out_(out) {}
  void append(const char* text, size_t n) { out_.append(text, n); }
  void append(std::string_view text) { out_ += text; }
  void blanks(size_t n) { out_.append(n, ' '); }

 private:
  std::string& out_;
};

class BufferOut {
 public:
  BufferOut(char* at, char* end) : at_(at), end_(end) {}
  void append(const char* text, size_t n) {
    if (!room_for(n)) return;
    copy_bytes(at_, text, n);
    at_ += n;
  }
  void append(std::string_view text) { append(text.data(), text.size()); }
  void blanks(size_t n) {
    if (room_for(n)) at_ = std::fill_n(at_, n, ' ');
  }
  // The end of the text, or nullptr when it did not fit.
  char* end() const { return at_; }

 private:
  // Whether n more bytes fit; once one text did not, nothing more is written.
  bool room_for(size_t n) {
    if (at_ != nullptr && n <= static_cast<size_t>(end_ - at_)) return true;
    at_ = end_ = nullptr;
    return false;
  }
  char* at_;
  char* end_;
};

// One numeric field: the number right-aligned in its width, or printed whole
// after a "%" when wider than the field.
template <class Out>
void put_number(Out& out, const Piece& p, double value) {
  const size_t width = static_cast<size_t>(p.width);
  char buf[kExactRoom + 1];
  if (char* text = exact_number(p, value, buf + 1)) {
    const size_t len = static_cast<size_t>(buf + 1 + kExactRoom - text);
    if (len > width) {
      *--text = '%';
      out.append(text, len + 1);
    } else {
      // Padding from the buffer where it has room.
      const size_t pad = width - len;
      if (pad <= static_cast<size_t>(text - buf)) {
        char* from = text - pad;
        std::memset(from, ' ', pad);
        out.append(from, width);
      } else {
        out.blanks(pad);
        out.append(text, len);
      }
    }
    return;
  }
  std::string number;
  format_number(p, value, number);
  if (number.size() > width) {
    out.append("%", 1);
    // From 1E15 on the string form (the short exponent form, "1E+308"):
    // all digits of such a number would run over the line.
    if (std::fabs(value) >= kStringFormFrom) number = string_form(value);
  } else {
    out.blanks(width - number.size());
  }
  out.append(number);
}

// The formatting itself; arg(k) gives argument k as a MaskItem.
template <class Out, class Arg>
void format_into(Out& out, std::string_view mask, size_t count, Arg arg) {
  const CompiledMask& c = compiled(mask);
  if (count > 0 && !c.has_field) {
    throw RuntimeError("Mask has no field for its values: \"" + std::string(mask) + "\"");
  }
  size_t next = 0;
  do {
    for (const Piece& p : c.pieces) {
      if (p.kind == Piece::kLiteral) {
        out.append(p.text);
        continue;
      }
      if (next >= count) return;
      const MaskItem item = arg(next++);
      if (p.kind == Piece::kString) {
        if (!item.is_text) throw RuntimeError("Type mismatch: a number given to \"&\" in mask \"" +
                                              std::string(mask) + "\"");
        out.append(item.text);
        continue;
      }
      if (item.is_text) throw RuntimeError("Type mismatch: a string given to a number field in mask \"" +
                                           std::string(mask) + "\"");
      put_number(out, p, item.number);
    }
  } while (next < count);
}

}  // namespace

std::string format_masked(std::string_view mask, const std::vector<MaskArg>& args) {
  std::string out;
  out.reserve(mask.size() + 16);
  StringOut to(out);
  format_into(to, mask, args.size(), [&](size_t k) {
    const MaskArg& a = args[k];
    if (const auto* s = std::get_if<std::string>(&a)) return MaskItem(*s);
    return MaskItem(std::get<double>(a));
  });
  return out;
}

void append_masked(std::string& out, std::string_view mask, std::span<const MaskItem> args) {
  StringOut to(out);
  format_into(to, mask, args.size(), [&](size_t k) { return args[k]; });
}

char* write_masked(char* at, char* end, std::string_view mask, std::span<const MaskItem> args) {
  BufferOut to(at, end);
  format_into(to, mask, args.size(), [&](size_t k) { return args[k]; });
  return to.end();
}

}  // namespace kx
