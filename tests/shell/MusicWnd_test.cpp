// The music-light window: it shows the selected style, edits names and
// colours on its own copy, and the main window takes the styles back, sends,
// saves and writes them only after OK.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "dui/UIWindowGtk.h"
#include "platform/msg/bus.h"
#include "platform/msg/window.h"
#include "platform/shell/folders.h"
#include "shell/MainWnd.h"
#include "shell/MusicWnd.h"
#include "shell/ShellMessages.h"
#include "shell/Startup.h"
#include "tests/shell/RenderWindow.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace DuiLib;

// Styles count from 0 here, so style 2 is the third one. Rows 0 and 2 hold different colours,
// 9,0,0 against 3,4,5, so a test can tell from the sliders alone which style the window shows.
AudioLightInfo Styles() {
  AudioLightInfo info;
  info.style = 2;
  const wchar_t* names[] = {L"Bass", L"Mid", L"High", L"Treble"};
  for (int i = 0; i < 4; ++i) info.names[i] = names[i];
  info.colors[0][0] = 9;
  info.colors[2][0] = 3;
  info.colors[2][1] = 4;
  info.colors[2][2] = 5;
  return info;
}

class MusicWndTest : public testing::Test {
 protected:
  void SetUp() override {
    InitSkinResources();
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    // The styles go in before the window is built and laid out, so what the tests read from its
    // controls comes from them.
    wnd.SetAudioLightInfo(Styles());
    ASSERT_NE(wnd.CreateHeadless(), nullptr);
    // The first layout sends "windowinit".
    shelltest::RenderedWindow shot(wnd.GetPaintManager(), 369, 276);
    shot.Save("music_window.png");
  }
  CControlUI* Find(const wchar_t* name) { return wnd.GetPaintManager().FindControl(name); }
  // Slider and Tab cast without a check, so the name must belong to a control of that type in the
  // skin.
  CSliderUI* Slider(const wchar_t* name) { return static_cast<CSliderUI*>(Find(name)); }
  // Tabs count from 1 and styles from 0: Tab(3) stands for style 2.
  COptionUI* Tab(int k) { return static_cast<COptionUI*>(Find((L"audio_select_tab" + std::to_wstring(k)).c_str())); }
  std::vector<int> Sliders() {
    return {Slider(L"audio_r_slider")->GetValue(), Slider(L"audio_g_slider")->GetValue(),
            Slider(L"audio_b_slider")->GetValue()};
  }
  MusicWnd wnd;
};

