// The profile-file writer: new files, replaced and removed keys and
// sections, case rules, and a write that cannot happen.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/shell/ini.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ProfileFile, WritesKeysIntoTheirSections) {
  TempDir dir;
  const std::wstring file = dir.wfile("main.ini");
  struct Step {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
    const char* after;
  } steps[] = {
      {L"SKINIMAGE", L"FLAGS", L"1", "[SKINIMAGE]\r\nFLAGS=1\r\n"},
      {L"SKINIMAGE", L"IMAGE", L"a b/c.png", "[SKINIMAGE]\r\nFLAGS=1\r\nIMAGE=a b/c.png\r\n"},
      {L"skinimage", L"flags", L"0", "[SKINIMAGE]\r\nflags=0\r\nIMAGE=a b/c.png\r\n"},
      {L"OTHER", L"K", L"v", "[SKINIMAGE]\r\nflags=0\r\nIMAGE=a b/c.png\r\n[OTHER]\r\nK=v\r\n"},
      {L"SKINIMAGE", L"IMAGE", nullptr, "[SKINIMAGE]\r\nflags=0\r\n[OTHER]\r\nK=v\r\n"},
      {L"SKINIMAGE", nullptr, nullptr, "[OTHER]\r\nK=v\r\n"},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(WritePrivateProfileStringW(s.section, s.key, s.value, file.c_str()));
    EXPECT_EQ(Read(dir.file("main.ini")), s.after);
  }
}

TEST(ProfileFile, KeepsWhatItDoesNotTouch) {
  TempDir dir;
  Write(dir.file("main.ini"), "; note\n[A]\nx = 1\n\n[SKINIMAGE]\nIMAGE=old\nFLAGS=1\n[B]\ny=2\n");
  EXPECT_TRUE(WritePrivateProfileStringW(L"SKINIMAGE", L"IMAGE", L"new", dir.wfile("main.ini").c_str()));
  EXPECT_EQ(Read(dir.file("main.ini")),
            "; note\r\n[A]\r\nx = 1\r\n\r\n[SKINIMAGE]\r\nIMAGE=new\r\nFLAGS=1\r\n[B]\r\ny=2\r\n");
}

TEST(ProfileFile, AFileThatCannotBeWrittenIsReported) {
  TempDir dir;
  EXPECT_FALSE(WritePrivateProfileStringW(L"S", L"K", L"v", dir.wfile("missing/main.ini").c_str()));
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, L"K", L"v", dir.wfile("main.ini").c_str()));
}

}  // namespace
