// Modal loops: ShowModal returns the Close code; a close by the window manager
// ends a child with 0 and never the program; only the main window's own
// destruction ends the message loop.
#include <gtk/gtk.h>

#include "dui/UIWindowGtk.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/test_windows.h"

namespace guitest {
namespace {

using ModalTest = GuiTest;

// Closes the window as the window manager's close button does.
gboolean CloseLikeTheWindowManager(gpointer hwnd) {
  if (GtkWindow* w = DuiLib::gtkhost::NativeWindowOf(static_cast<HWND>(hwnd))) gtk_window_close(w);
  return G_SOURCE_REMOVE;
}

TEST_F(ModalTest, ShowModalReturnsTheCloseCode) {
  TestWnd main;
  ASSERT_NE(main.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 50, 50, 0, 0), nullptr);
  struct Case {
    const char* how;
    bool by_window_manager;
    UINT code;
    UINT expected;
  } cases[] = {
      {"Close(5)", false, 5, 5},
      {"Close(0)", false, 0, 0},
      {"window manager", true, 0, 0},
  };
  for (const Case& c : cases) {
    auto* dlg = new TestWnd;
    HWND h = dlg->Create(main, L"dialog", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0);
    ASSERT_NE(h, nullptr) << c.how;
    if (c.by_window_manager) {
      g_idle_add(CloseLikeTheWindowManager, h);
    } else {
      PostMessageW(h, WM_USER + 50, c.code, 0);
    }
    UINT result = dlg->ShowModal();
    EXPECT_EQ(result, c.expected) << c.how;
    EXPECT_FALSE(IsWindow(h)) << c.how;
    EXPECT_TRUE(dlg->final_message) << c.how;
    // The owner is usable again and the program goes on.
    EXPECT_TRUE(IsWindowEnabled(main)) << c.how;
    EXPECT_TRUE(IsWindow(main)) << c.how;
    EXPECT_FALSE(platform::msg::QuitPosted()) << c.how;
    delete dlg;
  }
}

TEST_F(ModalTest, OnlyTheMainWindowsOwnExitEndsTheLoop) {
  TestWnd main(/*quits_on_destroy=*/true);
  ASSERT_NE(main.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 50, 50, 0, 0), nullptr);
  TestWnd child;
  HWND h = child.Create(main, L"child", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, 0, 0, 0, 0);
  ASSERT_NE(h, nullptr);
  // The window manager closes the child first, then the main window closes itself.
  g_idle_add(CloseLikeTheWindowManager, h);
  struct Step {
    HWND child;
    HWND main;
  } step{h, main.GetHWND()};
  g_timeout_add(
      10,
      [](gpointer p) -> gboolean {
        auto* s = static_cast<Step*>(p);
        if (IsWindow(s->child)) return G_SOURCE_CONTINUE;
        EXPECT_TRUE(IsWindow(s->main));  // still there after its child went
        PostMessageW(s->main, WM_USER + 50, 0, 0);
        return G_SOURCE_REMOVE;
      },
      &step);
  int code = platform::msg::RunMessageLoop();
  EXPECT_EQ(code, 3);
  EXPECT_TRUE(child.final_message);
  EXPECT_TRUE(main.final_message);
  platform::msg::ResetQuit();
}

}  // namespace
}  // namespace guitest

namespace guitest {
namespace {

TEST_F(ModalTest, AClickInsideTheModalLoopClosesTheDialog) {
  TestWnd main;
  ASSERT_NE(main.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 50, 50, 0, 0), nullptr);
  TestWnd dlg;
  HWND h = dlg.Create(main, L"dialog", WS_POPUP, WS_EX_TOOLWINDOW, 400, 300, 0, 0);
  ASSERT_NE(h, nullptr);
  // Once the dialog is on the screen, its "Close" button is clicked.
  g_timeout_add(
      10,
      [](gpointer p) -> gboolean {
        HWND dialog = static_cast<HWND>(p);
        GtkWindow* w = DuiLib::gtkhost::NativeWindowOf(dialog);
        GdkWindow* g = w ? gtk_widget_get_window(GTK_WIDGET(w)) : nullptr;
        if (!g || !gdk_window_is_viewable(g)) return IsWindow(dialog) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        ClickAt(POINT{400 + 240, 300 + 100});
        return G_SOURCE_REMOVE;
      },
      h);
  EXPECT_EQ(dlg.ShowModal(), static_cast<UINT>(IDOK));
  ASSERT_FALSE(dlg.clicks.empty());
  EXPECT_EQ(dlg.clicks.back(), L"closebtn");
  // The owner was disabled only while the dialog ran.
  EXPECT_TRUE(IsWindowEnabled(main));
}

}  // namespace
}  // namespace guitest
