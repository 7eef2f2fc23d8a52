#include <gtest/gtest.h>

#include <fstream>

#include "core/JsonFileHelper.h"
#include "platform/shell/folders.h"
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

TEST(JsonFileHelper, FailedWriteIsReportedAndKeepsTheOldFile) {
  TempDir dir;
  CJsonFileHelper h;
  EXPECT_EQ(h.WriteJsonFile(dir.wfile("no/such/folder/x.Json"), Json::Value(1)), 0);
  ASSERT_EQ(h.WriteJsonFile(dir.wfile("x.Json"), Json::Value("old")), 1);
  platform::testing::SetBeforeRenameHook([](const std::string&) { return false; });
  EXPECT_EQ(h.WriteJsonFile(dir.wfile("x.Json"), Json::Value("new")), 0);
  platform::testing::SetBeforeRenameHook(nullptr);
  EXPECT_EQ(h.LoadJsonFile(dir.wfile("x.Json")), Json::Value("old"));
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

}  // namespace
