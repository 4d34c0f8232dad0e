#include "records/code_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "records/patient_info.h"
#include "runtime/files/files.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// The bytes of a record of field list "s"; length gives a damaged length byte.
std::string record(std::string_view text, size_t reclen, int length = -1) {
  std::string r(reclen, '\0');
  r[0] = static_cast<char>(length < 0 ? static_cast<int>(text.size()) : length);
  r.replace(1, text.size(), text);
  return r;
}

// Every case runs twice: with stamps settled (the lookups build and use their
// index) and with the fresh stamps of files just written (the lookups scan).
class CodeLookupTest : public test::ProgramTest, public ::testing::WithParamInterface<bool> {
 protected:
  CodeLookupTest() {
    if (GetParam()) rt.stamps_settled = true;
  }
  void write_zip(const std::vector<std::string>& texts, const std::string& name = "ZIP") {
    std::string bytes;
    for (const std::string& t : texts) bytes += record(t, 30);
    test::write_text_file(file(name), bytes);
  }
  void put_zip(double n, const std::string& text) {
    RecordFile f = RecordFile::open(rt, file("ZIP"), 30);
    f.write(n, "s", {text});
  }
  // Moves the modification time on, so that a rewrite within one tick of the
  // file system's clock still gives another stamp.
  void touch_forward(const std::string& name) {
    fs::last_write_time(file(name), fs::last_write_time(file(name)) + std::chrono::seconds(1));
  }
  // Looks up three times: the index, when stamps are settled, is built and used.
  std::string zip3(std::string_view code) {
    const std::string first = zip_lookup(p, code);
    EXPECT_EQ(zip_lookup(p, code), first) << code;
    EXPECT_EQ(zip_lookup(p, code), first) << code;
    EXPECT_EQ(p.lookups.zip.stamp.has_value(), GetParam()) << code;
    return first;
  }
};

std::string mode_name(const ::testing::TestParamInfo<bool>& mode) {
  return mode.param ? "Settled" : "Fresh";
}
INSTANTIATE_TEST_SUITE_P(Stamps, CodeLookupTest, ::testing::Bool(), mode_name);

TEST_P(CodeLookupTest, SeesTheFileAsItStandsAfterEveryKindOfChange) {
  write_zip({"ALPHA 11111", "BRAVO 22222", "CHARLIE 33333"});
  EXPECT_EQ(zip3("22222"), "BRAVO 22222");
  EXPECT_EQ(zip3("44444"), "");

  // Rewritten in place, same size.
  put_zip(2, "BRAVO TWO 22222");
  touch_forward("ZIP");
  EXPECT_EQ(zip3("22222"), "BRAVO TWO 22222");

  // Replaced by rename with a file of the same size and modification time.
  write_zip({"XRAY 22222", "YANKEE 11111", "ZULU 33333"}, "ZIP.new");
  fs::last_write_time(file("ZIP.new"), fs::last_write_time(file("ZIP")));
  fs::rename(file("ZIP.new"), file("ZIP"));
  EXPECT_EQ(zip3("22222"), "XRAY 22222");
  EXPECT_EQ(zip3("11111"), "YANKEE 11111");

  // Grown by a record.
  put_zip(4, "DELTA 44444");
  EXPECT_EQ(zip3("44444"), "DELTA 44444");
  EXPECT_EQ(p.frame.statement, 318);
}

TEST_P(CodeLookupTest, FirstMatchWinsAndShortTextsMatchWhole) {
  write_zip({"ONE 11111", "TWO 11111", "THREE 22222", "ABC", "FOUR 11111", "FIVE 22222"});
  EXPECT_EQ(zip3("11111"), "ONE 11111");
  EXPECT_EQ(zip3("22222"), "THREE 22222");
  EXPECT_EQ(zip3("ABC"), "ABC");
  test::write_text_file(file("INSURE"), record("CP FIRST", 80) + record("MC CARE", 80) +
                                            record("CP SECOND", 80) + record("M", 80));
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(insure_lookup(p, "CP"), "CP FIRST");
    EXPECT_EQ(insure_lookup(p, "MC"), "MC CARE");
    EXPECT_EQ(insure_lookup(p, "M"), "M");
    EXPECT_EQ(insure_lookup(p, "ZZ"), "");
  }
  EXPECT_EQ(p.lookups.insure.stamp.has_value(), GetParam());
  EXPECT_EQ(p.frame.statement, 332);
}

TEST_P(CodeLookupTest, OnlyTheFirst32000RecordsCount) {
  write_zip({"FIRST 00001"});
  put_zip(31999, "DUP 11111");
  put_zip(32000, "LAST 11111");
  put_zip(32001, "BEYOND 22222");
  put_zip(32002, "BEYOND 00001");
  EXPECT_EQ(zip3("11111"), "DUP 11111");
  EXPECT_EQ(zip3("22222"), "");
  EXPECT_EQ(zip3("00001"), "FIRST 00001");
}

TEST_P(CodeLookupTest, ADamagedRecordOrAPartialLastRecordEndsTheScan) {
  test::write_text_file(file("ZIP"), record("ALPHA 11111", 30) + record("BAD", 30, 0x7f) +
                                         record("CHARLIE 33333", 30) + record("DELTA 44", 30).substr(0, 20));
  EXPECT_EQ(zip3("11111"), "ALPHA 11111");
  EXPECT_EQ(zip3("33333"), "");
  EXPECT_EQ(zip3("44"), "");
  // Mended: the records behind it are found.
  put_zip(2, "BRAVO 22222");
  touch_forward("ZIP");
  EXPECT_EQ(zip3("33333"), "CHARLIE 33333");
}

TEST_P(CodeLookupTest, AMissingFileGivesNothingAndDropsTheIndex) {
  write_zip({"ALPHA 11111"});
  EXPECT_EQ(zip3("11111"), "ALPHA 11111");
  fs::remove(file("ZIP"));
  EXPECT_EQ(zip_lookup(p, "11111"), "");
  EXPECT_EQ(p.lookups.zip.path, "");
  EXPECT_TRUE(p.lookups.zip.first.empty());
  write_zip({"OTHER 11111"});
  EXPECT_EQ(zip3("11111"), "OTHER 11111");
}

TEST_P(CodeLookupTest, EachDirectoryHasItsOwnFile) {
  write_zip({"HERE 11111"});
  EXPECT_EQ(zip3("11111"), "HERE 11111");
  fs::create_directory(file("other"));
  write_zip({"THERE 11111"}, "other/ZIP");
  p.ctx[ctx::kReferenceDir] = file("other") + "/";
  EXPECT_EQ(zip3("11111"), "THERE 11111");
}

TEST_P(CodeLookupTest, AStampThatChangesEveryTimeKeepsTheLookupsScanning) {
  write_zip({"ALPHA 11111", "BRAVO 22222"});
  for (int k = 0; k < 6; ++k) {
    put_zip(2, "BRAVO " + std::to_string(k) + " 22222");
    touch_forward("ZIP");
    EXPECT_EQ(zip_lookup(p, "22222"), "BRAVO " + std::to_string(k) + " 22222");
    EXPECT_FALSE(p.lookups.zip.stamp.has_value());
  }
}

}  // namespace
}  // namespace kx
