// The main window's saves on a disk that refuses them and its files changed
// by another program: the status line and the standard error name the file
// and the reason once, the next change after space is back writes the
// profile whole, a profile file another process replaced is shown and sent,
// and the recoil direction buttons save the bullet.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "controls/MsgWnd.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "panels/ShootControlUI.h"
#include "platform/shell/folders.h"
#include "shell/SaveStatus.h"
#include "tests/core/ProfileTestFiles.h"
#include "tests/shell/ShellFixture.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

class SaveFaults : public shelltest::MainWindow {
 protected:
  void SetUp() override {
    shelltest::MainWindow::SetUp();
    mouse = sim::PlugDevice(sim::Kind::Mouse);
    Scan();
    Advance(600);
    page = static_cast<CMarluneMouseDevice*>(main->GetCurrentDevice());
    ASSERT_NE(page, nullptr);
    profile = platform::NativePath(page->GetProfilePath().GetData());
    mouse->ClearLog();
  }
  void TearDown() override {
    platform::testing::SetWriteFault("", 0);
    shelltest::MainWindow::TearDown();
  }
  CControlUI* Find(const std::wstring& name) {
    return main->GetPaintManager().FindSubControlByName(page, name.c_str());
  }
  COptionUI* Option(const std::wstring& name) { return static_cast<COptionUI*>(Find(name)->GetInterface(L"Option")); }
  void Notify(const std::wstring& name, const wchar_t* type) {
    CControlUI* c = Find(name);
    ASSERT_NE(c, nullptr) << std::string(name.begin(), name.end());
    main->GetPaintManager().SendNotify(c, type);
    Pump();
  }
  void SetSlider(int stage, int value) {
    static_cast<CSliderUI*>(Find(L"DPI_slider_" + std::to_wstring(stage))->GetInterface(L"Slider"))->SetValue(value);
    Notify(L"DPI_slider_" + std::to_wstring(stage), L"valuechanged");
  }
  Json::Value Section() { return proftest::ReadJson(profile)["Device"][0]; }
  std::wstring StatusLine() { return main->GetPaintManager().FindControl(L"status_text")->GetText().str(); }
  // Runs GLib's loop (where the file watch reports) until done, or fails
  // after ten seconds without it.
  bool RunUntil(const std::function<bool()>& done) {
    bool late = false;
    const guint guard = g_timeout_add(
        10000,
        [](gpointer p) {
          *static_cast<bool*>(p) = true;
          return G_SOURCE_REMOVE;
        },
        &late);
    while (!done() && !late) {
      g_main_context_iteration(nullptr, TRUE);
      Pump();
    }
    if (!late) g_source_remove(guard);
    return !late;
  }
  int ProfileBlocks() {
    int n = 0;
    for (const sim::LogEntry& e : mouse->Log())
      if (e.type == sim::LogEntry::kOut && e.bytes.size() == 64 && e.bytes[0] == 0x04 && e.bytes[3] == 0x06 &&
          e.bytes[5] == 0 && e.bytes[6] == 0)
        ++n;
    return n;
  }
  std::shared_ptr<sim::SimDevice> mouse;
  CMarluneMouseDevice* page = nullptr;
  std::string profile;
};

TEST_F(SaveFaults, AFailedSaveIsToldOnceAndTheNextOneWritesTheProfileWhole) {
  const struct {
    int error;
    const wchar_t* reason;
    const char* system;
  } cases[] = {
      {ENOSPC, L"no space left on the disk", "No space left on device"},
      {EACCES, L"permission denied", "Permission denied"},
      {EROFS, L"read-only file system", "Read-only file system"},
  };
  int value = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system);
    platform::testing::SetWriteFault(dir.file("data"), c.error);
    ::testing::internal::CaptureStderr();
    SetSlider(1, ++value);
    SetSlider(2, ++value);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string told = "zelmora: could not save " + profile + ": " + c.system + "\n";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_EQ(err.find(told), err.rfind(told)) << "told once, not once per change";
    const std::wstring line = StatusLine();
    EXPECT_NE(line.find(platform::FromUtf8(profile)), std::wstring::npos) << platform::ToUtf8(line);
    EXPECT_NE(line.find(c.reason), std::wstring::npos) << platform::ToUtf8(line);
    EXPECT_EQ(savestatus::Failures().size(), 1u);
    // The file did not get them; the page keeps them.
    EXPECT_NE(Section()["DPIStages"]["StageDPIs"][2]["StageDPIX"].asInt(), value);

    platform::testing::SetWriteFault("", 0);
    SetSlider(3, ++value);
    const Json::Value dpi = Section()["DPIStages"]["StageDPIs"];
    EXPECT_EQ(dpi[1]["StageDPIX"].asInt(), value - 2);
    EXPECT_EQ(dpi[2]["StageDPIX"].asInt(), value - 1);
    EXPECT_EQ(dpi[3]["StageDPIX"].asInt(), value);
    EXPECT_EQ(StatusLine(), L"ZELMORA peripheral utility");
    EXPECT_TRUE(savestatus::Failures().empty());
  }
}

