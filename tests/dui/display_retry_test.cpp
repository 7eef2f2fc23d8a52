/*
 * Runs StartWithRetry against a table of scripted start results and checks both what it returns
 * and how often it called start.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dui/UIDisplayCheck.h"

using DuiLib::gtkhost::StartWithRetry;

namespace {

// What each start returns in turn, whether the display takes a connection
// before each retry, and what comes of it.
struct RetryCase {
  const char* name;
  std::vector<bool> starts;
  bool takes;
  bool started;
  int startCalls;
};

class DisplayRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(DisplayRetry, UsesTheConnectionTheRetryGot) {
  const RetryCase& c = GetParam();
  size_t calls = 0;
  // A script that has run out answers false and stops counting, so calls stays within
  // starts.size().
  auto start = [&] { return calls < c.starts.size() && c.starts[calls++]; };
  EXPECT_EQ(StartWithRetry(
                start, [&] { return c.takes; }, 3),
            c.started);
  EXPECT_EQ(static_cast<int>(calls), c.startCalls);
}

// With a limit of 3, start runs once and then up to three more times: "never" makes four calls and
// its fifth result, true, is not reached.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayRetry,
                         ::testing::Values(RetryCase{"first", {true}, true, true, 1},
                                           RetryCase{"second", {false, true}, true, true, 2},
                                           RetryCase{"third", {false, false, true}, true, true, 3},
                                           RetryCase{"no_server", {false, true}, false, false, 1},
                                           RetryCase{"never", {false, false, false, false, true}, true, false, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
