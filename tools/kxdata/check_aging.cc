// kxdata check: how many of the practice's accounts add up.
#include <exception>

#include "tools/kxdata/aging.h"
#include "tools/kxdata/check.h"

namespace kxdata {

void check_aging(const PracticeDirs& d, CheckReport& report) {
  AgingReport aging;
  try {
    aging = age_accounts(d, {});
  } catch (const std::exception& e) {
    // A file that cannot be read is check_files's to report; a damaged
    // chain or a working date that is none is reported here.
    report.add(Status::kWarn, "aging", std::string("not aged: ") + e.what());
    return;
  }
  const long bad = static_cast<long>(aging.mismatched.size());
  if (bad == 0) {
    report.add(Status::kOk, "aging",
               "all " + std::to_string(aging.checked) +
                   " accounts reconcile: their buckets add up to their balances to the cent");
    return;
  }
  std::vector<std::string> named;
  for (const AgingAccount& a : aging.mismatched) named.push_back(a.account + " (" + a.mismatch + ")");
  report.add(Status::kFail, "aging",
             std::to_string(aging.checked - bad) + " of " + std::to_string(aging.checked) +
                 " accounts reconcile; " + std::to_string(bad) + " do not: " + some_of(named, 4));
}

}  // namespace kxdata
