/*
 * Checks that StatementScope restores the program's statement number when its block ends, normally
 * or by an exception, and that a bare int cannot stand in for a Statement.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

#include "screens/program.h"
#include "frame/statements.h"
#include "tests/support/fixture.h"

namespace kx::test {
namespace {

// A bare number is no statement: neither converted nor taken by the call.
static_assert(!std::is_convertible_v<int, Statement>);
static_assert(!std::is_invocable_v<decltype(&Program::statement), Program&, int>);

class StatementTest : public ProgramTest {};

TEST_F(StatementTest, TheScopePutsTheNumberBackOnEveryWayOut) {
  p.statement(stmt::kOpenContextFile);
  {
    StatementScope keep(p);
    p.statement(stmt::kCloseContextFile);
  }
  EXPECT_EQ(p.frame.statement, 142);

  try {
    StatementScope keep(p);
    p.statement(stmt::kSetUpWorkTables);
    throw std::runtime_error("fails");
  } catch (const std::runtime_error&) {
  }
  // Unwinding destroys keep before the handler runs, so 142 is back although another statement was
  // current at the throw.
  EXPECT_EQ(p.frame.statement, 142);
}

}  // namespace
}  // namespace kx::test
