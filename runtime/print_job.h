#pragma once
// What the printing code tells the printer destination about one printer job
// (one printed ledger). A destination that names or titles its output (pdf:,
// csv:, json:) takes everything from here and never reads it out of the
// printed bytes.

#include <string>

namespace kx {

// What a destination takes: the printed ledger's text, or the ledger as data
// (KX_PRINTER=csv:PATTERN, json:PATTERN), which the printing code writes in
// that form instead of the text.
enum class PrintForm { kText, kCsv, kJson };

struct PrintJob {
  std::string patient;     // patient number in its string form ("57")
  std::string name;        // display name, in the practice's code page
  std::string date;        // working date as YYMMDD
  std::string shown_date;  // working date as the ledger shows it ("12/23/26")
  std::string page_eject;  // the page-eject pair (context fields 46 and 47)
  std::string data_head;   // csv: the header row a file starts with
};

}  // namespace kx
