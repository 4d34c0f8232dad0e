#pragma once
// Character sets. The practice's texts are one byte per character in its code
// page (CP437 unless KX_CHARSET names another). Text shown on a terminal whose
// locale uses UTF-8, or printed for a spooler that wants another set, is
// converted byte by byte; every conversion is made by iconv. Bytes below 128
// (ASCII, the control codes, the terminal's own sequences) never change.

#include <array>
#include <optional>
#include <string>
#include <string_view>


namespace kx {

inline constexpr const char* kDefaultCodePage = "CP437";

// What each byte 128-255 of a code page becomes in a target character set.
class ByteForms {
 public:
  // Bytes unchanged.
  ByteForms() = default;
  // Built with iconv. A byte the target set lacks, one the code page leaves
  // undefined or maps to a control code (ISO-8859-1 does for 128 to 159),
  // becomes "?". Throws RuntimeError when iconv knows neither name.
  ByteForms(const std::string& code_page, const std::string& target);

  bool unchanged() const { return unchanged_; }
  // The form of one byte (a byte below 128 stands for itself).
  std::string_view form(unsigned char byte) const;
  // Appends text in the target set to out.
  void convert(std::string_view text, std::string& out) const;
  std::string convert(std::string_view text) const;

 private:
  bool unchanged_ = true;
  std::array<std::string, 128> high_;
};

// Characters typed on a terminal in its character set, turned into code-page bytes.
class TypedForms {
 public:
  TypedForms() = default;
  // Throws RuntimeError when iconv knows neither name.
  TypedForms(const std::string& code_page, const std::string& terminal);

  bool unchanged() const { return unchanged_; }
  bool utf8() const { return utf8_; }
  // The code-page byte of one whole terminal character, nothing when the code
  // page lacks it (or holds it only as a control code).
  std::optional<unsigned char> byte_of(std::string_view character) const;

 private:
  bool unchanged_ = true;
  bool utf8_ = false;
  std::string code_page_, terminal_;
};

// The upper-case form of every byte of a code page, for names compared
// without regard to case. A byte whose upper-case letter the code page does
// not hold stands for itself.
class CaseFold {
 public:
  // ASCII letters only.
  CaseFold();
  // The letters of the code page, by the Unicode case of the characters its
  // bytes stand for. Throws RuntimeError for a code page iconv does not know.
  explicit CaseFold(const std::string& code_page);

  unsigned char upper(unsigned char byte) const { return upper_[byte]; }
  std::string upper(std::string_view text) const;

 private:
  std::array<unsigned char, 256> upper_{};
};

// The character sets of one run.
struct Charsets {
  std::string code_page = kDefaultCodePage;
  std::string terminal;  // empty: bytes go to and come from the terminal unchanged
  std::string printer;   // empty: the printer receives the code page's bytes
  ByteForms screen_out;  // code page -> terminal
  TypedForms keyboard;   // terminal -> code page
  ByteForms printer_out; // code page -> printer
  CaseFold fold;         // the code page's upper case
  ByteForms data_out;    // code page -> UTF-8, for the ledger as data (csv:, json:)
};

// The names given build the tables. Throws RuntimeError naming the variable
// when a name is not a known one-byte character set (code page) or not known
// to iconv (terminal, printer).
Charsets make_charsets(const std::string& code_page, const std::string& terminal,
                       const std::string& printer);

// Whole texts between UTF-8 and a code page (for the data tool).
struct CodePageText {
  std::string bytes;        // the text in the code page
  std::string missing;      // when conversion failed: the first character the code page lacks
  bool ok() const { return missing.empty(); }
};
// Throws RuntimeError for a code page iconv does not know. A text that is not
// UTF-8 gives missing = the first byte that is not.
CodePageText utf8_to_code_page(std::string_view utf8, const std::string& code_page);
std::string code_page_to_utf8(std::string_view text, const std::string& code_page);

// True for the spellings of UTF-8 ("UTF-8", "utf8").
bool is_utf8_name(std::string_view name);

// Bytes a lead byte of UTF-8 says its character has (1 to 4); 0 for a byte
// that cannot start one (a continuation byte, 0xC0, 0xC1, 0xF5-0xFF).
int utf8_length(unsigned char lead);

}  // namespace kx
