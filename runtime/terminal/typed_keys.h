#pragma once
// Characters typed on a terminal whose character set is not the code page's.
// The key decoder (runtime/terminal/keys.h) gives every byte of a UTF-8 character as a
// code of its own; here the bytes of one character are gathered and the whole
// character becomes its one code-page byte. A character the code page lacks is
// refused (the caller rings the bell); the bytes of a character cut short by
// another key are dropped, so that half a character never reaches an answer.

#include <deque>
#include <string>
#include <vector>

#include "runtime/values/charset.h"

namespace kx {

class TypedKeys {
 public:
  // Without forms, or with forms that change nothing, every code passes as it is.
  TypedKeys() = default;
  explicit TypedKeys(const TypedForms* forms) : forms_(forms) {}

  // Takes one decoded key (the codes of one decode_key) and appends to out the
  // codes that are keys now. False when a whole character was refused.
  bool take(const std::vector<int>& key, std::deque<int>& out);
  // Bytes of a character still missing their rest.
  bool pending() const { return !partial_.empty(); }

 private:
  const TypedForms* forms_ = nullptr;
  std::string partial_;
  size_t length_ = 0;  // bytes of the character in partial_
};

}  // namespace kx
