// Private fonts: a font file beside the program is added for this process
// and its family can be named; other files are refused.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/gtk/fonts.h"
#include "platform/text.h"

namespace {

const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(PrivateFonts, AFontFileIsAddedForThisProcessAndCanBeRemoved) {
  if (!std::filesystem::exists(kSystemFont)) GTEST_SKIP() << "no font file to copy";
  auto dir = std::filesystem::temp_directory_path() / ("fonts." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Font");
  std::filesystem::copy_file(kSystemFont, dir / "Font" / "Brakken-Regular.otf");
  std::ofstream(dir / "Font" / "broken.ttf") << "not a font";
  // The program writes paths with backslashes.
  std::wstring font = platform::FromUtf8(dir.string()) + L"\\Font\\Brakken-Regular.otf";

  EXPECT_TRUE(platform::AddPrivateFontFile(font));
  auto families = platform::PrivateFontFamilies();
  EXPECT_NE(std::find(families.begin(), families.end(), L"DejaVu Sans"), families.end());
  EXPECT_TRUE(platform::AddPrivateFontFile(font));  // twice is once

  EXPECT_FALSE(platform::AddPrivateFontFile(platform::FromUtf8((dir / "Font" / "broken.ttf").string())));
  EXPECT_FALSE(platform::AddPrivateFontFile(platform::FromUtf8((dir / "Font" / "missing.ttf").string())));

  EXPECT_TRUE(platform::RemovePrivateFontFile(font));
  EXPECT_TRUE(platform::PrivateFontFamilies().empty());
  EXPECT_FALSE(platform::RemovePrivateFontFile(font));
  std::filesystem::remove_all(dir);
}

}  // namespace
