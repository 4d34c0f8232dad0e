/*
 * Prints a data file as text, one numbered line per record or item. dump_file chooses the reader:
 * a given record length wins, then a name found in kRecordFiles, and what remains is read as a
 * sequential file. Either way the file is loaded whole, decoded into Values by a string of type
 * letters and written through show. How strings look depends on g_options, which dump_file sets
 * before anything is printed.
 */
#include "tools/kxdata/dump.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "frame/context.h"
#include "records/layouts.h"
#include "runtime/charset.h"
#include "runtime/error.h"
#include "runtime/posix_file.h"
#include "runtime/record_codec.h"
#include "runtime/seq_codec.h"
#include "runtime/text.h"

namespace kxdata {

namespace L = kx::layout;

namespace {

// How texts are shown in this dump.
const DumpOptions* g_options = nullptr;

// Both modes give a quoted string with JSON escapes. The normal mode converts to UTF-8 and leaves
// characters outside ASCII readable; the replace handler substitutes an invalid sequence where
// dump would otherwise throw.
std::string show_text(const std::string& s) {
  if (!g_options->raw) {
    return nlohmann::json(kx::code_page_to_utf8(s, g_options->code_page))
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  // Bytes: ASCII as JSON writes it, every byte from 128 as \xNN.
  std::string shown;
  // Start of the ASCII run not yet written. For the bytes A, B, 0x82, C the loop writes AB at
  // index 2, then \x82, and moves plain to 3; the last flush adds C. JSON doubles a real
  // backslash, so a text containing \x82 literally looks different.
  size_t plain = 0;
  auto flush = [&](size_t end) {
    if (end > plain) {
      const std::string q = nlohmann::json(s.substr(plain, end - plain)).dump();
      shown += q.substr(1, q.size() - 2);
    }
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 128) continue;
    flush(i);
    static constexpr char kHex[] = "0123456789ABCDEF";
    shown += "\\x";
    shown += kHex[b >> 4];
    shown += kHex[b & 15];
    plain = i + 1;
  }
  flush(s.size());
  return "\"" + shown + "\"";
}

// The last line relies on double being the only type left; std::get would throw for another.
std::string show(const kx::Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return show_text(*s);
  if (const auto* i = std::get_if<int16_t>(&v)) return std::to_string(*i);
  return kx::string_form(std::get<double>(v));
}

std::string join(const std::vector<kx::Value>& values) {
  std::string s;
  for (size_t k = 0; k < values.size(); ++k) {
    if (k) s += ", ";
    s += show(values[k]);
  }
  return s;
}

// A read may return fewer bytes than asked for, so it repeats from where it stopped. If the file
// ends early, the result is cut to what arrived and is not padded with NULs.
std::string read_all(const std::string& path) {
  std::unique_ptr<kx::File> f = kx::posix_open_file(path, kx::FileMode::kRead);
  std::string bytes(f->size(), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const size_t n = f->read_at(got, bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

// Field list of record n of a known file.
std::string fields_of(std::string_view name, uint64_t n) {
  // n counts from 1, and record 1 of this file is a header with its own fields. A name not listed
  // in this function falls through to plain text fields.
  if (name == L::kPmas.name) return std::string(n == 1 ? L::pmas::kHeaderFields : L::kTextFields);
  if (name == L::kTransrec.name) return std::string(L::transrec::kFields);
  if (name == L::kTransrc2.name) return std::string(L::transrc2::kFields);
  if (name == L::kPayments.name) return std::string(L::payments::kFields);
  if (name == L::kRvs.name) return std::string(L::rvs::kFields);
  // Note records are "sr" (line 1, second record) or "si" (line 2, 0); shown
  // as "sr", under which a second record's 0 reads as 0.
  if (name == L::kPtnotes.name) return std::string(n == 1 ? L::ptnotes::kHeaderFields : L::ptnotes::kFirstFields);
  return std::string(L::kTextFields);
}

void dump_records(const std::string& path, std::string_view name, size_t reclen,
                  const std::optional<std::string>& fields, std::ostream& out) {
  const std::string bytes = read_all(path);
  // Only whole records are counted and shown. With length 128, a file of 1000 bytes has 7 records,
  // and the heading mentions the other 104 bytes.
  const uint64_t count = bytes.size() / reclen;
  out << "# " << name << ": record file, record length " << reclen << ", " << count
      << " records";
  if (bytes.size() % reclen) out << " and " << bytes.size() % reclen << " bytes of a partial record";
  out << "\n";
  for (uint64_t n = 1; n <= count; ++n) {
    const std::string_view rec = std::string_view(bytes).substr((n - 1) * reclen, reclen);
    // Fields given by the caller apply to each record, including a header record.
    const std::string f = fields ? *fields : fields_of(name, n);
    out << n << ": ";
    try {
      // join builds the whole line before any of it is written, so a record that fails to decode
      // leaves no half line. Its error is printed in its place and the dump goes on with the next.
      out << join(kx::decode_record(f, rec));
    } catch (const kx::RuntimeError& e) {
      out << "(unreadable under \"" << f << "\": " << e.what() << ")";
    }
    out << "\n";
  }
}

void dump_sequential(const std::string& path, std::string_view name,
                     const std::optional<std::string>& fields, std::ostream& out) {
  kx::ItemReader in(read_all(path), path);
  // Group files are recognised by name and read line by line. They return early, so given fields
  // have no effect on them.
  const bool group = std::find(L::name_index::kGroups.begin(), L::name_index::kGroups.end(),
                               name) != L::name_index::kGroups.end();
  if (group) {
    out << "# " << name << ": index group file, one line per indexed patient\n";
    try {
      for (int k = 1; !in.at_end(); ++k)
        out << k << ": " << nlohmann::json(in.read_line()).dump() << "\n";
    } catch (const kx::RuntimeError&) {
      // the end of the file
    }
    return;
  }
  std::string types;
  if (fields) {
    // Given fields take precedence over what the name suggests, and then no heading is printed.
    types = *fields;
  } else if (name.substr(0, 4) == "TMPV" || name.substr(0, 4) == "TMPH") {
    types = std::string(kx::kChildContextFields);
    out << "# " << name << ": context file, one value a line by field number\n";
  } else if (name == L::kControl.name) {
    types = std::string(L::name_index::kControlValues, 'i');
    out << "# CONTROL: index group counts (17) and the count of indexed patients without a line\n";
  } else {
    out << "# " << name << ": sequential file, item by item\n";
  }
  try {
    for (size_t k = 0; !in.at_end(); ++k) {
      // Items beyond the end of types are read as strings, so with types "si" the third item is a
      // string. 'c' is read as 's' too.
      const char t = k < types.size() ? types[k] : 's';
      kx::Value v = in.read_item(t == 'c' ? 's' : t);
      out << k + 1 << ": " << show(v) << "\n";
    }
  } catch (const kx::RuntimeError&) {
    // the end of the file (trailing blanks or line ends)
  }
}

}  // namespace

void dump_file(const std::string& path, const DumpOptions& options, std::ostream& out) {
  g_options = &options;
  // Only the last part of the path counts, and it is compared exactly, including case.
  const std::string name = std::filesystem::path(path).filename().string();
  if (options.reclen) {
    // Zero must be refused before dump_records, which divides by the record length.
    if (*options.reclen == 0) throw std::runtime_error("--reclen must be above 0");
    dump_records(path, name, *options.reclen, options.fields, out);
    return;
  }
  for (const L::FileSpec& f : L::kRecordFiles) {
    if (name == f.name) {
      dump_records(path, name, f.reclen, options.fields, out);
      return;
    }
  }
  dump_sequential(path, name, options.fields, out);
}

}  // namespace kxdata
