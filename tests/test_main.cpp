#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/msg/window.h"
#include "platform/shell/writer.h"

namespace {

// What one test left waiting in the writer (a write its disk refused) goes
// with it, and so does a slower writer thread it asked for.
class ForgetWritesAfterEachTest : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    platform::testing::ForgetWrites();
    platform::testing::SetWritesInline(true);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Every test reads an empty settings folder of its own, never the
  // machine's /etc/zelmora: an administrator's device ids there would change
  // what the tests find. A test of that folder points the variable elsewhere.
  // A test that runs this binary again as a child (often killed) hands its
  // folder down: the child uses it and leaves its removal to the parent.
  constexpr const char* kOwn = "ZEL_TEST_SYSCONF_DIR";
  const char* inherited = std::getenv(kOwn);
  std::error_code ec;
  const bool child = inherited && std::filesystem::is_directory(inherited, ec);
  std::string etc = child ? inherited : (std::filesystem::temp_directory_path() / "zel-test-etc-XXXXXX").string();
  if (!child && !mkdtemp(etc.data())) etc = "/nonexistent/zelmora";
  setenv("ZELMORA_SYSCONF_DIR", etc.c_str(), 1);
  setenv(kOwn, etc.c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  // Saves land before the call that made them returns, so a test reads the
  // file right after a change; the tests of the writer's own thread turn it off.
  platform::testing::SetWritesInline(true);
  testing::UnitTest::GetInstance()->listeners().Append(new ForgetWritesAfterEachTest);
  // The UI-thread rule holds in every test: a command handed over or a
  // follow-up run on another thread fails the test that did it.
  platform::msg::SetUiThreadCheckHandler([](const char* what) { ADD_FAILURE() << what << " ran off the UI thread"; });
  const int result = RUN_ALL_TESTS();
  if (!child) std::filesystem::remove_all(etc, ec);
  return result;
}
