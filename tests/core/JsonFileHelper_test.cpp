#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/JsonFileHelper.h"
#include "core/JsonFileMemo.h"
#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "platform/sync/clock.h"
#include "tests/support/temp_dir.h"

using DuiLib::CDuiString;

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(JsonFileHelper, TimeStampIdUsesTheLocalClock) {
  platform::FakeClock clock;
  clock.SetLocalTime(SYSTEMTIME{2021, 3, 5, 5, 14, 7, 9, 42});
  platform::SetClock(&clock);
  EXPECT_EQ(CJsonFileHelper().MakeTimeStampId(), "2021_03_05_14_07_09_042");
  platform::SetClock(nullptr);
}

TEST(JsonFileHelper, MissingEmptyAndBrokenFilesReadAsNull) {
  TempDir dir;
  std::ofstream(dir.file("empty.Json"));
  std::ofstream(dir.file("brace.Json")) << "{";
  std::ofstream(dir.file("obj.Json")) << "{}";
  CJsonFileHelper h;
  EXPECT_TRUE(h.LoadJsonFile(dir.wfile("missing.Json")).isNull());
  EXPECT_TRUE(h.LoadJsonFile(dir.wfile("empty.Json")).isNull());
  EXPECT_TRUE(h.LoadJsonFile(dir.wfile("brace.Json")).isNull());
  Json::Value obj = h.LoadJsonFile(dir.wfile("obj.Json"));
  EXPECT_TRUE(obj.isObject());
  EXPECT_EQ(obj.size(), 0u);
  EXPECT_TRUE(h.LoadJsonFile(dir.wpath()).isNull());  // a folder has no file size
}

// Each kind of file has a ceiling; past it the file is not read at all, and
// what stands in a file's place is told apart so callers know what to keep.
TEST(JsonFileHelper, FilesPastTheirKindsLimitOrNotFilesAtAllReadAsNullAndSaySo) {
  TempDir dir;
  struct Kind {
    const char* name;
    std::size_t limit;
  } kinds[] = {{"ProfileList.ini", 256u << 10}, {"macro.config", 256u << 10},    {"drumo_macro.config", 256u << 10},
               {"AudioFile.json", 256u << 10},  {"ShootData_0.Shoot", 1u << 20}, {"2024_01.mac", 4u << 20},
               {"2024_01.Json", 2u << 20},      {"keyboard.Json", 2u << 20},     {"registry.json", 2u << 20},
               {"drumo_light.config", 8u << 20}};
  CJsonFileHelper h;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(CJsonFileHelper::SizeLimit(dir.wfile(k.name)), k.limit);
    // A document of blanks and braces exactly at the limit is read; one byte more is not.
    std::string text = "{}" + std::string(k.limit - 2, ' ');
    std::ofstream(dir.file(k.name), std::ios::binary) << text;
    JsonFileState state = JsonFileState::kMissing;
    EXPECT_TRUE(h.LoadJsonFile(dir.wfile(k.name), &state).isObject());
    EXPECT_EQ(state, JsonFileState::kParsed);
    std::ofstream(dir.file(k.name), std::ios::binary | std::ios::app) << " ";
    EXPECT_TRUE(h.LoadJsonFile(dir.wfile(k.name), &state).isNull());
    EXPECT_EQ(state, JsonFileState::kTooLarge);
  }
  ASSERT_EQ(mkfifo(dir.file("pipe.Json").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.file("zero.Json"));
  std::ofstream(dir.file("blank.Json")) << " \r\n ";
  std::ofstream(dir.file("broken.Json")) << "{\"a\": ";
  // Text after a zero byte is not read, but it is no empty file: a rewrite would lose it.
  std::ofstream(dir.file("nul.Json"), std::ios::binary) << std::string("\0\0{\"a\": 1}", 10);
  std::ofstream(dir.file("zeros.Json"), std::ios::binary) << std::string(64, '\0');
  std::ofstream(dir.file("blank_nul.Json"), std::ios::binary) << std::string(" \n\0x", 4);
  std::ofstream(dir.file("null_nul.Json"), std::ios::binary) << std::string("null\0x", 6);
  const std::pair<const char*, JsonFileState> states[] = {
      {"pipe.Json", JsonFileState::kUnreadable},     {"zero.Json", JsonFileState::kUnreadable},
      {"missing.Json", JsonFileState::kMissing},     {"blank.Json", JsonFileState::kEmpty},
      {"broken.Json", JsonFileState::kUnparsable},   {"nul.Json", JsonFileState::kUnparsable},
      {"zeros.Json", JsonFileState::kUnparsable},    {"blank_nul.Json", JsonFileState::kUnparsable},
      {"null_nul.Json", JsonFileState::kUnparsable},
  };
  for (const auto& [name, expected] : states) {
    JsonFileState state = JsonFileState::kParsed;
    EXPECT_TRUE(h.LoadJsonFile(dir.wfile(name), &state).isNull()) << name;
    EXPECT_EQ(state, expected) << name;
  }
  EXPECT_TRUE(h.readjsonFile(dir.wfile("pipe.Json")).empty());
}

