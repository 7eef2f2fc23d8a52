// A language file ("<Language><Text id=...>"), switched to as the main
// window switches languages: the texts replace the old ones and the
// program's skins (main window, settings, about, menu and message box) are
// laid out and painted with them, once plain and once as markup.
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/ControlClasses.h"
#include "dui/UIlib.h"
#include "platform/msg/window.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "update/UpdateClasses.h"

using namespace DuiLib;

namespace {

// The program's skins whose texts come from the language file.
const wchar_t* const kSkins[] = {L"main.xml", L"setwnd.xml", L"AboutWnd.xml", L"menu.xml", L"msgwnd.xml"};

struct Screen {
  HWND hwnd = nullptr;
  std::unique_ptr<CPaintManagerUI> pm;
};
std::vector<Screen>* g_screens = nullptr;
CLabelUI* g_markup = nullptr;

Screen MakeScreen(const std::wstring& xml) {
  Screen s;
  s.pm = std::make_unique<CPaintManagerUI>();
  CPaintManagerUI* pm = s.pm.get();
  s.hwnd = platform::msg::CreateWindowObject(L"FuzzLanguage", L"", [pm](HWND, UINT m, WPARAM w, LPARAM l) {
    LRESULT r = 0;
    pm->MessageHandler(m, w, l, r);
    return r;
  });
  pm->Init(s.hwnd);
  pm->SetClientSize(800, 572);
  CDialogBuilder builder;
  if (CControlUI* root = builder.Create(xml.c_str(), nullptr, nullptr, pm)) pm->AttachDialog(root);
  return s;
}

void Paint(CPaintManagerUI& pm) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 572);
  cairo_t* cr = cairo_create(s);
  pm.Paint(cr, RECT{0, 0, 800, 572});
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Scratch();
  CPaintManagerUI::SetResourceType(1);
  CPaintManagerUI::SetResourcePath((CPaintManagerUI::GetInstancePath() + L"skin\\").GetData());
  CResourceManager::GetInstance()->LoadResource(L"res.xml", nullptr);
  RegisterControlClasses();
  RegisterUpdateClasses();
  g_screens = new std::vector<Screen>;
  for (const wchar_t* skin : kSkins) g_screens->push_back(MakeScreen(skin));
  // Texts of the seeds' own keys too, shown as markup.
  g_screens->push_back(
      MakeScreen(L"<Window size=\"800,572\"><VerticalLayout>"
                 L"<Label name=\"markup\" showhtml=\"true\" resourcetext=\"true\" text=\"k1\"/>"
                 L"<Label showhtml=\"true\" resourcetext=\"true\" text=\"message_title\" multiline=\"true\"/>"
                 L"<Text resourcetext=\"true\" text=\"k2\" endellipsis=\"true\" width=\"60\"/>"
                 L"</VerticalLayout></Window>"));
  g_markup = static_cast<CLabelUI*>(g_screens->back().pm->FindControl(L"markup"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = fuzz::ScratchFile("lan.xml");
  fuzz::WriteFile(file, std::string_view(reinterpret_cast<const char*>(data), size));
  CResourceManager* resources = CResourceManager::GetInstance();
  if (!resources->LoadLanguage(platform::FromUtf8(file).c_str())) return 0;
  resources->ReloadText();
  for (Screen& s : *g_screens) Paint(*s.pm);
  if (g_markup) g_markup->SetShowHtml(false);
  Paint(*g_screens->back().pm);
  if (g_markup) g_markup->SetShowHtml(true);
  return 0;
}
