// The main window on the display, resized as it runs, by the window manager
// and by itself: it takes no size below the one its pages are laid out for
// (at either DPI), its caption buttons and the mouse page's tabs stay whole
// there, and at every size it takes the status line shows its reason whole,
// giving up the middle of its file names first, in both languages.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dui/UIWindowGtk.h"
#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "platform/text.h"
#include "shell/SaveStatus.h"
#include "tests/shell/ShellFixture.h"

namespace {

using namespace DuiLib;

class RunningWindow : public shelltest::MainWindow {
 public:
  RunningWindow() { onScreen = true; }
  void SetUp() override {
    shelltest::MainWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    mouse = sim::PlugDevice(sim::Kind::Mouse);
    Scan();
    Advance(600);
    ::ShowWindow(main->GetHWND(), SW_SHOW);
  }
  void TearDown() override {
    platform::testing::SetWritesInline(false);
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    CPaintManagerUI::SetAllDPI(96);
    shelltest::MainWindow::TearDown();
  }
  CPaintManagerUI& Pm() { return main->GetPaintManager(); }
  // Runs GLib's loop (where the display's answers come) until done, or
  // fails after ten seconds without it.
  static bool RunUntil(const std::function<bool()>& done) {
    bool late = false;
    const guint guard = g_timeout_add(
        10000,
        [](gpointer p) {
          *static_cast<bool*>(p) = true;
          return G_SOURCE_REMOVE;
        },
        &late);
    while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
    if (!late) g_source_remove(guard);
    return !late;
  }
  SIZE WindowSize() {
    RECT r{};
    ::GetWindowRect(main->GetHWND(), &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  // Laid out and painted at the size the window has now.
  bool LaidOutAt(SIZE size) {
    CControlUI* root = Pm().GetRoot();
    const RECT at = root ? root->GetPos() : RECT{};
    return WindowSize().cx == size.cx && WindowSize().cy == size.cy && at.right - at.left == size.cx &&
           at.bottom - at.top == size.cy && !Pm().IsUpdateNeeded();
  }
  int TextWidth(const std::wstring& text, CLabelUI* label) {
    return CRenderEngine::GetTextSize(nullptr, &Pm(), text.c_str(), label->GetFont(), DT_SINGLELINE).cx;
  }
  int Room(CLabelUI* label) {
    const RECT at = label->GetPos();
    const RECT pad = label->GetTextPadding();
    return at.right - at.left - pad.left - pad.right;
  }
  // The status line as shown: whole, ending with its reason, shortened only
  // where the whole one would not fit.
  void ExpectWholeStatusLine(const std::wstring& end) {
    auto* label = static_cast<CLabelUI*>(Pm().FindControl(L"status_text"));
    ASSERT_NE(label, nullptr);
    const std::wstring line = label->GetText().str();
    ASSERT_GE(line.size(), end.size()) << platform::ToUtf8(line);
    EXPECT_EQ(line.substr(line.size() - end.size()), end) << platform::ToUtf8(line);
    EXPECT_EQ(line.find(L"/tmp"), std::wstring::npos) << "from the data folder on";
    EXPECT_LE(TextWidth(line, label), Room(label)) << platform::ToUtf8(line);
    const std::wstring whole = savestatus::StatusLine();
    if (TextWidth(whole, label) <= Room(label)) {
      EXPECT_EQ(line, whole) << "shortened though the whole line fits";
    } else {
      EXPECT_NE(line.find(L'\u2026'), std::wstring::npos) << platform::ToUtf8(line);
    }
  }
  // The caption's buttons and the page's feature tabs lie inside the window
  // and show their texts whole.
  void ExpectNothingClipped() {
    const SIZE size = WindowSize();
    for (const wchar_t* name : {L"skinbtn", L"setbtn", L"minbtn", L"closebtn"}) {
      CControlUI* c = Pm().FindControl(name);
      ASSERT_NE(c, nullptr);
      EXPECT_LE(c->GetPos().right, size.cx) << platform::ToUtf8(name);
      EXPECT_GT(c->GetPos().right - c->GetPos().left, 0) << platform::ToUtf8(name);
    }
    CControlUI* page = Page(kModelMouse);
    ASSERT_NE(page, nullptr);
    int tabs = 0;
    for (const wchar_t* name : {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab"}) {
      auto* tab = static_cast<CLabelUI*>(Pm().FindSubControlByName(page, name));
      if (!tab || !tab->IsVisible()) continue;
      ++tabs;
      const RECT at = tab->GetPos();
      EXPECT_LE(at.right, size.cx) << platform::ToUtf8(name);
      EXPECT_LE(TextWidth(tab->GetText().str(), tab), Room(tab)) << platform::ToUtf8(tab->GetText().str());
    }
    EXPECT_GT(tabs, 0);
  }
  std::shared_ptr<sim::SimDevice> mouse;
};

TEST_F(RunningWindow, TakesNoSizeBelowItsPagesAndTellsTheStatusLineWholeAtEverySize) {
  const std::string folder = platform::NativePath(platform::LocalAppDataFolder() + L"/ZELMORA/mouse/");
  std::filesystem::create_directories(folder);
  const std::string macro = folder + "2026_12_18_05_20_36_942_a_macro_with_a_long_name.mac";
  const std::string profile = folder + "2026_12_18_05_20_36_943.Json";
  platform::testing::SetWritesInline(true);
  struct Told {
    const char* what;
    std::function<void()> tell;
    const wchar_t* en;
    const wchar_t* cn;
  } told[] = {
      {"a macro found unreadable, kept aside",
       [&] {
         std::ofstream(macro) << "{ not json";
         platform::KeepAside(platform::FromUtf8(macro));
       },
       L"and the macro is empty until it is recorded again.", L"该宏在重新录制前为空。"},
      {"a profile another program damaged", [&] { savestatus::Damaged(profile, profile + ".bak"); },
       L"and your settings written back.", L"并已写回您的设置。"},
  };
  HWND hwnd = main->GetHWND();
  GtkWindow* native = gtkhost::NativeWindowOf(hwnd);
  ASSERT_NE(native, nullptr);
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    CPaintManagerUI::SetAllDPI(dpi);
    const SIZE smallest{1000 * dpi / 96, 640 * dpi / 96};
    ASSERT_EQ(Pm().GetMinInfo().cx, smallest.cx);
    ASSERT_EQ(Pm().GetMinInfo().cy, smallest.cy);
    for (const Told& t : told) {
      SCOPED_TRACE(t.what);
      t.tell();
      Pump();
      // Asked by the window manager (GTK keeps to the window's hints, as a
      // window manager does) and by the program itself; the line is read
      // as the resize left it.
      const struct {
        SIZE asked;
        bool byWindowManager;
      } sizes[] = {{{1, 1}, true},       {{800, 572}, true},  {{1100, 700}, true},
                   {{1280, 1000}, true}, {{800, 572}, false}, {{1600, 1000}, false}};
      for (const auto& [language, end] : {std::pair{0, t.en}, std::pair{1, t.cn}}) {
        SCOPED_TRACE(language == 0 ? "English" : "Chinese");
        ::SendMessageW(hwnd, kMsgLanguageChanged, static_cast<WPARAM>(language), 0);
        for (const auto& s : sizes) {
          SCOPED_TRACE(std::to_string(s.asked.cx) + "x" + std::to_string(s.asked.cy) +
                       (s.byWindowManager ? " by the window manager" : " by the program"));
          const SIZE takes{std::max(s.asked.cx, smallest.cx), std::max(s.asked.cy, smallest.cy)};
          if (s.byWindowManager) {
            gtk_window_resize(native, s.asked.cx, s.asked.cy);
          } else {
            ::SetWindowPos(hwnd, nullptr, 0, 0, s.asked.cx, s.asked.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          }
          ASSERT_TRUE(RunUntil([&] { return LaidOutAt(takes); }))
              << "the window is " << WindowSize().cx << "x" << WindowSize().cy;
          ExpectNothingClipped();
          ExpectWholeStatusLine(end);
        }
      }
      ::SendMessageW(hwnd, kMsgLanguageChanged, 0, 0);
    }
  }
}

}  // namespace
