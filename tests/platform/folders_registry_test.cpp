/*
 * Checks the folder, file and registry functions against real files in scratch folders.
 * Environment variables point the roots into them; the registry tests set XDG_CONFIG_HOME, so each
 * works on its own ZELMORA/registry.json. That store is prepared by hand or through the Reg calls,
 * read back through them, and then compared with what lies on the disk. The rename hook is shared
 * by the whole process, so a test that sets it clears it before going on.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <json/json.h>

#include <fstream>
#include <vector>

#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "platform/shell/layout.h"
#include "platform/shell/registry.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(Folders, RootsComeFromTheEnvironment) {
  TempDir dir;
  // The trailing slash is there to be dropped: the folder comes back as "data".
  ScopedEnv data("XDG_DATA_HOME", dir.file("data/"));
  ScopedEnv prog("ZELMORA_PROGRAM_DIR", dir.path());
  ScopedEnv tmp("TMPDIR", dir.file("t"));
  EXPECT_EQ(platform::LocalAppDataFolder(), dir.wfile("data"));
  EXPECT_EQ(platform::ProgramFolder(), dir.wpath());
  wchar_t buf[MAX_PATH];
  // The last argument asks for the folder to be created, which is why it exists on the next line
  // although nothing here made it.
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, buf, CSIDL_LOCAL_APPDATA, TRUE));
  EXPECT_TRUE(platform::IsDirectory(buf));
  ASSERT_GT(GetTempPathW(MAX_PATH, buf), 0u);
  // As on Windows the temporary path ends in a separator, added here because TMPDIR has none.
  EXPECT_EQ(std::wstring(buf), dir.wfile("t/"));
}

TEST(Folders, ResourcesBesideTheProgramComeBeforeThoseOfTheInstall) {
  struct Case {
    std::vector<std::string> skins;  // folders of the tree that hold a skin
    std::string found;               // the resource folder of <tree>/prefix/bin
  } cases[] = {
      {{"prefix/bin"}, "prefix/bin"},
      {{"prefix/share/zelmora"}, "prefix/share/zelmora"},
      {{"prefix/bin", "prefix/share/zelmora"}, "prefix/bin"},
      {{}, "prefix/bin"},
      {{"prefix/share"}, "prefix/bin"},
  };
  // The program's own folder wins if it holds a skin, then share/zelmora beside bin. With neither,
  // the program's folder is the answer all the same, and a skin directly under share does not
  // count.
  for (const Case& c : cases) {
    TempDir tree;
    std::filesystem::create_directories(tree.file("prefix/bin"));
    for (const std::string& s : c.skins) std::filesystem::create_directories(tree.file(s + "/skin"));
    EXPECT_EQ(platform::ResourceFolderFor(tree.file("prefix/bin")), tree.file(c.found)) << "case " << (&c - cases);
  }
  // A file named skin is not a skin.
  TempDir tree;
  std::filesystem::create_directories(tree.file("bin"));
  // The check must ask for a folder and not just for the name, or this file would hide the
  // install's skin.
  std::ofstream(tree.file("bin/skin")) << "x";
  std::filesystem::create_directories(tree.file("share/zelmora/skin"));
  EXPECT_EQ(platform::ResourceFolderFor(tree.file("bin")), tree.file("share/zelmora"));
}

TEST(Folders, BackslashPathsReachTheFileSystem) {
  TempDir dir;
  // On this platform a backslash is an ordinary character in a file name, so without conversion
  // this would make one oddly named folder.
  std::wstring sub = dir.wpath() + L"\\ZELMORA\\Keyboard";
  EXPECT_TRUE(platform::CreateDirectories(sub));
  FILE* f = _wfopen((sub + L"\\ProfileList.ini").c_str(), L"wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Asked for with slashes, to show that the backslashes became real folder levels.
  EXPECT_TRUE(PathFileExistsW((dir.wpath() + L"/ZELMORA/Keyboard/ProfileList.ini").c_str()));
  EXPECT_EQ(GetFileAttributesW(sub.c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

// Returning false from the hook makes a write stop when its temporary file is complete but not yet
// renamed over the target.
bool FailBeforeRename(const std::string&) { return false; }

TEST(Folders, AnInterruptedWriteLeavesTheOldFile) {
  TempDir dir;
  std::string path = dir.file("a.Json");
  ASSERT_TRUE(platform::WriteFileAtomic(path, "old"));
  platform::testing::SetBeforeRenameHook(&FailBeforeRename);
  EXPECT_FALSE(platform::WriteFileAtomic(path, "new"));
  // Cleared before anything else is checked, since a hook left in place would break later writes
  // in this process.
  platform::testing::SetBeforeRenameHook(nullptr);
  std::string text;
  ASSERT_TRUE(platform::ReadWholeFile(path, text));
  EXPECT_EQ(text, "old");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Folders, ReadingSomethingWithoutAKnownSizeFails) {
  TempDir dir;
  // Filled beforehand, so that the empty text below shows the reader cleared it.
  std::string text = "x";
  EXPECT_FALSE(platform::ReadWholeFile(dir.path(), text));  // a folder
  EXPECT_TRUE(text.empty());
  EXPECT_FALSE(platform::ReadWholeFile(dir.file("missing"), text));
}

// Whatever stands in a file's place, the reader returns at once: a named pipe
// without a writer, a device behind a link, a folder; a file past the limit
// is refused without being read.
TEST(Folders, OnlyRegularFilesWithinTheLimitAreRead) {
  TempDir dir;
  std::ofstream(dir.file("small")) << "12345";
  std::ofstream(dir.file("big")) << std::string(4096, 'x');
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  // /dev/zero never ends, so a reader that trusted the name or read until the end would not
  // return.
  std::filesystem::create_symlink("/dev/zero", dir.file("zero"));
  std::filesystem::create_symlink(dir.file("small"), dir.file("link"));
  std::filesystem::create_directories(dir.file("folder"));
  // Links are followed and judged by their target. "small/below" goes through a file as if it were
  // a folder, which counts as missing and not as an error of its own.
  struct Case {
    const char* name;
    platform::FileRead result;
    const char* text;
  } cases[] = {
      {"small", platform::FileRead::kOk, "12345"},   {"link", platform::FileRead::kOk, "12345"},
      {"big", platform::FileRead::kTooLarge, ""},    {"pipe", platform::FileRead::kNotRegular, ""},
      {"zero", platform::FileRead::kNotRegular, ""}, {"folder", platform::FileRead::kNotRegular, ""},
      {"missing", platform::FileRead::kMissing, ""}, {"small/below", platform::FileRead::kMissing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Old content must not survive a failed read; each refused case expects an empty text.
    std::string text = "old";
    EXPECT_EQ(platform::ReadRegularFile(dir.file(c.name), 1024, text), c.result);
    EXPECT_EQ(text, c.text);
    // The inspection has to give the same verdict as the reader, for callers that do not want the
    // text.
    EXPECT_EQ(platform::InspectRegularFile(dir.file(c.name), 1024), c.result);
  }
  std::string text;
  // The 4096 bytes that were too many for the limit of 1024 above are read here, where the caller
  // gives no limit.
  EXPECT_TRUE(platform::ReadWholeFile(dir.file("big"), text));
  EXPECT_EQ(text.size(), 4096u);
  EXPECT_FALSE(platform::ReadWholeFile(dir.file("pipe"), text));
}

TEST(Registry, KeysAndValuesPersistAndMissingOnesAreTold) {
  TempDir dir;
  ScopedEnv cfg("XDG_CONFIG_HOME", dir.path());
  HKEY key = nullptr;
  // Opening never creates a key; only the create call below does.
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
  // The size is in bytes and includes the terminating null: six characters of four bytes each on
  // Linux, 24 in all.
  ASSERT_EQ(RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  RegCloseKey(key);

  // Key and value names are matched without regard to case, as on Windows.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\zelmora", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD got = 0;
  size = sizeof got;
  ASSERT_EQ(RegQueryValueExW(key, L"language", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(got, 3u);
  wchar_t small[2];
  size = sizeof small;
  // Two characters are too few for six. The call says so and sets size to the bytes needed, so a
  // caller can try again with a larger buffer.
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
  // To the caller a store that does not parse looks like one without keys, not like a separate
  // kind of error.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\ZELMORA", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

// Returns 0 when the key or the value is missing, so a stored 0 can be told apart only by the
// result, which holds the error of the first call that failed.
DWORD QueryDword(const wchar_t* key_path, const wchar_t* name, LONG* result) {
  HKEY key = nullptr;
  *result = RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key);
  if (*result != ERROR_SUCCESS) return 0;
  DWORD value = 0, type = 0, size = sizeof value;
  *result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return value;
}

// Creates the key if need be and returns the first error. The handle is closed on both outcomes of
// the set.
LONG SetDword(const wchar_t* key_path, const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  LONG r = RegCreateKeyExW(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
  if (r != ERROR_SUCCESS) return r;
  r = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return r;
}

std::string ReadText(const std::string& path) {
  std::string text;
  platform::ReadWholeFile(path, text);
  return text;
}

// Stores written by hand or damaged: nothing throws, the readable keys stay,
// the file is kept as a .bak before the first write replaces it.
TEST(Registry, AMalformedStoreIsKeptAsideAndItsGoodKeysStay) {
  // 5,000 nested arrays are well-formed, but JsonCpp answers nesting past its limit with an
  // exception and not with a failed parse, so this case needs a catch.
  const std::string deep = "{\"x\": " + std::string(5000, '[') + std::string(5000, ']') + "}";
  struct Case {
    const char* what;
    std::string text;
    LONG open_zelmora;    // RegOpenKeyExW of SOFTWARE\ZELMORA
    LONG query_language;  // RegQueryValueExW of LANGUAGE, when the key opens
    bool others_stay;     // the well-formed key beside the damage is read
  } cases[] = {
      {"nested past the reader's limit", deep, ERROR_FILE_NOT_FOUND, 0, false},
      {"a value that is a bare number", R"({"hkcu\\software\\zelmora": {"language": 1033}})", ERROR_SUCCESS,
       ERROR_FILE_NOT_FOUND, true},
      {"a value whose data has the wrong type",
       R"({"hkcu\\software\\zelmora": {"language": {"type": 4, "data": "x"}}})", ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
       true},
      {"a key that is a number", R"({"hkcu\\software\\zelmora": 5})", ERROR_FILE_NOT_FOUND, 0, true},
      {"a key that is an array", R"({"hkcu\\software\\zelmora": [1, 2]})", ERROR_FILE_NOT_FOUND, 0, true},
      {"a document that is an array", R"([{"hkcu\\software\\zelmora": {}}])", ERROR_FILE_NOT_FOUND, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ScopedEnv cfg("XDG_CONFIG_HOME", dir.path());
    platform::CreateDirectories(dir.wfile("ZELMORA"));
    const std::string store = dir.file("ZELMORA/registry.json");
    // A well-formed key beside the damage survives it.
    std::string text = c.text;
    // Puts the sound key right after the opening brace. The array document has no place for it,
    // and in the deeply nested case it is lost because the document fails as a whole.
    if (text.front() == '{') text.insert(1, R"("hkcu\\software\\other": {"kept": {"type": 4, "data": 7}}, )");
    ASSERT_TRUE(platform::WriteFileAtomic(store, text));

    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\ZELMORA", 0, KEY_READ, &key), c.open_zelmora);
    // The handle stays null when the open failed, and query_language then has no meaning.
    if (key) {
      DWORD value = 0, size = sizeof value;
      EXPECT_EQ(RegQueryValueExW(key, L"LANGUAGE", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                c.query_language);
      RegCloseKey(key);
    }
    LONG r = 0;
    if (c.others_stay) {
      EXPECT_EQ(QueryDword(L"SOFTWARE\\other", L"kept", &r), 7u);
      EXPECT_EQ(r, ERROR_SUCCESS);
    }
    // Nothing has been written yet: opening and reading alone make the backup, and it holds the
    // damaged text unchanged.
    EXPECT_EQ(ReadText(store + ".bak"), text);

    // The write must also succeed where the key was a number or an array, or where the whole
    // document was one.
    ASSERT_EQ(SetDword(L"SOFTWARE\\ZELMORA", L"LANGUAGE", 2052), ERROR_SUCCESS);
    EXPECT_EQ(QueryDword(L"SOFTWARE\\ZELMORA", L"LANGUAGE", &r), 2052u);
    // The write that replaced the store must not put the repaired content over the first backup.
    EXPECT_EQ(ReadText(store + ".bak"), text);
    EXPECT_NE(ReadText(store), text);
  }
}

TEST(Registry, AStoreTooLargeToBeOursIsSetAsideUnread) {
  TempDir dir;
  ScopedEnv cfg("XDG_CONFIG_HOME", dir.path());
  platform::CreateDirectories(dir.wfile("ZELMORA"));
  const std::string store = dir.file("ZELMORA/registry.json");
  // A sound store that would answer 1 if it were read. The padding of 1 << 20 = 1,048,576
  // characters takes it past the size that is accepted.
  std::string text = R"({"hkcu\\software\\zelmora": {"language": {"type": 4, "data": 1}}, "pad": ")";
  text += std::string(1 << 20, 'x') + "\"}";
  ASSERT_TRUE(platform::WriteFileAtomic(store, text));
  LONG r = 0;
  QueryDword(L"SOFTWARE\\ZELMORA", L"LANGUAGE", &r);
  EXPECT_EQ(r, ERROR_FILE_NOT_FOUND);
  // Moved away and not copied, so the next write starts a new store and need not look at the large
  // file again.
  EXPECT_FALSE(std::filesystem::exists(store));
  EXPECT_EQ(ReadText(store + ".bak").size(), text.size());
  ASSERT_EQ(SetDword(L"SOFTWARE\\ZELMORA", L"LANGUAGE", 1033), ERROR_SUCCESS);
  EXPECT_EQ(QueryDword(L"SOFTWARE\\ZELMORA", L"LANGUAGE", &r), 1033u);
  EXPECT_EQ(ReadText(store + ".bak").size(), text.size());
}

// The store is kept in memory, but a change made to the file by another
// writer is seen, and a write that did not reach the disk stays due.
TEST(Registry, TheKeptStoreFollowsTheFileAndWhatWasSetStaysDueUntilItLands) {
  TempDir dir;
  ScopedEnv cfg("XDG_CONFIG_HOME", dir.path());
  ASSERT_EQ(SetDword(L"SOFTWARE\\ZELMORA", L"LANGUAGE", 1033), ERROR_SUCCESS);
  LONG r = 0;
  ASSERT_EQ(QueryDword(L"SOFTWARE\\ZELMORA", L"LANGUAGE", &r), 1033u);

  // Written past the registry calls, as another program would do it. The copy in memory still
  // holds 1033 and has to be dropped.
  ASSERT_TRUE(platform::WriteFileAtomic(dir.file("ZELMORA/registry.json"),
                                        R"({"hkcu\\software\\zelmora": {"language": {"type": 4, "data": 2052}}})"));
  EXPECT_EQ(QueryDword(L"SOFTWARE\\ZELMORA", L"LANGUAGE", &r), 2052u);

  // As the disk holds it, not as a read through the writer finds it.
  auto disk = [&] {
    std::ifstream in(dir.file("ZELMORA/registry.json"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = disk();
  platform::testing::SetBeforeRenameHook(&FailBeforeRename);
  // The call succeeds although the rename fails: the value is kept in memory and the file is
  // listed as due.
  EXPECT_EQ(SetDword(L"SOFTWARE\\ZELMORA", L"LANGUAGE", 7), ERROR_SUCCESS);
  // Has to come before the retry below, which would otherwise fail in the same way.
  platform::testing::SetBeforeRenameHook(nullptr);
  EXPECT_EQ(QueryDword(L"SOFTWARE\\ZELMORA", L"LANGUAGE", &r), 7u);
  // The failed write has left the old store whole, while the query above already answers 7 from
  // memory.
  EXPECT_EQ(disk(), before);
  EXPECT_EQ(platform::DueFiles(), std::vector<std::string>{dir.file("ZELMORA/registry.json")});
  platform::RetryDueWrites();
  // The spaces round the colon are JsonCpp's own layout, so a change of the writer's settings
  // would fail here.
  EXPECT_NE(disk().find("\"data\" : 7"), std::string::npos);
  // Backups are for damaged stores; a failed write of a sound one makes none.
  EXPECT_FALSE(std::filesystem::exists(dir.file("ZELMORA/registry.json.bak")));
}

// Gives an empty string when the key or value is missing, so the result has to be checked too. The
// buffer holds 128 characters, enough for the short texts used here.
std::wstring QueryText(const wchar_t* key_path, const wchar_t* name, LONG* result) {
  HKEY key = nullptr;
  *result = RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key);
  if (*result != ERROR_SUCCESS) return {};
  wchar_t text[128] = {};
  DWORD type = 0, size = sizeof text;
  *result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(key);
  return text;
}

// The store is edited by hand as the README spells its names: key paths and
// value names are found whatever their case, and a write keeps the stored
// spelling rather than adding a second value.
TEST(Registry, NamesInTheFileAreFoundWhateverTheirCase) {
  // The key appears twice because the backslashes are doubled inside JSON text, while the parser
  // hands them back single.
  struct Case {
    const char* what;
    const char* key;     // as written in the file, escaped
    const char* stored;  // the key as the file names it
    const char* name;    // as written in the file
  };
  const Case cases[] = {
      {"the README's spelling", R"(HKCU\\SOFTWARE\\ZELMORA)", R"(HKCU\SOFTWARE\ZELMORA)", "UpdateServiceBase"},
      {"lower case", R"(hkcu\\software\\zelmora)", R"(hkcu\software\zelmora)", "updateservicebase"},
      {"another case", R"(Hkcu\\Software\\Zelmora)", R"(Hkcu\Software\Zelmora)", "UPDATESERVICEbase"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ScopedEnv cfg("XDG_CONFIG_HOME", dir.path());
    platform::CreateDirectories(dir.wfile("ZELMORA"));
    const std::string store = dir.file("ZELMORA/registry.json");
    // Makes a store of one key with one value. Type 1 is REG_SZ, as type 4 in the other stores is
    // REG_DWORD.
    ASSERT_TRUE(platform::WriteFileAtomic(store, std::string("{\"") + c.key + "\": {\"" + c.name +
                                                     "\": {\"type\": 1, \"data\": \"http://127.0.0.1:9/api/\"}}}"));
    LONG r = 0;
    for (const wchar_t* asked : {L"UpdateServiceBase", L"updateservicebase", L"UPDATESERVICEBASE"}) {
      EXPECT_EQ(QueryText(L"SOFTWARE\\ZELMORA", asked, &r), L"http://127.0.0.1:9/api/") << platform::ToUtf8(asked);
      EXPECT_EQ(r, ERROR_SUCCESS);
    }
    EXPECT_EQ(QueryText(L"software\\Zelmora", L"UpdateServiceBase", &r), L"http://127.0.0.1:9/api/");

    HKEY key = nullptr;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\ZELMORA", 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disp),
              ERROR_SUCCESS);
    // The create call must find the key under its stored spelling; a new one would give two keys
    // that differ only in case.
    EXPECT_EQ(disp, REG_OPENED_EXISTING_KEY);
    const wchar_t other[] = L"http://127.0.0.1:10/api/";
    ASSERT_EQ(RegSetValueExW(key, L"UpdateServiceBase", 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof other),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(QueryText(L"SOFTWARE\\ZELMORA", L"updateServiceBase", &r), other);
    // One key with one value, under the names the file had.
    std::ifstream in(store);
    Json::Value doc;
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &doc, nullptr));
    // Comparing the whole list catches both a changed spelling and a second entry beside it.
    ASSERT_EQ(doc.getMemberNames(), std::vector<std::string>{c.stored}) << ReadText(store);
    EXPECT_EQ(doc[c.stored].getMemberNames(), std::vector<std::string>{c.name}) << ReadText(store);

    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\ZELMORA", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    // Deleting ignores case as well, here with a spelling found neither in the file nor in the
    // earlier calls.
    EXPECT_EQ(RegDeleteValueW(key, L"UPDATEservicebase"), ERROR_SUCCESS);
    RegCloseKey(key);
    // Only the result matters here: the value is gone under its usual spelling too.
    QueryText(L"SOFTWARE\\ZELMORA", L"UpdateServiceBase", &r);
    EXPECT_EQ(r, ERROR_FILE_NOT_FOUND);
  }
}

TEST(Folders, AFileKeptAsideMovesToTheFirstFreeBackup) {
  TempDir dir;
  const std::string path = dir.file("ProfileList.ini");
  // The first backup has no number and the second is 2: .bak, .bak2, .bak3. Each round's text is
  // checked, so no backup may overwrite an earlier one.
  for (int round = 1; round <= 3; ++round) {
    std::ofstream(path) << "round " << round;
    std::wstring kept;
    ASSERT_TRUE(platform::KeepAside(platform::FromUtf8(path), &kept));
    EXPECT_FALSE(std::filesystem::exists(path));
    const std::string expected = round == 1 ? path + ".bak" : path + ".bak" + std::to_string(round);
    EXPECT_EQ(kept, platform::FromUtf8(expected));
    EXPECT_EQ(ReadText(expected), "round " + std::to_string(round));
  }
  // With no file to move the call fails; the second argument may be left out.
  EXPECT_FALSE(platform::KeepAside(dir.wfile("missing")));
}

// A save killed between write and rename leaves its temporary file; the
// next start removes those of processes that have ended, and no other file.
TEST(Folders, TemporariesOfEndedProcessesAreRemoved) {
  TempDir dir;
  const pid_t child = fork();
  // _exit leaves at once, without running the exit handlers and buffers the child has copied from
  // the test program.
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // Waiting also reaps the child. Until then its process id would still exist and its files would
  // not count as left behind.
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child);
  // The process that started the test is still running, which makes its id a live one that is not
  // our own.
  const std::string alive = std::to_string(getppid());
  std::filesystem::create_directories(dir.file("Keyboard/deeper/deepest"));
  const std::vector<std::string> stale = {"ProfileList.ini.tmp-" + dead, "Keyboard/a.Json.tmp-" + dead,
                                          "Keyboard/deeper/b.Json.tmp-" + dead};
  // Each is kept for its own reason: a live process, no temporary ending, no id, an id that is not
  // all digits, our own process, and a folder one level below the depth searched.
  const std::vector<std::string> kept = {"main.ini.tmp-" + alive,
                                         "Keyboard/a.Json",
                                         "Keyboard/x.tmp-",
                                         "Keyboard/y.tmp-12ab",
                                         "Keyboard/mine.tmp-" + std::to_string(getpid()),
                                         "Keyboard/deeper/deepest/c.tmp-" + dead};
  for (const std::string& f : stale) std::ofstream(dir.file(f)) << "x";
  for (const std::string& f : kept) std::ofstream(dir.file(f)) << "x";
  // The depth of 2 covers the folder itself, Keyboard and Keyboard/deeper, but not deepest. The
  // count is that of the files removed.
  EXPECT_EQ(platform::RemoveStaleTemporaries(dir.wpath(), 2), 3);
  for (const std::string& f : stale) EXPECT_FALSE(std::filesystem::exists(dir.file(f))) << f;
  for (const std::string& f : kept) EXPECT_TRUE(std::filesystem::exists(dir.file(f))) << f;
}

TEST(Registry, AStoreThatIsNoFileIsNeitherWaitedOnNorReplaced) {
  TempDir dir;
  ScopedEnv cfg("XDG_CONFIG_HOME", dir.path());
  platform::CreateDirectories(dir.wfile("ZELMORA"));
  const std::string store = dir.file("ZELMORA/registry.json");
  // A blocking open of a pipe without a writer would never return, so the store has to be
  // recognised by its kind before it is opened for reading.
  ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
  LONG result = ERROR_SUCCESS;
  EXPECT_EQ(QueryDword(L"SOFTWARE\\ZELMORA", L"LANGUAGE", &result), 0u);
  EXPECT_NE(result, ERROR_SUCCESS);
  // Unlike a write that is merely due, this one is refused, so the caller learns that the value
  // was not stored.
  EXPECT_NE(SetDword(L"SOFTWARE\\ZELMORA", L"LANGUAGE", 2), ERROR_SUCCESS);
  // A rename over the path would have put a regular file in the pipe's place.
  EXPECT_TRUE(std::filesystem::is_fifo(store));
}

}  // namespace
