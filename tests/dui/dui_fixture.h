// A headless window for toolkit tests: a paint manager on a message-queue
// window, fed with injected window messages and painted into an image.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dui/UIlib.h"
#include "platform/msg/window.h"

namespace duitest {

// Records every notification.
struct NotifyLog : DuiLib::INotifyUI {
  struct Entry {
    std::wstring type;
    std::wstring sender;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Entry> entries;
  void Notify(DuiLib::TNotifyUI& msg) override {
    // The strings are copied into the entry, so it can be read after the message is gone. A
    // notification without a sender is logged under an empty name.
    entries.push_back({msg.sType.str(), msg.pSender ? msg.pSender->GetName().str() : L"", msg.wParam, msg.lParam});
  }
  // "type:sender" of every entry, in order.
  std::vector<std::wstring> Types() const {
    std::vector<std::wstring> out;
    for (auto& e : entries) out.push_back(e.type + L":" + e.sender);
    return out;
  }
  bool Has(const std::wstring& type, const std::wstring& sender) const {
    for (auto& e : entries) {
      if (e.type == type && e.sender == sender) return true;
    }
    return false;
  }
  int Count(const std::wstring& type) const {
    int n = 0;
    for (auto& e : entries) n += e.type == type;
    return n;
  }
};

class Window {
 public:
  explicit Window(int cx = 400, int cy = 300) {
    // The callback holds this and forwards each message to pm, so a Window must stay where it was
    // built.
    hwnd_ = platform::msg::CreateWindowObject(L"DuiTest", L"", [this](HWND, UINT m, WPARAM w, LPARAM l) {
      LRESULT r = 0;
      pm.MessageHandler(m, w, l, r);
      return r;
    });
    pm.Init(hwnd_);
    pm.SetClientSize(cx, cy);
    pm.AddNotifier(&log);
  }
  ~Window() { platform::msg::DestroyWindowObject(hwnd_); }

  // Builds the skin text and attaches it; the tree is laid out by Layout().
  DuiLib::CControlUI* Build(const std::wstring& xml, DuiLib::IDialogBuilderCallback* callback = nullptr) {
    DuiLib::CDialogBuilder builder;
    DuiLib::CControlUI* root = builder.Create(xml.c_str(), nullptr, callback, &pm);
    EXPECT_TRUE(root) << builder.GetLastErrorMessage().str().size();
    // A failed build is reported without ending the test, and the null root goes back to the
    // caller.
    if (root) pm.AttachDialog(root);
    Layout();
    return root;
  }
  // Lays out by painting once into a scratch image.
  void Layout() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(s);
    // One pixel is enough: the controls are placed by the size given to SetClientSize, not by the
    // size of the image.
    pm.Paint(cr, RECT{0, 0, 1, 1});
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(hwnd_, msg, w, l); }
  void Click(int x, int y) {
    Send(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    Send(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  void Key(WPARAM vk) {
    Send(WM_KEYDOWN, vk, 0);
    Send(WM_KEYUP, vk, 0);
  }
  template <class T = DuiLib::CControlUI>
  T* Find(const wchar_t* name) {
    // The cast is unchecked, so T must be the class of the named control. An unknown name gives
    // null.
    return static_cast<T*>(pm.FindControl(name));
  }
  HWND hwnd() const { return hwnd_; }

  DuiLib::CPaintManagerUI pm;
  NotifyLog log;

 private:
  HWND hwnd_;
};

// An ARGB image the window paints into.
class Canvas {
 public:
  Canvas(int cx, int cy)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy)), cr_(cairo_create(surface_)) {}
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  cairo_t* cr() { return cr_; }
  cairo_surface_t* surface() { return surface_; }
  // Unpremultiplied 0xAARRGGBB.
  std::uint32_t Pixel(int x, int y) {
    // Drawing still pending in cairo has to reach memory before the pixels are read directly.
    cairo_surface_flush(surface_);
    // The stride counts bytes, so the row is found before the cast; x then counts whole pixels.
    // Both x and y must lie inside the image.
    auto* row = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                 y * cairo_image_surface_get_stride(surface_));
    std::uint32_t p = row[x];
    std::uint32_t a = p >> 24;
    // Zero alpha would divide by zero below, and full alpha leaves the colour as it is.
    if (a == 0 || a == 255) return p;
    // Adding half of a rounds to the nearest value: a stored 64 at alpha 128 gives (64 * 255 + 64)
    // / 128 = 128.
    auto un = [&](int shift) { return (((p >> shift) & 0xFF) * 255 + a / 2) / a; };
    return a << 24 | un(16) << 16 | un(8) << 8 | un(0);
  }

 private:
  // Declared before cr_ because members are initialised in this order and the context is created
  // from the surface.
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

}  // namespace duitest
