// The data folder's watch tells another program's change of a file and not
// the writer's own: it learns the writer's renames from the writer, so the
// window's thread never stats a file the writer just wrote (a slow disk
// holds such a stat behind the writer's next write).
#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "shell/DataFolderWatch.h"
#include "tests/support/temp_dir.h"

namespace {

std::mutex g_lock;
std::thread::id g_ui;
std::vector<std::string> g_uiStats;

void SeeStat(const std::string& path) {
  if (std::this_thread::get_id() != g_ui) return;
  std::lock_guard<std::mutex> hold(g_lock);
  g_uiStats.push_back(path);
}

TEST(DataFolderWatch, TellsAnotherProgramsChangeWithoutAStatOfTheWritersOwn) {
  TempDir dir;
  ScopedEnv data{"XDG_DATA_HOME", dir.path()};
  const std::string folder = dir.file("mouse");
  std::filesystem::create_directories(folder);
  const std::string ours = folder + "/p.Json", kept = folder + "/d.Json", theirs = folder + "/t.Json";
  { std::ofstream(kept) << "damaged"; }
  std::vector<std::string> changed;
  CDataFolderWatch watch(dir.path(), [&](const std::string& path) { changed.push_back(path); });
  watch.Start();
  g_ui = std::this_thread::get_id();
  g_uiStats.clear();
  platform::testing::SetStampHook(SeeStat);
  platform::testing::SetWritesInline(false);
  platform::WriteFileLater(ours, "{}");
  platform::KeepAside(platform::FromUtf8(kept));
  platform::WriteFileLater(kept, "{}");
  ASSERT_TRUE(platform::testing::WaitForWrites());
  platform::testing::SetWritesInline(true);
  // Another program's rewrite, after ours: once it is told, ours were seen.
  { std::ofstream(theirs + ".tmp-1") << "{\"x\":1}"; }
  std::filesystem::rename(theirs + ".tmp-1", theirs);
  GMainContext* context = g_main_context_default();
  for (int i = 0; i < 5000 && changed.empty(); ++i) {
    if (!g_main_context_iteration(context, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  while (g_main_context_iteration(context, FALSE)) {}
  platform::testing::SetStampHook(nullptr);
  EXPECT_EQ(changed, std::vector<std::string>{theirs});
  std::lock_guard<std::mutex> hold(g_lock);
  for (const std::string& path : g_uiStats) {
    EXPECT_NE(path, ours) << "the writer's own write was looked at on the window's thread";
    EXPECT_EQ(path.find(kept), std::string::npos) << "the keeping was looked at on the window's thread";
  }
}

// Pumps the window's loop until done or a bound runs out.
bool PumpUntil(const std::function<bool()>& done) {
  GMainContext* context = g_main_context_default();
  for (int i = 0; i < 5000 && !done(); ++i) {
    if (!g_main_context_iteration(context, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

TEST(DataFolderWatch, HearsAFolderMadeAgainFromItsFirstFileOn) {
  TempDir dir;
  ScopedEnv data{"XDG_DATA_HOME", dir.path()};
  const std::string folder = dir.file("mouse");
  std::filesystem::create_directories(folder);
  const std::string theirs = folder + "/t.Json";
  std::vector<std::string> changed;
  CDataFolderWatch watch(dir.path(), [&](const std::string& path) { changed.push_back(path); });
  watch.Start();
  // Removed and made again with a file in it before the loop runs: the
  // new folder's watch comes after the file, which raised no event on it.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  { std::ofstream(theirs) << "{\"x\":1}"; }
  const auto told = [&](const std::string& path) { return std::count(changed.begin(), changed.end(), path); };
  ASSERT_TRUE(PumpUntil([&] { return told(folder) > 0; }));
  EXPECT_EQ(told(theirs), 1) << "a file written before the watch was added is not heard";
  // The new folder's watch hears the next edit.
  { std::ofstream(theirs) << "{\"x\":22}"; }
  ASSERT_TRUE(PumpUntil([&] { return told(theirs) == 2; }));
  while (g_main_context_iteration(g_main_context_default(), FALSE)) {}
  EXPECT_EQ(changed, (std::vector<std::string>{theirs, folder, theirs}));
}

}  // namespace
