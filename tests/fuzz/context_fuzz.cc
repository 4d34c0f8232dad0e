// The context file as the program reads it at a standalone start: 51 items
// under the context field list into the context record, then the default
// patient taken from fields 51 and 13. Any text is read or refused with an
// error; every field keeps its type.

#include <cmath>
#include <string>

#include "records/context.h"
#include "runtime/values/error.h"
#include "runtime/files/seq_codec.h"
#include "runtime/values/text.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kx::ItemReader in(std::string(reinterpret_cast<const char*>(data), size), "TMPV1");
  kx::ContextRecord ctx;
  try {
    ctx.assign(1, in.read_items(kx::kContextFields));
  } catch (const kx::RuntimeError&) {
    return 0;
  }
  for (size_t n = 1; n <= kx::kContextFields.size(); ++n) {
    const char type = kx::kContextFields[n - 1];
    const size_t index = type == 'i' ? 1 : type == 'r' ? 2 : 0;
    kx::fuzz::check(ctx.field[n].index() == index, "every field keeps its type");
  }
  double record = std::fabs(ctx[kx::ctx::kDefaultPatient]);
  if (record == 0) record = std::fabs(kx::numeric_value(ctx[kx::ctx::kPatientHandOver])) + 1;
  kx::to_int32(record);
  return 0;
}
