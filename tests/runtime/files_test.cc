/*
 * Exercises record files and sequential text files through a fake runtime whose files lie in a
 * temporary folder. Tests open files by bare name through the runtime, then often look at the same
 * file's raw bytes on disk, so both the layout and the round trip are held fixed. Error texts are
 * compared whole, which makes their wording part of what callers can rely on.
 */
#include "runtime/files/files.h"

#include <gtest/gtest.h>

#include <functional>

#include "runtime/values/error.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

using test::FakeRuntime;
using test::TempDir;
using Values = std::vector<Value>;

// Passes only if f throws a RuntimeError with exactly this text; another exception type is not
// caught here and fails the test itself.
void expect_error(const std::function<void()>& f, const std::string& want) {
  try {
    f();
    ADD_FAILURE() << "no error, wanted: " << want;
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.what(), want);
  }
}

class FilesTest : public ::testing::Test {
 protected:
  FilesTest() : rt(dir.path()) {}
  // Must stay declared before rt, whose construction uses dir.path().
  TempDir dir;
  FakeRuntime rt;
};

// Record n starts at byte (n - 1) * 10, whatever the order of writing: record 2 goes first here,
// and record 1 then fills the gap before it.
TEST_F(FilesTest, RecordsLieAtTheirNumber) {
  RecordFile f = RecordFile::create(rt, "DATA", 10);
  f.write(2, "si", {std::string("AB"), int16_t{-1}});
  EXPECT_EQ(f.record_count(), 2u);
  f.write(1, "r", {1.0});
  f.close();
  std::string raw = test::read_text_file(dir.file("DATA"));
  ASSERT_EQ(raw.size(), 20u);
  // A text is a length byte and its characters, an integer two bytes with the low one first, and
  // zeros fill the record. The literal is split after \x02 because A and B would be read as more
  // hex digits; the explicit length keeps the embedded zeros.
  EXPECT_EQ(raw.substr(10), std::string("\x02" "AB\xff\xff\0\0\0\0\0", 10));
  EXPECT_EQ(raw.substr(0, 10), std::string("\0\0\0\0\0\0\xf0\x3f\0\0", 10));

  RecordFile g = RecordFile::open(rt, "DATA", 10);
  EXPECT_EQ(g.read(2, "si"), (Values{std::string("AB"), int16_t{-1}}));
  EXPECT_EQ(g.read(1, "r"), (Values{1.0}));
  EXPECT_EQ(g.read_bytes(2), raw.substr(10));
  EXPECT_EQ(g.path(), "DATA");
  EXPECT_EQ(g.record_length(), 10u);
}

TEST_F(FilesTest, WritingBeyondTheEndExtendsWithZeroRecords) {
  RecordFile f = RecordFile::create(rt, "DATA", 4);
  f.write(3, "s", {std::string("X")});
  EXPECT_EQ(f.record_count(), 3u);
  EXPECT_EQ(f.read_bytes(1), std::string(4, '\0'));
  // A zero record reads as an empty text, since its length byte is 0.
  EXPECT_EQ(f.read(1, "s"), (Values{std::string("")}));
}

// The record number must not pass through a 16-bit integer: 70000 would not fit, although the
// stored value 77 does.
TEST_F(FilesTest, RecordNumbersAbove32767) {
  RecordFile f = RecordFile::create(rt, "BIG", 2);
  f.write(70000, "i", {int16_t{77}});
  EXPECT_EQ(f.record_count(), 70000u);
  EXPECT_EQ(f.read(70000, "i"), (Values{int16_t{77}}));
}

TEST_F(FilesTest, RecordErrorsNameFileAndRecord) {
  RecordFile f = RecordFile::create(rt, "PMAS", 6);
  f.write(1, "s", {std::string("ABC")});
  expect_error([&] { f.read(2, "s"); }, "Cannot read record 2 of PMAS: the file holds 1 record");
  expect_error([&] { f.read(0, "s"); }, "Bad record number 0 in PMAS");
  expect_error([&] { f.write(-1, "s", {std::string("A")}); }, "Bad record number -1 in PMAS");
  expect_error([&] { f.read(0.5, "s"); }, "Bad record number 0.5 in PMAS");
  expect_error([&] { f.read(3e9, "s"); }, "Bad record number 3000000000 in PMAS");
  // "ABC" takes 4 of the 6 bytes, which leaves 2 for a real that needs 8.
  expect_error([&] { f.read(1, "sr"); },
               "Record 1 of PMAS: Field 2 runs past the end of the record (6 bytes)");
  expect_error([&] { f.read(1, "z"); }, "Record 1 of PMAS: Bad field type 'z' in field list \"z\"");
  expect_error([&] { f.write(1, "s", {std::string("ABCDEF")}); },
               "Record 1 of PMAS: Fields do not fit the record: they need 7 bytes, the record "
               "length is 6");
  // The failed write left the record as it was.
  EXPECT_EQ(f.read(1, "s"), (Values{std::string("ABC")}));
  // Only the first write reached the file: the bad record number and the oversized text (1 + 6 = 7
  // bytes) were refused beforehand.
  EXPECT_EQ(rt.writes, 1);
}

