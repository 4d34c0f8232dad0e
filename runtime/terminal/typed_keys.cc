#include "runtime/terminal/typed_keys.h"

namespace kx {

bool TypedKeys::take(const std::vector<int>& key, std::deque<int>& out) {
  const bool one_byte = key.size() == 1 && key[0] >= 128 && key[0] <= 255;
  if (forms_ == nullptr || forms_->unchanged() || !one_byte) {
    partial_.clear();  // a key in the middle of a character ends it
    out.insert(out.end(), key.begin(), key.end());
    return true;
  }
  const auto byte = static_cast<unsigned char>(key[0]);
  if (forms_->utf8()) {
    if ((byte & 0xC0) == 0x80 && !partial_.empty()) {
      partial_ += static_cast<char>(byte);
    } else {
      // A lead byte starts a character (and ends one cut short); a stray
      // continuation byte or a byte UTF-8 never uses is dropped.
      partial_.clear();
      length_ = static_cast<size_t>(utf8_length(byte));
      if (length_ < 2) return true;
      partial_ = static_cast<char>(byte);
    }
    if (partial_.size() < length_) return true;
  } else {
    partial_ = static_cast<char>(byte);
  }
  const std::optional<unsigned char> b = forms_->byte_of(partial_);
  partial_.clear();
  if (!b) return false;
  out.push_back(*b);
  return true;
}

}  // namespace kx
