// The about window and the skin chooser: the version text, the windows'
// names, closing only the window itself, the choices' broadcasts, what "main.ini" records and what
// the next start takes from it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/SkinChange.h"
#include "dui/UIWindowGtk.h"
#include "platform/gtk/file_dialog.h"
#include "platform/msg/window.h"
#include "platform/shell/folders.h"
#include "shell/AboutWnd.h"
#include "shell/ColorSelectWnd.h"
#include "shell/MusicWnd.h"
#include "shell/SkinFrame.h"
#include "shell/Startup.h"
#include "tests/support/temp_dir.h"
#include "update/SetWnd.h"
#include "update/UpdateMessages.h"

namespace {

using namespace DuiLib;

// Returns the bytes as they are, line ends included. A missing file gives an empty string just as
// an empty one does, so a test for absence has to ask the file system.
std::string ReadFile(const std::wstring& path) {
  std::ifstream in(platform::NativePath(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Holds one about window without a display and starts in English, the language the first
// expectations are written in.
class AboutTest : public testing::Test {
 protected:
  void SetUp() override {
    InitSkinResources();
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    ASSERT_NE(about.CreateHeadless(), nullptr);
  }
  // The resource manager is a single shared object that outlives the test, so a switch to Chinese
  // would otherwise carry over into later tests.
  void TearDown() override { CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml"); }
  CDuiString Label() { return about.GetPaintManager().FindControl(L"software_ver_label")->GetText(); }
  CAboutWnd about;
};

TEST_F(AboutTest, TheVersionFollowsTheTranslatedLabelDirectly) {
  about.SetVersionText(L"V0100");
  // The translated label brings its own separator, a colon and space in English and a full-width
  // colon in Chinese, so the version is appended with nothing in between.
  EXPECT_EQ(Label().str(), L"Software version: V0100");
  // The window is told of the change by a message. It is sent and not posted, so the label has
  // been rebuilt by the time it is read, and the version set earlier must have been kept for that.
  CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml");
  ::SendMessageW(about.GetHWND(), kMsgLanguageChanged, 0, 0);
  EXPECT_EQ(Label().str(), L"软件版本：V0100");
}

// The buffer starts zeroed, so a window without a title gives an empty string. A title longer than
// 127 characters would be cut.
std::wstring Title(HWND hwnd) {
  wchar_t text[128] = {};
  GetWindowTextW(hwnd, text, 128);
  return std::wstring(text);
}

// The desktop lists the child windows by name, in the interface language,
// and a window open while the language changes takes the new name.
TEST_F(AboutTest, TheChildWindowsAreNamedInTheInterfaceLanguage) {
  // These windows stay open together through the language change, so the later names come from
  // renaming and not from a fresh creation.
  MusicWnd music;
  CSetWnd settings;
  CColorSelectWnd picker;
  ASSERT_NE(music.CreateHeadless(), nullptr);
  ASSERT_NE(settings.CreateHeadless(), nullptr);
  ASSERT_NE(picker.CreateHeadless(), nullptr);
  const struct {
    HWND hwnd;
    const wchar_t* en;
    const wchar_t* cn;
  } windows[] = {
      {about.GetHWND(), L"About ZELMORA", L"关于 ZELMORA"},
      {music.GetHWND(), L"ZELMORA music light styles", L"ZELMORA 音乐灯效样式"},
      {settings.GetHWND(), L"ZELMORA settings", L"ZELMORA 设置"},
      {picker.GetHWND(), L"ZELMORA colour picker", L"ZELMORA 选择颜色"},
  };
  for (const auto& w : windows) EXPECT_EQ(Title(w.hwnd), w.en);
  CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml");
  for (const auto& w : windows) ::SendMessageW(w.hwnd, kMsgLanguageChanged, 0, 0);
  for (const auto& w : windows) EXPECT_EQ(Title(w.hwnd), w.cn);
}

TEST_F(AboutTest, TheSystemCloseClosesOnlyThisWindow) {
  // The handle is kept beforehand because it is needed to ask about the window after it has
  // closed.
  const HWND hwnd = about.GetHWND();
  ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  // Runs what the close may have posted, so that both checks below see the final state. A posted
  // quit would end the whole program's message loop.
  platform::msg::DispatchPending();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(platform::msg::QuitPosted());
}

// Records every skin change it receives.
struct Recorder : SkinChangeReceiver {
  explicit Recorder(std::vector<std::pair<int, SkinChangedParam>>* log, int id) : log_(log), id_(id) {}
  int Receive(SkinChangedParam param) override {
    log_->emplace_back(id_, param);
    return 1;  // a non-zero answer changes nothing for the chooser
  }
  std::vector<std::pair<int, SkinChangedParam>>* log_;
  int id_;
};

// Answers the open dialog with a chosen path, or cancels.
struct ScriptedDialog : platform::FileDialogUi {
  std::wstring answer;
  int asked = 0;
  platform::FileDialogAnswer Choose(const platform::FileDialogRequest&) override {
    ++asked;
    return {!answer.empty(), answer, 0};
  }
  bool ConfirmReplace(HWND, const std::wstring&) override { return true; }
};

// Runs the chooser against a temporary data folder, two recording receivers and a scripted file
// dialog. The frame is closed through its window and not deleted here, so after a close tests look
// at hwnd and leave frame alone.
class SkinChooserTest : public testing::Test {
 protected:
  void SetUp() override {
    // A skip here still lets TearDown run, with hwnd null and no receiver added.
    if (!gtkhost::EnsureStarted()) GTEST_SKIP() << "no display";
    // Has to come before the chooser exists, so that "main.ini" is read and written below the
    // temporary folder and not in the user's own data.
    data = std::make_unique<ScopedEnv>("XDG_DATA_HOME", root.path());
    InitSkinResources();
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    // The order of adding is the order in which the image test expects the broadcast to arrive, 1
    // and then 2.
    AddSkinReceiver(GetSkinChangeObserver(), &first);
    AddSkinReceiver(GetSkinChangeObserver(), &second);
    platform::SetFileDialogUi(&dialog);
    frame = new CSkinFrame(nullptr, nullptr);
    hwnd = frame->GetHWND();
    ASSERT_NE(hwnd, nullptr);
  }
  void TearDown() override {
    // Some tests have closed the chooser already, so the close is sent only to a window that still
    // exists.
    if (IsWindow(hwnd)) ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
    // The observer outlives the fixture, and the recorders are members of it: left in the list,
    // they would be called after their destruction.
    GetSkinChangeObserver()->RemoveReceiver(&first);
    GetSkinChangeObserver()->RemoveReceiver(&second);
    platform::SetFileDialogUi(nullptr);
    platform::msg::DispatchPending();
  }
  // Delivers the click notification directly, without mouse input, and its effects can be checked
  // as soon as it returns.
  void Click(CControlUI* c) { frame->GetPaintManager().SendNotify(c, DUI_MSGTYPE_CLICK); }
  CControlUI* Find(const wchar_t* name) { return frame->GetPaintManager().FindControl(name); }
  std::string Ini() { return ReadFile(CSkinFrame::SettingsFile()); }

  TempDir root;
  std::unique_ptr<ScopedEnv> data;
  std::vector<std::pair<int, SkinChangedParam>> log;
  Recorder first{&log, 1}, second{&log, 2};
  ScriptedDialog dialog;
  CSkinFrame* frame = nullptr;
  HWND hwnd = nullptr;
};

TEST_F(SkinChooserTest, TheChooserIsNamedInTheInterfaceLanguage) {
  EXPECT_EQ(Title(hwnd), L"ZELMORA skins");
  CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml");
  // A second chooser is built because the title is checked on creation here. Its handle hides the
  // recorder of the same name within this test.
  auto* other = new CSkinFrame(nullptr, nullptr);
  const HWND second = other->GetHWND();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Title(second), L"ZELMORA 皮肤");
  ::SendMessageW(second, WM_CLOSE, 0, 0);
  // This fixture's TearDown does not restore the language, so the test does it itself.
  CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
}

TEST_F(SkinChooserTest, AnImageGoesToEveryReceiverInTurnAndIsRecorded) {
  CControlUI* image = Find(L"skin_image_btn");
  Click(image);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].first, 1);
  EXPECT_EQ(log[1].first, 2);
  EXPECT_FALSE(log[0].second.bColor);
  EXPECT_EQ(log[0].second.bkcolor, 0u);
  // The button carries its picture's path as user data, and that same text is both broadcast and
  // written to the file.
  EXPECT_EQ(log[0].second.bgimage, image->GetUserData());
  EXPECT_EQ(Ini(), "[SKINIMAGE]\r\nFLAGS=1\r\nIMAGE=" + platform::ToUtf8(image->GetUserData().str()) + "\r\n");
}

TEST_F(SkinChooserTest, AColourIsBroadcastButNotRecorded) {
  // Resetting first puts a known record on disk, against which the colour click can be shown to
  // change nothing. The log is then cleared so that the two entries counted below are the colour's
  // own.
  Click(Find(L"skin_reset"));
  const std::string recorded = Ini();
  EXPECT_EQ(recorded, "[SKINIMAGE]\r\nFLAGS=0\r\nIMAGE=common/background.png\r\n");
  log.clear();
  CControlUI* color = Find(L"skin_color_btn");
  Click(color);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].second.bColor);
  EXPECT_EQ(log[0].second.bkcolor, color->GetBkColor());
  EXPECT_TRUE(log[0].second.bgimage.IsEmpty());
  EXPECT_EQ(Ini(), recorded);
}