TEST_F(SaveFaults, ANewProfileTheDiskRefusedIsNotAddedAndTheNextOneLandsInItsOwnFile) {
  SetMessageBoxAnswer([](const MessageBoxRequest&) { return 1; });
  const fs::path folder = fs::path(profile).parent_path();
  auto list = [&] { return proftest::ReadJson(folder / "ProfileList.ini")["profilelist"]; };
  auto* combo = static_cast<CComboUI*>(Find(L"device_profile_combo")->GetInterface(L"Combo"));
  ASSERT_NE(combo, nullptr);
  platform::testing::SetWriteFault(dir.file("data"), EROFS);
  main->AddProfile();
  Pump();
  EXPECT_EQ(combo->GetCount(), 1);
  EXPECT_EQ(list().size(), 1u);
  EXPECT_NE(StatusLine().find(L"read-only file system"), std::wstring::npos);

  // Nothing will write the refused profile again: its note goes with the
  // next save that works.
  platform::testing::SetWriteFault("", 0);
  SetSlider(1, 25);
  EXPECT_EQ(StatusLine(), L"ZELMORA peripheral utility");
  main->AddProfile();
  Pump();
  ASSERT_EQ(combo->GetCount(), 2);
  ASSERT_EQ(list().size(), 2u);
  EXPECT_TRUE(list()[1].isObject());
  // The second item of the combo is the second entry: its change lands in its file.
  combo->SelectItem(1, false, true);
  Pump();
  Advance(500);
  const std::string second = (folder / (list()[1]["profileUUID"].asString() + ".Json")).string();
  EXPECT_EQ(platform::NativePath(page->GetProfilePath().GetData()), second);
  SetSlider(1, 44);
  EXPECT_EQ(proftest::ReadJson(second)["Device"][0]["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt(), 44);
  EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt(), 25) << "the first profile is left as it was";
  SetMessageBoxAnswer(nullptr);
}

TEST_F(SaveFaults, ARemovedDataFolderIsMadeAgainAtTheNextSave) {
  SetMessageBoxAnswer([](const MessageBoxRequest&) { return 1; });
  main->AddProfile();
  Pump();
  SetMessageBoxAnswer(nullptr);
  auto* combo = static_cast<CComboUI*>(Find(L"device_profile_combo")->GetInterface(L"Combo"));
  ASSERT_EQ(combo->GetCount(), 2);
  const fs::path list = fs::path(profile).parent_path() / "ProfileList.ini";
  const std::string id = proftest::ReadJson(list)["profilelist"][0]["profileUUID"].asString();

  fs::remove_all(dir.file("data/ZELMORA"));
  SetSlider(1, 33);
  EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt(), 33);
  EXPECT_TRUE(savestatus::Failures().empty());
  // The list is written again with the profile that is still there; the
  // one whose file went with the folder leaves the combo too.
  ASSERT_TRUE(RunUntil([&] { return fs::exists(list); })) << "the list was not written again";
  const Json::Value entries = proftest::ReadJson(list)["profilelist"];
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["profileUUID"].asString(), id);
  EXPECT_EQ(combo->GetCount(), 1);
}

TEST_F(SaveFaults, AProfileAnotherProgramReplacedIsShownSentAndBuiltOn) {
  const int active = Section()["DPIStages"]["StageActive"].asInt();
  const int other = active == 4 ? 2 : 4;
  Json::Value doc = proftest::ReadJson(profile);
  doc["Device"][0]["DPIStages"]["StageActive"] = other;
  // Written and renamed into place by another process, as synchronisers do.
  const std::string theirs = profile + ".theirs";
  { std::ofstream(theirs, std::ios::binary) << Json::writeString(Json::StreamWriterBuilder(), doc); }
  const std::string command = "mv '" + theirs + "' '" + profile + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::wstring check = L"DPI_select_check_" + std::to_wstring(other);
  ASSERT_TRUE(RunUntil([&] { return Option(check)->IsSelected(); })) << "the page never showed the new stage";
  EXPECT_GE(ProfileBlocks(), 1) << "the device gets what the page shows";
  {
    auto lock = mouse->Lock();
    EXPECT_EQ(mouse->Firmware().ProfileMemory()[12], other);
  }
  // The next change is made on top of it.
  SetSlider(1, 30);
  EXPECT_EQ(Section()["DPIStages"]["StageActive"].asInt(), other);
  EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt(), 30);
}

TEST_F(SaveFaults, TheRecoilDirectionButtonsSaveTheBullet) {
  auto* shoot = dynamic_cast<CShootControlUI*>(page->GetShootPanel());
  ASSERT_NE(shoot, nullptr);
  const std::string file = platform::NativePath(shoot->PatternFile(page->GetUserDataFolder(), 0).GetData());
  for (const wchar_t* name : {L"bullet_x_check", L"bullet_y_check"}) {
    SCOPED_TRACE(platform::ToUtf8(name));
    const int event = std::wstring(name) == L"bullet_x_check" ? 2 : 3;
    for (bool down : {true, false}) {
      Option(name)->Selected(down, false);
      Notify(name, L"selectchanged");
      const Json::Value events = proftest::ReadJson(file)["Events"];
      EXPECT_EQ(events[event]["Action"].asString(), down ? "down" : "up");
    }
  }
}

}  // namespace
