#include "runtime/notice_signal.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kx {

namespace {

std::atomic<uint32_t> g_signals{0};
std::atomic<uint32_t> g_forks{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

struct sigaction g_sent;  // for a SIGIO sent by a process
bool g_installed = false;

void on_sigio(int sig, siginfo_t* info, void* context) {
  // The kernel's signal for a descriptor has a positive code (the band, or
  // SI_KERNEL); one sent by kill, sigqueue or tgkill has not.
  if (info != nullptr && info->si_code > 0) {
    g_signals.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if ((g_sent.sa_flags & SA_SIGINFO) != 0) {
    if (g_sent.sa_sigaction != nullptr) g_sent.sa_sigaction(sig, info, context);
    return;
  }
  if (g_sent.sa_handler == SIG_IGN) return;
  if (g_sent.sa_handler != SIG_DFL) {
    g_sent.sa_handler(sig);
    return;
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered with the default action when the handler returns
}

void count_fork_in_child() { g_forks.fetch_add(1, std::memory_order_relaxed); }

// SIGIO blocked while the handler and the kept action change.
class SigioBlocked {
 public:
  SigioBlocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGIO);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SigioBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

bool ours(const struct sigaction& act) {
  return (act.sa_flags & SA_SIGINFO) != 0 && act.sa_sigaction == on_sigio;
}

// Installs the handler unless it is in place; the action it replaces is kept
// for a SIGIO sent by a process.
bool install_handler() {
  struct sigaction current;
  if (::sigaction(SIGIO, nullptr, &current) != 0) return false;
  if (ours(current)) return true;
  if (!g_installed) {
    g_installed = true;
    ::pthread_atfork(nullptr, nullptr, count_fork_in_child);
  }
  g_sent = current;
  struct sigaction act;
  std::memset(&act, 0, sizeof act);
  act.sa_sigaction = on_sigio;
  act.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&act.sa_mask);
  return ::sigaction(SIGIO, &act, nullptr) == 0;
}

}  // namespace

bool arm_notice_signal(int fd) {
  // A SIGIO blocked by the mask the program was started with would stay
  // pending: no count would move.
  sigset_t mask;
  if (::pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0 || sigismember(&mask, SIGIO) != 0) {
    return false;
  }
  {
    SigioBlocked blocked;
    if (!install_handler()) return false;
  }
  // At this thread: a process-wide signal could be taken by another thread,
  // later than this one's next look.
  f_owner_ex owner{F_OWNER_TID, static_cast<pid_t>(::gettid())};
  if (::fcntl(fd, F_SETOWN_EX, &owner) != 0) return false;
  if (::fcntl(fd, F_SETSIG, SIGIO) != 0) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_ASYNC) == 0;
}

uint32_t notice_signals() { return g_signals.load(std::memory_order_relaxed); }

uint32_t process_forks() { return g_forks.load(std::memory_order_relaxed); }

void set_sent_sigio_action(const struct sigaction& act) {
  SigioBlocked blocked;
  if (!install_handler()) return;
  if ((g_sent.sa_flags & SA_SIGINFO) == 0 && g_sent.sa_handler == SIG_IGN) return;
  g_sent = act;
}

}  // namespace kx
