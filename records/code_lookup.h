#pragma once
// First-match lookups of a text record file by a code cut from each record
// (the ZIP and INSURE lookups).
//
// A lookup gives the text of the first record (1 up to the lookup limit) whose
// code equals the wanted one, as the file stands on disk at the time of the
// lookup; "" when none, and "" on any error (a missing file, a failed read).
// The scan ends at the limit, at the end of the file (a partial last record is
// not read) and at a damaged record (a length byte running past the record).
//
// The file is kept open between lookups; every lookup takes the stamp of its
// path (a file replaced by rename is opened afresh, runtime/files/cached_file.h). While the stamp stays the same settled one, the lookup answers from an
// index of the first record of every code (built by one scan of the whole
// file, at the second lookup that sees that stamp); otherwise it scans.

#include <string>
#include <string_view>

#include "records/records_access.h"
#include "records/layouts.h"

namespace kx {

// A constant description of one lookup: its file, the statements recorded
// at its open, read and close, and where a record's code sits.
struct CodeLookup {
  layout::FileSpec file;
  Statement at_open, at_read, at_close;  // recorded before each step of a lookup
  // A record's code: its first or last code_length characters (all of a
  // shorter text).
  enum class CodeAt { kFirst, kLast } code_at;
  size_t code_length;

  // Pure; throws nothing.
  std::string_view code_of(std::string_view text) const {
    const size_t n = text.size() < code_length ? text.size() : code_length;
    return code_at == CodeAt::kFirst ? text.substr(0, n) : text.substr(text.size() - n);
  }
};

// The lookup described above, through index (one of p.lookups'). Reads the
// directory field of lookup.file; changes index and the statement number. Any
// RuntimeError on the way is taken: the result is "" and the index starts
// afresh. The text is kept in index: it stays valid until the next lookup
// through index. Throws nothing.
std::string_view code_lookup(const RecordsAccess& p, LookupIndex& index, const CodeLookup& lookup,
                             std::string_view wanted);

}  // namespace kx
