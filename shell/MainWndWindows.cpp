// The main window's child windows: the settings window, the about window,
// the colour picker of a mouse DPI stage and the skin chooser.
#include "controls/MsgWnd.h"
#include "core/MouseProfiledata.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "shell/AboutWnd.h"
#include "shell/ColorSelectWnd.h"
#include "shell/MainWnd.h"
#include "shell/SkinFrame.h"
#include "update/SetWnd.h"

using namespace DuiLib;

namespace {

constexpr int kSettingsWidth = 630;
constexpr int kSettingsHeight = 500;
constexpr int kAboutWidth = 800;
constexpr int kAboutHeight = 572;
constexpr int kColorWidth = 800;
constexpr int kColorHeight = 572;

}  // namespace

void CMainWnd::ShowSettingsWindow(bool centred) {
  if (m_hSettingsWnd) return;
  CSetWnd settings;
  // Shown by its modal loop, once it knows its rows.
  if (!settings.Create(m_hWnd, L"SetWnd", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, kSettingsWidth, kSettingsHeight)) return;
  settings.SetDPI(m_nDpi);
  const SIZE size = settings.GetWindowSize();
  m_hSettingsWnd = settings.GetHWND();
  RECT main{};
  ::GetWindowRect(m_hWnd, &main);
  const int x = main.right - size.cx - m_pm.GetDPIObj()->Scale(30);
  const int y = main.top + m_pm.GetDPIObj()->Scale(60);
  settings.SetOwner(m_hWnd, m_nLanguageIndex);
  settings.SetMessageBox([dpi = m_nDpi](HWND parent, const wchar_t* text) {
    ShowMessageBox(parent, L"message_title", text, dpi, FALSE, 0);
  });
  BuildUpdateDeviceList();
  std::vector<UpdateTableEntry> rows;
  for (const UpdateTableEntry& entry : m_UpdateList) {
    if (entry.version != 0) rows.push_back(entry);
  }
  settings.SetDeviceList(rows);
  if (centred) {
    settings.CenterWindow();
  } else {
    ::SetWindowPos(settings.GetHWND(), nullptr, x, y, size.cx, size.cy, SWP_HIDEWINDOW);
  }
  settings.ShowModal();
  m_hSettingsWnd = nullptr;
}

void CMainWnd::ShowAboutWindow() {
  if (m_hAboutWnd) return;
  CAboutWnd about;
  if (!about.Create(m_hWnd, L"  ", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, kAboutWidth, kAboutHeight)) return;
  about.GetPaintManager().SetDPI(m_nDpi);
  about.SetVersionText(UpdateTable().back().versionText.GetData());
  m_hAboutWnd = about.GetHWND();
  about.CenterWindow();
  about.ShowModal();
  m_hAboutWnd = nullptr;
}

void CMainWnd::ShowColourPicker(int stage) {
  if (m_hColorWnd) return;
  CMarluneUSBDevice* device = GetCurrentDevice();
  if (!device || device->GetDeviceKind() != kDeviceMouse) return;
  // The stage indexes the stage list, which holds at most kMaxDpiStages.
  if (stage < 0 || stage >= static_cast<int>(kMaxDpiStages)) return;
  auto* mouse = static_cast<CMarluneMouseDevice*>(device);
  const DWORD before = mouse->GetDpiStageColor(stage);
  CColorSelectWnd picker;
  if (!picker.Create(m_hWnd, L"PalletDialog", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, kColorWidth, kColorHeight)) return;
  picker.SetDPI(m_nDpi);
  m_hColorWnd = picker.GetHWND();
  picker.SetColor(before);
  picker.Show7ColorOption(false);
  picker.CenterWindow();
  if (picker.ShowModal() == 1) {
    const DWORD color = picker.GetColor();
    mouse->SetDpiStageColor(stage, color);
    std::vector<DpiStage> stages = mouse->GetDpiStages();
    if (static_cast<int>(stages.size()) <= stage) stages.resize(stage + 1);
    stages[stage].red = static_cast<std::uint8_t>(color >> 16);
    stages[stage].green = static_cast<std::uint8_t>(color >> 8);
    stages[stage].blue = static_cast<std::uint8_t>(color);
    mouse->SetDpiStages(stages);
    mouse->SaveProfileData();
    mouse->SendProfileSettings(0, 0, 1, m_ScreenWidth, m_ScreenHeight);
  }
  m_hColorWnd = nullptr;
}

void CMainWnd::ShowSkinChooser() {
  // The chooser deletes itself when it closes.
  new CSkinFrame(m_hWnd, m_pSkinBtn);
}
