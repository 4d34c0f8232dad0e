#include "records/master_reader.h"

#include "runtime/values/error.h"
#include "runtime/files/record_codec.h"
#include "runtime/values/text.h"

namespace kx {

MasterBlockReader::MasterBlockReader(FileHost& rt, const std::string& path, size_t reclen,
                                     size_t block_records)
    : file_(rt.open_file(path, FileMode::kRead)),
      path_(path),
      reclen_(reclen),
      block_records_(block_records == 0 ? 1 : block_records),
      buf_(reclen_ * block_records_) {}

void MasterBlockReader::missing(double n) const {
  throw RuntimeError("Record " + string_form(n) + " not found in " + path_);
}

std::string_view MasterBlockReader::record(double n) {
  if (count_ > 0 && n >= static_cast<double>(first_) && n < static_cast<double>(first_ + count_)) {
    // Within the block held (the usual case of a scan).
    const size_t k = static_cast<size_t>(n) - first_;
    return std::string_view(buf_.data() + k * reclen_, reclen_);
  }
  if (!(n >= 1)) missing(n);
  const uint64_t k = static_cast<uint64_t>(to_int32(n));
  if (k < first_ || k >= first_ + count_) {
    // Outside the block held, or past its end when the file was shorter then:
    // read the next block from the file as it stands now.
    const size_t got = file_->read_at((k - 1) * reclen_, buf_.data(), buf_.size());
    ++reads_;
    first_ = k;
    count_ = got / reclen_;
    if (count_ == 0) {
      first_ = 0;
      missing(n);
    }
  }
  return std::string_view(buf_.data() + (k - first_) * reclen_, reclen_);
}

std::string_view MasterBlockReader::text(double n) {
  const std::optional<std::string_view> text = leading_string(record(n));
  if (!text) throw RuntimeError("Bad string field in record " + string_form(n) + " of " + path_);
  return *text;
}

}  // namespace kx
