#pragma once
// Record files (fixed-length records numbered from 1) and sequential files,
// built on the Runtime's File.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/record_codec.h"
#include "runtime/runtime.h"
#include "runtime/files/seq_codec.h"
#include "runtime/values/value.h"

namespace kx {

class RecordFile {
 public:
  RecordFile() = default;
  // Opens an existing record file for reading and writing (read only when the
  // file may not be written; a write then names the reason). A missing file is
  // a runtime error. Only for a file the program writes.
  static RecordFile open(FileHost& rt, const std::string& path, size_t reclen);
  // Opens an existing record file for reading only: any write to it fails.
  static RecordFile open_read_only(FileHost& rt, const std::string& path, size_t reclen);
  // Creates the file afresh (empty).
  static RecordFile create(FileHost& rt, const std::string& path, size_t reclen);
  // Opens the file for writing, or creates it exclusively when it is missing;
  // never empties it (FileMode::kOpenOrCreate).
  static RecordFile open_or_create(FileHost& rt, const std::string& path, size_t reclen);
  // Record file over a file already open.
  static RecordFile over(std::unique_ptr<File> file, const std::string& path, size_t reclen);

  // Reads record n (from 1) whole, with one positioned read, and decodes it.
  // Throws RuntimeError naming the file and record when n is below 1 or the file
  // holds fewer than n whole records, or when a field runs past the record.
  std::vector<Value> read(double n, std::string_view fields);
  // Reads record n like read into out[0 .. fields.size() - 1] (same errors);
  // the texts refer to this file's buffer and hold until its next read.
  // Nothing is allocated once the buffer is made.
  void read_fields(double n, std::string_view fields, FieldView* out);
  // The text of a record written under field list "s", as read_fields gives it.
  std::string_view read_text(double n);
  // The raw bytes of record n (same errors as read).
  std::string read_bytes(double n);
  // Encodes and writes record n with one positioned write; writing beyond the
  // end extends the file. A record whose fields do not fit writes nothing and
  // throws.
  void write(double n, std::string_view fields, const std::vector<Value>& values);
  // Reads up to count records from record n on with one positioned read:
  // the bytes of the whole records read (fewer than count at the end of the
  // file, none past it). They refer to this file's buffer and hold until its
  // next read. Throws RuntimeError for a bad record number or an I/O error.
  std::string_view read_run(double n, size_t count);
  // Writes whole records from record n on with one positioned write, so that
  // a reader (or a process killed meanwhile) never sees some of them new and
  // some old. bytes must be a whole number of records.
  void write_run(double n, std::string_view bytes);
  // Whole records the file holds now.
  uint64_t record_count();
  // While on, reads and record_count() give the file as its file server
  // holds it (File::read_from_server): for what is read under the lock.
  void read_from_server(bool on);
  // The writes made so far have reached the file server or the disk
  // (File::flush). Throws RuntimeError naming the file when they cannot.
  void flush();
  void close();
  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  size_t record_length() const { return reclen_; }
  // The open file itself (nullptr when closed).
  File* handle() { return file_.get(); }

 private:
  static RecordFile open_as(FileHost& rt, const std::string& path, size_t reclen, FileMode mode);
  uint64_t offset_of(double n) const;
  // Reads record n whole into buf (record_length() bytes), with read's errors.
  void read_into(double n, char* buf);
  std::unique_ptr<File> file_;
  std::string path_;
  size_t reclen_ = 0;
  std::string buf_;  // the record read last by read_fields
};

// While it lives, reads of the record file come from the file server when on
// is true (RecordFile::read_from_server); the file's reads are as before once
// it goes.
class ReadsFromServer {
 public:
  explicit ReadsFromServer(RecordFile& file, bool on = true) : file_(on ? &file : nullptr) {
    if (file_ != nullptr) file_->read_from_server(true);
  }
  ~ReadsFromServer() {
    if (file_ != nullptr && file_->is_open()) file_->read_from_server(false);
  }
  ReadsFromServer(const ReadsFromServer&) = delete;
  ReadsFromServer& operator=(const ReadsFromServer&) = delete;

 private:
  RecordFile* file_;
};

// A sequential file opened for reading: its whole text is read at open.
class SeqInput {
 public:
  SeqInput() = default;
  // Throws RuntimeError naming the path when the file cannot be opened.
  static SeqInput open(FileHost& rt, const std::string& path);
  Value read_item(char type);
  std::vector<Value> read_items(std::string_view fields);
  std::string read_line();
  bool at_end() const;
  void close();
  bool is_open() const { return reader_ != nullptr; }

 private:
  std::unique_ptr<ItemReader> reader_;
};

// A sequential file created afresh for writing.
class SeqOutput {
 public:
  SeqOutput() = default;
  static SeqOutput create(FileHost& rt, const std::string& path);
  // Writes one line (the items joined by commas, then CR LF).
  void write(std::string_view fields, const std::vector<Value>& values);
  void close();
  bool is_open() const { return file_ != nullptr; }

 private:
  std::unique_ptr<File> file_;
  std::string path_;
  uint64_t offset_ = 0;
};

}  // namespace kx
