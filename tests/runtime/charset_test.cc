/*
 * Tests the conversion between a one-byte code page and the character sets of the terminal and
 * printer. ByteForms turns code page bytes into output text, TypedForms turns typed characters
 * back into bytes, and make_charsets builds the set from three names and rejects bad ones. The
 * last cases follow the result into its users: Console, and the choice of printer conversion by
 * destination.
 */
#include "runtime/settings.h"
#include "runtime/values/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "runtime/terminal/console.h"
#include "runtime/values/error.h"
#include "tests/support/fake_runtime.h"

namespace kx {
namespace {

struct FormCase {
  const char* code_page;
  unsigned char byte;
  const char* utf8;
};

TEST(Charset, CodePageBytesBecomeTheirUtf8Forms) {
  const FormCase cases[] = {
      {"CP437", 0x9A, "Ü"},       {"CP437", 0x81, "ü"},  {"CP437", 0x82, "é"},
      {"CP437", 0xA5, "Ñ"},       {"CP437", 0xC4, "─"},  {"CP437", 0xE1, "ß"},
      {"CP850", 0x9A, "Ü"},       {"CP850", 0xD6, "Í"},  {"ISO-8859-1", 0xDC, "Ü"},
      {"ISO-8859-1", 0xE9, "é"},  {"ISO-8859-15", 0xA4, "€"},
      // ISO-8859-1 maps 128-159 to control codes: they show as "?".
      {"ISO-8859-1", 0x85, "?"},  {"ISO-8859-1", 0x9B, "?"},
  };
  for (const FormCase& c : cases) {
    const ByteForms forms(c.code_page, "UTF-8");
    EXPECT_EQ(forms.form(c.byte), c.utf8) << c.code_page << " " << int(c.byte);
  }
}

TEST(Charset, OnlyBytesFrom128AreConverted) {
  const ByteForms forms("CP437", "UTF-8");
  // Only 0x9A changes. The line end, the escape sequence, the form feed and 0x7F lie below 128 and
  // pass through, so cursor and printer controls survive the conversion.
  EXPECT_EQ(forms.convert("M\x9ALLER\r\n\x1b[7m\x0c\x7f"), "MÜLLER\r\n\x1b[7m\x0c\x7f");
  const ByteForms none;
  EXPECT_TRUE(none.unchanged());
  EXPECT_EQ(none.convert("M\x9A"), "M\x9A");
  EXPECT_EQ(none.form(0x9A), "\x9A");
}

TEST(Charset, ACharacterTheTargetLacksIsAQuestionMark) {
  const ByteForms latin1("CP437", "ISO-8859-1");
  // 0x9A is Ü in CP437 and has the byte 0xDC in ISO-8859-1. 0xC4 is a line-drawing character with
  // no place there, so each one gives its own question mark and the text keeps its width.
  EXPECT_EQ(latin1.convert("M\x9ALLER \xC4\xC4"), "M\xDCLLER ??");
}

TEST(Charset, TypedCharactersBecomeCodePageBytes) {
  const TypedForms cp437("CP437", "UTF-8");
  EXPECT_TRUE(cp437.utf8());
  EXPECT_EQ(cp437.byte_of("é"), 0x82);
  EXPECT_EQ(cp437.byte_of("Ü"), 0x9A);
  EXPECT_EQ(cp437.byte_of("€"), std::nullopt);
  EXPECT_EQ(cp437.byte_of("\xC3"), std::nullopt);  // half a character
  const TypedForms latin1("ISO-8859-1", "UTF-8");
  EXPECT_EQ(latin1.byte_of("é"), 0xE9);
  EXPECT_EQ(latin1.byte_of("\xC2\x85"), std::nullopt);  // only a control code there
}

TEST(Charset, NamesAreCheckedAtStart) {
  EXPECT_NO_THROW(make_charsets("", "", ""));
  // An empty code page name falls back to CP437, while "raw" for the terminal switches its
  // conversion off.
  EXPECT_EQ(make_charsets("", "", "").code_page, "CP437");
  EXPECT_TRUE(make_charsets("CP437", "raw", "").screen_out.unchanged());
  EXPECT_FALSE(make_charsets("CP437", "UTF-8", "").screen_out.unchanged());
  struct Bad {
    const char* code_page;
    const char* terminal;
    const char* printer;
    const char* message;
  };
  const Bad bad[] = {
      {"NOSUCHSET", "", "", "KX_CHARSET names NOSUCHSET, which is not a character set iconv knows"},
      {"UTF-8", "", "", "KX_CHARSET names UTF-8, which is not a one-byte character set holding ASCII"},
      {"CP437", "NOSUCHSET", "", "KX_TERMINAL_CHARSET names NOSUCHSET"},
      {"CP437", "", "NOSUCHSET", "KX_PRINTER_CHARSET names NOSUCHSET"},
  };
  for (const Bad& b : bad) {
    try {
      make_charsets(b.code_page, b.terminal, b.printer);
      ADD_FAILURE() << b.message;
    } catch (const RuntimeError& e) {
      // Messages are compared as substrings, so the last two rows need to give only the variable
      // and the rejected name.
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }
}

TEST(Charset, Utf8LeadBytes) {
  EXPECT_EQ(utf8_length('A'), 1);
  EXPECT_EQ(utf8_length(0xC3), 2);
  EXPECT_EQ(utf8_length(0xE2), 3);
  EXPECT_EQ(utf8_length(0xF0), 4);
  // Zero marks a byte that cannot begin a character: 0xA9 is a continuation byte, 0xC0 could only
  // start an overlong form, and 0xFF does not occur in UTF-8.
  EXPECT_EQ(utf8_length(0xA9), 0);
  EXPECT_EQ(utf8_length(0xC0), 0);
  EXPECT_EQ(utf8_length(0xFF), 0);
}

// The console converts printed text for the screen and for the printer, each
// by its own set, and never the control bytes; positions count characters.
TEST(Charset, ConsoleConvertsTextOnly) {
  test::FakeRuntime rt("/tmp");
  Console con(rt);
  const Charsets sets = make_charsets("CP437", "UTF-8", "ISO-8859-1");
  con.set_charsets(&sets);
  con.print("M\x9ALLER");
  // Ü takes two bytes in UTF-8, so seven bytes go out, but the cursor has moved six columns.
  EXPECT_EQ(con.position(), 6);
  con.control("\x1b[1;1f\x9A");
  EXPECT_EQ(rt.console, "MÜLLER\x1b[1;1f\x9A");
  con.printer_on();
  con.print("M\x9ALLER\x0c");
  con.printer_off();
  EXPECT_EQ(rt.printed, "M\xDCLLER\x0c");
}

// A PDF destination converts the code page itself: the printer character set
// is not applied in front of it, while any other destination gets it.
TEST(CharsetsTest, PrinterCharsetIsNotAppliedInFrontOfAPdfDestination) {
  Settings settings;
  settings.printer_charset = "UTF-8";
  settings.printer = "pdf:out/%p.pdf";
  EXPECT_TRUE(charsets_of(settings).printer_out.unchanged());
  settings.printer = "ledgers.prn";
  EXPECT_FALSE(charsets_of(settings).printer_out.unchanged());
}

}  // namespace
}  // namespace kx
