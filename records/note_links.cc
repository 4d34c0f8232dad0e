#include "records/note_links.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "records/layouts.h"
#include "runtime/files/record_codec.h"
#include "runtime/values/text.h"

namespace kx {

namespace {

// Records read with one call: 51 KB of PMAS2, 102 KB of PTNOTES.
constexpr size_t kRun = 1024;

struct Link {
  double record;
  double patient;
};

// The second-record link of a first note record under field list "sr"; false
// when the record does not decode (its note then loads without a line 2).
bool second_link(const char* record, size_t reclen, double& link) {
  const size_t n = static_cast<unsigned char>(record[0]);
  if (n + 1 + sizeof link > reclen) return false;
  std::memcpy(&link, record + 1 + n, sizeof link);
  return true;
}

}  // namespace

double note_link_of(std::string_view pmas2_text) {
  const double n = numeric_value(layout::get(pmas2_text, layout::pmas2::kNoteLink));
  return n >= 1 ? static_cast<double>(to_int32(n)) : 0;
}

HighestNoteLink highest_note_link(FileHost& rt, const std::string& pmas2_path,
                                  const std::string& notes_path) {
  HighestNoteLink highest;
  auto consider = [&highest](double record, double patient) {
    if (record > highest.record && record <= kLastNoteRecord) highest = {record, patient};
  };
  if (!rt.file_present(pmas2_path)) return highest;

  // Every first link, from PMAS2 read in runs of whole records.
  std::vector<Link> links;
  {
    const size_t len = layout::kPmas2.reclen;
    std::unique_ptr<File> pmas2 = rt.open_file(pmas2_path, FileMode::kRead);
    pmas2->read_from_server(true);  // read under the lock
    std::vector<char> buf(kRun * len);
    double patient = 0;
    for (uint64_t at = 0;; at += buf.size()) {
      const size_t got = pmas2->read_at(at, buf.data(), buf.size());
      for (size_t k = 0; k + len <= got; k += len) {
        ++patient;
        // A record whose length byte runs past it holds no link.
        const std::optional<std::string_view> text =
            leading_string(std::string_view(buf.data() + k, len));
        if (!text) continue;
        const double link = note_link_of(*text);
        if (link < 1 || link > kLastNoteRecord) continue;
        consider(link, patient);
        links.push_back({link, patient});
      }
      if (got < buf.size()) break;
    }
  }
  if (links.empty() || !rt.file_present(notes_path)) return highest;

  // The second links, from the first records that lie in PTNOTES: read in
  // order, a run of records at a time.
  std::sort(links.begin(), links.end(),
            [](const Link& a, const Link& b) { return a.record < b.record; });
  const size_t len = layout::kPtnotes.reclen;
  std::unique_ptr<File> notes = rt.open_file(notes_path, FileMode::kRead);
  notes->read_from_server(true);
  const double records = static_cast<double>(notes->size() / len);
  std::vector<char> buf(kRun * len);
  double run_first = 0, run_count = 0;
  for (const Link& l : links) {
    if (l.record < layout::ptnotes::kFirstFree || l.record > records) continue;
    if (l.record >= run_first + run_count) {
      const size_t got = notes->read_at(static_cast<uint64_t>(l.record - 1) * len, buf.data(),
                                        buf.size());
      run_first = l.record;
      run_count = static_cast<double>(got / len);
      if (run_count == 0) continue;
    }
    double second = 0;
    const char* record = buf.data() + static_cast<size_t>(l.record - run_first) * len;
    // A link from 1 on names the record the note loader reads as line 2.
    if (second_link(record, len, second) && second >= 1) consider(std::trunc(second), l.patient);
  }
  return highest;
}

}  // namespace kx
