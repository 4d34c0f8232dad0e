#include "runtime/values/charset.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>

#include "runtime/values/error.h"

namespace kx {

namespace {

constexpr const char* kUnicode = "UTF-32LE";

// One iconv conversion descriptor, closed when it goes.
class Converter {
 public:
  Converter(const std::string& from, const std::string& to)
      : cd_(::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) ::iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The whole input converted; nothing when a character cannot be converted
  // or the input ends inside one.
  std::optional<std::string> run(std::string_view in) {
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // initial state
    std::string out(in.size() * 8 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    if (::iconv(cd_, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) return std::nullopt;
    if (::iconv(cd_, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - dst_left);
    return out;
  }

 private:
  iconv_t cd_;
};

// The one code point of a UTF-32LE text; -1 unless it holds exactly one.
long single_code_point(const std::optional<std::string>& u) {
  if (!u || u->size() != 4) return -1;
  const auto* b = reinterpret_cast<const unsigned char*>(u->data());
  return static_cast<long>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned long>(b[3]) << 24);
}

bool is_control(long cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

// Code page bytes 128-255 as code points; -1 where the code page has none.
std::array<long, 128> code_points(const std::string& code_page) {
  Converter to_unicode(code_page, kUnicode);
  if (!to_unicode.ok()) {
    throw RuntimeError("KX_CHARSET names " + code_page +
                       ", which is not a character set iconv knows");
  }
  // A one-byte set that keeps ASCII: "A" is U+0041 and a UTF-8 pair is two characters.
  if (single_code_point(to_unicode.run("A")) != 'A' ||
      single_code_point(to_unicode.run("\xC3\xA9")) >= 0) {
    throw RuntimeError("KX_CHARSET names " + code_page +
                       ", which is not a one-byte character set holding ASCII");
  }
  std::array<long, 128> cps{};
  for (int b = 128; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    cps[b - 128] = single_code_point(to_unicode.run(std::string_view(&byte, 1)));
  }
  return cps;
}

void check_known(const std::string& name, const char* variable) {
  Converter probe(kUnicode, name);
  if (!probe.ok()) {
    throw RuntimeError(std::string(variable) + " names " + name +
                       ", which is not a character set iconv knows");
  }
}

}  // namespace

bool is_utf8_name(std::string_view name) {
  const std::string u = upper(name);
  return u == "UTF-8" || u == "UTF8";
}

int utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// ---- CaseFold -----------------------------------------------------------------

CaseFold::CaseFold() {
  for (int b = 0; b < 256; ++b) {
    upper_[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b);
  }
}

CaseFold::CaseFold(const std::string& code_page) : CaseFold() {
  const std::array<long, 128> cps = code_points(code_page);
  // Unicode's case from a locale object of its own: the program's locale is
  // never changed. Without C.UTF-8 only ASCII letters fold.
  const locale_t unicode = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (unicode == static_cast<locale_t>(nullptr)) return;
  for (int b = 128; b < 256; ++b) {
    const long cp = cps[b - 128];
    if (cp < 0) continue;
    const long up = static_cast<long>(::towupper_l(static_cast<wint_t>(cp), unicode));
    if (up == cp) continue;
    for (int u = 0; u < 256; ++u) {
      const long ucp = u < 128 ? u : cps[u - 128];
      if (ucp == up) {
        upper_[b] = static_cast<unsigned char>(u);
        break;
      }
    }
  }
  ::freelocale(unicode);
}

std::string CaseFold::upper(std::string_view text) const {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(upper_[static_cast<unsigned char>(c)]);
  return out;
}

// ---- ByteForms ----------------------------------------------------------------

ByteForms::ByteForms(const std::string& code_page, const std::string& target) : unchanged_(false) {
  const std::array<long, 128> cps = code_points(code_page);
  Converter to_target(code_page, target);
  if (!to_target.ok()) {
    throw RuntimeError("Cannot convert from " + code_page + " to " + target +
                       ": iconv knows no such conversion");
  }
  for (int b = 128; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    std::optional<std::string> f;
    if (cps[b - 128] >= 0 && !is_control(cps[b - 128])) f = to_target.run(std::string_view(&byte, 1));
    high_[b - 128] = f && !f->empty() ? *f : "?";
  }
}

std::string_view ByteForms::form(unsigned char byte) const {
  static const std::array<char, 256> kBytes = [] {
    std::array<char, 256> a{};
    for (int i = 0; i < 256; ++i) a[i] = static_cast<char>(i);
    return a;
  }();
  if (byte < 128 || unchanged_) return std::string_view(&kBytes[byte], 1);
  return high_[byte - 128];
}

void ByteForms::convert(std::string_view text, std::string& out) const {
  if (unchanged_) {
    out.append(text);
    return;
  }
  size_t plain = 0;  // start of the run of bytes below 128 not yet appended
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 128) continue;
    out.append(text.substr(plain, i - plain));
    out.append(high_[b - 128]);
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

std::string ByteForms::convert(std::string_view text) const {
  std::string out;
  convert(text, out);
  return out;
}

// ---- TypedForms ---------------------------------------------------------------

namespace {

// The terminal's form of each code-page character, back to its byte. Built from
// the output forms, so that what is typed is exactly what is shown.
std::map<std::string, unsigned char>& typed_table(const std::string& code_page,
                                                   const std::string& terminal) {
  static std::map<std::pair<std::string, std::string>, std::map<std::string, unsigned char>> tables;
  auto [it, fresh] = tables.try_emplace({code_page, terminal});
  if (fresh) {
    const ByteForms forms(code_page, terminal);
    for (int b = 128; b < 256; ++b) {
      const std::string f(forms.form(static_cast<unsigned char>(b)));
      if (f != "?") it->second.try_emplace(f, static_cast<unsigned char>(b));
    }
  }
  return it->second;
}

}  // namespace

TypedForms::TypedForms(const std::string& code_page, const std::string& terminal)
    : unchanged_(false), utf8_(is_utf8_name(terminal)), code_page_(code_page), terminal_(terminal) {
  typed_table(code_page_, terminal_);
}

std::optional<unsigned char> TypedForms::byte_of(std::string_view character) const {
  if (unchanged_) {
    if (character.size() != 1) return std::nullopt;
    return static_cast<unsigned char>(character[0]);
  }
  const auto& table = typed_table(code_page_, terminal_);
  auto it = table.find(std::string(character));
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// ---- Whole texts ------------------------------------------------------------------

CodePageText utf8_to_code_page(std::string_view utf8, const std::string& code_page) {
  // One checked converter per code page, kept for the texts that follow.
  static std::map<std::string, std::unique_ptr<Converter>> converters;
  std::unique_ptr<Converter>& cached = converters[code_page];
  if (!cached) {
    code_points(code_page);  // refuses an unknown or unusable code page
    auto made = std::make_unique<Converter>("UTF-8", code_page);
    if (!made->ok()) throw RuntimeError("Cannot convert from UTF-8 to " + code_page);
    cached = std::move(made);
  }
  Converter& to_code_page = *cached;
  CodePageText t;
  if (std::optional<std::string> all = to_code_page.run(utf8)) {
    t.bytes = std::move(*all);
    return t;
  }
  // Character by character, to name the first one that cannot be had.
  for (size_t i = 0; i < utf8.size();) {
    const size_t n = std::max(1, utf8_length(static_cast<unsigned char>(utf8[i])));
    const std::string_view ch = utf8.substr(i, n);
    std::optional<std::string> one = to_code_page.run(ch);
    if (!one || one->size() != 1) {
      t.missing = std::string(ch);
      return t;
    }
    t.bytes += *one;
    i += n;
  }
  t.missing = "?";  // not reached: the whole text failed, so one character does
  return t;
}

std::string code_page_to_utf8(std::string_view text, const std::string& code_page) {
  return ByteForms(code_page, "UTF-8").convert(text);
}

// ---- The run's sets -------------------------------------------------------------

Charsets make_charsets(const std::string& code_page, const std::string& terminal,
                       const std::string& printer) {
  Charsets c;
  c.code_page = code_page.empty() ? kDefaultCodePage : code_page;
  c.fold = CaseFold(c.code_page);  // refuses an unknown or unusable code page
  c.data_out = ByteForms(c.code_page, "UTF-8");
  if (!terminal.empty() && upper(terminal) != "RAW") {
    check_known(terminal, "KX_TERMINAL_CHARSET");
    c.terminal = terminal;
    c.screen_out = ByteForms(c.code_page, terminal);
    c.keyboard = TypedForms(c.code_page, terminal);
  }
  if (!printer.empty()) {
    check_known(printer, "KX_PRINTER_CHARSET");
    c.printer = printer;
    c.printer_out = ByteForms(c.code_page, printer);
  }
  return c;
}

}  // namespace kx
