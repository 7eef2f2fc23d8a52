// Every file the program keeps aside before it replaces it is moved by the
// writer, in order with the replacement: the caller's thread never renames,
// and the replacement never lands before the damaged bytes are kept.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/JsonFileHelper.h"
#include "panels/MacroStore.h"
#include "panels/ProfileStore.h"
#include "platform/shell/folders.h"
#include "platform/shell/ini.h"
#include "platform/shell/writer.h"
#include "platform/text.h"
#include "shell/FileBackup.h"
#include "tests/support/temp_dir.h"

namespace {

// Holds the writer inside a write of another file until let go.
std::mutex g_lock;
std::condition_variable g_changed;
// Both flags are shared by the test's thread and the writer's, so they are read and changed only
// under g_lock.
bool g_hold = false;
bool g_inside = false;

// Runs on the writer's thread just before a rename. It reports that the writer has arrived, then
// waits, giving up g_lock meanwhile, until g_hold is cleared. With g_hold already false it returns
// at once, so the writes queued behind the first one pass straight through. The 20 seconds keep a
// failed test from blocking the writer for good.
bool Hold(const std::string&) {
  std::unique_lock<std::mutex> hold(g_lock);
  g_inside = true;
  g_changed.notify_all();
  g_changed.wait_for(hold, std::chrono::seconds(20), [] { return !g_hold; });
  return true;
}

TEST(FileKeeping, EachCallerKeepsTheDamagedFileThroughTheWriterBeforeItsReplacement) {
  struct Case {
    const char* what;
    const char* name;
    std::string damaged;
    std::function<void(const std::string& folder, const std::string& path)> replace;
  };
  // The header line and the last newline add 5 bytes to kMaxIniBytes, which puts the file just
  // over the limit.
  const std::string tooLarge = "[x]\n" + std::string(platform::kMaxIniBytes, 'y') + "\n";
  const std::vector<Case> cases = {
      {"a settings file too large to read", "Settings.ini", tooLarge,
       [](const std::string&, const std::string& path) {
         WritePrivateProfileStringW(L"x", L"k", L"v", platform::FromUtf8(path).c_str());
       }},
      {"the profile list", "ProfileList.ini", "{not json",
       [](const std::string& folder, const std::string&) {
         CJsonFileHelper json;
         profiles::WriteList(json, platform::FromUtf8(folder + "/"), Json::Value(Json::objectValue));
       }},
      {"the macro list", "macro.config", "{not json",
       [](const std::string& folder, const std::string&) {
         CJsonFileHelper json;
         macros::WriteList(json, platform::FromUtf8(folder + "/"), Json::Value(Json::objectValue));
       }},
      {"a file of the window's own", "AudioFile.json", "[1, 2]",
       [](const std::string&, const std::string& path) {
         // The text [1, 2] is valid JSON, but an array and not an object, and it must be kept
         // aside all the same.
         if (KeepUnreadableFile(platform::FromUtf8(path), L"audio styles"))
           CJsonFileHelper().WriteJsonFile(platform::FromUtf8(path), Json::Value(Json::objectValue));
       }},
      {"a file another program damaged", "p.Json", "{\"Device\":",
       [](const std::string&, const std::string& path) {
         if (KeepDamagedFile(path, {}))
           CJsonFileHelper().WriteJsonFile(platform::FromUtf8(path), Json::Value(Json::objectValue));
       }},
  };
  TempDir dir;
  ScopedEnv data{"XDG_DATA_HOME", dir.path()};
  const std::string folder = dir.file("mouse");
  std::filesystem::create_directories(folder);
  platform::testing::SetWritesInline(false);
  platform::testing::SetBeforeRenameHook(Hold);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = folder + "/" + c.name;
    { std::ofstream(path, std::ios::binary) << c.damaged; }
    {
      // Set before the write is queued, or the writer could pass the hook unheld. g_inside is
      // cleared so that the wait below cannot be met by the case before.
      std::lock_guard<std::mutex> hold(g_lock);
      g_hold = true;
      g_inside = false;
    }
    // An unrelated file occupies the writer, so whatever the caller queues next has to wait behind
    // it.
    platform::WriteFileLater(dir.file("other.Json"), "{}");
    {
      std::unique_lock<std::mutex> hold(g_lock);
      ASSERT_TRUE(g_changed.wait_for(hold, std::chrono::seconds(10), [] { return g_inside; }));
    }
    c.replace(folder, path);
    // The writer is still held, so a move or a backup seen now could only have been made by the
    // caller's own thread.
    EXPECT_EQ(ReadWhole(path), c.damaged) << "nothing moved on the caller's thread";
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
    {
      std::lock_guard<std::mutex> hold(g_lock);
      g_hold = false;
      g_changed.notify_all();
    }
    ASSERT_TRUE(platform::testing::WaitForWrites());
    // Had the replacement landed first, the backup would hold the new content instead of the
    // damaged bytes.
    EXPECT_EQ(ReadWhole(path + ".bak"), c.damaged);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_NE(ReadWhole(path), c.damaged) << "the replacement landed after the keeping";
  }
  // The hook and the inline setting outlive this test, so both are put back for the tests that
  // follow.
  platform::testing::SetBeforeRenameHook(nullptr);
  platform::testing::SetWritesInline(true);
}

}  // namespace
