// A window without a screen for control tests: a paint manager over a window
// object, a recording notifier, mouse input as window messages, and painting
// into an image that can be checked pixel by pixel and saved as PNG.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "dui/UIDlgBuilder.h"
#include "dui/UIManager.h"
#include "platform/msg/window.h"

namespace ctltest {

struct Pixel {
  int a, r, g, b;
};

class Image {
 public:
  Image(int width, int height);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  cairo_t* context() const { return cr_; }
  Pixel At(int x, int y) const;
  // Under build/bin/screens/ (the tests' working folder is build/bin).
  std::string SaveScreen(const std::string& name) const;

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

class Notes : public DuiLib::INotifyUI {
 public:
  void Notify(DuiLib::TNotifyUI& msg) override { seen.push_back({msg.sType.str(), msg.pSender}); }
  int Count(const wchar_t* type, DuiLib::CControlUI* sender = nullptr) const;
  struct Entry {
    std::wstring type;
    DuiLib::CControlUI* sender;
  };
  std::vector<Entry> seen;
};

class Headless {
 public:
  // xml is a whole "<Window>" document or a file of the resource path.
  Headless(const wchar_t* xml, int width, int height, DuiLib::IDialogBuilderCallback* callback = nullptr);
  ~Headless();
  DuiLib::CPaintManagerUI& pm() { return pm_; }
  DuiLib::CControlUI* Find(const wchar_t* name) { return pm_.FindControl(name); }
  template <class T>
  T* Get(const wchar_t* name) {
    return dynamic_cast<T*>(Find(name));
  }
  void Layout();
  void Paint(Image& image);
  void Down(int x, int y, WPARAM keys = 0);
  void Move(int x, int y, WPARAM keys = 0);
  void Up(int x, int y, WPARAM keys = 0);
  void DoubleClick(int x, int y);
  void Drag(POINT from, POINT to);
  Notes notes;

 private:
  HWND hwnd_ = nullptr;
  DuiLib::CPaintManagerUI pm_;
  int width_, height_;
};

// Writes a PNG drawn by paint (w x h) into the scratch folder; returns its path.
std::wstring MakePng(const std::string& name, int w, int h, void (*paint)(cairo_t*, int, int));
void RoundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

}  // namespace ctltest
