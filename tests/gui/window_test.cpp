// Real windows under an X server: a skinned window appears where it was put,
// paints its skin, and an injected click reaches its "click" handler.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "dui/UIWindowGtk.h"
#include "platform/msg/bus.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/test_windows.h"

namespace guitest {
namespace {

using WindowTest = GuiTest;

bool Received(const TestWnd& w, UINT msg) {
  return std::find(w.messages.begin(), w.messages.end(), msg) != w.messages.end();
}

TEST_F(WindowTest, SkinnedWindowAppearsAndAClickReachesItsHandler) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 100, 120, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(wnd));
  RECT r{};
  ASSERT_TRUE(GetWindowRect(wnd, &r));
  // The skin's size, at the place asked for.
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 120);
  EXPECT_EQ(r.right - r.left, 320);
  EXPECT_EQ(r.bottom - r.top, 200);
  ASSERT_TRUE(PumpUntil([&] { return wnd.paints > 0; }));

  if (const char* shot = std::getenv("ZEL_GUI_SCREENSHOT")) {
    EXPECT_EQ(std::system((std::string("import -window root ") + shot).c_str()), 0);
  }

  ASSERT_TRUE(ClickAt(POINT{r.left + 80, r.top + 100}));
  ASSERT_TRUE(PumpUntil([&] { return !wnd.clicks.empty(); }));
  EXPECT_EQ(wnd.clicks.front(), L"ok");
  EXPECT_TRUE(Received(wnd, WM_LBUTTONDOWN));
  EXPECT_TRUE(Received(wnd, WM_LBUTTONUP));
  EXPECT_FALSE(wnd.last_external);
}

// The window's picture on the display, row by row.
std::vector<guchar> ScreenPicture(int x, int y, int width, int height) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
  if (!shot) return {};
  const guchar* p = gdk_pixbuf_read_pixels(shot);
  const int stride = gdk_pixbuf_get_rowstride(shot), row = width * gdk_pixbuf_get_n_channels(shot);
  std::vector<guchar> pixels;
  for (int r = 0; r < height; ++r) pixels.insert(pixels.end(), p + r * stride, p + r * stride + row);
  g_object_unref(shot);
  return pixels;
}

// The colour the display shows at a point of the screen.
DWORD ScreenPixel(int x, int y) {
  const std::vector<guchar> p = ScreenPicture(x, y, 1, 1);
  return p.size() < 3 ? 0 : static_cast<DWORD>(p[0]) << 16 | p[1] << 8 | p[2];
}

TEST_F(WindowTest, TheDisplayShowsWhatIsPaintedAfterAGrowthAndAChangeOfOneControl) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 100, 120, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(wnd));
  ASSERT_TRUE(PumpUntil([&] { return wnd.paints > 0; }));
  constexpr DWORD kBody = 0x1E2230, kOk = 0x2E7D32, kClose = 0xC62828, kBlue = 0x0000FF;
  auto shows = [](int x, int y, DWORD rgb) { return PumpUntil([&] { return ScreenPixel(x, y) == rgb; }); };
  EXPECT_TRUE(shows(100 + 30, 120 + 100, kOk));
  EXPECT_TRUE(shows(100 + 200, 120 + 100, kClose));

  // What the window gains is painted and shown, not only what it had.
  ASSERT_TRUE(SetWindowPos(wnd, nullptr, 100, 120, 480, 300, SWP_NOZORDER));
  EXPECT_TRUE(shows(100 + 450, 120 + 280, kBody));
  EXPECT_TRUE(shows(100 + 30, 120 + 100, kOk));

  // One control painted anew: it shows, and the rest of the window is still there.
  auto* ok = wnd.GetPaintManager().FindControl(L"ok");
  ASSERT_NE(ok, nullptr);
  ok->SetBkColor(0xFF000000 | kBlue);
  EXPECT_TRUE(shows(100 + 30, 120 + 100, kBlue));
  EXPECT_EQ(ScreenPixel(100 + 200, 120 + 100), kClose);
  EXPECT_EQ(ScreenPixel(100 + 450, 120 + 280), kBody);
}

