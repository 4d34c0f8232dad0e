// The name search over the master records of 100,000 patients above the
// indexed count, side by side with a sequential read of the same PMAS bytes
// and with a scan that reads one record per call.
//
// Run from a Release build: build/bench/search_bench
// The practice is generated once into a temporary folder (removed at the end).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/host/files_only_runtime.h"
#include "screens/program.h"
#include "records/layouts.h"
#include "screens/menus/search.h"
#include "runtime/files/files.h"
#include "runtime/files/posix_file.h"
#include "runtime/values/text.h"
#include "tools/kxdata/commands.h"

namespace kx {
namespace {

constexpr int kIndexed = 1000;
constexpr int kAbove = 100000;

using BenchRuntime = FilesOnlyRuntime;

struct Practice {
  std::string dir;
  double patient_end = kIndexed + kAbove + 2;

  // A generated practice of 101,000 patients whose name index covers only the
  // first 1,000, so that 100,000 master records lie above the indexed count.
  Practice() {
    char tmpl[] = "/tmp/kxbench.XXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
    std::ostringstream out, err;
    const std::string patients = std::to_string(kIndexed + kAbove);
    if (kxdata::run_command({"generate", "--patients", patients, "--transactions", "0", dir}, out,
                            err) != 0) {
      std::fprintf(stderr, "kxdata generate failed: %s\n", err.str().c_str());
      std::exit(1);
    }
    BenchRuntime rt;
    SeqOutput control = SeqOutput::create(rt, dir + "CONTROL");
    for (int k = 0; k < 17; ++k) control.write("i", {int16_t{1}});
    control.write("i", {int16_t{kIndexed}});
    control.close();
  }
  ~Practice() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  uint64_t scanned_bytes() const { return static_cast<uint64_t>(kAbove) * layout::kPmas.reclen; }
  uint64_t first_offset() const { return static_cast<uint64_t>(kIndexed + 1) * layout::kPmas.reclen; }
};

Practice& practice() {
  static Practice practice;
  return practice;
}

void set_dirs(Program& p, const std::string& dir) {
  for (int f = ctx::kProgramsDir.number; f <= ctx::kControlDir.number; ++f) p.ctx.s(f) = dir;
  p.ctx[ctx::kCursorLeadIn] = "ANSI";
  p.ctx[ctx::kClearToEnd] = "\x1b[J";
  p.ctx[ctx::kDelayFactor] = 1;
}

// No name matches: every master record above the indexed count is read.
void BM_NameSearch(benchmark::State& state) {
  Practice& pr = practice();
  BenchRuntime rt;
  Program p(rt);
  set_dirs(p, pr.dir);
  p.files.middle_number = 1;
  p.files.patient_end = pr.patient_end;
  for (auto _ : state) {
    std::string result = patient_search(p, "ZQX");
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pr.scanned_bytes()));
}
BENCHMARK(BM_NameSearch)->Unit(benchmark::kMillisecond);

// The same bytes of PMAS read front to back in 64 KiB reads.
void BM_SequentialRead(benchmark::State& state) {
  Practice& pr = practice();
  std::vector<char> buf(64 * 1024);
  for (auto _ : state) {
    auto file = posix_open_file(pr.dir + "PMAS", FileMode::kRead);
    uint64_t offset = pr.first_offset();
    const uint64_t end = offset + pr.scanned_bytes();
    while (offset < end) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), end - offset));
      const size_t got = file->read_at(offset, buf.data(), want);
      if (got == 0) break;
      offset += got;
      benchmark::DoNotOptimize(buf.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pr.scanned_bytes()));
}
BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond);

// For reference: the same scan reading one record per call.
void BM_ScanOneRecordPerRead(benchmark::State& state) {
  Practice& pr = practice();
  BenchRuntime rt;
  for (auto _ : state) {
    RecordFile pmas = RecordFile::open(rt, pr.dir + "PMAS", layout::kPmas.reclen);
    int found = 0;
    for (double n = kIndexed + 2; n < pr.patient_end; ++n) {
      const std::string text = as_string(pmas.read(n, layout::kTextFields)[0]);
      found += text.compare(0, 3, "ZQX") == 0;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pr.scanned_bytes()));
}
BENCHMARK(BM_ScanOneRecordPerRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kx

BENCHMARK_MAIN();
