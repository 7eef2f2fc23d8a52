// Private fonts: a font file beside the program is added for this process
// and its family can be named; other files are refused.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <iterator>

#include "platform/gtk/fonts.h"
#include "platform/shell/folders.h"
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

// Every language the program offers can be read: some installed font draws
// each character of its language file and of the language list, so no text
// falls back to empty boxes.
TEST(PrivateFonts, EveryLanguagesTextsHaveGlyphs) {
  const std::filesystem::path program = platform::ToUtf8(platform::ProgramFolder());
  std::vector<std::filesystem::path> files = {program / "DefaultData" / "Language.config"};
  for (const auto& entry : std::filesystem::directory_iterator(program / "skin"))
    if (entry.path().filename().string().rfind("lan_", 0) == 0) files.push_back(entry.path());
  ASSERT_GE(files.size(), 3u);

  FcPattern* any = FcPatternCreate();
  FcObjectSet* only = FcObjectSetBuild(FC_CHARSET, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, any, only);
  FcCharSet* drawn = FcCharSetCreate();
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcCharSet* set = nullptr;
    if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &set) == FcResultMatch) FcCharSetMerge(drawn, set, nullptr);
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::wstring text = platform::FromUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_FALSE(text.empty()) << file;
    int missing = 0;
    for (wchar_t c : text) {
      if (c < 0x20 || FcCharSetHasChar(drawn, static_cast<FcChar32>(c))) continue;
      if (++missing <= 3) ADD_FAILURE() << file.filename() << ": no font draws U+" << std::hex << int(c);
    }
  }
  FcCharSetDestroy(drawn);
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(only);
  FcPatternDestroy(any);
}

}  // namespace