TEST_F(MusicWndTest, OpensOnTheSelectedStyleWithItsColoursAndEveryName) {
  EXPECT_TRUE(Tab(3)->IsSelected());
  EXPECT_EQ(Sliders(), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(Slider(L"audio_r_slider")->GetMinValue(), 0);
  EXPECT_EQ(Slider(L"audio_r_slider")->GetMaxValue(), 9);
  EXPECT_EQ(Find(L"audio_edit_name1")->GetText().str(), L"Bass");
  EXPECT_EQ(Find(L"audio_edit_name4")->GetText().str(), L"Treble");
}

TEST_F(MusicWndTest, ATabSelectsItsStyleAndTheSlidersEditIt) {
  Tab(1)->Selected(true, true);
  EXPECT_EQ(wnd.GetAudioLightInfo().style, 0);
  EXPECT_EQ(Sliders(), (std::vector<int>{9, 0, 0}));
  CSliderUI* green = Slider(L"audio_g_slider");
  // The value is set first and the notification sent by hand after it, because the message names
  // only the sender and its type: the window has to read the 6 from the slider.
  green->SetValue(6);
  wnd.GetPaintManager().SendNotify(green, DUI_MSGTYPE_VALUECHANGED);
  const AudioLightInfo info = wnd.GetAudioLightInfo();
  EXPECT_EQ(info.colors[0][1], 6);
  // The edit belongs to row 0; row 2 must keep the green 4 that Styles() gave it.
  EXPECT_EQ(info.colors[2][1], 4) << "another style changed";
}

// A name is taken when its field loses the focus. An empty one is replaced by the default of that
// field, so fields 3 and 1 expect different texts, while a typed name stays. The result must show
// both in the field and in the window's copy of the styles.
TEST_F(MusicWndTest, AnEmptiedNameGetsItsDefaultBack) {
  struct Case {
    int edit;
    const wchar_t* typed;
    const wchar_t* kept;
  } cases[] = {{3, L"", L"第三组"}, {1, L"", L"第一组"}, {2, L"Voice", L"Voice"}};
  for (const Case& c : cases) {
    CControlUI* edit = Find((L"audio_edit_name" + std::to_wstring(c.edit)).c_str());
    edit->SetText(c.typed);
    wnd.GetPaintManager().SendNotify(edit, DUI_MSGTYPE_KILLFOCUS);
    EXPECT_EQ(edit->GetText().str(), c.kept) << c.edit;
    EXPECT_EQ(wnd.GetAudioLightInfo().names[c.edit - 1].str(), c.kept) << c.edit;
  }
}

// KillTimer returns non-zero only for a timer that exists, so it serves as the probe here. The
// message carries id 2, yet it is timer 1 that must be gone. The period of 60 s keeps either timer
// from firing on its own during the test.
TEST_F(MusicWndTest, ATimerMessageEndsTimerOneOnly) {
  const HWND hwnd = wnd.GetHWND();
  ASSERT_NE(::SetTimer(hwnd, 1, 60000, nullptr), 0u);
  ASSERT_NE(::SetTimer(hwnd, 2, 60000, nullptr), 0u);
  ::SendMessageW(hwnd, WM_TIMER, 2, 0);
  EXPECT_TRUE(::KillTimer(hwnd, 2)) << "timer 2 was ended";
  EXPECT_FALSE(::KillTimer(hwnd, 1)) << "timer 1 still runs";
}

// The main window with a real screen: the music window runs its modal loop
// over it and a stand-in audio-record window records what it is sent.
class MusicLightWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!gtkhost::EnsureStarted()) GTEST_SKIP() << "no display";
    InitSkinResources();
    RegisterSingleInstanceMessage();
    RegisterGuidMessages();
    record = platform::msg::CreateWindowObject(audiorecord::kWindowClass, audiorecord::kWindowCaption,
                                               [this](HWND, UINT m, WPARAM, LPARAM l) {
                                                 const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(l);
                                                 if (m == WM_COPYDATA && block && block->dwData == 10) {
                                                   const auto* v = static_cast<const std::int32_t*>(block->lpData);
                                                   // WM_COPYDATA lends its block only for the length of
                                                   // the call, so the values are copied at once. cbData
                                                   // counts bytes: 40 bytes give ten 32-bit values.
                                                   sent.emplace_back(v, v + block->cbData / 4);
                                                 }
                                                 return LRESULT{0};
                                               });
    main = std::make_unique<CMainWnd>(MainWndOptions{false, false});
    ASSERT_NE(main->CreateHeadless(), nullptr);
    main->OnWindowInit();
    main->StartAudioHelper();
    ASSERT_EQ(main->GetAudioRecordWindow(), record);
  }
  // The main window goes first, while the window it sends to still exists. This also runs after a
  // skipped SetUp, when main and record are still null.
  void TearDown() override {
    main.reset();
    if (record) platform::msg::DestroyWindowObject(record);
    platform::msg::DispatchPending();
  }
  // Reads the bytes as they are, so two results can be compared exactly; a file that cannot be
  // opened gives an empty string.
  std::string UserFile() {
    std::ifstream in(platform::NativePath(main->GetAudioFilePath().GetData()), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Once the music window is up, does what act says to it.
  void WhenOpen(std::function<void(MusicWnd&)> act) {
    // Call this before ShowMusicLightWindow, which returns only once the music window has closed.
    // The timer looks every 5 ms for the window's handle, runs the action once and removes itself.
    // The action is kept in the fixture because the timer fires after this method has returned.
    act_ = std::move(act);
    g_timeout_add(
        5,
        [](gpointer p) -> gboolean {
          auto* self = static_cast<MusicLightWindowTest*>(p);
          if (!self->main->m_hMusicWnd) return G_SOURCE_CONTINUE;
          self->act_(*static_cast<MusicWnd*>(platform::msg::GetUserData(self->main->m_hMusicWnd)));
          return G_SOURCE_REMOVE;
        },
        this);
  }

  TempDir dir;
  // Built from dir and therefore declared after it. Both exist before SetUp creates the main
  // window, so the user's file lands in the temporary folder.
  ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
  std::unique_ptr<CMainWnd> main;
  HWND record = nullptr;
  std::vector<std::vector<std::int32_t>> sent;
  std::function<void(MusicWnd&)> act_;
};

TEST_F(MusicLightWindowTest, OkSendsSavesAndWritesTheStylesAndClosingDoesNothing) {
  EXPECT_TRUE(sent.empty()) << "the styles went out before the audio-record window was looked up";
  const std::string before = UserFile();
  ASSERT_NE(before.find("AudioLightInfo"), std::string::npos) << "the user's file was not seeded";

  struct Case {
    const char* how;
    bool ok;
  } cases[] = {{"close button", false}, {"system close", false}, {"OK", true}};
  // Each round makes the same edit and differs only in how the window is closed. OK comes last
  // because the two other rounds compare with the untouched file and an empty list.
  for (const Case& c : cases) {
    WhenOpen([&](MusicWnd& music) {
      CPaintManagerUI& pm = music.GetPaintManager();
      static_cast<COptionUI*>(pm.FindControl(L"audio_select_tab2"))->Selected(true, true);
      auto* red = static_cast<CSliderUI*>(pm.FindControl(L"audio_r_slider"));
      red->SetValue(7);
      pm.SendNotify(red, DUI_MSGTYPE_VALUECHANGED);
      if (std::string(c.how) == "system close") {
        ::PostMessageW(music.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
      } else {
        pm.SendNotify(pm.FindControl(c.ok ? L"okbtn" : L"closebtn"), DUI_MSGTYPE_CLICK);
      }
    });
    main->ShowMusicLightWindow();
    EXPECT_EQ(main->m_hMusicWnd, nullptr) << c.how;
    // Closing the music window may end its own modal loop but must not leave a quit message that
    // would end the main window's loop.
    EXPECT_FALSE(platform::msg::QuitPosted()) << c.how;
    if (!c.ok) {
      EXPECT_TRUE(sent.empty()) << c.how;
      EXPECT_EQ(UserFile(), before) << c.how;
      EXPECT_EQ(main->CurrentAudioLightInfo().style, 0) << c.how;
    }
  }
  // Style 2 of the default styles is green: its green goes as it is, its red as 7.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<std::int32_t>{7, 9, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(main->CurrentAudioLightInfo().style, 1);
  // The suffix counts from 0, so the second style's red is stored as nStyleR1.
  EXPECT_NE(UserFile().find("\"nStyleR1\" : 7"), std::string::npos) << UserFile();
  EXPECT_NE(UserFile().find("\"nAudioStyle\" : 1"), std::string::npos);
}

}  // namespace
