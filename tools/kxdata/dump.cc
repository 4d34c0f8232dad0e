/*
 * Turns one data file into readable lines on a stream. dump_file picks the way of reading: a given
 * record length, or a name found among the record layouts, leads to dump_records, which cuts the
 * file into equal records and decodes each under a field list. Other names lead to
 * dump_sequential, which takes lines or items from a reader. Both load the whole file with
 * read_all first and show its texts through one TextShower per dump.
 */
#include "tools/kxdata/dump.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>


#include "records/context.h"
#include "records/layouts.h"
#include "runtime/values/charset.h"
#include "runtime/values/error.h"
#include "runtime/files/posix_file.h"
#include "runtime/files/record_codec.h"
#include "runtime/files/seq_codec.h"
#include "runtime/values/text.h"

namespace kxdata {

namespace L = kx::layout;

namespace {

// Appends s as a JSON string, as nlohmann::json writes it with ensure_ascii
// off: the quote, the backslash and the codes below 32 escaped, the rest as
// it stands.
void append_json_string(std::string_view s, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t plain = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 32 && b != '"' && b != '\\') continue;
    out.append(s.data() + plain, i - plain);
    plain = i + 1;
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
  }
  out.append(s.data() + plain, s.size() - plain);
  out += '"';
}

// How the texts of one dump are shown: converted to UTF-8 once per byte
// value, or as their bytes with 128-255 written \xNN.
class TextShower {
 public:
  explicit TextShower(const DumpOptions& o) : raw_(o.raw) {
    if (!raw_) utf8_ = kx::ByteForms(o.code_page, "UTF-8");
  }

  // Adds the text to out with its quotes. In raw mode byte 129 shows as \x81 with one backslash,
  // while a backslash in the text itself is doubled, so the two can be told apart; \x is no JSON
  // escape, so raw output is not strict JSON.
  void append(std::string_view s, std::string& out) {
    if (!raw_) {
      converted_.clear();
      utf8_.convert(s, converted_);
      append_json_string(converted_, out);
      return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    converted_.clear();
    size_t plain = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b < 128) continue;
      append_escaped(s.substr(plain, i - plain));
      converted_ += "\\x";
      converted_ += kHex[b >> 4];
      converted_ += kHex[b & 15];
      plain = i + 1;
    }
    append_escaped(s.substr(plain));
    out += '"';
    out += converted_;
    out += '"';
  }

 private:
  // ASCII text as it stands inside a JSON string, without the quotes.
  void append_escaped(std::string_view ascii) {
    if (ascii.empty()) return;
    quoted_.clear();
    append_json_string(ascii, quoted_);
    // The first and last characters are the quotes append_json_string adds; append puts one pair
    // around the whole text instead.
    converted_.append(quoted_, 1, quoted_.size() - 2);
  }

  bool raw_;
  kx::ByteForms utf8_;
  // Scratch buffers kept between calls to save allocations, so one shower must not be used by two
  // threads at once. The raw path gathers the text here while quoted_ is refilled for each ASCII
  // run, hence two buffers.
  std::string converted_;
  std::string quoted_;
};

void append_value(const kx::Value& v, TextShower& texts, std::string& out) {
  if (const auto* s = std::get_if<std::string>(&v)) {
    texts.append(*s, out);
  } else if (const auto* i = std::get_if<int16_t>(&v)) {
    out += std::to_string(*i);
  } else {
    out += kx::string_form(std::get<double>(v));
  }
}

