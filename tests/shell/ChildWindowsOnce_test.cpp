// The main window's child windows: a second request for an open kind is
// ignored, and closing a child by the window manager closes only the child.
#include <glib.h>
#include <gtest/gtest.h>

#include "platform/msg/window.h"
#include "tests/shell/ShellFixture.h"

namespace {

using ChildWindows = shelltest::MainWindow;

int CountWindows(const wchar_t* cls) {
  int n = 0;
  for (HWND h : platform::msg::EnumWindows()) n += platform::msg::GetClassName(h) == cls ? 1 : 0;
  return n;
}

struct Probe {
  CMainWnd* main;
  int aboutWindows = -1;
  bool handleSet = false;
};

TEST_F(ChildWindows, EachKindOpensOnceAndClosesAlone) {
  Probe probe{main.get()};
  // While the about window's modal loop runs: ask again, then close it as the window manager does.
  g_timeout_add(
      20,
      [](gpointer p) -> gboolean {
        auto* probe = static_cast<Probe*>(p);
        if (!probe->main->m_hAboutWnd) return G_SOURCE_CONTINUE;
        probe->handleSet = true;
        probe->main->ShowAboutWindow();
        probe->aboutWindows = CountWindows(L"AboutWnd");
        ::SendMessageW(probe->main->m_hAboutWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return G_SOURCE_REMOVE;
      },
      &probe);
  main->ShowAboutWindow();
  EXPECT_TRUE(probe.handleSet);
  EXPECT_EQ(probe.aboutWindows, 1);
  EXPECT_EQ(main->m_hAboutWnd, nullptr);
  EXPECT_EQ(CountWindows(L"AboutWnd"), 0);
  EXPECT_TRUE(::IsWindow(main->GetHWND()));
  EXPECT_FALSE(platform::msg::QuitPosted());
}

}  // namespace
