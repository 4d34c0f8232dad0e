/*
 * Reads and writes fixed-length records by number, and sequential text item by item, over a File
 * opened by the host. Record calls turn the number into a byte offset through offset_of, which
 * also refuses a closed file, then make one positioned read or write; the codec functions convert
 * between bytes and values. Sequential input is loaded whole at open and served from memory, while
 * sequential output tracks its own offset and adds line after line.
 */
#include "runtime/files/files.h"

#include <cmath>

#include "runtime/values/error.h"
#include "runtime/files/record_codec.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

[[noreturn]] void not_open(const std::string& what) {
  throw RuntimeError("File not open: " + what);
}

}  // namespace

// ---- RecordFile -------------------------------------------------------------

RecordFile RecordFile::open_as(FileHost& rt, const std::string& path, size_t reclen,
                               FileMode mode) {
  // Checked before the host is asked, so a bad length cannot empty a file under kCreate. It also
  // keeps zero out of the later divisions by reclen_.
  if (reclen == 0) throw RuntimeError("Bad record length 0 for " + path);
  RecordFile f;
  f.file_ = rt.open_file(path, mode);
  f.path_ = path;
  f.reclen_ = reclen;
  return f;
}

RecordFile RecordFile::open(FileHost& rt, const std::string& path, size_t reclen) {
  return open_as(rt, path, reclen, FileMode::kOpen);
}

RecordFile RecordFile::open_read_only(FileHost& rt, const std::string& path, size_t reclen) {
  return open_as(rt, path, reclen, FileMode::kRead);
}

RecordFile RecordFile::create(FileHost& rt, const std::string& path, size_t reclen) {
  return open_as(rt, path, reclen, FileMode::kCreate);
}

RecordFile RecordFile::open_or_create(FileHost& rt, const std::string& path, size_t reclen) {
  if (reclen == 0) throw RuntimeError("Bad record length 0 for " + path);
  RecordFile f;
  f.file_ = rt.open_file(path, FileMode::kOpenOrCreate);
  f.path_ = path;
  f.reclen_ = reclen;
  return f;
}

RecordFile RecordFile::over(std::unique_ptr<File> file, const std::string& path, size_t reclen) {
  // The file was moved in, so when the length is refused it is released here and does not go back
  // to the caller.
  if (reclen == 0) throw RuntimeError("Bad record length 0 for " + path);
  RecordFile f;
  f.file_ = std::move(file);
  f.path_ = path;
  f.reclen_ = reclen;
  return f;
}

uint64_t RecordFile::offset_of(double n) const {
  if (!file_) not_open(path_.empty() ? "record file" : path_);
  // Record numbers are 32-bit: 1 to 2147483647.
  if (std::isnan(n) || n < 1 || n >= 2147483648.0) {
    throw RuntimeError("Bad record number " + string_form(n) + " in " + path_);
  }
  int32_t rec = to_int32(n);
  // The cast comes before the multiplication, which therefore runs in 64 bits and can pass 4 GB.
  // Record 3 of length 100 starts at byte 200.
  return static_cast<uint64_t>(rec - 1) * reclen_;
}

void RecordFile::read_into(double n, char* buf) {
  uint64_t at = offset_of(n);
  size_t got = file_->read_at(at, buf, reclen_);
  // A partial last record counts as missing: in a file of 250 bytes with length 100, record 3
  // yields 50 bytes and the error reports 2 records.
  if (got < reclen_) {
    uint64_t whole = record_count();
    throw RuntimeError("Cannot read record " + string_form(std::trunc(n)) + " of " + path_ +
                       ": the file holds " + std::to_string(whole) +
                       (whole == 1 ? " record" : " records"));
  }
}

std::string RecordFile::read_bytes(double n) {
  offset_of(n);  // a closed file or a bad number fails before any buffer is made
  std::string buf(reclen_, '\0');
  read_into(n, buf.data());
  return buf;
}

std::vector<Value> RecordFile::read(double n, std::string_view fields) {
  // Records of the usual lengths are read into a buffer on the stack.
  char small[1024];
  std::string big;
  char* buf = small;
  if (reclen_ > sizeof small) {
    offset_of(n);
    big.resize(reclen_);
    buf = big.data();
  }
  read_into(n, buf);
  // Only decoding is wrapped, since its errors lack the record and path; those from read_into
  // already name them.
  try {
    return decode_record(fields, std::string_view(buf, reclen_));
  } catch (const RuntimeError& e) {
    throw RuntimeError("Record " + string_form(std::trunc(n)) + " of " + path_ + ": " + e.what());
  }
}

