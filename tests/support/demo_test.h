#pragma once
// The set-up of every end-to-end test on a practice of kxdata's: the practice
// (the demonstration practice unless the test gives another) written afresh
// into a folder of the test's own, the built program talked to through a
// pseudo-terminal, and the same keys given to it in-process for comparison.

#include <gtest/gtest.h>

#include <string>

#include "app/lifecycle.h"
#include "screens/program.h"
#include "runtime/values/error.h"
#include "tests/support/damage.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/fixture.h"
#include "tests/support/practice.h"
#include "tests/support/pty.h"
#include "tools/kxdata/practice.h"

namespace kx::test {

class EndToEndTest : public ::testing::Test {
 protected:
  explicit EndToEndTest(const kxdata::Practice& practice = demo_practice()) {
    write_practice(dir.path(), practice);
  }

  // Waits for the prompt after what the last answer saw, then types the keys.
  void answer(Pty& pty, const std::string& prompt, const std::string& keys) {
    test::answer(pty, seen_, prompt, keys);
  }

  // The same keys given to the program in-process on the same files, as
  // workstation 1, until it ends, hands off or waits for a key; rt keeps what
  // it showed and printed.
  void run_in_process(FakeRuntime& rt, const std::string& keys) const {
    rt.arg = "1";
    Program p(rt);
    rt.type(keys);
    try {
      start_up(p);
    } catch (const ProgramEnded&) {
    } catch (const KeysExhausted&) {
    } catch (const HandedOff&) {
    }
  }

  TempDir dir;
  size_t seen_ = 0;
};

}  // namespace kx::test