// A change painted with UpdateWindow is on the display before the loop runs
// again, painted once, and as GTK's own frame would paint it.
TEST_F(WindowTest, UpdateWindowShowsTheChangeAtOnceAsTheNextFrameWould) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 100, 120, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(wnd));
  ASSERT_TRUE(PumpUntil([&] { return ScreenPixel(100 + 30, 120 + 100) == 0x2E7D32; }));
  PumpPending();
  auto* ok = wnd.GetPaintManager().FindControl(L"ok");
  ASSERT_NE(ok, nullptr);
  ok->SetBkColor(0xFF0000FF);
  const int before = wnd.paints;
  ASSERT_TRUE(UpdateWindow(wnd));
  EXPECT_EQ(wnd.paints, before + 1);
  gdk_display_sync(gdk_display_get_default());
  EXPECT_EQ(ScreenPixel(100 + 30, 120 + 100), 0x0000FFu);
  EXPECT_EQ(ScreenPixel(100 + 200, 120 + 100), 0xC62828u);
  const std::vector<guchar> now = ScreenPicture(100, 120, 320, 200);
  // GTK was not handed the change again.
  PumpPending();
  EXPECT_EQ(wnd.paints, before + 1);
  // The whole window painted by GTK's frame is the same picture.
  InvalidateRect(wnd, nullptr, FALSE);
  ASSERT_TRUE(PumpUntil([&] { return wnd.paints > before + 1; }));
  gdk_display_sync(gdk_display_get_default());
  ASSERT_FALSE(now.empty());
  EXPECT_TRUE(now == ScreenPicture(100, 120, 320, 200));
  // Nothing invalid: nothing painted.
  ASSERT_TRUE(UpdateWindow(wnd));
  EXPECT_EQ(wnd.paints, before + 2);
}

// A window mapped before it is painted is black on the display until that
// paint is over: the frame is painted before the window is shown or grown,
// and the display shows it.
TEST_F(WindowTest, AWindowIsPaintedBeforeItIsShownOrGrown) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP, 0, 100, 120, 0, 0), nullptr);
  PumpPending();
  ASSERT_EQ(wnd.paints, 0);
  ShowWindow(wnd, SW_SHOWNORMAL);
  EXPECT_GT(wnd.paints, 0) << "shown before its first paint";
  ASSERT_TRUE(WaitShown(wnd));
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(100 + 30, 120 + 100) == 0x2E7D32; }));
  const int shown = wnd.paints;
  ASSERT_TRUE(SetWindowPos(wnd, nullptr, 100, 120, 480, 300, SWP_NOZORDER));
  EXPECT_GT(wnd.paints, shown) << "grown before it was painted at its new size";
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(100 + 450, 120 + 280) == 0x1E2230; }));
}

// The display shows that picture the moment the window is mapped, not black
// until the program has answered the map's expose.
TEST_F(WindowTest, TheFirstPictureOfAMappedWindowIsItsPaintedOne) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP, 0, 100, 120, 0, 0), nullptr);
  PumpPending();
  ShowWindow(wnd, SW_SHOWNORMAL);
  // The server has mapped it; no event has been handled since.
  gdk_display_sync(gdk_display_get_default());
  EXPECT_EQ(ScreenPixel(100 + 30, 120 + 100), 0x2E7D32u);
  EXPECT_EQ(ScreenPixel(100 + 200, 120 + 100), 0xC62828u);
  // Later frames are the window's own: a change shows as before.
  ASSERT_TRUE(WaitShown(wnd));
  auto* ok = wnd.GetPaintManager().FindControl(L"ok");
  ASSERT_NE(ok, nullptr);
  ok->SetBkColor(0xFF0000FF);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(100 + 30, 120 + 100) == 0x0000FF; }));
}

