#include "records/code_lookup.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "records/file_path.h"
#include "runtime/files/cached_file.h"
#include "runtime/values/error.h"
#include "runtime/files/record_codec.h"

namespace kx {

namespace L = layout;

namespace {

// Hands the texts of records 1, 2, ... to visit until it returns true, the
// lookup limit, the end of the file or a damaged record. Blocks start small
// (a match is often near the front) and double. A failed read throws.
template <class Visit>
void scan_records(File& file, size_t reclen, Visit visit) {
  const uint64_t limit = static_cast<uint64_t>(L::kLookupLimit);
  size_t block_records = std::max<size_t>(1, 4096 / reclen);
  const size_t max_block_records = std::max<size_t>(1, (256 * 1024) / reclen);
  std::string buf;
  uint64_t done = 0;
  while (done < limit) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block_records, limit - done));
    if (buf.size() < want * reclen) buf.resize(want * reclen);
    block_records = std::min(block_records * 2, max_block_records);
    const size_t got = file.read_at(done * reclen, buf.data(), want * reclen);
    const size_t whole = got / reclen;
    for (size_t k = 0; k < whole; ++k) {
      // A record written under field list "s"; a length running past it ends
      // the scan, as a failed read would.
      const std::optional<std::string_view> text =
          leading_string(std::string_view(buf.data() + k * reclen, reclen));
      if (!text) return;
      if (visit(*text)) return;
    }
    done += whole;
    if (whole < want) return;  // end of file
  }
}

std::optional<FileStamp> settled(const std::optional<FileStamp>& s) {
  return s && s->settled ? s : std::nullopt;
}

std::string_view find_in(const LookupIndex& index, std::string_view wanted) {
  const auto it = index.first.find(wanted);
  return it == index.first.end() ? std::string_view() : std::string_view(it->second);
}

// Whether path is the file in directory dir named name, without putting the
// path together.
bool is_path_of(const std::string& path, std::string_view dir, std::string_view name) {
  return path.size() == dir.size() + name.size() && path.starts_with(dir) && path.ends_with(name);
}

// Builds the index by one scan of the whole file and answers from it. A read
// that fails ends the scan as in a plain lookup (the records before it still
// answer) but leaves no index; so does a file that changed meanwhile.
std::string_view build_and_find(File& file, LookupIndex& index, const CodeLookup& lookup,
                           const FileStamp& before, std::string_view wanted) {
  index.stamp.reset();
  index.first.clear();
  bool complete = true;
  try {
    scan_records(file, lookup.file.reclen, [&](std::string_view text) {
      index.first.try_emplace(std::string(lookup.code_of(text)), text);
      return false;
    });
  } catch (const RuntimeError&) {
    complete = false;
  }
  std::string_view result = find_in(index, wanted);
  std::optional<FileStamp> after;
  try {
    after = file.stamp();
  } catch (const RuntimeError&) {
    complete = false;
  }
  if (complete && after == before) {
    index.stamp = before;
  } else {
    // The index goes: the result is kept where a scan keeps its own.
    index.found.assign(result);
    result = index.found;
    index.first.clear();
    index.seen = complete ? settled(after) : std::nullopt;
  }
  return result;
}

}  // namespace

std::string_view code_lookup(const RecordsAccess& p, LookupIndex& index, const CodeLookup& lookup,
                             std::string_view wanted) {
  std::string_view result;
  try {
    p.statement(lookup.at_open);
    if (!is_path_of(index.path, p.ctx.s(lookup.file.dir), lookup.file.name)) {
      index = LookupIndex{};
      index.path = file_path(p.ctx, lookup.file);
    }
    RecordFile& records = index.file.open(p.host, index.path, lookup.file.reclen);
    File& file = *records.handle();
    p.statement(lookup.at_read);
    const std::optional<FileStamp> now = index.file.stamp();
    if (index.stamp && now == index.stamp) {
      result = find_in(index, wanted);
    } else if (now && now->settled && now == index.seen) {
      result = build_and_find(file, index, lookup, *now, wanted);
    } else {
      index.stamp.reset();
      index.first.clear();
      index.seen = settled(now);
      scan_records(file, lookup.file.reclen, [&](std::string_view text) {
        if (lookup.code_of(text) != wanted) return false;
        index.found.assign(text);
        result = index.found;
        return true;
      });
    }
    p.statement(lookup.at_close);
  } catch (const RuntimeError&) {
    result = std::string_view();
    index = LookupIndex{};
  }
  return result;
}

}  // namespace kx
