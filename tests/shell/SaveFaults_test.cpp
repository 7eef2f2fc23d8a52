// The main window's saves on a disk that refuses them and its files changed
// by another program: the status line and the standard error name the file
// and the reason once, the next change after space is back writes the
// profile whole, a profile, macro list or recoil file another process
// replaced is shown and sent, and the recoil direction buttons save the bullet.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include <cstring>

#include "controls/MsgWnd.h"
#include "core/JsonFileHelper.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "panels/DeviceProfileUI.h"
#include "panels/MacroControlUI.h"
#include "panels/ShootControlUI.h"
#include "platform/msg/window.h"
#include "platform/shell/folders.h"
#include "platform/shell/registry.h"
#include "platform/shell/writer.h"
#include "shell/SaveStatus.h"
#include "shell/ShellMessages.h"
#include "tests/core/ProfileTestFiles.h"
#include "tests/shell/RenderWindow.h"
#include "tests/shell/ShellFixture.h"

namespace {

using namespace DuiLib;
namespace fs = std::filesystem;

class SaveFaults : public shelltest::MainWindow {
 public:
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
  int ProfileBlocks() { return Writes(0x06, true); }
  // Output reports of a command the mouse got (only those at address 0: a
  // transfer's first chunk).
  int Writes(int command, bool first = false) {
    int n = 0;
    for (const sim::LogEntry& e : mouse->Log())
      if (e.type == sim::LogEntry::kOut && e.bytes.size() == 64 && e.bytes[0] == 0x04 && e.bytes[3] == command &&
          (!first || (e.bytes[5] == 0 && e.bytes[6] == 0)))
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
    // The path from the data folder on: the reason after it stays in sight.
    const std::wstring line = StatusLine();
    const std::string shown = profile.substr(profile.find("/ZELMORA/") + 9);
    EXPECT_NE(line.find(L"Not saved: " + platform::FromUtf8(shown) + L" ("), std::wstring::npos)
        << platform::ToUtf8(line);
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

// A line wider than the status bar gives up the middle of its file names:
// the reason at its end stays whole.
TEST_F(SaveFaults, TheStatusLineShortensItsFileNamesNeverItsReason) {
  // The window at its smallest, laid out.
  { shelltest::RenderedWindow laidOut(main->GetPaintManager(), 800, 572); }
  savestatus::Damaged(profile, profile + ".bak");
  main->ShowSaveStatus();
  auto* label = static_cast<CLabelUI*>(main->GetPaintManager().FindControl(L"status_text"));
  const RECT at = label->GetPos();
  ASSERT_GT(at.right - at.left, 0);
  const std::wstring line = StatusLine();
  const std::wstring end = L"and your settings written back.";
  ASSERT_GE(line.size(), end.size());
  EXPECT_EQ(line.substr(line.size() - end.size()), end);
  EXPECT_EQ(line.find(L"/tmp"), std::wstring::npos) << "from the data folder on";
  const RECT pad = label->GetTextPadding();
  EXPECT_LE(
      CRenderEngine::GetTextSize(nullptr, &main->GetPaintManager(), line.c_str(), label->GetFont(), DT_SINGLELINE).cx,
      at.right - at.left - pad.left - pad.right)
      << platform::ToUtf8(line);
}

// Exit with saves the disk refuses: the window stays and answers, the
// question names every file that waits and the reason, and the program ends
// once the saves landed or the user gave up those named; closing the
// question is no answer; a second start keeps it running.
TEST_F(SaveFaults, ExitWaitsForTheSavesAndAsksWhenTheDiskRefusesOne) {
  const struct {
    const char* what;
    int answer;        // 1: try again, 0: end without saving, 2: the question closed, -1: started again
    bool diskBack;     // space is back before the answer
    bool ends;         // the window goes
    bool fileTakesIt;  // the change is in the file
    bool laterFile;    // another file is refused while the question is open
  } cases[] = {
      {"tried again once space is back", 1, true, true, true, false},
      {"tried again on a disk still full", 1, false, false, false, false},
      {"ended without saving them", 0, false, true, false, false},
      {"the question closed", kMsgBoxClosed, false, false, false, false},
      {"a file refused after the question is asked about again", 0, false, true, false, true},
      {"started again while it waits", -1, false, false, false, false},
  };
  int value = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!main) SetUp();
    platform::msg::ResetQuit();
    platform::testing::SetWriteFault(dir.file("data"), ENOSPC);
    SetSlider(1, ++value);
    // A second device's file waits too.
    const std::string other = dir.file("data/ZELMORA/keyboard/other.Json");
    const std::string later = dir.file("data/ZELMORA/keyboard/later.Json");
    platform::WriteFileLater(other, "{}");
    std::vector<std::wstring> asked;
    SetMessageBoxAnswer([&](const MessageBoxRequest& r) {
      asked.push_back(r.text);
      if (c.diskBack) platform::testing::SetWriteFault("", 0);
      if (c.laterFile && asked.size() == 1) platform::WriteFileLater(later, "{}");
      return c.answer;
    });
    ::testing::internal::CaptureStderr();
    main->EndWhenSaved();
    Pump();
    ASSERT_FALSE(platform::msg::QuitPosted()) << "a save waits";
    if (c.answer < 0) {
      ::SendMessageW(main->GetHWND(), ShellMessages().singleInstance, 0, 1);
      Pump();
    }
    // A look at the saves, the question, then the look that finds them landed.
    Advance(kEndWaitMs * 3);
    if (c.laterFile) Advance(kEndWaitMs * 3);
    const std::string err = ::testing::internal::GetCapturedStderr();
    SetMessageBoxAnswer(nullptr);
    if (c.answer >= 0) {
      ASSERT_FALSE(asked.empty());
      EXPECT_NE(asked[0].find(L"mouse/"), std::wstring::npos) << platform::ToUtf8(asked[0]);
      EXPECT_NE(asked[0].find(L"keyboard/other.Json"), std::wstring::npos) << platform::ToUtf8(asked[0]);
      EXPECT_EQ(asked[0].find(L"later.Json"), std::wstring::npos) << platform::ToUtf8(asked[0]);
      EXPECT_NE(asked[0].find(L"no space left on the disk"), std::wstring::npos) << platform::ToUtf8(asked[0]);
    } else {
      EXPECT_TRUE(asked.empty()) << "it runs on: nothing to ask";
    }
    if (c.laterFile) {
      ASSERT_EQ(asked.size(), 2u) << "what was not named is not given up";
      EXPECT_NE(asked[1].find(L"keyboard/later.Json"), std::wstring::npos) << platform::ToUtf8(asked[1]);
      EXPECT_EQ(asked[1].find(L"other.Json"), std::wstring::npos) << platform::ToUtf8(asked[1]);
    }
    EXPECT_EQ(platform::msg::QuitPosted(), c.ends);
    EXPECT_EQ(err.find("ended without it") != std::string::npos, c.answer == 0) << err;
    platform::testing::SetWriteFault("", 0);
    EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt() == value, c.fileTakesIt);
    if (c.answer == kMsgBoxClosed) {
      const std::vector<std::string> due = platform::DueFiles();
      EXPECT_EQ(due.size(), 2u) << "closing the question gives nothing up";
      EXPECT_EQ(asked.size(), 1u) << "nor asks it again at once";
    }
    if (c.ends) {
      platform::msg::ResetQuit();
      main.reset();
      sim::RemoveAllDevices();
      platform::testing::ForgetWrites();
      mouse.reset();
      continue;
    }
    main->KeepRunning();
    platform::RetryDueWrites();
    platform::testing::ForgetWrites();
  }
}