TEST(JsonFileHelper, StyledTextWithCrLfRoundTrips) {
  TempDir dir;
  Json::Value v;
  v["Device"][0]["LightInfo"]["Mode"] = 3;
  v["name"] = "键盘 ภาษาไทย";
  v["list"].append(1);
  v["list"].append(2);
  CJsonFileHelper h;
  std::wstring path = dir.wpath() + L"\\p.Json";  // the program's own separator
  ASSERT_EQ(h.WriteJsonFile(path, v), 1);
  std::string bytes = ReadBytes(dir.file("p.Json"));
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  EXPECT_NE(bytes.substr(bytes.size() - 4, 2), "\r\n");
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      EXPECT_EQ(bytes[i - 1], '\r');
    }
  }
  EXPECT_NE(bytes.find("   \"Device\""), std::string::npos);  // three blanks per level
  EXPECT_NE(bytes.find("键盘"), std::string::npos);           // UTF-8, not escaped
  EXPECT_EQ(h.LoadJsonFile(path), v);
}

Json::Value Parse(const std::string& text) {
  Json::CharReaderBuilder b;
  b["collectComments"] = true;
  std::string errors;
  Json::Value v;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(b, in, &v, &errors)) << errors;
  return v;
}

// The files keep the styled layout byte for byte: a short array on one line,
// an array of objects and a long one a line per element, an empty container
// inline, UTF-8 text as it is, CR LF line ends and one at the end.
TEST(JsonFileHelper, StyledTextHasTheFilesLayoutByteForByte) {
  const Json::Value doc = Parse(R"({"Device": [{"A": [1, 2, 3], "E": [], "O": {}, "N": null, "B": true,
      "KeyList": [{"Assignment": 1}, {"Assignment": -2}], "MacroName": "宏 \"1\"\u0001",
      "Long": [1111111111, 2222222222, 3333333333, 4444444444, 5555555555, 6666666666, 7777777777]}],
      "Version": 64})");
  const std::string expected =
      "{\r\n"
      "   \"Device\" : [\r\n"
      "      {\r\n"
      "         \"A\" : [ 1, 2, 3 ],\r\n"
      "         \"B\" : true,\r\n"
      "         \"E\" : [],\r\n"
      "         \"KeyList\" : [\r\n"
      "            {\r\n"
      "               \"Assignment\" : 1\r\n"
      "            },\r\n"
      "            {\r\n"
      "               \"Assignment\" : -2\r\n"
      "            }\r\n"
      "         ],\r\n"
      "         \"Long\" : [\r\n"
      "            1111111111,\r\n"
      "            2222222222,\r\n"
      "            3333333333,\r\n"
      "            4444444444,\r\n"
      "            5555555555,\r\n"
      "            6666666666,\r\n"
      "            7777777777\r\n"
      "         ],\r\n"
      "         \"MacroName\" : \"宏 \\\"1\\\"\\u0001\",\r\n"
      "         \"N\" : null,\r\n"
      "         \"O\" : {}\r\n"
      "      }\r\n"
      "   ],\r\n"
      "   \"Version\" : 64\r\n"
      "}\r\n";
  EXPECT_EQ(CJsonFileHelper::StyledText(doc), expected);
}

