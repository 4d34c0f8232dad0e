// Every way the run ends goes through one end: the lock given back, the print
// job ended, then the runtime's end. Here while a ledger prints and the lock
// names this workstation.

#include <gtest/gtest.h>

#include <string>

#include "app/lifecycle.h"
#include "frame/line_input.h"
#include "frame/lock.h"
#include "runtime/values/error.h"
#include "tests/support/fake_runtime.h"
#include "tests/support/damage.h"
#include "tests/support/fixture.h"

namespace kx {
namespace {

class RunEndTest : public test::ProgramTest {
 protected:
  RunEndTest() {
    p.ctx[ctx::kWorkstations] = 2;     // shared use
    p.ctx[ctx::kWorkstationId] = "3";  // workstation 3
    test::damaged(dir).write_records("DRGLOCK", 10, "s", {{std::string("0")}});
  }
  std::string holder() const {
    return as_string(test::read_record(file("DRGLOCK"), 10, "s", 1).at(0));
  }
  // Takes the lock, starts a print job, then runs the ending step to the end
  // of the run; the status the run ended with.
  int end_by(void (*ending)(Program&)) {
    EXPECT_TRUE(take_lock(p));
    EXPECT_EQ(holder(), "3");
    p.con.printer_on({});
    p.con.print("Page 1");
    try {
      run_to_the_end(p, ending);
    } catch (const ProgramEnded& end) {
      return end.code;
    }
  }
};

TEST_F(RunEndTest, EveryEndingEndsThePrintJobAndGivesTheLockBack) {
  const struct {
    const char* what;
    void (*ending)(Program&);
    int status;
  } cases[] = {
      // The terminal goes away (or a signal comes) while a key is awaited.
      {"terminal gone", [](Program& q) { wait_for_key(q); }, 1},
      {"error", [](Program&) { throw RuntimeError("Disk full"); }, 1},
      {"normal end", [](Program& q) { end_program(q, 0); }, 0},
      {"end of the step", [](Program&) {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rt.end_input();  // for the step that waits for a key
    EXPECT_EQ(end_by(c.ending), c.status);
    EXPECT_FALSE(rt.printing_at_end);  // ended before the runtime's end
    EXPECT_EQ(rt.print_jobs.back(), "Page 1");
    EXPECT_FALSE(p.con.printer_mode());
    EXPECT_EQ(holder(), "0");
    EXPECT_FALSE(p.lock.id_may_stand);
    EXPECT_FALSE(rt.ending_deferred);
    EXPECT_TRUE(rt.end_reports.empty());
    while (rt.keys_left() > 0) {  // the end not reached by a key wait
      EXPECT_THROW(rt.wait_key(), EndRequested);
    }
  }
}

TEST_F(RunEndTest, ALockThatCannotBeGivenBackIsReportedAtTheEnd) {
  rt.fail_write_number = 3;  // 1 the id, 2 the marker, 3 the give-back
  rt.end_input();
  EXPECT_EQ(end_by([](Program& q) { wait_for_key(q); }), 1);
  EXPECT_FALSE(rt.printing_at_end);
  ASSERT_EQ(rt.end_reports.size(), 1u);
  EXPECT_NE(rt.end_reports[0].find("must be set free by hand"), std::string::npos);
}

}  // namespace
}  // namespace kx