// A slow disk: the end's wait names every file that waits, not the first.
std::atomic<bool> g_holdRenames{false};
bool HoldRenames(const std::string&) {
  while (g_holdRenames.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

TEST_F(SaveFaults, TheEndsWaitNamesEveryFileThatWaits) {
  platform::testing::SetWritesInline(false);
  g_holdRenames = true;
  platform::testing::SetBeforeRenameHook(HoldRenames);
  platform::WriteFileLater(dir.file("data/ZELMORA/keyboard/other.Json"), "{}");
  SetSlider(1, 44);
  main->EndWhenSaved();
  Pump();
  const std::wstring line = StatusLine();
  EXPECT_NE(line.find(L"keyboard/other.Json"), std::wstring::npos) << platform::ToUtf8(line);
  EXPECT_NE(line.find(L"mouse/"), std::wstring::npos) << platform::ToUtf8(line);
  g_holdRenames = false;
  ASSERT_TRUE(platform::testing::WaitForWrites());
  platform::testing::SetBeforeRenameHook(nullptr);
  platform::testing::SetWritesInline(true);
  main->KeepRunning();
}

TEST_F(SaveFaults, ANewProfileTheDiskRefusedIsDueAndLandsInItsOwnFile) {
  SetMessageBoxAnswer([](const MessageBoxRequest&) { return 1; });
  const fs::path folder = fs::path(profile).parent_path();
  auto list = [&] { return proftest::ReadJson(folder / "ProfileList.ini")["profilelist"]; };
  auto* combo = static_cast<CComboUI*>(Find(L"device_profile_combo")->GetInterface(L"Combo"));
  ASSERT_NE(combo, nullptr);
  platform::testing::SetWriteFault(dir.file("data"), EROFS);
  main->AddProfile();
  Pump();
  EXPECT_EQ(combo->GetCount(), 2) << "the profile is there; its files wait for the disk";
  EXPECT_EQ(list().size(), 1u);
  EXPECT_NE(StatusLine().find(L"read-only file system"), std::wstring::npos);

  // The next save that works lands them too, in order: the file, then the list.
  platform::testing::SetWriteFault("", 0);
  SetSlider(1, 25);
  EXPECT_EQ(StatusLine(), L"ZELMORA peripheral utility");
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

// Written and renamed into place by another process, as synchronisers do.
void WriteTheirs(const std::string& path, const Json::Value& doc) {
  const std::string theirs = path + ".theirs";
  { std::ofstream(theirs, std::ios::binary) << Json::writeString(Json::StreamWriterBuilder(), doc); }
  ASSERT_EQ(std::rename(theirs.c_str(), path.c_str()), 0);
}

TEST_F(SaveFaults, AMacroListAnotherProgramChangedIsShownAndSent) {
  auto* names = static_cast<CListUI*>(Find(L"macro_name_list"));
  ASSERT_NE(names, nullptr);
  ASSERT_EQ(names->GetCount(), 0);
  Json::Value list;
  for (int i = 0; i < 2; ++i) {
    list["MacroInfo"][i]["Guid"] = "theirs" + std::to_string(i);
    list["MacroInfo"][i]["MacroName"] = "theirs " + std::to_string(i);
  }
  WriteTheirs(platform::NativePath(page->GetUserDataFolder().GetData()) + "macro.config", list);
  ASSERT_TRUE(RunUntil([&] { return names->GetCount() == 2; })) << "the page never showed their macros";
  // The macros and then the keys that name them go to the mouse.
  EXPECT_TRUE(RunUntil([&] { return Writes(0x09, true) >= 1; })) << "the mouse never got the keys again";
}

TEST_F(SaveFaults, ARecoilPatternAnotherProgramChangedIsShownAndSent) {
  auto* shoot = dynamic_cast<CShootControlUI*>(page->GetShootPanel());
  ASSERT_NE(shoot, nullptr);
  Option(L"bullet_x_check")->Selected(false, false);
  Notify(L"bullet_x_check", L"selectchanged");
  const std::string file = platform::NativePath(shoot->PatternFile(page->GetUserDataFolder(), 0).GetData());
  Json::Value doc = proftest::ReadJson(file);
  ASSERT_EQ(doc["Events"][2]["Action"].asString(), "up");
  doc["Events"][2]["Action"] = "down";
  mouse->ClearLog();
  WriteTheirs(file, doc);
  ASSERT_TRUE(RunUntil([&] { return Option(L"bullet_x_check")->IsSelected(); }))
      << "the page never showed their pattern";
  EXPECT_TRUE(RunUntil([&] { return Writes(0x17, true) >= 1; })) << "the mouse never got their pattern";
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

// A writer held before its first rename, as a disk that takes seconds holds it.
struct HeldDisk {
  std::mutex lock;
  std::condition_variable changed;
  bool hold = true;
  int held = 0;
  bool timedOut = false;
};
HeldDisk g_disk;

bool HoldRename(const std::string&) {
  std::unique_lock<std::mutex> hold(g_disk.lock);
  ++g_disk.held;
  g_disk.changed.notify_all();
  if (!g_disk.changed.wait_for(hold, std::chrono::seconds(20), [] { return !g_disk.hold; })) g_disk.timedOut = true;
  return true;
}

TEST_F(SaveFaults, TheWindowAndTheMouseNeverWaitForTheDisk) {
  platform::testing::SetWritesInline(false);
  platform::testing::SetBeforeRenameHook(HoldRename);
  const Json::Value before = Section();
  const int blocks = ProfileBlocks();
  for (int v = 1; v <= 30; ++v) SetSlider(1, v);
  {
    std::unique_lock<std::mutex> hold(g_disk.lock);
    ASSERT_TRUE(g_disk.changed.wait_for(hold, std::chrono::seconds(10), [] { return g_disk.held > 0; }));
    EXPECT_EQ(g_disk.held, 1) << "the writer is still on its first write";
  }
  // Thirty clicks handled, each one's messages pumped, and sent to the mouse,
  // while the disk has not taken the first.
  EXPECT_GE(ProfileBlocks(), blocks + 30);
  EXPECT_EQ(Section(), before);
  EXPECT_EQ(CJsonFileHelper()
                .LoadJsonFile(platform::FromUtf8(profile))["Device"][0]["DPIStages"]["StageDPIs"][1]["StageDPIX"]
                .asInt(),
            30)
      << "a read finds what waits";
  {
    std::lock_guard<std::mutex> hold(g_disk.lock);
    g_disk.hold = false;
    g_disk.changed.notify_all();
  }
  ASSERT_TRUE(platform::testing::WaitForWrites());
  platform::testing::SetBeforeRenameHook(nullptr);
  EXPECT_FALSE(g_disk.timedOut);
  EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt(), 30);
  EXPECT_LE(g_disk.held, 2) << "the waiting changes went as one write";
}

// Each file the user's changes go to, on a disk that is full, read-only or
// slow, in a folder that was removed, rewritten by another program (broken
// or whole) and made a symbolic link: nothing is lost, the page and the
// device keep the last good state, a failure is told once and cleared when
// the file lands.
enum class Disk { kFull, kReadOnly, kRemovedFolder, kSlow, kInvalidRewrite, kValidRewrite, kSymlink };

class FileKinds : public SaveFaults {
 public:
  std::string Folder() { return fs::path(profile).parent_path().string() + "/"; }
  std::string DataRoot(const std::string& name) { return dir.file(name); }
  CMacroControlUI* Macros() {
    return dynamic_cast<CMacroControlUI*>(main->GetPaintManager().FindSubControlByName(page, L"MacroControlItem"));
  }
  CShootControlUI* Shoot() { return dynamic_cast<CShootControlUI*>(page->GetShootPanel()); }
  CDeviceProfileUI* Profiles() {
    return dynamic_cast<CDeviceProfileUI*>(main->GetPaintManager().FindSubControlByName(page, L"DeviceProfileItem"));
  }
  // Every file of the page's folder, to be put back as a restore would.
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(Folder()))
      if (e.is_regular_file()) files[e.path().string()] = proftest::ReadText(e.path().string());
    return files;
  }
  // Written as another program writes: a temporary renamed over the file.
  void Theirs(const std::string& path, const std::string& text) {
    const std::string temp = path + ".theirs";
    { std::ofstream(temp, std::ios::binary) << text; }
    fs::rename(temp, path);
  }
};

struct FileKind {
  const char* name;
  std::function<std::string(FileKinds&)> file;
  // The user's change to value v, made as the window makes it.
  std::function<void(FileKinds&, int)> change;
  std::function<int(FileKinds&)> shown;
  // What a document of the file holds, and the document holding v.
  std::function<int(const Json::Value&)> held;
  std::function<void(Json::Value&, int)> put;
  // Reports the device got of it; null: the file has no device side (a
  // macro list's names), or the device takes it only at the user's word.
  std::function<int(FileKinds&)> sent;
  bool watched = true;      // another program's rewrite is seen by the data folder's watch
  bool changeSends = true;  // the change itself goes to the device
};

int Digits(const std::string& text) {
  const size_t at = text.find_first_of("0123456789");
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at);
}

