// Loading patient information for every patient of a generated practice of
// 100,000 patients with a 32,000-record ZIP file (patients mostly local, or
// with ZIP codes spread over the whole file; and with file stamps that change
// at every lookup, so that the lookups always scan), and kxdata generate itself.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/files_only_runtime.h"
#include "screens/program.h"
#include "records/file_set.h"
#include "records/patient_info.h"
#include "runtime/files/posix_file.h"
#include "tools/kxdata/synth.h"
#include "tools/kxdata/writer.h"

namespace {

namespace fs = std::filesystem;

std::string temp_dir() {
  char tmpl[] = "/tmp/kxbench.XXXXXX";
  return mkdtemp(tmpl);
}

// A file whose stamp is new at every look: the lookups never trust an index.
class ChurningFile : public kx::File {
 public:
  ChurningFile(std::unique_ptr<kx::File> inner, int64_t& tick)
      : inner_(std::move(inner)), tick_(tick) {}
  size_t read_at(uint64_t offset, char* buf, size_t n) override {
    return inner_->read_at(offset, buf, n);
  }
  void write_at(uint64_t offset, std::string_view bytes) override { inner_->write_at(offset, bytes); }
  uint64_t size() override { return inner_->size(); }
  std::optional<kx::FileStamp> stamp() override {
    std::optional<kx::FileStamp> s = inner_->stamp();
    if (s) s->modified_ns = ++tick_;
    return s;
  }

 private:
  std::unique_ptr<kx::File> inner_;
  int64_t& tick_;
};

// A runtime that serves files only: what patient loading uses.
class FileRuntime : public kx::FilesOnlyRuntime {
 public:
  explicit FileRuntime(bool churn) : churn_(churn) {}
  std::unique_ptr<kx::File> open_file(const std::string& path, kx::FileMode mode) override {
    std::unique_ptr<kx::File> f = kx::posix_open_file(path, mode);
    if (churn_) return std::make_unique<ChurningFile>(std::move(f), tick_);
    return f;
  }

 private:
  bool churn_;
  int64_t tick_ = 0;
};

struct Practice100k {
  std::string dir = temp_dir() + "/p";
  long patients = 100000;
  explicit Practice100k(double local_share) {
    kxdata::GenerateOptions o;
    o.patients = patients;
    o.zip_records = 32000;
    o.local_share = local_share;
    o.working_date = "123192";
    kxdata::build_practice(kxdata::generate_practice(o), dir);
    // A file just written does not prove itself unchanged by its stamp until
    // its times are a few seconds old; measure the settled state.
    for (const char* name : {"/ZIP", "/INSURE"}) {
      auto f = kx::posix_open_file(dir + name, kx::FileMode::kRead);
      while (!f->stamp()->settled) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~Practice100k() { fs::remove_all(fs::path(dir).parent_path()); }
};

// Patients mostly from the office's own area (the first ZIP records), or
// with ZIP codes spread evenly over the whole ZIP file (the worst case).
Practice100k& practice(bool local) {
  static Practice100k near(0.9);
  if (local) return near;
  static Practice100k spread(0.0);
  return spread;
}

// One iteration: every patient of the practice, each load timed on its own;
// reports the median and the mean per patient.
void BM_LoadEveryPatient(benchmark::State& state) {
  Practice100k& pr = practice(state.range(0) == 1);
  FileRuntime rt(state.range(1) == 1);
  kx::Program p(rt);
  for (int f = kx::ctx::kProgramsDir.number; f <= kx::ctx::kControlDir.number; ++f) {
    p.ctx.s(f) = pr.dir + "/";
  }
  kx::open_patient_file_set(p);
  std::vector<double> ns;
  ns.reserve(static_cast<size_t>(pr.patients));
  for (auto _ : state) {
    ns.clear();
    for (double rec = 2; rec < p.files.patient_end; ++rec) {
      const auto t0 = std::chrono::steady_clock::now();
      kx::load_patient_information(p, rec, 0);
      const auto t1 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(p.patient.city_line.data());
      ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
  }
  std::vector<double> sorted = ns;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
  double sum = 0;
  for (double v : ns) sum += v;
  state.counters["median_us"] = sorted[sorted.size() / 2] / 1000.0;
  state.counters["mean_us"] = sum / static_cast<double>(ns.size()) / 1000.0;
  state.counters["patients"] = static_cast<double>(ns.size());
  kx::close_patient_file_set(p);
}
// First arg 1: local ZIP codes; 0: ZIP codes spread over the whole file.
// Second arg 1: file stamps change at every lookup (every lookup scans).
BENCHMARK(BM_LoadEveryPatient)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// kxdata generate of 100,000 patients: records written per second.
void BM_Generate(benchmark::State& state) {
  const std::string root = temp_dir();
  uint64_t records = 0;
  for (auto _ : state) {
    kxdata::GenerateOptions o;
    o.patients = state.range(0);
    o.working_date = "123192";
    const std::string dir = root + "/g";
    const kxdata::WriteStats s = kxdata::build_practice(kxdata::generate_practice(o), dir);
    records += s.records + s.lines;
    state.PauseTiming();
    fs::remove_all(dir);
    state.ResumeTiming();
  }
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  fs::remove_all(root);
}
BENCHMARK(BM_Generate)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
