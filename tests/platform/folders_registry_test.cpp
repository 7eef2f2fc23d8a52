#include <gtest/gtest.h>

#include <fstream>

#include "platform/shell/folders.h"
#include "platform/shell/registry.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Folders, RootsComeFromTheEnvironment) {
  TempDir dir;
  ScopedEnv data("XDG_DATA_HOME", dir.file("data/"));
  ScopedEnv prog("ZELMORA_PROGRAM_DIR", dir.path());
  ScopedEnv tmp("TMPDIR", dir.file("t"));
  EXPECT_EQ(platform::LocalAppDataFolder(), dir.wfile("data"));
  EXPECT_EQ(platform::ProgramFolder(), dir.wpath());
  wchar_t buf[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_LOCAL_APPDATA, TRUE));
  EXPECT_TRUE(platform::IsDirectory(buf));
  ASSERT_GT(GetTempPathW(MAX_PATH, buf), 0u);
  EXPECT_EQ(std::wstring(buf), dir.wfile("t/"));
}

TEST(Folders, BackslashPathsReachTheFileSystem) {
  TempDir dir;
  std::wstring sub = dir.wpath() + L"\\ZELMORA\\Keyboard";
  EXPECT_TRUE(platform::CreateDirectories(sub));
  FILE* f = _wfopen((sub + L"\\ProfileList.ini").c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(PathFileExistsW((dir.wpath() + L"/ZELMORA/Keyboard/ProfileList.ini").c_str()));
  EXPECT_EQ(GetFileAttributesW(sub.c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

bool FailBeforeRename(const std::string&) { return false; }

TEST(Folders, AnInterruptedWriteLeavesTheOldFile) {
  TempDir dir;
  std::string path = dir.file("a.Json");
  ASSERT_TRUE(platform::WriteFileAtomic(path, "old"));
  platform::testing::SetBeforeRenameHook(&FailBeforeRename);
  EXPECT_FALSE(platform::WriteFileAtomic(path, "new"));
  platform::testing::SetBeforeRenameHook(nullptr);
  std::string text;
  ASSERT_TRUE(platform::ReadWholeFile(path, text));
  EXPECT_EQ(text, "old");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Folders, ReadingSomethingWithoutAKnownSizeFails) {
  TempDir dir;
  std::string text = "x";
  EXPECT_FALSE(platform::ReadWholeFile(dir.path(), text));  // a folder
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(platform::ReadWholeFile(dir.file("missing"), text));
}

TEST(Registry, KeysAndValuesPersistAndMissingOnesAreTold) {
  TempDir dir;
  ScopedEnv cfg("XDG_CONFIG_HOME", dir.path());
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\ZELMORA", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  DWORD disp = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\ZELMORA", 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disp),
            ERROR_SUCCESS);
  EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
  DWORD value = 3, type = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(key, L"LANGUAGE", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegSetValueExW(key, L"LANGUAGE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
            ERROR_SUCCESS);
  const wchar_t text[] = L"1.2.3";
  ASSERT_EQ(RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\zelmora", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD got = 0;
  size = sizeof got;
  ASSERT_EQ(RegQueryValueExW(key, L"language", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(got, 3u);
  wchar_t small[2];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, L"DisplayVersion", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  RegCloseKey(key);
}

TEST(Registry, ABrokenStoreReadsAsEmpty) {
  TempDir dir;
  ScopedEnv cfg("XDG_CONFIG_HOME", dir.path());
  platform::CreateDirectories(dir.wfile("ZELMORA"));
  std::ofstream(dir.file("ZELMORA/registry.json")) << "{ not json";
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\ZELMORA", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

}  // namespace