// Where strings are plain ASCII the layout is jsoncpp's styled writer's own.
TEST(JsonFileHelper, StyledTextMatchesTheStyledWriterOnAsciiDocuments) {
  const char* docs[] = {
      "null",
      "[]",
      "[1, 2.5, \"x\", false, null, {}, []]",
      "[[1], [], {\"a\": 1}]",
      "[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25]",
      "[\"a long text that goes on\", \"and on past the margin of the line\", \"here\"]",
      "{\"a\": {\"b\": {\"c\": [1, 2]}}, \"d\": \"tab\\there\"}",
      "// a comment before\n{\"a\": 1, // after a\n \"b\": [1, /* in */ 2]}",
  };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  Json::StyledWriter reference;
#pragma GCC diagnostic pop
  for (const char* text : docs) {
    const Json::Value doc = Parse(text);
    std::string want;
    for (char c : reference.write(doc)) {
      if (c == '\n') want += '\r';
      want += c;
    }
    EXPECT_EQ(CJsonFileHelper::StyledText(doc), want) << text;
  }
}

// Found by fuzzing: a comment after a value that ended in blanks let the
// next member follow on its line, inside the comment, so the file read back
// had lost that member.
TEST(JsonFileHelper, StyledTextKeepsEveryMemberAfterAComment) {
  const char* docs[] = {
      "{\"a\": 1, // note  \n \"b\": 2, \"c\": [3]}",
      "{\"a\": {\"x\": 1,\t //\t\n \"y\": 2}, \"b\": 2}",
      "[1, /* a */ 2,   // two  \n 3]",
  };
  for (const char* text : docs) {
    const Json::Value doc = Parse(text);
    ASSERT_FALSE(doc.isNull()) << text;
    EXPECT_EQ(Parse(CJsonFileHelper::StyledText(doc)), doc) << text << "\nwritten as\n"
                                                            << CJsonFileHelper::StyledText(doc);
  }
}

// A write the disk refuses keeps the old file and stays due: a read meanwhile
// finds the new content, and the next try lands it.
TEST(JsonFileHelper, AFailedWriteKeepsTheOldFileAndLandsLater) {
  TempDir dir;
  ScopedEnv data{"XDG_DATA_HOME", dir.file("")};
  CJsonFileHelper h;
  EXPECT_EQ(h.WriteJsonFile(L"", Json::Value(1)), 0);
  ASSERT_EQ(h.WriteJsonFile(dir.wfile("x.Json"), Json::Value("old")), 1);
  platform::testing::SetBeforeRenameHook([](const std::string&) { return false; });
  EXPECT_EQ(h.WriteJsonFile(dir.wfile("x.Json"), Json::Value("new")), 1);
  platform::testing::SetBeforeRenameHook(nullptr);
  EXPECT_NE(ReadBytes(dir.file("x.Json")).find("old"), std::string::npos);
  EXPECT_EQ(h.LoadJsonFile(dir.wfile("x.Json")), Json::Value("new"));
  EXPECT_EQ(platform::DueFiles(), std::vector<std::string>{dir.file("x.Json")});
  platform::RetryDueWrites();
  EXPECT_TRUE(platform::DueFiles().empty());
  EXPECT_NE(ReadBytes(dir.file("x.Json")).find("new"), std::string::npos);
}

TEST(JsonFileHelper, FileTitleDropsFolderAndExtension) {
  CJsonFileHelper h;
  EXPECT_EQ(h.FileTitle(L"C:\\x\\abc.Json"), CDuiString(L"abc"));
  EXPECT_EQ(h.FileTitle(L"/a/b/ShootData_0.Shoot"), CDuiString(L"ShootData_0"));
  EXPECT_EQ(h.FileTitle(L"plain"), CDuiString(L"plain"));
  EXPECT_EQ(h.FileTitle(L"a.b.c"), CDuiString(L"a.b"));
}

TEST(JsonFileHelper, ZeroByteEndsTheText) {
  TempDir dir;
  std::ofstream(dir.file("z.Json"), std::ios::binary) << std::string("{\"a\":1}\0garbage", 15);
  EXPECT_EQ(CJsonFileHelper().LoadJsonFile(dir.wfile("z.Json"))["a"].asInt(), 1);
}

