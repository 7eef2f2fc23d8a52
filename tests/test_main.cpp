#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  // Every test reads an empty settings folder of its own, never the
  // machine's /etc/zelmora: an administrator's device ids there would change
  // what the tests find. A test of that folder points the variable elsewhere.
  std::string etc = (std::filesystem::temp_directory_path() / "zel-test-etc-XXXXXX").string();
  if (!mkdtemp(etc.data())) etc = "/nonexistent/zelmora";
  setenv("ZELMORA_SYSCONF_DIR", etc.c_str(), 1);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(etc, ec);
  return result;
}