// The first layout runs in that first paint; a window that hides itself
// there stays hidden.
TEST_F(WindowTest, AWindowThatHidesItselfInItsFirstLayoutStaysHidden) {
  struct HidesAtInit : TestWnd {
    void Notify(DuiLib::TNotifyUI& msg) override {
      if (msg.sType == DUI_MSGTYPE_WINDOWINIT) ShowWindow(false);
      TestWnd::Notify(msg);
    }
  } wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 100, 120, 0, 0), nullptr);
  EXPECT_FALSE(IsWindowVisible(wnd));
  PumpPending();
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(DuiLib::gtkhost::NativeWindowOf(wnd))));
  wnd.ShowWindow(true);
  EXPECT_TRUE(IsWindowVisible(wnd));
  EXPECT_TRUE(WaitShown(wnd));
}

TEST_F(WindowTest, ShowHideMinimiseRestoreAndCentre) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP, 0, 10, 10, 0, 0), nullptr);
  EXPECT_FALSE(IsWindowVisible(wnd));
  wnd.ShowWindow(true);
  EXPECT_TRUE(IsWindowVisible(wnd));
  ShowWindow(wnd, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(wnd));
  ShowWindow(wnd, SW_RESTORE);
  EXPECT_FALSE(IsIconic(wnd));
  EXPECT_TRUE(IsWindowVisible(wnd));
  wnd.ShowWindow(false);
  EXPECT_FALSE(IsWindowVisible(wnd));

  wnd.CenterWindow();
  RECT r{};
  GetWindowRect(wnd, &r);
  MONITORINFO info{sizeof info, {}, {}, 0};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(wnd, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(r.left - info.rcWork.left, info.rcWork.right - r.right);
  EXPECT_EQ(r.top - info.rcWork.top, info.rcWork.bottom - r.bottom);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), info.rcMonitor.right - info.rcMonitor.left);

  // Moves and sizes report WM_MOVE and WM_SIZE at once, as Windows does.
  wnd.messages.clear();
  SetWindowPos(wnd, HWND_TOPMOST, 30, 40, 400, 300, SWP_NOACTIVATE);
  GetWindowRect(wnd, &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.bottom - r.top, 300);
  EXPECT_TRUE(Received(wnd, WM_MOVE));
  EXPECT_TRUE(Received(wnd, WM_SIZE));
}

TEST_F(WindowTest, CloseDestroysTheWindowAndEndsWithTheFinalMessage) {
  auto* wnd = new TestWnd;
  HWND h = wnd->Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 10, 10, 0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(FindWindowW(L"ZelTestWnd", L"ZELMORA"), h);
  wnd->Close(1);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
  EXPECT_TRUE(wnd->final_message);
  EXPECT_TRUE(Received(*wnd, WM_DESTROY));
  EXPECT_EQ(FindWindowW(L"ZelTestWnd", L"ZELMORA"), nullptr);
  EXPECT_FALSE(platform::msg::QuitPosted());
  delete wnd;
}

TEST_F(WindowTest, TheCaptionAreaStartsAMoveAndButtonsThereStillClick) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 100, 100, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(wnd));
  RECT r{};
  GetWindowRect(wnd, &r);
  // The title strip is caption; the OK button lies outside it.
  EXPECT_EQ(SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(r.left + 200, r.top + 20)), HTCAPTION);
  EXPECT_EQ(SendMessageW(wnd, WM_NCHITTEST, 0, MAKELPARAM(r.left + 80, r.top + 100)), HTCLIENT);
}

}  // namespace
}  // namespace guitest

namespace guitest {
namespace {

TEST_F(WindowTest, AnEditTakesTextThroughTheInputMethod) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 100, 100, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(wnd));
  ASSERT_TRUE(Xdo("windowfocus " + std::to_string(XidOf(wnd))));
  DuiLib::CControlUI* edit = wnd.GetPaintManager().FindControl(L"edit");
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(ClickAt(POINT{100 + 160, 100 + 158}));
  ASSERT_TRUE(PumpUntil([&] { return wnd.GetPaintManager().GetFocus() == edit; }));
  ASSERT_TRUE(Xdo("type --delay 20 zel"));
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == DuiLib::CDuiString(L"zel"); }));
  ASSERT_TRUE(Xdo("key BackSpace"));
  EXPECT_TRUE(PumpUntil([&] { return edit->GetText() == DuiLib::CDuiString(L"ze"); }));
}

}  // namespace
}  // namespace guitest