// The next start shows the picture the chooser recorded; a "main.ini" that
// is missing, damaged, or names anything but a picture of the skin gives the
// standard background.
TEST_F(SkinChooserTest, TheRecordedPictureIsShownAgainAndAnythingElseGivesTheStandardOne) {
  // An empty result means the standard background. It is given both without a file and after a
  // reset, where the file does name a picture but FLAGS is 0.
  EXPECT_TRUE(CSkinFrame::StoredImage().IsEmpty()) << "no main.ini";
  CControlUI* image = Find(L"skin_image_btn");
  Click(image);
  EXPECT_EQ(CSkinFrame::StoredImage(), image->GetUserData());
  Click(Find(L"skin_reset"));
  EXPECT_TRUE(CSkinFrame::StoredImage().IsEmpty()) << "the standard one chosen";

  const std::string file = platform::NativePath(CSkinFrame::SettingsFile());
  auto write = [&](const std::string& text) { std::ofstream(file, std::ios::binary | std::ios::trunc) << text; };
  // This text is accepted, which gives the cases below their meaning: several differ from it in
  // one point only, such as the missing flag or the other path.
  write("[SKINIMAGE]\r\nFLAGS=1\r\nIMAGE=common/skin/bg_ember.png\r\n");
  EXPECT_EQ(CSkinFrame::StoredImage().str(), L"common/skin/bg_ember.png");
  // The last case begins with the very lines accepted above and adds 2 MiB of semicolons, so its
  // size alone is what gets it refused.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"garbage", "\x01\xff [[[ garbage =\n"},
      {"cut short", "[SKINIMAGE]\r\nFLAGS=1\r\nIMA"},
      {"no flag", "[SKINIMAGE]\r\nIMAGE=common/skin/bg_ember.png\r\n"},
      {"a path out of the skin", "[SKINIMAGE]\r\nFLAGS=1\r\nIMAGE=../../../etc/hostname\r\n"},
      {"an absolute path", "[SKINIMAGE]\r\nFLAGS=1\r\nIMAGE=/etc/hostname\r\n"},
      {"a picture the skin lacks", "[SKINIMAGE]\r\nFLAGS=1\r\nIMAGE=common/skin/none.png\r\n"},
      {"a folder of the skin", "[SKINIMAGE]\r\nFLAGS=1\r\nIMAGE=common/skin\r\n"},
      {"too large to be one",
       "[SKINIMAGE]\r\nFLAGS=1\r\nIMAGE=common/skin/bg_ember.png\r\n" + std::string(2u << 20, ';')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.text);
    EXPECT_TRUE(CSkinFrame::StoredImage().IsEmpty());
  }
  // Neither a folder nor a named pipe in its place is waited on.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_TRUE(CSkinFrame::StoredImage().IsEmpty());
  // The folder must go first, since mkfifo fails on a name that exists. Opening a pipe for reading
  // normally blocks until a writer comes, so a plain open would hang here.
  std::filesystem::remove(file);
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  EXPECT_TRUE(CSkinFrame::StoredImage().IsEmpty());
}

