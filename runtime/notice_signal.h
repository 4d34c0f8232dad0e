#pragma once
// Change notices told by a signal. A notice queue (an inotify descriptor) is
// set to raise SIGIO at the thread that armed it whenever a notice is queued;
// the handler only counts. The kernel makes the signal pending before the call
// that queued the notice (another process's write or rename) returns, and it is
// delivered at this thread's next return from the kernel, so a count unchanged
// since the queue was last read empty means nothing was queued since.
//
// SIGIO sent by a process (kill) is not counted: it takes the action it had
// before (for the program, the ending handler of runtime/tty.h).

#include <signal.h>

#include <cstdint>

namespace kx {

// Sets fd to raise SIGIO at the calling thread when notices are queued on it,
// the handler installed first. False when fd cannot be armed, or SIGIO is
// blocked at this thread.
bool arm_notice_signal(int fd);
// The SIGIOs the kernel has sent for armed descriptors so far.
uint32_t notice_signals();
// The forks made by this process so far, as seen in each child: an armed
// descriptor signals the process that armed it, never a forked child.
uint32_t process_forks();
// The action of a SIGIO sent by a process; installs the handler. A SIGIO that
// was ignored when the handler was installed stays ignored.
void set_sent_sigio_action(const struct sigaction& act);

}  // namespace kx