void RecordFile::read_fields(double n, std::string_view fields, FieldView* out) {
  offset_of(n);
  // The size must be exactly one record, because decode_fields is given the whole buffer and
  // read_run may have left it longer.
  if (buf_.size() != reclen_) buf_.assign(reclen_, '\0');
  read_into(n, buf_.data());
  try {
    decode_fields(fields, buf_, out);
  } catch (const RuntimeError& e) {
    throw RuntimeError("Record " + string_form(std::trunc(n)) + " of " + path_ + ": " + e.what());
  }
}

std::string_view RecordFile::read_text(double n) {
  FieldView text;
  read_fields(n, "s", &text);
  return text.text;
}

void RecordFile::write(double n, std::string_view fields, const std::vector<Value>& values) {
  uint64_t at = offset_of(n);
  std::string bytes;
  // Encoding finishes before the file is touched, so a failure here leaves the old record as it
  // was.
  try {
    bytes = encode_record(fields, values, reclen_);
  } catch (const RuntimeError& e) {
    throw RuntimeError("Record " + string_form(std::trunc(n)) + " of " + path_ + ": " + e.what());
  }
  file_->write_at(at, bytes);
}

std::string_view RecordFile::read_run(double n, size_t count) {
  const uint64_t at = offset_of(n);
  // The buffer grows but does not shrink here, so shorter runs reuse it without allocating.
  if (buf_.size() < reclen_ * count) buf_.assign(reclen_ * count, '\0');
  const size_t got = file_->read_at(at, buf_.data(), reclen_ * count);
  // Cuts off a partial last record: 250 bytes read at length 100 give a view of 200. Unlike
  // read_into, a short read is no error, and a start past the end gives an empty view.
  return std::string_view(buf_.data(), got - got % reclen_);
}

void RecordFile::write_run(double n, std::string_view bytes) {
  const uint64_t at = offset_of(n);
  // The empty case needs its own test, as 0 leaves no remainder. At length 100, 300 bytes pass and
  // 250 are refused.
  if (bytes.empty() || bytes.size() % reclen_ != 0) {
    throw RuntimeError("Records " + string_form(std::trunc(n)) + " on of " + path_ +
                       ": not a whole number of records");
  }
  file_->write_at(at, bytes);
}

uint64_t RecordFile::record_count() {
  if (!file_) not_open(path_.empty() ? "record file" : path_);
  return file_->size() / reclen_;
}

void RecordFile::read_from_server(bool on) {
  if (!file_) not_open(path_.empty() ? "record file" : path_);
  file_->read_from_server(on);
}

void RecordFile::flush() {
  if (!file_) not_open(path_.empty() ? "record file" : path_);
  file_->flush();
}

// The path and record length stay, so a later call on the closed file can still name it in its
// error.
void RecordFile::close() { file_.reset(); }

// ---- SeqInput ---------------------------------------------------------------

SeqInput SeqInput::open(FileHost& rt, const std::string& path) {
  std::unique_ptr<File> file = rt.open_file(path, FileMode::kRead);
  std::string text;
  char buf[65536];
  uint64_t at = 0;
  for (;;) {
    size_t got = file->read_at(at, buf, sizeof buf);
    text.append(buf, got);
    at += got;
    // A read that does not fill the buffer is taken as the end. A file of exactly 65536 bytes
    // therefore needs a second read, which returns 0.
    if (got < sizeof buf) break;
  }
  SeqInput in;
  in.reader_ = std::make_unique<ItemReader>(std::move(text), path);
  return in;
}

Value SeqInput::read_item(char type) {
  if (!reader_) not_open("sequential input");
  return reader_->read_item(type);
}

std::vector<Value> SeqInput::read_items(std::string_view fields) {
  if (!reader_) not_open("sequential input");
  return reader_->read_items(fields);
}

std::string SeqInput::read_line() {
  if (!reader_) not_open("sequential input");
  return reader_->read_line();
}

// A closed input counts as ended and does not throw, so a loop that tests this stops.
bool SeqInput::at_end() const { return !reader_ || reader_->at_end(); }

void SeqInput::close() { reader_.reset(); }

// ---- SeqOutput --------------------------------------------------------------

SeqOutput SeqOutput::create(FileHost& rt, const std::string& path) {
  SeqOutput out;
  out.file_ = rt.open_file(path, FileMode::kCreate);
  out.path_ = path;
  return out;
}

void SeqOutput::write(std::string_view fields, const std::vector<Value>& values) {
  if (!file_) not_open("sequential output");
  std::string line;
  try {
    line = encode_items(fields, values);
  } catch (const RuntimeError& e) {
    throw RuntimeError(path_ + ": " + e.what());
  }
  line += "\r\n";
  file_->write_at(offset_, line);
  // Moves on only after write_at has returned; if that throws, the next line goes to the same
  // offset. Ten characters of items advance it by 12, counting CR LF.
  offset_ += line.size();
}

void SeqOutput::close() { file_.reset(); }

}  // namespace kx