TEST_F(SkinChooserTest, TheTabButtonsSwitchPages) {
  auto* tab = static_cast<CTabLayoutUI*>(Find(L"skin_tab"));
  Click(Find(L"skin_color"));
  EXPECT_EQ(tab->GetCurSel(), 1);
  Click(Find(L"skin_image"));
  EXPECT_EQ(tab->GetCurSel(), 0);
  // Turning the pages is not a choice, so no receiver hears of it.
  EXPECT_TRUE(log.empty());
}

TEST_F(SkinChooserTest, ACustomImageIsBroadcastOnceAndACancelSendsNothing) {
  // The scripted answer is still empty, so this first click is the cancel.
  Click(Find(L"skin_Custom"));
  EXPECT_EQ(dialog.asked, 1);
  EXPECT_TRUE(log.empty());
  platform::msg::DispatchPending();
  EXPECT_FALSE(IsWindow(hwnd)) << "the chooser closes after the dialog";

  // The first chooser is gone, so both members are set to a new one, which TearDown then finds by
  // hwnd.
  frame = new CSkinFrame(nullptr, nullptr);
  hwnd = frame->GetHWND();
  // No such picture is created: the chosen path is passed on as it stands.
  dialog.answer = root.wfile("mine.png");
  Click(Find(L"skin_Custom"));
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].second.bgimage.str(), root.wfile("mine.png"));
  // A custom picture is broadcast but not recorded. Existence is checked because reading a missing
  // file would look the same as reading an empty one.
  EXPECT_FALSE(std::filesystem::exists(platform::NativePath(CSkinFrame::SettingsFile())));
}

TEST_F(SkinChooserTest, LosingTheFocusClosesWithoutAChoice) {
  ::SendMessageW(hwnd, WM_KILLFOCUS, 0, 0);
  // The loss of focus is enough to close the window once pending messages have run, and the empty
  // log shows that no skin was sent.
  platform::msg::DispatchPending();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(log.empty());
}

}  // namespace