std::string read_all(const std::string& path) {
  std::unique_ptr<kx::File> f = kx::posix_open_file(path, kx::FileMode::kRead);
  std::string bytes(f->size(), '\0');
  size_t got = 0;
  // One read may return fewer bytes than asked for, so reading goes on from where it stopped. A
  // read of 0 bytes ends it early, and the string is then cut to what arrived.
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

// Appends the shown fields of one record, decoded in place under fields.
void append_record(std::string_view fields, std::string_view rec, std::vector<kx::FieldView>& views,
                   TextShower& texts, std::string& out) {
  views.resize(fields.size());
  const size_t start = out.size();
  try {
    // A record that does not decode is shown as a note with the field list and the reason, and the
    // dump goes on with the next record.
    kx::decode_fields(fields, rec, views.data());
  } catch (const kx::RuntimeError& e) {
    out.resize(start);
    out += "(unreadable under \"";
    out += fields;
    out += "\": ";
    out += e.what();
    out += ")";
    return;
  }
  for (size_t k = 0; k < fields.size(); ++k) {
    if (k) out += ", ";
    const kx::FieldView& f = views[k];
    // The field letter decides which member of the view is read; letters other than i and r are
    // shown as text.
    switch (fields[k]) {
      case 'i': out += std::to_string(f.integer); break;
      case 'r': out += kx::string_form(f.number); break;
      default: texts.append(f.text, out);
    }
  }
}

void dump_records(const std::string& path, std::string_view name, size_t reclen,
                  const DumpOptions& options, std::ostream& out) {
  const std::string bytes = read_all(path);
  // Only whole records are counted, and the header line reports the rest: 1050 bytes at length 100
  // give 10 records and 50 bytes of a partial one. reclen must not be 0 here; dump_file refuses a
  // 0 given as an option.
  const uint64_t count = bytes.size() / reclen;
  out << "# " << name << ": record file, record length " << reclen << ", " << count
      << " records";
  if (bytes.size() % reclen) out << " and " << bytes.size() % reclen << " bytes of a partial record";
  out << "\n";
  TextShower texts(options);
  std::vector<kx::FieldView> views;
  // The field lists of a known file: its first record may have its own.
  const std::string first = options.fields ? *options.fields : fields_of(name, 1);
  // Record 2 stands for all later ones, since fields_of tells only record 1 from the others. A
  // field list from the options replaces both.
  const std::string rest = options.fields ? *options.fields : fields_of(name, 2);
  std::string lines;
  for (uint64_t n = 1; n <= count; ++n) {
    // A view into bytes, not a copy, so bytes must outlive the loop. Records count from 1: at
    // length 100, record 3 starts at offset 200.
    const std::string_view rec = std::string_view(bytes).substr((n - 1) * reclen, reclen);
    lines += std::to_string(n);
    lines += ": ";
    append_record(n == 1 ? first : rest, rec, views, texts, lines);
    lines += '\n';
    // Lines are gathered and written in blocks of at least 64 KiB rather than one by one; the
    // write after the loop takes what is left.
    if (lines.size() >= (1u << 16)) {
      out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
      lines.clear();
    }
  }
  out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
}

void dump_sequential(const std::string& path, std::string_view name, const DumpOptions& options,
                     std::ostream& out) {
  kx::ItemReader in(read_all(path), path);
  TextShower texts(options);
  std::string line;
  // Each line goes out as soon as its value is read, so a read error that ends the listing loses
  // none of the values before it.
  auto put = [&](size_t k, const kx::Value& v) {
    line = std::to_string(k);
    line += ": ";
    append_value(v, texts, line);
    line += '\n';
    out << line;
  };
  const bool group = std::find(L::name_index::kGroups.begin(), L::name_index::kGroups.end(),
                               name) != L::name_index::kGroups.end();
  // Group files are read by line and return here, so a field list in the options has no effect on
  // them.
  if (group) {
    out << "# " << name << ": index group file, one line per indexed patient\n";
    try {
      for (size_t k = 1; !in.at_end(); ++k) put(k, kx::Value(in.read_line()));
    } catch (const kx::RuntimeError&) {
      // the end of the file
    }
    return;
  }
  std::string types;
  // A field list from the options wins over the types known by name, and no header line is printed
  // then.
  if (options.fields) {
    types = *options.fields;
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
      // Items beyond the type list are read as strings, and so is type c. With the list "ir", item
      // 1 is read as i, item 2 as r and item 3 onward as s. k counts from 0, the printed number
      // from 1.
      const char t = k < types.size() ? types[k] : 's';
      put(k + 1, in.read_item(t == 'c' ? 's' : t));
    }
  } catch (const kx::RuntimeError&) {
    // the end of the file (trailing blanks or line ends)
  }
}

}  // namespace

void dump_file(const std::string& path, const DumpOptions& options, std::ostream& out) {
  const std::string name = std::filesystem::path(path).filename().string();
  // A given record length comes before the name, so even a file known by name is then cut at that
  // length.
  if (options.reclen) {
    if (*options.reclen == 0) throw std::runtime_error("--reclen must be above 0");
    dump_records(path, name, *options.reclen, options, out);
    return;
  }
  for (const L::FileSpec& f : L::kRecordFiles) {
    if (name == f.name) {
      dump_records(path, name, f.reclen, options, out);
      return;
    }
  }
  dump_sequential(path, name, options, out);
}

}  // namespace kxdata