// 15 bytes at length 10 make one whole record; the 5 left over are not counted and cannot be read
// as record 2.
TEST_F(FilesTest, ShortLastRecordIsNotWhole) {
  test::write_text_file(dir.file("TRUNC"), std::string(15, 'x'));
  RecordFile f = RecordFile::open(rt, "TRUNC", 10);
  EXPECT_EQ(f.record_count(), 1u);
  expect_error([&] { f.read_bytes(2); }, "Cannot read record 2 of TRUNC: the file holds 1 record");
}

TEST_F(FilesTest, EmptyFileHoldsNoRecords) {
  RecordFile f = RecordFile::create(rt, "PTNOTES", 8);
  EXPECT_EQ(f.record_count(), 0u);
  expect_error([&] { f.read(1, "r"); }, "Cannot read record 1 of PTNOTES: the file holds 0 records");
}

// Opening reports the full path in the folder, whereas the record errors use the name as the
// caller gave it.
TEST_F(FilesTest, OpenErrorsNameThePath) {
  expect_error([&] { RecordFile::open(rt, "MISSING", 10); },
               "File not found: " + dir.file("MISSING"));
  expect_error([&] { SeqInput::open(rt, "NOLIST"); }, "File not found: " + dir.file("NOLIST"));
}

TEST_F(FilesTest, WriteFaultReachesTheCaller) {
  RecordFile f = RecordFile::create(rt, "DATA", 4);
  // Set after the file is created, so the fault strikes the record write below.
  rt.fail_write_number = 1;
  EXPECT_THROW(f.write(1, "i", {int16_t{1}}), RuntimeError);
}

TEST_F(FilesTest, SequentialFilesRoundTrip) {
  SeqOutput out = SeqOutput::create(rt, "TMPV1");
  out.write("s", {std::string("123192")});
  out.write("ir", {int16_t{5}, 2.5});
  expect_error([&] { out.write("s", {std::string("a\"b")}); },
               "TMPV1: Cannot write item 1: a text holding a double quote");
  out.close();
  // Texts are quoted, numbers bare, and each write ends its own line. The refused text left
  // nothing behind, not even an opening quote.
  EXPECT_EQ(test::read_text_file(dir.file("TMPV1")), "\"123192\"\r\n5,2.5\r\n");

  SeqInput in = SeqInput::open(rt, "TMPV1");
  EXPECT_EQ(in.read_item('s'), Value{std::string("123192")});
  EXPECT_EQ(in.read_items("ir"), (Values{int16_t{5}, 2.5}));
  EXPECT_TRUE(in.at_end());
  expect_error([&] { in.read_item('s'); }, "Input past end of file TMPV1");
}

TEST_F(FilesTest, CreateEmptiesAnOldFile) {
  // The old text is longer than the new, so any of it left over would show after "1".
  test::write_text_file(dir.file("OUT"), "old text that is longer\r\n");
  SeqOutput out = SeqOutput::create(rt, "OUT");
  out.write("i", {int16_t{1}});
  out.close();
  EXPECT_EQ(test::read_text_file(dir.file("OUT")), "1\r\n");
}

// About 229 KB in all. The count catches a line lost or split along the way, and also an at_end
// that turns true too late after the final line end; the last line shows that the reading got to
// the end.
TEST_F(FilesTest, LargeSequentialFileIsReadWhole) {
  std::string text;
  for (int k = 0; k < 20000; ++k) text += "line " + std::to_string(k) + "\r\n";
  test::write_text_file(dir.file("BIG"), text);
  SeqInput in = SeqInput::open(rt, "BIG");
  std::string last;
  int lines = 0;
  while (!in.at_end()) {
    last = in.read_line();
    ++lines;
  }
  EXPECT_EQ(lines, 20000);
  EXPECT_EQ(last, "line 19999");
}

}  // namespace
}  // namespace kx