const char* kSettingsKey = "hkcu\\software\\zelmora";

std::vector<FileKind> AllFileKinds() {
  return {
      {"profile", [](FileKinds& t) { return t.profile; }, [](FileKinds& t, int v) { t.SetSlider(1, v); },
       [](FileKinds& t) {
         return static_cast<CSliderUI*>(t.Find(L"DPI_slider_1")->GetInterface(L"Slider"))->GetValue();
       },
       [](const Json::Value& d) { return d["Device"][0]["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt(); },
       [](Json::Value& d, int v) { d["Device"][0]["DPIStages"]["StageDPIs"][1]["StageDPIX"] = v; },
       [](FileKinds& t) { return t.ProfileBlocks(); }},
      {"macro list", [](FileKinds& t) { return t.Folder() + "macro.config"; },
       [](FileKinds& t, int v) {
         t.Find(L"macro_edit_macroname")->SetText((L"m" + std::to_wstring(v)).c_str());
         int index = -1;
         t.Macros()->RenameSelectedMacro(index);
       },
       [](FileKinds& t) {
         auto* list = static_cast<CListUI*>(t.Find(L"macro_name_list")->GetInterface(L"List"));
         return Digits(platform::ToUtf8(list->GetItemAt(0)->GetText().str()));
       },
       [](const Json::Value& d) { return Digits(d["MacroInfo"][0]["MacroName"].asString()); },
       [](Json::Value& d, int v) { d["MacroInfo"][0]["MacroName"] = "m" + std::to_string(v); }, nullptr},
      {"recoil file", [](FileKinds& t) { return t.Folder() + "ShootData_0.Shoot"; },
       [](FileKinds& t, int v) {
         t.Find(L"bullet_x_eidt")->SetText(std::to_wstring(v).c_str());
         t.Shoot()->SaveCurrentBullet();
       },
       [](FileKinds& t) { return Digits(platform::ToUtf8(t.Find(L"bullet_x_eidt")->GetText().str())); },
       [](const Json::Value& d) { return d["Events"][2]["Button"].asInt(); },
       [](Json::Value& d, int v) { d["Events"][2]["Button"] = v; }, [](FileKinds& t) { return t.Writes(0x17, true); },
       true, false},
      {"ProfileList.ini", [](FileKinds& t) { return t.Folder() + "ProfileList.ini"; },
       [](FileKinds& t, int v) { t.Profiles()->RenameProfile((L"p" + std::to_wstring(v)).c_str()); },
       [](FileKinds& t) {
         auto* combo = static_cast<CComboUI*>(t.Find(L"device_profile_combo")->GetInterface(L"Combo"));
         return Digits(platform::ToUtf8(combo->GetItemAt(0)->GetText().str()));
       },
       [](const Json::Value& d) { return Digits(d["profilelist"][0]["profilename"].asString()); },
       [](Json::Value& d, int v) { d["profilelist"][0]["profilename"] = "p" + std::to_string(v); }, nullptr},
      {"settings", [](FileKinds& t) { return t.DataRoot("config/ZELMORA/registry.json"); },
       [](FileKinds&, int v) {
         HKEY key = nullptr;
         ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\ZELMORA", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                   &key, nullptr),
                   ERROR_SUCCESS);
         const DWORD value = static_cast<DWORD>(v);
         RegSetValueExW(key, L"LANGUAGE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
         RegCloseKey(key);
       },
       [](FileKinds&) {
         HKEY key = nullptr;
         DWORD value = 0, size = sizeof value, type = 0;
         if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\ZELMORA", 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
         const LONG r = RegQueryValueExW(key, L"LANGUAGE", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
         RegCloseKey(key);
         return r == ERROR_SUCCESS ? static_cast<int>(value) : -1;
       },
       [](const Json::Value& d) { return d[kSettingsKey]["language"]["data"].asInt(); },
       [](Json::Value& d, int v) { d[kSettingsKey]["language"]["data"] = v; }, nullptr, false},
  };
}

const char* DiskName(Disk d) {
  switch (d) {
    case Disk::kFull:
      return "full";
    case Disk::kReadOnly:
      return "read-only";
    case Disk::kRemovedFolder:
      return "removed folder";
    case Disk::kSlow:
      return "slow";
    case Disk::kInvalidRewrite:
      return "invalid rewrite";
    case Disk::kValidRewrite:
      return "valid rewrite";
    case Disk::kSymlink:
      return "symlink";
  }
  return "";
}

int OnDisk(const FileKind& k, const std::string& path) { return k.held(proftest::ReadJson(path)); }

// A macro file another program damaged is kept aside and told; the macro
// the panel shows is written back from what it read or wrote, any other is
// empty from now on, and the line says which.
TEST_F(FileKinds, AMacroFileAnotherProgramDamagedIsKeptAndWrittenBackWhereItIsHeld) {
  ASSERT_NE(Macros(), nullptr);
  Macros()->AddMacro();
  Pump();
  Macros()->InsertMouseAction(WM_LBUTTONDOWN, 0);
  Macros()->SaveSelectedMacro();
  Pump();
  std::string shown;
  for (const auto& e : fs::directory_iterator(Folder()))
    if (e.path().extension() == ".mac") shown = e.path().string();
  ASSERT_FALSE(shown.empty());
  const std::string held = proftest::ReadText(shown);
  ASSERT_NE(held.find("Events"), std::string::npos) << held;
  const std::string damage = "{ \"Events\" : [ {";
  const struct {
    std::string file;
    const wchar_t* says;
    bool writtenBack;
  } cases[] = {
      {shown, L"was damaged by another program; it was kept as", true},
      {Folder() + "theirs0.mac", L"and the macro is empty until it is recorded again.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Theirs(c.file, damage);
    const std::wstring name = fs::path(c.file).filename().wstring();
    ASSERT_TRUE(RunUntil([&] {
      const std::wstring line = StatusLine();
      return line.find(name + L" was damaged") != std::wstring::npos && line.find(c.says) != std::wstring::npos &&
             fs::exists(c.file + ".bak");
    })) << platform::ToUtf8(StatusLine());
    EXPECT_EQ(proftest::ReadText(c.file + ".bak"), damage);
    if (c.writtenBack) {
      ASSERT_TRUE(RunUntil([&] { return proftest::ReadText(c.file) == held; })) << proftest::ReadText(c.file);
      EXPECT_NE(StatusLine().find(L"your settings written back"), std::wstring::npos) << platform::ToUtf8(StatusLine());
    } else {
      EXPECT_FALSE(fs::exists(c.file));
    }
  }
}

// The key layouts damaged while the program runs are kept aside and told,
// and the layouts the page learnt are written back.
TEST_F(FileKinds, AKeyLayoutFileAnotherProgramDamagedIsKeptToldAndWrittenBack) {
  const std::string file = Folder() + "KeyLayout.json";
  const bool held = fs::exists(file);
  const std::string damage = "{ \"layouts\" : [ ";
  Theirs(file, damage);
  ASSERT_TRUE(RunUntil([&] {
    return StatusLine().find(L"KeyLayout.json was damaged by another program") != std::wstring::npos &&
           fs::exists(file + ".bak");
  })) << platform::ToUtf8(StatusLine());
  EXPECT_EQ(proftest::ReadText(file + ".bak"), damage);
  if (held) {
    ASSERT_TRUE(RunUntil([&] { return proftest::ReadJson(file).isObject(); })) << proftest::ReadText(file);
  } else {
    EXPECT_NE(StatusLine().find(L"each device's keys are learnt again"), std::wstring::npos);
  }
}

TEST_F(FileKinds, NothingIsLostAndEveryFailureIsToldOnceUntilTheFileLands) {
  ASSERT_NE(Macros(), nullptr);
  ASSERT_NE(Shoot(), nullptr);
  ASSERT_NE(Profiles(), nullptr);
  Macros()->AddMacro();
  Pump();
  int value = 10;
  for (const FileKind& k : AllFileKinds()) {
    for (Disk d : {Disk::kFull, Disk::kReadOnly, Disk::kRemovedFolder, Disk::kSlow, Disk::kInvalidRewrite,
                   Disk::kValidRewrite, Disk::kSymlink}) {
      SCOPED_TRACE(std::string(k.name) + " on a " + DiskName(d) + " disk");
      const std::string path = k.file(*this);
      auto seen = [&](const std::function<bool()>& done) { return k.watched ? RunUntil(done) : done(); };
      k.change(*this, ++value);
      Pump();
      ASSERT_EQ(OnDisk(k, path), value);
      const int sent = k.sent ? k.sent(*this) : 0;
      const int last = value;
      switch (d) {
        case Disk::kFull:
        case Disk::kReadOnly: {
          const int error = d == Disk::kFull ? ENOSPC : EROFS;
          platform::testing::SetWriteFault(dir.path(), error);
          ::testing::internal::CaptureStderr();
          k.change(*this, ++value);
          Pump();
          k.change(*this, ++value);
          Pump();
          const std::string err = ::testing::internal::GetCapturedStderr();
          const std::string told = "zelmora: could not save " + path + ": " + std::strerror(error) + "\n";
          EXPECT_NE(err.find(told), std::string::npos) << err;
          EXPECT_EQ(err.find(told), err.rfind(told)) << "told once, not once per change";
          EXPECT_EQ(StatusLine().rfind(L"Not saved: ", 0), 0u) << platform::ToUtf8(StatusLine());
          EXPECT_EQ(k.shown(*this), value);
          EXPECT_EQ(OnDisk(k, path), last) << "the disk took nothing";
          if (k.sent && k.changeSends) {
            EXPECT_GT(k.sent(*this), sent) << "the device got the change all the same";
          }
          const std::vector<std::string> due = platform::DueFiles();
          EXPECT_NE(std::find(due.begin(), due.end(), path), due.end());
          // The disk takes writes again: the writer's next try lands it.
          platform::testing::SetWriteFault("", 0);
          platform::RetryDueWrites();
          Pump();
          EXPECT_EQ(OnDisk(k, path), value);
          EXPECT_TRUE(platform::DueFiles().empty());
          EXPECT_EQ(StatusLine(), L"ZELMORA peripheral utility");
          break;
        }
        case Disk::kRemovedFolder: {
          const std::map<std::string, std::string> before = k.watched ? Files() : std::map<std::string, std::string>();
          fs::remove_all(fs::path(path).parent_path());
          k.change(*this, ++value);
          Pump();
          EXPECT_EQ(OnDisk(k, path), value) << "the folder is made again";
          // What went with it is put back, as a restore would: the page's
          // change stays. The pattern left out is made again from its
          // default once the watch has the folder again.
          const std::string unused = Folder() + "ShootData_3.Shoot";
          for (const auto& [file, bytes] : before) {
            if (!fs::exists(file) && file != unused) Theirs(file, bytes);
          }
          if (k.watched) {
            ASSERT_TRUE(RunUntil([&] { return fs::exists(unused); }));
          }
          EXPECT_EQ(OnDisk(k, path), value);
          EXPECT_EQ(k.shown(*this), value);
          break;
        }
        case Disk::kSlow: {
          platform::testing::SetWritesInline(false);
          platform::testing::SetWriteDelay(dir.path(), 100);
          k.change(*this, ++value);
          Pump();
          EXPECT_EQ(k.shown(*this), value);
          if (k.sent && k.changeSends) {
            EXPECT_GT(k.sent(*this), sent) << "the device does not wait for the disk";
          }
          EXPECT_EQ(OnDisk(k, path), last) << "the change returned before the disk took it";
          ASSERT_TRUE(platform::testing::WaitForWrites());
          EXPECT_EQ(OnDisk(k, path), value);
          platform::testing::SetWriteDelay("", 0);
          platform::testing::SetWritesInline(true);
          break;
        }
        case Disk::kInvalidRewrite: {
          const std::string broken = "{ \"broken\" : ";
          { std::ofstream(path, std::ios::binary | std::ios::trunc) << broken; }
          ASSERT_TRUE(seen([&] { return k.shown(*this) == value && OnDisk(k, path) == value; }))
              << "the page's values are not written back";
          EXPECT_EQ(proftest::ReadText(path + ".bak"), broken) << "the broken bytes are kept";
          if (k.watched) {
            EXPECT_NE(StatusLine().find(L"damaged"), std::wstring::npos) << platform::ToUtf8(StatusLine());
          }
          if (k.sent) {
            EXPECT_EQ(k.sent(*this), sent) << "the device keeps what it holds";
          }
          fs::remove(path + ".bak");
          break;
        }
        case Disk::kValidRewrite: {
          Json::Value doc = proftest::ReadJson(path);
          k.put(doc, ++value);
          Theirs(path, Json::writeString(Json::StreamWriterBuilder(), doc));
          ASSERT_TRUE(seen([&] { return k.shown(*this) == value; })) << "the other program's change is not shown";
          if (k.sent) {
            EXPECT_GT(k.sent(*this), sent) << "the device gets what the page shows";
          }
          k.change(*this, ++value);
          Pump();
          EXPECT_EQ(OnDisk(k, path), value);
          break;
        }
        case Disk::kSymlink: {
          const fs::path target = fs::path(dir.file("dotfiles")) / fs::path(path).filename();
          fs::create_directories(target.parent_path());
          fs::rename(path, target);
          fs::create_symlink(target, path);
          k.change(*this, ++value);
          Pump();
          EXPECT_TRUE(fs::is_symlink(path)) << "the link is kept";
          EXPECT_EQ(OnDisk(k, target.string()), value);
          fs::remove(path);
          fs::rename(target, path);
          break;
        }
      }
      EXPECT_EQ(k.shown(*this), value);
    }
  }
}

}  // namespace

namespace {

// What the end says of a file it could not land: why (a second signal cut
// the wait, or the disk did not take it), and where it is kept and until
// when, or that it is lost.
TEST(EndWords, EachFileTheEndCouldNotLandIsNamedWithWhyAndWhereItIsKept) {
  const struct {
    bool endedAgain;
    std::string where;
    int keepError;
    std::vector<std::string> says;
  } cases[] = {
      {true,
       "/s/ZELMORA/pending-saves",
       0,
       {"/d/mouse/a.Json was not saved (the program was ended again before the disk took it); it is kept in "
        "/s/ZELMORA/pending-saves and saved at the next start\n"}},
      {false, "/s/ZELMORA/pending-saves", 0, {"(the disk did not take it); it is kept in /s/ZELMORA/pending-saves"}},
      {true,
       "/run/ZELMORA/pending-saves",
       ENOSPC,
       {"ended again", "the journal could not be written (No space left on device)",
        "kept in /run/ZELMORA/pending-saves and saved at the next start in this login session"}},
      {false, "", ENOSPC, {"(the disk did not take it) and could not be kept (No space left on device)", "lost"}},
  };
  for (const auto& c : cases) {
    const std::string text = savestatus::KeptAtEndText("/d/mouse/a.Json", c.endedAgain, c.where, c.keepError);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.rfind("zelmora: /d/mouse/a.Json was not saved (", 0), 0u);
    for (const std::string& part : c.says) EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

}  // namespace
