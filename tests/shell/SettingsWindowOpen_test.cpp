// The main window opens the settings window beside its top right corner or
// centred, hands it only the update rows with a known version, and ignores a
// second request while it is open.
#include <glib.h>
#include <gtest/gtest.h>

#include "platform/msg/window.h"
#include "tests/shell/ShellFixture.h"
#include "update/SetWnd.h"

namespace {

using SettingsWindow = shelltest::MainWindow;

int CountWindows(const wchar_t* cls) {
  int n = 0;
  for (HWND h : platform::msg::EnumWindows()) n += platform::msg::GetClassName(h) == cls ? 1 : 0;
  return n;
}

struct SettingsProbe {
  CMainWnd* main;
  RECT rect{};
  int windows = -1;
  int rows = -1;
};

// While the settings window's modal loop runs: look at it, ask again, close it.
gboolean Look(gpointer p) {
  auto* probe = static_cast<SettingsProbe*>(p);
  const HWND hwnd = probe->main->m_hSettingsWnd;
  if (!hwnd) return G_SOURCE_CONTINUE;
  auto* settings = dynamic_cast<CSetWnd*>(static_cast<DuiLib::CWindowWnd*>(platform::msg::GetUserData(hwnd)));
  if (!settings || settings->GetRowCount() < probe->rows) return G_SOURCE_CONTINUE;
  ::GetWindowRect(hwnd, &probe->rect);
  probe->main->ShowSettingsWindow(false);
  probe->windows = CountWindows(L"SetWnd");
  probe->rows = settings->GetRowCount();
  ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  return G_SOURCE_REMOVE;
}

TEST_F(SettingsWindow, OpensBesideTheCornerWithTheKnownVersionsOnceOrCentred) {
  sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  main->BuildUpdateDeviceList();
  int known = 0, unknown = 0;
  for (const UpdateTableEntry& e : main->GetUpdateList()) (e.version != 0 ? known : unknown)++;
  ASSERT_GT(unknown, 0) << "nothing for the filter to leave out";

  SettingsProbe beside{main.get()};
  beside.rows = known;
  g_timeout_add(20, &Look, &beside);
  main->ShowSettingsWindow(false);
  EXPECT_EQ(main->m_hSettingsWnd, nullptr);
  EXPECT_EQ(beside.windows, 1) << "a second request opened another window";
  EXPECT_EQ(beside.rows, known);
  RECT m{};
  ::GetWindowRect(main->GetHWND(), &m);
  const int scale30 = main->GetPaintManager().GetDPIObj()->Scale(30);
  const int scale60 = main->GetPaintManager().GetDPIObj()->Scale(60);
  EXPECT_EQ(beside.rect.right, m.right - scale30);
  EXPECT_EQ(beside.rect.top, m.top + scale60);

  SettingsProbe centred{main.get()};
  centred.rows = known;
  g_timeout_add(20, &Look, &centred);
  main->ShowSettingsWindow(true);
  EXPECT_EQ(centred.windows, 1);
  EXPECT_NE(centred.rect.top, beside.rect.top);
  EXPECT_EQ(CountWindows(L"SetWnd"), 0);
  EXPECT_TRUE(::IsWindow(main->GetHWND()));
}

}  // namespace