// A file is read again whenever it changed since it was last read or
// written here, however the change was made; otherwise the copy answers.
TEST(JsonFileMemo, ReadsAgainWhatChangedSince) {
  TempDir dir;
  const std::string file = dir.file("p.Json");
  const std::wstring path = dir.wfile("p.Json");
  auto replace = [&](const std::string& text) { ASSERT_TRUE(platform::WriteFileAtomic(file, text)); };
  auto inPlace = [&](const std::string& text) { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; };
  CJsonFileMemo memo;
  auto writeHere = [&](int a) {
    Json::Value doc(Json::objectValue);
    doc["a"] = a;
    ASSERT_EQ(memo.Write(path, doc), 1);
  };
  const struct {
    const char* how;
    std::function<void()> change;
    int a;  // what "a" then reads; 0 when there is no file
  } cases[] = {
      {"replaced", [&] { replace(R"({"a": 2})"); }, 2},
      {"rewritten in place, longer", [&] { inPlace(R"({"a": 333})"); }, 333},
      {"written here", [&] { writeHere(4); }, 4},
      {"replaced after a write here", [&] { replace(R"({"a": 5})"); }, 5},
      {"removed", [&] { std::filesystem::remove(file); }, 0},
      {"back again", [&] { replace(R"({"a": 6})"); }, 6},
  };
  replace(R"({"a": 1})");
  EXPECT_EQ(memo.Load(path)["a"].asInt(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    c.change();
    EXPECT_EQ(memo.Load(path)["a"].asInt(), c.a);
  }
  JsonFileState state = JsonFileState::kParsed;
  std::filesystem::remove(file);
  EXPECT_TRUE(memo.Load(path, &state).isNull());
  EXPECT_EQ(state, JsonFileState::kMissing);
}

std::vector<std::string> g_stats;
void SeeStat(const std::string& path) { g_stats.push_back(path); }

// In the watched folder a change made here takes what was read or written
// before, without a look at the disk (which a slow disk would hold behind the
// writer's own write); a change the watch tells, or a save of the file by any
// other part of the program, is read again.
TEST(JsonFileMemo, InTheWatchedFolderLooksAtTheDiskOnlyAfterAToldChange) {
  TempDir dir;
  const std::string file = dir.file("p.Json");
  const std::wstring path = dir.wfile("p.Json");
  ASSERT_TRUE(platform::WriteFileAtomic(file, R"({"a": 1})"));
  platform::SetWatchedFolder(dir.path());
  CJsonFileMemo memo;
  auto load = [&] {
    g_stats.clear();
    platform::testing::SetStampHook(SeeStat);
    const int a = memo.Load(path)["a"].asInt();
    platform::testing::SetStampHook(nullptr);
    return a;
  };
  EXPECT_EQ(load(), 1);
  EXPECT_EQ(load(), 1);
  EXPECT_TRUE(g_stats.empty()) << "a file read before was looked at again";
  Json::Value doc(Json::objectValue);
  doc["a"] = 2;
  ASSERT_EQ(memo.Write(path, doc), 1);
  ASSERT_TRUE(platform::testing::WaitForWrites());
  EXPECT_EQ(load(), 2);
  EXPECT_TRUE(g_stats.empty()) << "a landed write of ours was looked at again";

  // Another program's edit, told by the watch.
  ASSERT_TRUE(platform::WriteFileAtomic(file, R"({"a": 3})"));
  platform::NoteOutsideChange();
  EXPECT_EQ(load(), 3);
  // A save of the file handed over elsewhere in the program.
  platform::WriteFileLater(file, R"({"a": 4})");
  ASSERT_TRUE(platform::testing::WaitForWrites());
  EXPECT_EQ(load(), 4);
  EXPECT_EQ(load(), 4);
  EXPECT_TRUE(g_stats.empty());

  // Unwatched, an untold edit is still seen.
  platform::SetWatchedFolder({});
  ASSERT_TRUE(platform::WriteFileAtomic(file, R"({"a": 5})"));
  EXPECT_EQ(load(), 5);
}

}  // namespace
