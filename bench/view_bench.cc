// The screen ledger of one patient with 100,000 transactions (all settled, so
// the view reads on to the last page before it shows anything).
//
// Run from a Release build: build/bench/view_bench
// First, each in a process of its own so that the peak memory is the view's:
//   - the peak resident memory (getrusage) of viewing the last page, next to a
//     process that only opens the practice;
//   - the transaction records read at each prompt: the last page, back to
//     page 1, forward to the last page again, with the page tables as large as
//     the program makes them (1190 pages) and with room for every page.
// Each key check polls stdin as the real one does, and the checks are counted.
// Then the Google Benchmark timing of opening the view at the last page.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/host/files_only_runtime.h"
#include "screens/program.h"
#include "ledger/totals.h"
#include "screens/ledger/view.h"
#include "records/file_set.h"
#include "records/layouts.h"
#include "runtime/files/files.h"
#include "runtime/files/posix_file.h"
#include "runtime/values/text.h"

namespace kx {
namespace {

namespace L = layout;

constexpr int kTransactions = 100000;
constexpr int kLastPage = (kTransactions + 6) / 7;  // 14286

// Thrown when the key script is used up: the view stops at that prompt.
struct ScriptDone {};

// Counts the records read from TRANSRC2.
class CountingFile : public File {
 public:
  CountingFile(std::unique_ptr<File> inner, long* reads) : inner_(std::move(inner)), reads_(reads) {}
  size_t read_at(uint64_t offset, char* buf, size_t n) override {
    if (reads_) ++*reads_;
    return inner_->read_at(offset, buf, n);
  }
  void write_at(uint64_t offset, std::string_view bytes) override { inner_->write_at(offset, bytes); }
  uint64_t size() override { return inner_->size(); }

 private:
  std::unique_ptr<File> inner_;
  long* reads_;
};

// Real files, a discarded screen, keys from a script; the records read
// before each key are noted.
class BenchRuntime : public FilesOnlyRuntime {
 public:
  std::deque<int> keys;
  long reads = 0;
  std::vector<long> reads_at_key;
  long polls = 0;

  // A key check costs what the real one does: one poll of a descriptor.
  bool key_waiting() override {
    ++polls;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    ::poll(&pfd, 1, 0);
    return false;
  }

  void type(const std::string& text) {
    for (unsigned char c : text) keys.push_back(c);
  }
  int wait_key() override {
    if (reads_at_key.empty() || reads_at_key.back() != reads) reads_at_key.push_back(reads);
    if (keys.empty()) throw ScriptDone{};
    const int k = keys.front();
    keys.pop_front();
    return k;
  }
  std::unique_ptr<File> open_file(const std::string& path, FileMode mode) override {
    const bool counted = path.ends_with("TRANSRC2");
    return std::make_unique<CountingFile>(posix_open_file(path, mode), counted ? &reads : nullptr);
  }
};

std::string make_practice() {
  char tmpl[] = "/tmp/kxviewbench.XXXXXX";
  const std::string dir = std::string(mkdtemp(tmpl)) + "/";
  BenchRuntime rt;
  RecordFile pmas = RecordFile::create(rt, dir + "PMAS", L::kPmas.reclen);
  pmas.write(1, L::pmas::kHeaderFields,
             {int16_t{0}, int16_t{1}, 3.0, 1.0, double(kTransactions + 1), 1.0});
  std::string master;
  L::put(master, L::pmas::kName, "LEDGER, LONG");
  L::put(master, L::pmas::kDoctor, " 1");
  L::put(master, L::pmas::kFirstLink, "1000001");
  L::put(master, L::pmas::kFamilyLink, "000000");
  L::put(master, L::pmas::kHeadLink, "000000");
  pmas.write(2, L::kTextFields, {master});
  pmas.close();
  for (const L::FileSpec& f : {L::kResparty, L::kRespart2, L::kTransrec, L::kPayments, L::kRvs}) {
    RecordFile::create(rt, dir + std::string(f.name), f.reclen).close();
  }
  RecordFile t = RecordFile::create(rt, dir + "TRANSRC2", L::kTransrc2.reclen);
  for (int n = 1; n <= kTransactions; ++n) {
    const std::string next = n < kTransactions ? "1" + zero_padded(n + 1, 6) : "END";
    t.write(n, L::transrc2::kFields,
            {std::string("120192"), std::string("99213"), std::string("OFFICE VISIT"), 10.0,
             std::string("01"), -1.0, 0.0, next, int16_t{1}});
  }
  t.close();
  return dir;
}

void set_up(Program& p, const std::string& dir, int capacity) {
  for (int f = ctx::kProgramsDir.number; f <= ctx::kControlDir.number; ++f) p.ctx.s(f) = dir;
  p.ctx[ctx::kWorkingDate] = "123192";
  p.ctx[ctx::kWorkstationId] = "1";
  p.ctx[ctx::kClearScreen] = "\x1b[2J";
  p.ctx[ctx::kCursorLeadIn] = "ANSI";
  p.ctx[ctx::kColumnOffset] = 1;
  p.ctx[ctx::kRowOffset] = 1;
  p.ctx[ctx::kClearToEnd] = "\x1b[J";
  p.ctx[ctx::kHighlightOn] = "\x1b[7m";
  p.ctx[ctx::kHighlightOff] = "\x1b[0m";
  p.ctx[ctx::kDelayFactor] = 1;
  p.frame.page_capacity = capacity;
  p.frame.current_record = 2;
  open_patient_file_set(p);
  reset_ledger_totals(p);
  p.patient.name = "LEDGER, LONG";
  p.patient.display_name = "LONG LEDGER";
  p.patient.doctor = 1;
  p.patient.first_link = "1000001";
}

long peak_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Runs the view with the keys until they run out, in a child process; prints
// its peak memory and the records read before each prompt.
void measure(const std::string& dir, const char* what, const std::string& keys, int capacity,
             bool view) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    BenchRuntime rt;
    Program p(rt);
    set_up(p, dir, capacity);
    rt.type(keys);
    if (view) {
      try {
        view_ledger(p);
      } catch (const ScriptDone&) {
      }
    }
    std::printf("%-44s peak %6ld KB", what, peak_kb());
    if (view) {
      std::printf("  records read per prompt:");
      long before = 0;
      for (long r : rt.reads_at_key) {
        std::printf(" %ld", r - before);
        before = r;
      }
      std::printf("  (page %d, %ld key checks)", p.paging.current + 1, rt.polls);
    }
    std::printf("\n");
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

std::string g_dir;

void BM_ViewLastPage(benchmark::State& state) {
  for (auto _ : state) {
    BenchRuntime rt;
    Program p(rt);
    set_up(p, g_dir, 1190);
    try {
      view_ledger(p);
    } catch (const ScriptDone&) {
    }
    benchmark::DoNotOptimize(p.totals.family_running);
  }
}
BENCHMARK(BM_ViewLastPage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  using kx::measure;
  kx::g_dir = kx::make_practice();
  const std::string back_and_forth = "1\r" + std::to_string(kx::kLastPage) + "\r";
  measure(kx::g_dir, "open the practice only", "", 1190, false);
  measure(kx::g_dir, "view: last page", "", 1190, true);
  measure(kx::g_dir, "view: last, page 1, last (1190 pages)", back_and_forth, 1190, true);
  measure(kx::g_dir, "view: last, page 1, last (every page)", back_and_forth, 20000, true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::filesystem::remove_all(kx::g_dir);
  return 0;
}
