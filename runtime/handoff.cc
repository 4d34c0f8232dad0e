/*
 * Converts the context fields to hand-off text and back, taking each field's type from the letter
 * at the same position in kContextFields. Writer and reader walk that list in the same order, so
 * changing it changes the form of the text.
 */
#include "runtime/handoff.h"

#include "frame/context.h"
#include "runtime/error.h"
#include "runtime/seq_codec.h"

namespace kx {

std::string handoff_text(const std::vector<Value>& fields) {
  if (fields.size() < kHandoffFields) {
    throw RuntimeError(std::to_string(fields.size()) + " fields given, 50 needed");
  }
  std::string text;
  for (int i = 0; i < kHandoffFields; ++i) {
    const std::string_view type = kContextFields.substr(i, 1);
    // Each field is encoded as a list of one, so that it gets a line of its own; values past the
    // fiftieth are ignored.
    text += encode_items(type, {as_type(type[0], fields[i])});
    text += "\r\n";
  }
  return text;
}

std::vector<Value> read_handoff_text(std::string text, const std::string& name) {
  ItemReader reader(std::move(text), name);
  std::vector<Value> values;
  for (int i = 0; i < kHandoffFields; ++i) {
    const char type = kContextFields[i];
    values.push_back(as_type(type, reader.read_item(type)));
  }
  return values;
}

}  // namespace kx
