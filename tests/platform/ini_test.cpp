// The profile-file writer: new files, replaced and removed keys and
// sections, case rules, and a write that cannot happen.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/shell/ini.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives WritePrivateProfileStringW and GetPrivateProfileStringW against real files in a temporary
// folder and compares the whole file, or the text read back, with what is expected. Write lays
// down the input in binary mode, so a CRLF that appears in the result is the profile writer's
// doing. Get passes "none" as the default, so a value that was not found shows as that word. Tests
// share no files, but the steps inside one build on what the earlier steps left.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ProfileFile, WritesKeysIntoTheirSections) {
  TempDir dir;
  const std::wstring file = dir.wfile("main.ini");
  struct Step {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* value;
    // The whole file after the step, so each row depends on the rows above it. The third finds
    // FLAGS whatever the case and replaces it in place: the key takes the new spelling, the
    // section header keeps its old one.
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
    // A null value removes one key; a null key removes the section with its header.
    EXPECT_TRUE(WritePrivateProfileStringW(s.section, s.key, s.value, file.c_str()));
    EXPECT_EQ(ReadWhole(dir.file("main.ini")), s.after);
  }
}

TEST(ProfileFile, KeepsWhatItDoesNotTouch) {
  TempDir dir;
  // Bare LF endings all come back as CRLF, while the note, the blank line and the spaces in "x =
  // 1" survive.
  Write(dir.file("main.ini"), "; note\n[A]\nx = 1\n\n[SKINIMAGE]\nIMAGE=old\nFLAGS=1\n[B]\ny=2\n");
  EXPECT_TRUE(WritePrivateProfileStringW(L"SKINIMAGE", L"IMAGE", L"new", dir.wfile("main.ini").c_str()));
  EXPECT_EQ(ReadWhole(dir.file("main.ini")),
            "; note\r\n[A]\r\nx = 1\r\n\r\n[SKINIMAGE]\r\nIMAGE=new\r\nFLAGS=1\r\n[B]\r\ny=2\r\n");
}

TEST(ProfileFile, AFileThatCannotBeWrittenIsLeftAlone) {
  TempDir dir;
  // Handed to the writer, which tells why it failed (the status line says it).
  EXPECT_TRUE(WritePrivateProfileStringW(L"S", L"K", L"v", dir.wfile("missing/main.ini").c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  // Without a section there is nothing to hand over, so this fails at once.
  EXPECT_FALSE(WritePrivateProfileStringW(nullptr, L"K", L"v", dir.wfile("main.ini").c_str()));
}

}  // namespace

namespace {

std::wstring Get(const wchar_t* section, const wchar_t* key, const std::wstring& file) {
  wchar_t out[64] = {};
  GetPrivateProfileStringW(section, key, L"none", out, 64, file.c_str());
  return out;
}

TEST(ProfileFile, ReadsBackWhatWasWrittenAndTheDefaultOtherwise) {
  TempDir dir;
  const std::wstring file = dir.wfile("main.ini");
  EXPECT_EQ(Get(L"SKINIMAGE", L"IMAGE", file), L"none");
  // IMAGE under [other] comes first, so a search that ignored sections would return "wrong".
  // Spaces inside the brackets and around key and value are dropped.
  Write(dir.file("main.ini"), "; note\n[other]\nIMAGE=wrong\n[ skinimage ]\n flags = 1 \nIMAGE=common/a b.png\r\n");
  EXPECT_EQ(Get(L"SKINIMAGE", L"FLAGS", file), L"1");
  EXPECT_EQ(Get(L"SKINIMAGE", L"IMAGE", file), L"common/a b.png");
  EXPECT_EQ(Get(L"SKINIMAGE", L"MISSING", file), L"none");
  EXPECT_EQ(Get(L"NOSECTION", L"IMAGE", file), L"none");
  // Room for three characters and the terminator; the returned 3 leaves the terminator out.
  wchar_t small[4];
  EXPECT_EQ(GetPrivateProfileStringW(L"SKINIMAGE", L"IMAGE", L"", small, 4, file.c_str()), 3u);
  EXPECT_EQ(std::wstring(small), L"com");
}

// A settings file that is no file (a pipe) is neither waited on nor replaced;
// one far too large for settings is kept aside before it is rewritten.
TEST(ProfileFile, APipeOrAHugeFileInItsPlaceIsHandledWithoutWaiting) {
  TempDir dir;
  const std::wstring pipe = dir.wfile("pipe.ini");
  ASSERT_EQ(mkfifo(dir.file("pipe.ini").c_str(), 0600), 0);
  // An ordinary open for reading would block here, as no one has the pipe open for writing.
  EXPECT_EQ(Get(L"SKINIMAGE", L"FLAGS", pipe), L"none");
  EXPECT_FALSE(WritePrivateProfileStringW(L"SKINIMAGE", L"FLAGS", L"1", pipe.c_str()));
  EXPECT_TRUE(std::filesystem::is_fifo(dir.file("pipe.ini")));

  // Twenty bytes over the limit. The key stands before the filler, so "none" shows that not even
  // the start is used.
  const std::string huge = "[SKINIMAGE]\nFLAGS=1\n" + std::string(platform::kMaxIniBytes, ';');
  Write(dir.file("big.ini"), huge);
  EXPECT_EQ(Get(L"SKINIMAGE", L"FLAGS", dir.wfile("big.ini")), L"none");
  EXPECT_TRUE(WritePrivateProfileStringW(L"SKINIMAGE", L"FLAGS", L"0", dir.wfile("big.ini").c_str()));
  EXPECT_EQ(ReadWhole(dir.file("big.ini")), "[SKINIMAGE]\r\nFLAGS=0\r\n");
  EXPECT_EQ(ReadWhole(dir.file("big.ini.bak")), huge);
}

}  // namespace
