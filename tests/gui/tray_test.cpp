// The tray icon: a desktop without a tray is no error, and clicks reach the
// owner as the tray message with the mouse message in lParam.
#include <algorithm>

#include "dui/UITray.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/test_windows.h"

namespace guitest {
namespace {

using TrayTest = GuiTest;

TEST_F(TrayTest, ClicksReachTheOwnerAsTheTrayMessage) {
  TestWnd owner;
  ASSERT_NE(owner.Create(nullptr, L"ZELMORA", WS_POPUP, 0, 10, 10, 0, 0), nullptr);
  DuiLib::CTrayIcon tray;
  tray.CreateTrayIcon(owner, 7, L"ZELMORA");
  EXPECT_TRUE(tray.Enabled());
  EXPECT_FALSE(tray.IsVisible());  // no tray on this X server

  struct Case {
    int button;
    bool press;
    LPARAM mouse;
  } cases[] = {{1, false, WM_LBUTTONUP}, {3, false, WM_RBUTTONUP}, {1, true, WM_LBUTTONDOWN}};
  for (const Case& c : cases) {
    owner.messages.clear();
    tray.OnButton(c.button, c.press, false);
    ASSERT_TRUE(PumpUntil([&] {
      return std::find(owner.messages.begin(), owner.messages.end(), UIMSG_TRAYICON) != owner.messages.end();
    }));
    EXPECT_EQ(owner.tray_id, 7u);
    EXPECT_EQ(owner.tray_mouse, c.mouse);
  }
  tray.DeleteTrayIcon();
  EXPECT_FALSE(tray.Enabled());
}

TEST_F(TrayTest, ScreenFactsComeFromTheDisplay) {
  ASSERT_TRUE(Xdo("mousemove --sync 123 234"));
  POINT pt{};
  ASSERT_TRUE(GetCursorPos(&pt));
  EXPECT_EQ(pt.x, 123);
  EXPECT_EQ(pt.y, 234);
  MONITORINFO info{sizeof info, {}, {}, 0};
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), info.rcMonitor.right - info.rcMonitor.left);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), info.rcMonitor.bottom - info.rcMonitor.top);
  RECT work{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_TRUE(EqualRect(&work, &info.rcWork));
}

}  // namespace
}  // namespace guitest
