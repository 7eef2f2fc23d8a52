// The saved language and the font table: which entry of the language list
// the registry names, and which language changes rebuild the fonts; a
// language change relabels the texts the pages put together themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dui/UIResourceManager.h"
#include "platform/shell/folders.h"
#include "platform/shell/registry.h"
#include "platform/text.h"
#include "tests/shell/ShellFixture.h"

namespace fs = std::filesystem;

namespace {

// Chinese characters (not the arrows and marks English texts use too).
bool HasChinese(const std::wstring& s) {
  for (wchar_t c : s) {
    if (c >= 0x4E00 && c <= 0x9FFF) return true;
  }
  return false;
}

// A program folder like the real one whose language list has sixteen
// entries: index 3 holds the id 520, the others 1000 + index.
std::string ProgramFolderWithSixteenLanguages(const TempDir& dir) {
  const fs::path real = platform::ToUtf8(platform::ProgramFolder());
  const fs::path root = fs::path(dir.path()) / "program";
  fs::create_directories(root / "DefaultData");
  for (const auto& e : fs::directory_iterator(real)) {
    if (e.path().filename() != "DefaultData") fs::create_symlink(e.path(), root / e.path().filename());
  }
  for (const auto& e : fs::directory_iterator(real / "DefaultData")) {
    if (e.path().filename() != "Language.config")
      fs::create_symlink(e.path(), root / "DefaultData" / e.path().filename());
  }
  std::ofstream out(root / "DefaultData" / "Language.config");
  out << R"({"Language":[)";
  for (int i = 0; i < 16; ++i) {
    const bool cn = i % 2 == 1;
    out << (i ? "," : "") << R"({"Language_ID":)" << (i == 3 ? 520 : 1000 + i) << R"(,"Language_name":")"
        << (cn ? "cn" : "en") << R"(","Language_file":")" << (cn ? "lan_cn.xml" : "lan_en.xml")
        << R"(","Language_text":"L)" << i << R"("})";
  }
  out << "]}";
  return root.string();
}

class SavedLanguage : public shelltest::MainWindow {
 protected:
  void TearDown() override {
    MainWindow::TearDown();
    DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  }
  void SetSaved(const DWORD* id) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\ZELMORA", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (id) {
      RegSetValueExW(key, L"LANGUAGE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(id), sizeof(*id));
    } else {
      RegDeleteValueW(key, L"LANGUAGE");
    }
    RegCloseKey(key);
  }
  // Whether applying the index rebuilt the font table: a font taken away
  // beforehand is back only after a rebuild (a missing id gives the plain
  // default font; font 50 is the table's only bold one).
  bool Rebuilds(int index) {
    main->GetPaintManager().RemoveFont(50, true);
    main->SetLanguage(index);
    return main->GetPaintManager().GetFontInfo(50)->bBold;
  }

  ScopedEnv program{"ZELMORA_PROGRAM_DIR", ProgramFolderWithSixteenLanguages(dir)};
};

TEST_F(SavedLanguage, TheRegistryNamesTheEntryByItsId) {
  // Without the product key nothing is remembered: the first entry.
  fs::remove(fs::path(dir.file("config")) / "ZELMORA" / "registry.json");
  EXPECT_EQ(main->LoadLanguageIndex(), 0);

  const DWORD five = 1005, unknown = 4242;
  const struct {
    const DWORD* saved;
    int index;
    const char* why;
  } cases[] = {
      {&five, 5, "an id the list has gives its entry"},
      {nullptr, 3, "a missing value looks up the id 520"},
      {&unknown, 0, "an id no entry has gives the first entry"},
  };
  for (const auto& c : cases) {
    SetSaved(c.saved);
    EXPECT_EQ(main->LoadLanguageIndex(), c.index) << c.why;
  }
}

TEST_F(SavedLanguage, OnlyChangesToOrFromIndexesZeroTwoAndFifteenRebuildTheFonts) {
  ASSERT_EQ(main->GetLanguageIndex(), 0);
  const struct {
    int to;
    bool rebuilds;
  } steps[] = {
      {0, false},  // the language already applied changes nothing
      {5, true},   // from 0
      {7, false},  // neither is 0, 2 or 15
      {2, true},   // to 2
      {9, true},   // from 2
      {15, true},  // to 15
      {11, true},  // from 15
      {1, false},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(Rebuilds(s.to), s.rebuilds) << "to " << s.to;
    EXPECT_EQ(main->GetLanguageIndex(), s.to);
  }
}

class LanguageChange : public shelltest::MainWindow {
 protected:
  void TearDown() override {
    ::SendMessageW(main->GetHWND(), kMsgLanguageChanged, 0, 0);
    MainWindow::TearDown();
    DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  }
};

TEST_F(LanguageChange, EveryPageTakesTheNewLanguageAtOnce) {
  auto mouse = sim::PlugDevice(sim::Kind::Mouse);
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  Advance(600);  // the link checks, then the pages read their devices
  DuiLib::CPaintManagerUI& pm = main->GetPaintManager();
  CMarluneUSBDevice* kb = main->GetTabEntry(kModelKeyboard)->GetDevice();
  CMarluneUSBDevice* ms = main->GetTabEntry(kModelMouse)->GetDevice();
  ASSERT_TRUE(kb && ms);
  auto inKeyboard = [&](const wchar_t* name) { return pm.FindSubControlByName(kb, name); };
  auto inMouse = [&](const wchar_t* name) { return pm.FindSubControlByName(ms, name); };
  DuiLib::CControlUI* ctrl = inKeyboard(L"key_105");
  DuiLib::CControlUI* delay = inKeyboard(L"repeat_delay_time_label1");
  auto* list = static_cast<DuiLib::CListUI*>(inMouse(L"device_setkeyinfo_list"));
  ASSERT_TRUE(ctrl && delay && list && list->GetCount() > 0);
  auto mouseRow = [&] {
    auto* row =
        static_cast<DuiLib::CListContainerElementUI*>(list->GetItemAt(0)->GetInterface(L"ListContainerElement"));
    return std::wstring(row->GetItemAt(0)->GetText().GetData()) + row->GetItemAt(1)->GetText().GetData();
  };
  const std::wstring tipBefore = ctrl->GetUserToolText().GetData();
  const std::wstring delayBefore = delay->GetText().GetData();
  const std::wstring rowBefore = mouseRow();
  EXPECT_FALSE(HasChinese(tipBefore + delayBefore + rowBefore));

  ::SendMessageW(main->GetHWND(), kMsgLanguageChanged, 1, 0);
  Pump();
  ASSERT_EQ(main->GetLanguageIndex(), 1);
  EXPECT_TRUE(HasChinese(ctrl->GetUserToolText().GetData())) << platform::ToUtf8(ctrl->GetUserToolText().GetData());
  EXPECT_EQ(std::wstring(delay->GetText().GetData())
                .rfind(DuiLib::CResourceManager::GetInstance()->GetText(L"Repeat_Delay_Time"), 0),
            0u);
  EXPECT_TRUE(HasChinese(mouseRow())) << platform::ToUtf8(mouseRow());
}

}  // namespace