namespace guitest {
namespace {

TEST_F(WindowTest, ADesktopResolutionChangeIsAWindowDpiChange) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 100, 100, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(wnd));
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-xft-dpi", 144 * 1024, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !wnd.dpi_changes.empty(); }));
  EXPECT_EQ(LOWORD(wnd.dpi_changes[0].first), 144);
  // The same corner, the size scaled by 144 / 96.
  RECT s = wnd.dpi_changes[0].second;
  EXPECT_EQ(s.left, 100);
  EXPECT_EQ(s.top, 100);
  EXPECT_EQ(s.right - s.left, 480);
  EXPECT_EQ(s.bottom - s.top, 300);
  // The same resolution again changes nothing.
  g_object_set(settings, "gtk-xft-dpi", 144 * 1024, nullptr);
  PumpPending();
  EXPECT_EQ(wnd.dpi_changes.size(), 1u);
}

// The tooltip shown over a window.
GtkWidget* ShownToolTip() {
  GtkWidget* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l; l = l->next) {
    auto* w = static_cast<GtkWidget*>(l->data);
    if (g_strcmp0(G_OBJECT_TYPE_NAME(w), "GtkTooltipWindow") == 0 && gtk_widget_get_mapped(w)) found = w;
  }
  g_list_free(all);
  return found;
}

// A window hidden while its tooltip shows (the main window's close button
// hides it) takes the tooltip down first: the tooltip is a popup of the
// window, and a window unmapped under its popup has GDK warn on Wayland
// ("Tried to unmap the parent of a popup").
TEST_F(WindowTest, AWindowHiddenUnderItsToolTipTakesTheToolTipDownFirst) {
  TestWnd wnd;
  ASSERT_NE(wnd.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 100, 120, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(wnd));
  DuiLib::CControlUI* ok = wnd.GetPaintManager().FindControl(L"ok");
  ASSERT_NE(ok, nullptr);
  ok->SetToolTip(L"a tip");
  RECT r{};
  ASSERT_TRUE(GetWindowRect(wnd, &r));
  // The pointer rests over the window until the tooltip comes (each move
  // starts the tooltip's wait again).
  bool shown = false;
  for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
    ASSERT_TRUE(Xdo("mousemove " + std::to_string(r.left + 60 + attempt) + " " + std::to_string(r.top + 100)));
    shown = PumpUntil([] { return ShownToolTip() != nullptr; }, 2000);
  }
  ASSERT_TRUE(shown) << "no tooltip came";
  GtkWidget* tip = ShownToolTip();
  GtkWidget* window = GTK_WIDGET(DuiLib::gtkhost::NativeWindowOf(wnd));
  // The order in which the server saw the two leave the screen.
  using Entry = std::pair<std::vector<std::string>*, const char*>;
  std::vector<std::string> unmapped;
  auto note = +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
    auto* entry = static_cast<Entry*>(data);
    entry->first->push_back(entry->second);
    return FALSE;
  };
  Entry tipEntry{&unmapped, "tooltip"}, windowEntry{&unmapped, "window"};
  const gulong tipHandler = g_signal_connect(tip, "unmap-event", G_CALLBACK(note), &tipEntry);
  const gulong windowHandler = g_signal_connect(window, "unmap-event", G_CALLBACK(note), &windowEntry);
  ShowWindow(wnd, SW_HIDE);
  ASSERT_TRUE(PumpUntil([&] { return unmapped.size() == 2; })) << unmapped.size();
  EXPECT_EQ(unmapped, (std::vector<std::string>{"tooltip", "window"}));
  g_signal_handler_disconnect(tip, tipHandler);
  g_signal_handler_disconnect(window, windowHandler);
  // Shown again, the window answers the pointer as before.
  ShowWindow(wnd, SW_SHOW);
  ASSERT_TRUE(WaitShown(wnd));
  ASSERT_TRUE(ClickAt(POINT{r.left + 80, r.top + 100}));
  EXPECT_TRUE(PumpUntil([&] { return !wnd.clicks.empty(); }));
}

}  // namespace
}  // namespace guitest
