// kxdata mount-test: two processes, one through each of two mounts of the
// same folder, take turns at a note change under an advisory lock.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "runtime/values/error.h"
#include "runtime/files/files.h"
#include "runtime/files/posix_file.h"
#include "runtime/values/value.h"
#include "tools/kxdata/network_folder.h"

namespace kxdata {

namespace {

// A note record of PTNOTES: the line and the link to the second record.
constexpr size_t kReclen = 100;
constexpr const char* kFields = "sr";
constexpr long kDefaultRounds = 2000;
// How long a second mount may take to show a file made through the first.
constexpr int kSameFolderWaitMs = 5000;

std::string with_slash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

long count_in(const std::vector<kx::Value>& note) {
  const std::string line = kx::as_string(note.at(0));
  return line.rfind("COUNT ", 0) == 0 ? std::atol(line.c_str() + 6) : -1;
}

// One note change under the lock, as KXPL makes it: the record read from the
// server, written with one positioned write, flushed before the lock goes.
// Returns the count read.
long change_once(const std::string& path) {
  std::unique_ptr<kx::File> step = kx::posix_open_file(path, kx::FileMode::kRead);
  step->lock_exclusive();
  kx::RecordFile note = kx::RecordFile::over(kx::posix_open_file(path, kx::FileMode::kOpen), path,
                                             kReclen);
  note.read_from_server(true);
  const long count = count_in(note.read(1, kFields));
  if (count < 0) throw kx::RuntimeError(path + " holds no count: not the test's file");
  note.write(1, kFields, {std::string("COUNT ") + std::to_string(count + 1), 0.0});
  note.flush();
  note.close();
  return count;
}

// A workstation's turns: its changes, each followed by a lookup of the file
// outside the lock and a pause of up to a millisecond, so that the two
// processes change the record in turn. A change whose read fails is lost
// (the count shows it). Exits 0, or 1 with the reason on stderr when the
// file cannot be opened or locked.
[[noreturn]] void take_turns(const std::string& path, long rounds, unsigned seed) {
  std::mt19937 pick(seed);
  long unread = 0;
  try {
    for (long r = 0; r < rounds; ++r) {
      try {
        change_once(path);
      } catch (const kx::RuntimeError& e) {
        // The note the other saved could not be read under the lock (a client
        // that serves a stale size, say): this change is lost.
        if (unread++ == 0) std::fprintf(stderr, "kxdata: %s\n", e.what());
      }
      struct stat st;
      ::stat(path.c_str(), &st);
      std::this_thread::sleep_for(std::chrono::microseconds(pick() % 1000));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kxdata: %s\n", e.what());
    ::_exit(1);
  }
  if (unread > 1) std::fprintf(stderr, "kxdata: %ld reads of %s failed\n", unread, path.c_str());
  ::_exit(0);
}

bool same_folder(const std::string& name, const std::string& dir, const std::string& other,
                 const std::string& token) {
  for (int waited = 0; waited <= kSameFolderWaitMs; waited += 50) {
    std::ifstream in(other + name);
    std::string seen;
    if (in && std::getline(in, seen) && seen == token) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  (void)dir;
  return false;
}

void record(const std::string& dir, const MountTestResult& r) {
  std::ofstream out(dir + kMountTestFile, std::ios::trunc);
  out << "result " << (r.passed ? "passed" : "failed") << "\n"
      << "date " << r.date << "\n"
      << "rounds " << r.rounds << "\n"
      << "lost " << r.lost << "\n"
      << "ms-per-round " << r.ms_per_round << "\n"
      << "file-system " << r.file_system << "\n"
      << "other " << r.other << "\n";
  out.flush();
  if (!out) throw kx::RuntimeError("Cannot write " + dir + kMountTestFile);
}

}  // namespace

int cmd_mount_test(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  long rounds = kDefaultRounds;
  std::vector<std::string> folders;
  for (size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--rounds" && k + 1 < args.size()) {
      rounds = std::atol(args[++k].c_str());
      if (rounds < 2 || rounds > 1000000) {
        err << "kxdata: --rounds takes 2 to 1000000\n";
        return 2;
      }
    } else {
      folders.push_back(args[k]);
    }
  }
  if (folders.size() != 2) {
    err << "usage: kxdata mount-test [--rounds N] DIR OTHER\n"
           "  DIR and OTHER: the folder holding DRGLOCK, through two mounts of its share\n";
    return 2;
  }
  const std::string dir = with_slash(folders[0]), other = with_slash(folders[1]);
  const std::optional<FolderFileSystem> fs = file_system_of(dir);
  if (!fs || !file_system_of(other)) {
    err << "kxdata: " << dir << " or " << other << " is no folder\n";
    return 1;
  }
  const std::string token = std::to_string(::getpid()) + "-" + std::to_string(std::time(nullptr));
  const std::string name = "KXMT" + std::to_string(::getpid());
  struct Scratch {
    std::string path;
    ~Scratch() { std::filesystem::remove(path); }
  } scratch{dir + name};
  {
    std::ofstream f(scratch.path, std::ios::trunc);
    f << token << "\n";
    if (!f) {
      err << "kxdata: cannot write " << scratch.path << "\n";
      return 1;
    }
  }
  if (!same_folder(name, dir, other, token)) {
    err << "kxdata: " << other << " does not show " << scratch.path
        << ": it is not the same folder through another mount\n";
    return 1;
  }
  // The scratch file becomes one note record holding the count.
  {
    kx::RecordFile f = kx::RecordFile::over(
        kx::posix_open_file(scratch.path, kx::FileMode::kCreate), scratch.path, kReclen);
    f.write(1, kFields, {std::string("COUNT 0"), 0.0});
    f.flush();
  }
  const auto start = std::chrono::steady_clock::now();
  const long half = rounds / 2;
  pid_t pids[2];
  for (int k = 0; k < 2; ++k) {
    std::fflush(nullptr);
    pids[k] = ::fork();
    if (pids[k] < 0) {
      err << "kxdata: cannot start the second process\n";
      if (k == 1) ::kill(pids[0], SIGKILL);
      return 1;
    }
    if (pids[k] == 0) take_turns((k == 0 ? dir : other) + name, half, 17u + k);
  }
  bool ran = true;
  for (pid_t pid : pids) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ran = ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  if (!ran) {
    err << "kxdata: the test could not run to its end: nothing recorded\n";
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long count = 0;
  {
    kx::RecordFile f = kx::RecordFile::over(
        kx::posix_open_file(scratch.path, kx::FileMode::kRead), scratch.path, kReclen);
    f.read_from_server(true);
    count = count_in(f.read(1, kFields));
  }
  MountTestResult r;
  r.rounds = 2 * half;
  r.lost = r.rounds - count;
  r.passed = r.lost == 0;
  r.date = kx::posix_local_time();
  r.ms_per_round = 1000.0 * seconds / static_cast<double>(r.rounds);
  r.file_system = fs->type;
  r.other = other;
  record(dir, r);
  out << "kxdata mount-test: " << r.rounds << " note changes through " << dir << " and " << other
      << " (" << fs->type << "), " << r.lost << " lost, " << r.ms_per_round
      << " ms each: " << (r.passed ? "passed" : "FAILED") << "; recorded in " << dir
      << kMountTestFile << "\n";
  return r.passed ? 0 : 1;
}

}  // namespace kxdata
