// The two panels built from their own skins in a window without a screen,
// with the program's fonts and its English texts, at the size a page gives
// them: a wide strip under the keyboard, a column beside the mouse.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "panels/PanelClasses.h"
#include "dui/UIResourceManager.h"
#include "platform/shell/folders.h"
#include "tests/controls/Headless.h"

namespace paneltest {

struct Host {
  const char* name;
  int width, height;
};
constexpr Host kKeyboardStrip{"keyboard", 968, 160};
// As wide as the lighting column of the mouse page.
constexpr Host kMouseColumn{"mouse", 349, 420};

inline void SetUpSkin() {
  DuiLib::CPaintManagerUI::SetResourceType(1);
  DuiLib::CPaintManagerUI::SetResourcePath((platform::ProgramFolder() + L"/skin/").c_str());
  DuiLib::CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  RegisterPanelClasses();
}

// The fonts the main window adds, by the ids the skins use.
inline std::wstring Window(const wchar_t* skin, const Host& host) {
  std::wstring xml = L"<Window size=\"" + std::to_wstring(host.width) + L"," + std::to_wstring(host.height) + L"\">";
  for (const auto& [id, size] : {std::pair{4, 16}, {7, 14}, {8, 12}, {9, 11}})
    xml += L"<Font id=\"" + std::to_wstring(id) + L"\" name=\"DejaVu Sans\" size=\"" + std::to_wstring(size) + L"\"/>";
  return xml + L"<Include source=\"XML\\CustomControlXML\\" + skin + L"\"/></Window>";
}

template <class Panel>
struct PanelWindow {
  PanelWindow(const wchar_t* skin, const Host& host)
      : host(host), w(std::make_unique<ctltest::Headless>(Window(skin, host).c_str(), host.width, host.height)) {
    panel = dynamic_cast<Panel*>(w->pm().GetRoot());
  }
  DuiLib::CControlUI* Find(const wchar_t* name) { return w->Find(name); }
  template <class T>
  T* Get(const wchar_t* name) {
    return w->Get<T>(name);
  }
  // Lays out and paints into a PNG under build/bin/screens, on the page's background.
  std::string Save(const std::string& name, ctltest::Image& image) {
    panel->SetBkColor(0xFF14161B);
    w->Paint(image);
    return image.SaveScreen(name);
  }
  Host host;
  std::unique_ptr<ctltest::Headless> w;
  Panel* panel = nullptr;
};

}  // namespace paneltest
