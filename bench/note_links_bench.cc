// The scan a note change makes before it allocates note records: every note
// link of PMAS2 (100,000 patients, 5 MB) and the second links they lead to in
// PTNOTES.
//
//   Generated: kxdata generate, one patient in ten with a one-line note.
//   Dense: every patient with a two-line note, 200,001 PTNOTES records (20 MB).
//
// Run from a Release build: build/bench/note_links_bench
// The practices are written once into temporary folders (removed at the end).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "runtime/host/files_only_runtime.h"
#include "records/layouts.h"
#include "records/note_links.h"
#include "runtime/files/posix_file.h"
#include "runtime/files/record_codec.h"
#include "runtime/values/text.h"
#include "tools/kxdata/commands.h"

namespace kx {
namespace {

namespace L = layout;

constexpr int kPatients = 100000;

std::string temp_dir() {
  char tmpl[] = "/tmp/kxbench.XXXXXX";
  return std::string(mkdtemp(tmpl)) + "/";
}

struct Generated {
  std::string dir = temp_dir();
  Generated() {
    std::ostringstream out, err;
    if (kxdata::run_command({"generate", "--patients", std::to_string(kPatients),
                             "--transactions", "0", dir},
                            out, err) != 0) {
      std::fprintf(stderr, "kxdata generate failed: %s\n", err.str().c_str());
      std::exit(1);
    }
  }
  ~Generated() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

struct Dense {
  std::string dir = temp_dir();
  // Patient k: first record 2k, second record 2k + 1.
  Dense() {
    std::string pmas2, notes;
    notes += encode_record(L::ptnotes::kHeaderFields, {2.0 * kPatients + 2}, L::kPtnotes.reclen);
    for (int k = 1; k <= kPatients; ++k) {
      std::string text(L::pmas2::kTextLength, ' ');
      L::put(text, L::pmas2::kNoteLink, zero_padded(2.0 * k, L::kLinkDigits));
      pmas2 += encode_record(L::kTextFields, {text}, L::kPmas2.reclen);
      notes += encode_record(L::ptnotes::kFirstFields,
                             {std::string("NOTE LINE ONE OF A PATIENT"), 2.0 * k + 1},
                             L::kPtnotes.reclen);
      notes += encode_record(L::ptnotes::kSecondFields,
                             {std::string("NOTE LINE TWO OF A PATIENT"), int16_t{0}},
                             L::kPtnotes.reclen);
    }
    posix_open_file(dir + "PMAS2", FileMode::kCreate)->write_at(0, pmas2);
    posix_open_file(dir + "PTNOTES", FileMode::kCreate)->write_at(0, notes);
  }
  ~Dense() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

template <class Practice>
void scan(benchmark::State& state) {
  static Practice practice;
  FilesOnlyRuntime rt;
  double highest = 0;
  for (auto _ : state) {
    highest = highest_note_link(rt, practice.dir + "PMAS2", practice.dir + "PTNOTES").record;
    benchmark::DoNotOptimize(highest);
  }
  state.counters["highest"] = highest;
  const uintmax_t bytes = std::filesystem::file_size(practice.dir + "PMAS2");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_NoteLinkScanGenerated(benchmark::State& state) { scan<Generated>(state); }
BENCHMARK(BM_NoteLinkScanGenerated)->Unit(benchmark::kMillisecond);

void BM_NoteLinkScanDense(benchmark::State& state) { scan<Dense>(state); }
BENCHMARK(BM_NoteLinkScanDense)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kx

BENCHMARK_MAIN();
