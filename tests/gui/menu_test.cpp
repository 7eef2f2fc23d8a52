// Popup menus: built from menu XML at a point, an item click reaches the
// owner by value, submenus open, a press elsewhere closes without a report.
#include <gtk/gtk.h>

#include "dui/UIMenu.h"
#include "tests/gui/gui_support.h"
#include "tests/gui/test_windows.h"

namespace guitest {
namespace {

using MenuTest = GuiTest;

// Three rows, counted from 0: about_menu, record and exit. The element nested in record makes that
// row open a submenu, and only exit carries userdata. The row height of 30 is built into Item(),
// so the two must change together.
constexpr const wchar_t* kMenu =
    L"<Window><Menu width=\"160\">"
    L"<MenuElement name=\"about_menu\" text=\"About\" height=\"30\"/>"
    L"<MenuElement name=\"record\" text=\"Record\" height=\"30\">"
    L"<MenuElement name=\"redio_previous_record_time\" text=\"Before\" height=\"30\"/>"
    L"</MenuElement>"
    L"<MenuElement name=\"exit\" text=\"Exit\" userdata=\"bye\" height=\"30\"/>"
    L"</Menu></Window>";

// Centre of item i of a menu whose top-left corner is at (x, y).
POINT Item(const RECT& menu, int i) { return POINT{menu.left + 60, menu.top + 1 + 30 * i + 15}; }

TEST_F(MenuTest, AClickOnAnItemReachesTheOwnerByValue) {
  TestWnd owner;
  ASSERT_NE(owner.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 20, 20, 0, 0), nullptr);
  DuiLib::CMenuWnd menu;
  menu.Init(nullptr, kMenu, POINT{400, 300}, &owner.GetPaintManager(), nullptr,
            DuiLib::eMenuAlignment_Left | DuiLib::eMenuAlignment_Top);
  ASSERT_TRUE(menu.IsOpen());
  // Clicks are aimed at screen coordinates, so the window has to be where GetWindowRect says
  // before a point is worked out from it.
  ASSERT_TRUE(WaitShown(menu));
  RECT r{};
  GetWindowRect(menu, &r);
  EXPECT_EQ(r.left, 400);
  EXPECT_EQ(r.top, 300);
  EXPECT_EQ(r.right - r.left, 160);

  // With the menu at (400, 300), row 2 is clicked at x = 400 + 60 = 460 and y = 300 + 1 + 60 + 15
  // = 376, the middle of "exit".
  ASSERT_TRUE(ClickAt(Item(r, 2)));
  ASSERT_TRUE(PumpUntil([&] { return !owner.menu_items.empty(); }));
  EXPECT_EQ(owner.menu_items.front(), L"exit");
  EXPECT_EQ(owner.menu_userdata.front(), L"bye");
  EXPECT_FALSE(menu.IsOpen());
}

TEST_F(MenuTest, SubmenuItemsAreReportedToo) {
  TestWnd owner;
  ASSERT_NE(owner.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 20, 20, 0, 0), nullptr);
  auto* menu = DuiLib::CMenuWnd::CreateMenu(nullptr, kMenu, POINT{300, 200}, &owner.GetPaintManager());
  ASSERT_TRUE(WaitShown(*menu));
  RECT r{};
  GetWindowRect(*menu, &r);
  ASSERT_TRUE(ClickAt(Item(r, 1)));
  HWND sub = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    // The test holds no pointer to the submenu, so it looks for a window whose parent is the menu.
    // The search runs again on each check until that window exists and is visible.
    for (HWND h : platform::msg::EnumWindows()) {
      if (h != menu->GetHWND() && platform::msg::GetParent(h) == menu->GetHWND()) sub = h;
    }
    return sub && IsWindowVisible(sub);
  }));
  ASSERT_TRUE(WaitShown(sub));
  RECT s{};
  GetWindowRect(sub, &s);
  // Allows the submenu to overlap the menu's right edge by up to two pixels.
  EXPECT_GE(s.left, r.right - 2);  // beside its item
  ASSERT_TRUE(ClickAt(Item(s, 0)));
  ASSERT_TRUE(PumpUntil([&] { return !owner.menu_items.empty(); }));
  EXPECT_EQ(owner.menu_items.front(), L"redio_previous_record_time");
  EXPECT_FALSE(IsWindow(sub));
  // The menu made by CreateMenu is on the heap and is still valid after it has closed, so the test
  // frees it.
  delete menu;
}

TEST_F(MenuTest, AlignmentNamesTheCornerAtThePoint) {
  TestWnd owner;
  ASSERT_NE(owner.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 20, 20, 0, 0), nullptr);
  struct Case {
    DWORD align;
    bool right;
    bool bottom;
  } cases[] = {
      {DuiLib::eMenuAlignment_Left | DuiLib::eMenuAlignment_Top, false, false},
      {DuiLib::eMenuAlignment_Right | DuiLib::eMenuAlignment_Bottom, true, true},
      {DuiLib::eMenuAlignment_Left | DuiLib::eMenuAlignment_Bottom, false, true},
  };
  POINT pt{600, 500};
  for (const Case& c : cases) {
    DuiLib::CMenuWnd menu;
    menu.Init(nullptr, kMenu, pt, &owner.GetPaintManager(), nullptr, c.align);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(menu, &r));
    // The flag picks the edge that must lie on the point. For a right-aligned menu 160 wide, right
    // is 600 and left is 440; for a left-aligned one, left is 600.
    EXPECT_EQ(c.right ? r.right : r.left, pt.x) << c.align;
    EXPECT_EQ(c.bottom ? r.bottom : r.top, pt.y) << c.align;
  }
}

