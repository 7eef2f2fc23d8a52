// Writes on a disk that refuses them: full, locked or read-only (a seam in
// the file layer gives each errno), a data folder removed under the
// program, and a file another process replaced.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shell/folders.h"
#include "tests/support/temp_dir.h"

namespace writefaults {
namespace {

namespace fs = std::filesystem;

struct Seen {
  std::string path;
  int error;
};
std::mutex g_seen_lock;
std::vector<Seen> g_seen;
void Record(const std::string& path, int error) {
  std::lock_guard<std::mutex> hold(g_seen_lock);
  g_seen.push_back({path, error});
}

class WriteFaults : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    g_seen.clear();
    platform::SetWriteObserver(Record);
  }
  void TearDown() override {
    platform::testing::SetWriteFault("", 0);
    platform::SetWriteObserver(nullptr);
  }
  TempDir dir;
  ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
};

TEST_P(WriteFaults, AFailedWriteKeepsTheFileAndTellsWhy) {
  const int error = GetParam();
  fs::create_directories(dir.file("data/ZELMORA/mouse"));
  const std::string path = dir.file("data/ZELMORA/mouse/a.Json");
  ASSERT_TRUE(platform::WriteFileAtomic(path, "old"));
  g_seen.clear();

  platform::testing::SetWriteFault(dir.file("data/ZELMORA"), error);
  EXPECT_FALSE(platform::WriteFileAtomic(path, "new"));
  EXPECT_EQ(platform::LastWriteError(), error);
  EXPECT_EQ(ReadWhole(path), "old");
  EXPECT_EQ(platform::FileTitlesIn(dir.wfile("data/ZELMORA/mouse"), ".Json"), std::vector<std::string>{"a"})
      << "no temporary file is left";
  // A folder cannot be made there either.
  EXPECT_FALSE(platform::CreateDirectories(dir.wfile("data/ZELMORA/keyboard")));
  EXPECT_EQ(platform::LastWriteError(), error);
  EXPECT_FALSE(CreateDirectoryW(dir.wfile("data/ZELMORA/pad").c_str(), nullptr));
  // Only what lies below the prefix fails.
  EXPECT_TRUE(platform::WriteFileAtomic(dir.file("data/ZELMORAX"), "x"));

  platform::testing::SetWriteFault("", 0);
  EXPECT_TRUE(platform::WriteFileAtomic(path, "new"));
  EXPECT_EQ(ReadWhole(path), "new");
  ASSERT_EQ(g_seen.size(), 3u);
  EXPECT_EQ(g_seen[0].path, path);
  EXPECT_EQ(g_seen[0].error, error);
  EXPECT_EQ(g_seen[1].error, 0);
  EXPECT_EQ(g_seen[2].path, path);
  EXPECT_EQ(g_seen[2].error, 0);
}

INSTANTIATE_TEST_SUITE_P(Errors, WriteFaults, ::testing::Values(ENOSPC, EACCES, EROFS), [](const auto& info) {
  return std::string(info.param == ENOSPC ? "NoSpace" : info.param == EACCES ? "Denied" : "ReadOnly");
});

class OwnFolders : public WriteFaults {};

TEST_F(OwnFolders, AFolderOfTheProgramRemovedIsMadeAgainAtTheNextWrite) {
  fs::create_directories(dir.file("data/ZELMORA/mouse"));
  fs::remove_all(dir.file("data/ZELMORA"));
  const std::string path = dir.file("data/ZELMORA/mouse/a.Json");
  EXPECT_TRUE(platform::WriteFileAtomic(path, "whole"));
  EXPECT_EQ(ReadWhole(path), "whole");

  // A folder the user chose (an export's) is not made.
  const std::string elsewhere = dir.file("elsewhere/out.json");
  EXPECT_FALSE(platform::WriteFileAtomic(elsewhere, "x"));
  EXPECT_EQ(platform::LastWriteError(), ENOENT);
  EXPECT_FALSE(fs::exists(dir.file("elsewhere")));
}

TEST_F(OwnFolders, OnlyTheFileAsWrittenIsOurOwn) {
  const std::string path = dir.file("data/a.Json");
  ASSERT_TRUE(platform::WriteFileAtomic(path, "ours"));
  EXPECT_TRUE(platform::IsOwnWrite(path));
  // Another program replaces it as writers do: a new file renamed over it.
  { std::ofstream(dir.file("data/other.tmp")) << "theirs"; }
  fs::rename(dir.file("data/other.tmp"), path);
  EXPECT_FALSE(platform::IsOwnWrite(path));
  EXPECT_FALSE(platform::IsOwnWrite(dir.file("data/never-written")));
}

}  // namespace
}  // namespace writefaults
