// A recoil pattern file ("ShootData_<n>.Shoot") as the mouse page's recoil
// editor and the mouse page read it, and a file offered for import, split by
// a separator line. Bullets are shown and saved back; whatever the file held,
// the recoil image the mouse gets from it must be one the simulated firmware
// accepts, and an import replaces the pattern only with a pattern.
#include <cairo.h>
#include <json/json.h>

#include <cstdint>
#include <string>

#include "devices/mouse/MouseBlocks.h"
#include "dui/UIlib.h"
#include "panels/ShootControlUI.h"
#include "platform/msg/window.h"
#include "platform/shell/folders.h"
#include "platform/text.h"
#include "sim/SimFirmware.h"
#include "tests/fuzz/fuzz_support.h"

using namespace DuiLib;

namespace {

// Feeds each input through the pattern reader, the image builder and the editor panel, all working
// on one scratch file for gun 0. Setup creates a single window, paint manager and panel that later
// inputs share, while the user folder is emptied and refilled for each input. The image is checked
// on the raw file, after each saved bullet and after the import, so a step that leaves an
// unacceptable file is caught where it happens.
CPaintManagerUI* g_pm = nullptr;
CShootControlUI* g_panel = nullptr;
std::string g_user;

// The same pattern fills three of the four slots and one stays empty, so each step adds 12 bytes,
// 4 per copy, to 40 fixed ones. With 5457 steps the size is 65524 and an image is due; with 5458
// it is 65536, past 0xFFFF, and the result must be empty.
void CheckImage(const std::string& file) {
  CJsonFileHelper json;
  const std::vector<MacroStep> pattern = mouse::ReadShootPattern(json.LoadJsonFile(platform::FromUtf8(file)));
  const mouse::ShootPatterns patterns = {pattern, pattern, {}, pattern};
  const std::vector<std::uint8_t> image = mouse::BuildShootImage(patterns);
  // Only patterns past the image's 16-bit size give no image.
  FUZZ_CHECK(image.empty() == (40 + 12 * pattern.size() > 0xFFFF));
  if (image.empty()) return;
  const sim::ImageCheck check = sim::CheckImage(image, image.size(), mouse::kShootPatternCount);
  if (!check.valid) std::fprintf(stderr, "recoil image refused: %s\n", check.error.c_str());
  FUZZ_CHECK(check.valid);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_user = fuzz::ScratchFile("shoot/user");
  // The defaults lie beside the user folder, not in it, so they are written once and outlast the
  // RemoveFolder done for each input.
  const std::string defaults = fuzz::ScratchFile("shoot/defaults");
  for (int g = 0; g < CShootControlUI::kGunCount; ++g)
    fuzz::WriteFile(
        defaults + "/ShootData_" + std::to_string(g) + ".Shoot",
        R"({"Events":[{"Action":"down","Button":1,"Delay":10,"Type":1},)"
        R"({"Action":"up","Button":1,"Delay":0,"Type":1},{"Action":"down","Button":3,"Delay":5,"Type":4},)"
        R"({"Action":"up","Button":12,"Delay":100,"Type":5},{"Action":"down","Button":0,"Delay":0,"Type":4},)"
        R"({"Action":"up","Button":0,"Delay":0,"Type":5}]})");
  CPaintManagerUI::SetResourceType(1);
  CPaintManagerUI::SetResourcePath((platform::ProgramFolder() + L"/skin/").c_str());
  CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  CControlFactory::GetInstance()->RegistControl(L"CShootControlUI", &CreateShootControlUI);
  // The window procedure dereferences g_pm, so the manager must exist before the window does:
  // creating a window can already send it messages.
  g_pm = new CPaintManagerUI;
  HWND hwnd = platform::msg::CreateWindowObject(L"FuzzShoot", L"", [](HWND, UINT m, WPARAM w, LPARAM l) {
    LRESULT r = 0;
    g_pm->MessageHandler(m, w, l, r);
    return r;
  });
  g_pm->Init(hwnd);
  CDialogBuilder builder;
  CControlUI* root =
      builder.Create(L"<Window size=\"730,420\"><Include source=\"XML\\CustomControlXML\\ShootControl.xml\"/></Window>",
                     nullptr, nullptr, g_pm);
  g_pm->AttachDialog(root);
  g_panel = dynamic_cast<CShootControlUI*>(root);
  if (!g_panel) std::abort();
  g_panel->SetUserFolder(CDuiString(platform::FromUtf8(g_user + "/").c_str()));
  g_panel->SetDefaultFolder(CDuiString(platform::FromUtf8(defaults + "/").c_str()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const auto parts = fuzz::Split(input, size, 2);
  fuzz::RemoveFolder(g_user);
  const std::string file = g_user + "/ShootData_0.Shoot";
  fuzz::WriteFile(file, parts[0]);
  const std::string offered = g_user + "/offered.Shoot";
  fuzz::WriteFile(offered, parts[1]);
  CheckImage(file);

  // The panel outlives the input, so its controls and its gun are set again once the new files are
  // in place.
  g_panel->InitControls();
  g_panel->SelectGun(0);
  for (int bullet : {0, 7, CShootControlUI::kBulletCount - 1}) {
    g_panel->SelectBullet(bullet);
    FUZZ_CHECK(g_panel->SaveBullet(0, bullet));
    CheckImage(file);
  }

  // Read after the bullet saves, which may have rewritten the file, so a refused import is held
  // against the panel's last output and not against the input.
  const std::string before = fuzz::ReadFile(file);
  CJsonFileHelper json;
  const bool pattern = CShootControlUI::IsRecoilPattern(json.LoadJsonFile(platform::FromUtf8(offered)));
  const bool imported = g_panel->ImportFile(CDuiString(platform::FromUtf8(offered).c_str()));
  FUZZ_CHECK(imported == pattern);
  FUZZ_CHECK(fuzz::ReadFile(file) == (pattern ? std::string(parts[1]) : before));
  CheckImage(file);
  return 0;
}