TEST_F(MenuTest, APressElsewhereOrEscapeClosesWithoutAReport) {
  TestWnd owner;
  ASSERT_NE(owner.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 20, 20, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(owner));
  DuiLib::CMenuWnd menu;
  menu.Init(nullptr, kMenu, POINT{500, 400}, &owner.GetPaintManager());
  ASSERT_TRUE(WaitShown(menu));
  // The point is on the 1280x1024 screen of the private server and well to the right of the menu,
  // which ends at x = 660.
  ASSERT_TRUE(ClickAt(POINT{900, 900}));
  ASSERT_TRUE(PumpUntil([&] { return !menu.IsOpen(); }));

  // The same object is initialised a second time, so this also checks that a closed menu can be
  // opened again. The empty list at the end covers both ways of closing.
  menu.Init(nullptr, kMenu, POINT{500, 400}, &owner.GetPaintManager());
  ASSERT_TRUE(WaitShown(menu));
  ASSERT_TRUE(Xdo("key Escape"));
  ASSERT_TRUE(PumpUntil([&] { return !menu.IsOpen(); }));
  EXPECT_TRUE(owner.menu_items.empty());
}

// The tray's menu opened while a modal window runs (Settings): its items
// still take clicks and reach the owner, which the modal window disables.
TEST_F(MenuTest, TheTrayMenuTakesItsClicksWhileAModalWindowRuns) {
  TestWnd owner;
  ASSERT_NE(owner.Create(nullptr, L"ZELMORA", WS_POPUP | WS_VISIBLE, 0, 20, 20, 0, 0), nullptr);
  ASSERT_TRUE(WaitShown(owner));
  TestWnd dialog;
  const HWND h = dialog.Create(owner, L"settings", WS_POPUP, WS_EX_TOOLWINDOW, 400, 300, 0, 0);
  ASSERT_NE(h, nullptr);
  // Lives on the test's stack and is filled in by the idle callback, which runs while ShowModal
  // below has not yet returned.
  struct Run {
    TestWnd* owner;
    HWND dialog;
    bool shown = false;
    bool clicked = false;
  } run{&owner, h};
  // Inside the modal loop: the menu opens beside the dialog and "Exit" is clicked.
  g_idle_add(
      [](gpointer p) -> gboolean {
        auto* r = static_cast<Run*>(p);
        // The dialog is created without WS_VISIBLE, so this wait succeeds only once ShowModal has
        // put it on the screen.
        r->shown = WaitShown(r->dialog);
        DuiLib::CMenuWnd menu;
        if (r->shown) {
          menu.Init(nullptr, kMenu, POINT{900, 100}, &r->owner->GetPaintManager());
          RECT m{};
          // Each step needs the one before: the rectangle is read after the menu is in place, and
          // the click uses that rectangle. The inner PumpUntil keeps the menu alive until the
          // owner has its report, since the menu is a local of this callback.
          r->clicked = WaitShown(menu) && GetWindowRect(menu, &m) && ClickAt(Item(m, 2)) &&
                       PumpUntil([&] { return !r->owner->menu_items.empty(); });
        }
        // Posted whether or not the steps above worked, because the checks after ShowModal are
        // reached only when the modal loop ends.
        PostMessageW(r->dialog, WM_USER + 50, 0, 0);
        return G_SOURCE_REMOVE;
      },
      &run);
  // Blocks in a loop of its own, which is why the callback had to be queued beforehand.
  dialog.ShowModal();
  ASSERT_TRUE(run.shown);
  EXPECT_TRUE(run.clicked) << "the menu's click never reached its owner";
  EXPECT_EQ(owner.menu_items, std::vector<std::wstring>{L"exit"});
}

TEST_F(MenuTest, AMenuThatCannotBeReadOpensNothing) {
  TestWnd owner;
  ASSERT_NE(owner.Create(nullptr, L"ZELMORA", WS_POPUP, 0, 20, 20, 0, 0), nullptr);
  // Three different failures: a file name with no such file, well-formed markup whose menu has no
  // elements, and markup that breaks off before its closing tags.
  for (const wchar_t* xml : {L"no_such_menu.xml", L"<Window><Menu/></Window>", L"<Window><Menu>"}) {
    DuiLib::CMenuWnd menu;
    menu.Init(nullptr, xml, POINT{10, 10}, &owner.GetPaintManager());
    EXPECT_FALSE(menu.IsOpen()) << xml;
  }
}

}  // namespace
}  // namespace guitest
