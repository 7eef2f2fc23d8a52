// Skinned windows the GUI tests drive.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include "dui/UIWindow.h"

namespace guitest {

// A 320 x 200 window: a caption strip, a label and two buttons at fixed places.
inline constexpr const wchar_t* kTestSkin =
    L"<Window size=\"320,200\" caption=\"0,0,0,40\">"
    L"<VerticalLayout bkcolor=\"#FF1E2230\">"
    L"<HorizontalLayout height=\"40\" bkcolor=\"#FF3A4258\">"
    L"<Label name=\"title\" text=\"ZELMORA test window\" textcolor=\"#FFFFFFFF\" textpadding=\"12,0,0,0\"/>"
    L"</HorizontalLayout>"
    L"<Control/>"
    L"<Button name=\"ok\" float=\"true\" pos=\"20,80,140,120\" text=\"OK\" bkcolor=\"#FF2E7D32\""
    L" hotbkcolor=\"#FF43A047\" textcolor=\"#FFFFFFFF\"/>"
    L"<Button name=\"closebtn\" float=\"true\" pos=\"180,80,300,120\" text=\"Close\" bkcolor=\"#FFC62828\""
    L" textcolor=\"#FFFFFFFF\"/>"
    L"<Edit name=\"edit\" float=\"true\" pos=\"20,140,300,176\" bkcolor=\"#FFFFFFFF\" textcolor=\"#FF000000\"/>"
    L"</VerticalLayout>"
    L"</Window>";

// Logs its messages, clicks and paints in public fields that tests read and clear directly. The
// object must outlive its native window, since final_message is read once the window is gone.
class TestWnd : public DuiLib::WindowImplBase {
 public:
  explicit TestWnd(bool quits_on_destroy = false) : quits_(quits_on_destroy) {}
  std::vector<std::wstring> clicks;
  std::vector<UINT> messages;
  std::vector<std::pair<UINT, WPARAM>> keys;
  std::vector<std::wstring> menu_items;
  std::vector<std::wstring> menu_userdata;
  std::vector<unsigned char> copied;  // the last WM_COPYDATA block
  ULONG_PTR copied_kind = 0;
  std::vector<POINT> hook_points;  // from mouse hook records
  // The wParam, with the new DPI in its low word, and a copy of the rectangle lParam pointed to.
  std::vector<std::pair<WPARAM, RECT>> dpi_changes;
  int paints = 0;
  WPARAM tray_id = 0;
  LPARAM tray_mouse = 0;
  bool final_message = false;
  // Describes the latest message only and is overwritten by the next; each entry in registered
  // keeps its own flag.
  bool last_external = false;
  struct Registered {
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    bool external;
  };
  std::vector<Registered> registered;  // messages 0xC000 and up

  void Notify(DuiLib::TNotifyUI& msg) override {
    // Logged before the base class acts on the click, so the entry exists even when that click
    // closes the dialog.
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) clicks.push_back(msg.pSender->GetName().GetData());
    WindowImplBase::Notify(msg);
  }
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 protected:
  // Returns the markup itself, not a file name.
  DuiLib::CDuiString GetSkinFile() override { return kTestSkin; }
  LPCTSTR GetWindowClassName() const override { return L"ZelTestWnd"; }
  void PaintWindow(cairo_t* cr, const RECT& rc) override {
    // Tests compare this count before and after a step to tell whether the window was painted.
    ++paints;
    WindowImplBase::PaintWindow(cr, rc);
  }
  void OnFinalMessage(HWND hWnd) override {
    WindowImplBase::OnFinalMessage(hWnd);
    // Set last, once the base class has finished its own handling.
    final_message = true;
  }

 private:
  bool quits_;
};

}  // namespace guitest
