// Skin XML as the builder reads it: every toolkit, control, panel, page and
// settings class the program registers, with the program's own skin folder
// for images and includes. A built tree is attached, laid out and painted.
#include <cairo.h>

#include <cstdint>
#include <string>

#include "controls/ControlClasses.h"
#include "devices/DeviceClasses.h"
#include "dui/UIlib.h"
#include "panels/PanelClasses.h"
#include "platform/msg/window.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "update/UpdateClasses.h"

using namespace DuiLib;

namespace {

void Paint(CPaintManagerUI& pm, int cx, int cy) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cx, cy);
  cairo_t* cr = cairo_create(s);
  pm.Paint(cr, RECT{0, 0, cx, cy});
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Scratch();
  CPaintManagerUI::SetResourceType(1);
  CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + L"skin\\").GetData());
  CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
  CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  RegisterControlClasses();
  RegisterPanelClasses();
  RegisterDeviceClasses();
  RegisterUpdateClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Text that does not start with '<' names a skin file instead.
  if (size == 0 || data[0] != '<') return 0;
  const std::wstring xml = platform::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  CPaintManagerUI* pm = new CPaintManagerUI;
  HWND hwnd = platform::msg::CreateWindowObject(L"FuzzSkin", L"", [&pm](HWND, UINT m, WPARAM w, LPARAM l) {
    LRESULT r = 0;
    if (pm) pm->MessageHandler(m, w, l, r);
    return r;
  });
  pm->Init(hwnd);
  pm->SetClientSize(400, 300);
  {
    CDialogBuilder builder;
    if (CControlUI* root = builder.Create(xml.c_str(), nullptr, nullptr, pm)) {
      pm->AttachDialog(root);
      Paint(*pm, 400, 300);
      SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
      SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
      SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
      Paint(*pm, 400, 300);
    }
  }
  delete pm;
  pm = nullptr;
  platform::msg::DestroyWindowObject(hwnd);
  platform::msg::DispatchPending();
  return 0;
}
