#include "runtime/values/text.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <limits>

namespace kx {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Shortest text that reads back to the same value; exponent with "E".
std::string shortest(double value, std::chars_format fmt) {
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, fmt);
  std::string out(buf, res.ptr);
  for (char& c : out) {
    if (c == 'e') c = 'E';
  }
  return out;
}

// The plain form of a leading number, built on the stack for texts of the
// usual lengths.
class NumberText {
 public:
  explicit NumberText(size_t most) {
    if (most > sizeof small_) {
      big_.resize(most);
      data_ = big_.data();
    }
  }
  void push(char c) { data_[size_++] = c; }
  const char* begin() const { return data_; }
  const char* end() const { return data_ + size_; }
  char operator[](size_t k) const { return data_[k]; }
  size_t find(char c) const {
    for (size_t k = 0; k < size_; ++k)
      if (data_[k] == c) return k;
    return std::string::npos;
  }

 private:
  char small_[128];
  std::string big_;
  char* data_ = small_;
  size_t size_ = 0;
};

}  // namespace

namespace {

// numeric_value past the usual case: the leading number from text[i] on,
// read through from_chars.
[[gnu::noinline]] double general_value(std::string_view text, size_t i) {
  // The leading number is copied into a plain form that from_chars reads: at
  // most every character of the text and the exponent's "e".
  NumberText num(text.size() + 1);
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') num.push('-');
    ++i;
  }
  size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) {
    num.push(text[i++]);
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    const size_t frac_from = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i > frac_from) {
      num.push('.');
      for (size_t k = frac_from; k < i; ++k) num.push(text[k]);
    }
    digits += i - frac_from;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    size_t sign_at = j;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    const size_t exp_from = j;
    while (j < text.size() && is_digit(text[j])) ++j;
    if (j > exp_from) {
      num.push('e');
      for (size_t k = sign_at; k < j; ++k) num.push(text[k]);
    }
  }
  double value = 0;
  auto res = std::from_chars(num.begin(), num.end(), value);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large is infinite in its sign; too small is zero.
    bool neg = num[0] == '-';
    size_t e = num.find('e');
    bool big = e == std::string::npos || num[e + 1] != '-';
    if (!big) return 0;
    return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  return value;
}

}  // namespace

double numeric_value(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  {
    // The usual case, a whole number of up to 15 digits (exact in a double)
    // with neither point nor exponent after it, is read directly.
    size_t j = i;
    const bool negative = j < text.size() && text[j] == '-';
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    const size_t from = j;
    int64_t whole = 0;
    while (j < text.size() && j - from < 15 && is_digit(text[j])) whole = whole * 10 + (text[j++] - '0');
    const bool more = j < text.size() && (is_digit(text[j]) || text[j] == '.' || text[j] == 'E' ||
                                          text[j] == 'e' || text[j] == 'D' || text[j] == 'd');
    if (j > from && !more) {
      const double v = static_cast<double>(whole);
      return negative ? -v : v;
    }
  }
  return general_value(text, i);
}

// Within the range the conversion itself cuts the fraction off (toward zero);
// a value whose cut lies at or past an end takes that end.
int16_t to_int16(double value) {
  if (std::isnan(value)) return 0;
  if (value <= -32768) return -32768;
  if (value >= 32767) return 32767;
  return static_cast<int16_t>(static_cast<int32_t>(value));
}

int32_t to_int32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

std::string string_form(double value) {
  if (value == 0) return "0";  // never "-0"
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  if (std::trunc(value) == value) {
    // Whole numbers show all their digits; from 1E15 on the exponent form is
    // taken when it is shorter (1E+15, but 1234567890123456 as it is).
    if (std::fabs(value) < 1e15) {
      // Below 10^15 a whole number is exact in an integer: its digits directly.
      char text[24];
      char* at = text + sizeof text;
      const bool negative = value < 0;
      uint64_t n = static_cast<uint64_t>(std::fabs(value));
      do {
        *--at = static_cast<char>('0' + n % 10);
        n /= 10;
      } while (n != 0);
      if (negative) *--at = '-';
      return std::string(at, static_cast<size_t>(text + sizeof text - at));
    }
    std::string fixed = shortest(value, std::chars_format::fixed);
    std::string sci = shortest(value, std::chars_format::scientific);
    return sci.size() < fixed.size() ? sci : fixed;
  }
  return shortest(value, std::chars_format::general);
}

std::string number_item(double value) {
  if (value < 0) return "-" + string_form(-value) + " ";
  return " " + string_form(value) + " ";
}

std::string mid(std::string_view s, int start, int len) {
  if (start < 1) start = 1;
  size_t from = static_cast<size_t>(start - 1);
  if (from >= s.size() || len == 0) return "";
  if (len < 0) return std::string(s.substr(from));
  return std::string(s.substr(from, static_cast<size_t>(len)));
}

std::string left(std::string_view s, int n) {
  if (n <= 0) return "";
  return std::string(s.substr(0, static_cast<size_t>(n)));
}

std::string right(std::string_view s, int n) {
  if (n <= 0) return "";
  size_t k = static_cast<size_t>(n);
  if (k >= s.size()) return std::string(s);
  return std::string(s.substr(s.size() - k));
}

int instr(std::string_view hay, std::string_view needle, int start) {
  if (start < 1) start = 1;
  size_t from = static_cast<size_t>(start - 1);
  if (from > hay.size()) return 0;
  if (needle.empty()) return from < hay.size() ? start : 0;
  size_t at = hay.find(needle, from);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string visible_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) {
      out += '^';
      out += static_cast<char>(c ^ 0x40);
    } else {
      out += ch;
    }
  }
  return out;
}

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string repeat(char c, int n) { return n > 0 ? std::string(static_cast<size_t>(n), c) : ""; }

std::string zero_padded(double value, int width) {
  double whole = std::trunc(value);
  bool neg = whole < 0;
  std::string digits = string_form(std::fabs(whole));
  int pad = width - static_cast<int>(digits.size()) - (neg ? 1 : 0);
  return (neg ? "-" : "") + repeat('0', pad) + digits;
}

}  // namespace kx
