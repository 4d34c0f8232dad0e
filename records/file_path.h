#pragma once
// Where a practice file is: the directory in its context field, then its name.
// The one place a data file's path is put together.

#include <string>
#include <string_view>

#include "records/context.h"
#include "records/layouts.h"

namespace kx {

// The file named name in the directory of context field dir (a path prefix
// that ends in "/" or is empty).
// Pure; throws nothing.
inline std::string file_path(const ContextRecord& ctx, int dir, std::string_view name) {
  return ctx.s(dir) + std::string(name);
}

// Pure; throws nothing.
inline std::string file_path(const ContextRecord& ctx, const layout::FileSpec& f) {
  return file_path(ctx, f.dir, f.name);
}

}  // namespace kx
