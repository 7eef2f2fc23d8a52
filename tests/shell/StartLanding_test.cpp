// What earlier runs kept lands at a start, each journal once: an older
// version's journal in the data folder, the state folder's, one an end left
// unfinished and the running copy of a killed run, newest last; whatever
// cannot be taken is set aside and told, and from then on each save is in
// the running copy until it lands.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "platform/text.h"
#include "shell/SaveStatus.h"
#include "shell/Startup.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Journal(const std::string& path, const std::string& data) {
  return "zelmora pending saves 1\nw " + std::to_string(path.size()) + " " + std::to_string(data.size()) + "\n" + path +
         data + "\n";
}

void Put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(StartLanding, EachJournalLandsOnceNewestLastAndWhatCannotBeTakenIsSetAsideAndTold) {
  TempDir dir;
  ScopedEnv data("XDG_DATA_HOME", dir.file("data"));
  ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
  ScopedEnv state("XDG_STATE_HOME", dir.file("state"));
  ScopedEnv run("XDG_RUNTIME_DIR", dir.file("run"));
  fs::create_directories(dir.file("run"));
  chmod(dir.file("run").c_str(), 0700);
  const std::string a = dir.file("data/ZELMORA/mouse/a.Json");
  const std::string b = dir.file("data/ZELMORA/mouse/b.Json");
  const std::string outside = dir.file("data/elsewhere.Json");
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  const std::string legacy = dir.file("data/ZELMORA/pending-saves");
  const std::string journal = dir.file("state/ZELMORA/pending-saves");
  const std::string unfinished = journal + ".tmp-" + std::to_string(child);
  const std::string copy = RunningCopyPath();
  ASSERT_EQ(copy, dir.file("run/ZELMORA/pending-saves"));
  Put(legacy, Journal(outside, "theirs"));
  Put(journal, Journal(a, "kept at the end"));
  Put(unfinished, Journal(b, "left unfinished"));
  Put(copy, Journal(a, "newest"));

  ::testing::internal::CaptureStderr();
  LandKeptSaves();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(platform::testing::WaitForWrites());
  EXPECT_EQ(ReadWhole(a), "newest");
  EXPECT_EQ(ReadWhole(b), "left unfinished");
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(journal)) << "all it held landed";
  EXPECT_FALSE(fs::exists(copy)) << "nothing waits";
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_EQ(ReadWhole(legacy + ".bak"), Journal(outside, "theirs"));
  EXPECT_FALSE(fs::exists(unfinished));
  EXPECT_EQ(ReadWhole(unfinished + ".bak"), Journal(b, "left unfinished"));
  EXPECT_NE(err.find(outside + " in " + legacy + " was not taken"), std::string::npos) << err;
  const std::string line = platform::ToUtf8(savestatus::StatusLine());
  EXPECT_NE(line.find("not taken"), std::string::npos) << line;
  EXPECT_NE(line.find(outside), std::string::npos) << line;
  EXPECT_NE(line.find("left " + platform::ToUtf8(savestatus::ShownPath(unfinished)) + " unfinished"), std::string::npos)
      << line;

  // From here on a save waits in the running copy; the next start takes nothing twice.
  platform::testing::SetWritesInline(false);
  platform::testing::SetWriteFault(dir.file("data"), ENOSPC);
  platform::WriteFileLater(a, "after");
  EXPECT_EQ(ReadWhole(copy), Journal(a, "after"));
  platform::testing::SetWriteFault("", 0);
  platform::RetryDueWrites();
  ASSERT_TRUE(platform::testing::WaitForWrites());
  platform::testing::SetWritesInline(true);
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(ReadWhole(a), "after");
  platform::KeepRunningCopy("");
}

}  // namespace
