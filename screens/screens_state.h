#pragma once
// Values of the screens that outlive one step: the search's page of the
// choice list and the paging of the screen ledger.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kx {

// Search state, started afresh on every patient search.
// count is 0 to kPageSize; entries 1 to count of the tables hold the page
// shown.
struct SearchState {
  static constexpr int kPageSize = 13;
  int count = 0;                    // entries on the current page
  bool found_any = false;
  double last_master = 0;           // last master record scanned, 0 = not started
  int resume_line = 0;              // index resume line
  int resume_line_lower_case = 0;   // the same in WXYZ, read after another group
  double indexed_count = 0;         // indexed patient count
  // The three search tables, entries 1..13.
  std::array<std::string, kPageSize + 1> text;
  std::array<double, kPageSize + 1> record{};
  std::array<int16_t, kPageSize + 1> doctor{};
};

// Paging state of the screen ledger (the printed ledger sets the page numbers to 0).
// Page numbers count from 0; page_link and page_balance hold the link and
// running balance at the start of each page reached, for pages 0 to the page
// capacity (p.frame.page_capacity); requested is kNoPage while no page is
// chosen.
struct Paging {
  static constexpr int16_t kNoPage = 32000;
  std::vector<std::string> page_link;   // entries 0..page capacity
  std::vector<double> page_balance;
  int16_t requested = 0;
  int16_t current = 0;
  int16_t highest = 0;
  int16_t last_recorded = 0;
  int16_t line_counter = 0;     // lines of the current page (or of the printed page)
  int16_t start_page_mark = 0;
};

}  // namespace kx
