// The profile commands of the main window: restore, add, delete, copy,
// rename and reset the current device's profiles, switch to the profile
// chosen in its list, select a feature tab and react to a key of the picture.
#include <string>

#include "controls/MsgWnd.h"
#include "core/TextHelpers.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/page/MarluneUSBDevice.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "platform/shell/folders.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"
#include "shell/PanelsOfPage.h"

using namespace DuiLib;

namespace {

constexpr int kKindKeyboard = 1;
constexpr int kKindMouse = 2;

// Key k holds the left button and no other key does: the mouse would lose its last one.
bool IsLastLeftButton(const std::vector<KeyAssignPair>& keys, int k) {
  if (k < 0 || k >= static_cast<int>(keys.size())) return false;
  const KeyAssignment& a = keys[static_cast<size_t>(k)].assignment;
  if (a.type != 0x10 || a.code1 != 1 || a.code2 != 0) return false;
  for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
    if (i != k && KeyAssignmentEquals(keys[static_cast<size_t>(i)].assignment, a)) return false;
  }
  return true;
}

// The translated text with the first "%d" replaced by n; language texts are
// never used as formats.
std::wstring WithNumber(const std::wstring& text, int n) {
  const size_t at = text.find(L"%d");
  if (at == std::wstring::npos) return text;
  return text.substr(0, at) + std::to_wstring(n) + text.substr(at + 2);
}

}  // namespace

int CMainWnd::Ask(HWND parent, LPCTSTR key) { return ShowMessageBox(parent, nullptr, key, m_nDpi, TRUE, 1); }

bool CMainWnd::AcceptMacroResult(int result) {
  if (result == 0) return true;
  // No memory for the image, or the device refused or did not answer: the
  // user is told, and the operation goes on as after a written image.
  if (result < 0) {
    DebugOutput(L"macros: the macro image did not reach the device (" + std::to_wstring(result) + L")");
    ShowMessageBox(m_hWnd, nullptr, L"message_text_7", m_nDpi, TRUE, 0);
    return true;
  }
  CControlUI* label = Find(L"str_test");
  std::wstring text = L"message_text_16";
  if (label) {
    label->SetText(L"message_text_16");
    text = label->GetText().str();
  }
  ShowMessageBox(m_hWnd, nullptr, WithNumber(text, result).c_str(), m_nDpi, FALSE, 0);
  return false;
}

CKeySetControlUI* CMainWnd::KeySetPanel(CMarluneUSBDevice* page) {
  if (!page || (page->GetDeviceKind() != kKindKeyboard && page->GetDeviceKind() != kKindMouse)) return nullptr;
  CControlUI* c = m_pm.FindSubControlByName(page, L"KeySetControlItem");
  return c ? static_cast<CKeySetControlUI*>(c->GetInterface(L"KeySetControl")) : nullptr;
}

void CMainWnd::HideKeyPanel(CMarluneUSBDevice* page) {
  if (CKeySetControlUI* keys = KeySetPanel(page)) keys->ShowPanel(false);
}

void CMainWnd::RestoreDefaultSettings() {
  if (Ask(m_hWnd, L"message_text_22") != 1) return;
  CMarluneUSBDevice* page = GetCurrentDevice();
  if (!page) return;
  page->RestoreDefaultProfile();
  SendResetKeyTable(page);
  page->SendProfileSettings(0, 0, 1, m_ScreenWidth, m_ScreenHeight);
}

void CMainWnd::AddProfile() {
  if (Ask(m_hWnd, L"message_text_27") != 1) return;
  CMarluneUSBDevice* page = GetCurrentDevice();
  if (CDeviceProfileUI* panel = ProfilePanelOf(page)) panel->AddProfile();
}

void CMainWnd::DeleteProfile() {
  if (Ask(m_hWnd, L"message_text_29") != 1) return;
  CMarluneUSBDevice* page = GetCurrentDevice();
  CDeviceProfileUI* panel = ProfilePanelOf(page);
  if (!panel) return;
  const CDuiString before = panel->GetCurrentProfileId();
  panel->DeleteProfile();
  // The page leaves the deleted file for the profile that took its place, so
  // no later save writes the deleted one again.
  if (panel->GetCurrentProfileId() != before) LoadSelectedProfile(page);
}

void CMainWnd::CopyProfile() {
  if (Ask(m_hWnd, L"message_text_26") != 1) return;
  CMarluneUSBDevice* page = GetCurrentDevice();
  if (CDeviceProfileUI* panel = ProfilePanelOf(page)) panel->CopyProfile();
}

void CMainWnd::RenameProfile() {
  CMarluneUSBDevice* page = GetCurrentDevice();
  CDeviceProfileUI* panel = ProfilePanelOf(page);
  if (!panel) return;
  const CDuiString text = panel->GetNameEditText();
  if (text.IsEmpty()) return;
  switch (panel->RenameProfile(text)) {
    case 0:
      ShowMessageBox(nullptr, nullptr, L"message_text_5", m_nDpi, TRUE, 0);
      break;
    case 2:
      ShowMessageBox(nullptr, nullptr, L"message_text_5_2", m_nDpi, TRUE, 0);
      break;
    default:
      break;
  }
}

void CMainWnd::DeleteColourOptionFile() {
  DeleteFileW((GetUserDataFolder() + L"color_option_info" + L".config").GetData());
}

void CMainWnd::ResetAll() {
  // The colour picker's stored colours go only with the user's yes.
  if (Ask(m_hWnd, L"message_text_22") != 1) return;
  DeleteColourOptionFile();
  CMarluneUSBDevice* page = GetCurrentDevice();
  CDeviceProfileUI* panel = ProfilePanelOf(page);
  if (page && panel) {
    panel->ResetProfile();
    page->LoadProfileData();
    page->RefreshPage();
    page->SendProfileSettings(0, 0, 1, m_ScreenWidth, m_ScreenHeight);
    ResetAudioFile();
    if (page->GetDeviceKind() == kKindKeyboard) {
      HideKeyPanel(page);
      page->SendMacros(page->GetMacroList(), [this, page](int macros) {
        if (!AcceptMacroResult(macros)) return;
        SendResetKeyTable(page);
        if (auto* keyboard = dynamic_cast<CMarluneKeyboardDevice*>(page)) {
          keyboard->SendScaledKeyColors();
          keyboard->ClearKeyHighlights();
        }
        SetKeyEditState(false, true);
      });
      return;
    }
    if (page->GetDeviceKind() == kKindMouse) {
      page->SendMacros(page->GetMacroList(), [this, page](int macros) {
        if (!AcceptMacroResult(macros)) return;
        SendResetKeyTable(page);
        HideKeyPanel(page);
        if (CKeySetControlUI* keys = KeySetPanel(page)) keys->ResetInputs();
        if (auto* mouse = dynamic_cast<CMarluneMouseDevice*>(page)) mouse->EnableKeyButtons();
        SetKeyEditState(false, true);
      });
      return;
    }
  }
  SetKeyEditState(false, true);
}

void CMainWnd::ArmProfileSwitch() {
  constexpr UINT kProfileSwitchDelayMs = 400;
  // Another profile is chosen: a retry of what the one shown still owed
  // must not reach the device in the moment before the switch writes.
  if (CMarluneUSBDevice* page = GetCurrentDevice()) page->ForgetDueWrites();
  ::SetTimer(m_hWnd, kTimerApplyProfile, kProfileSwitchDelayMs, nullptr);
}

void CMainWnd::LoadSelectedProfile(CMarluneUSBDevice* page, bool elsewhere) {
  CDeviceProfileUI* panel = ProfilePanelOf(page);
  // The profile shown read again (another program wrote its file), or one
  // another program chose: only what now differs from what the device
  // holds goes to it.
  const bool again = elsewhere || page->GetProfileFileName() == panel->GetCurrentProfileId();
  CDeviceLink::WhereItDiffers only(page->GetLink(), again);
  // What the profile before still owed the device is not written after
  // the new one's blocks: they go now, in their order.
  page->ForgetDueWrites();
  page->SetProfileFileName(panel->GetCurrentProfileId());
  page->LoadProfileData();
  page->RevalidateMacroKeys();
  page->RefreshPage();
  page->SendProfileSettings(0, 0, 1, m_ScreenWidth, m_ScreenHeight);
  HideKeyPanel(page);
  page->SendMacros(page->GetMacroList(), [this, page, again](int macros) {
    CDeviceLink::WhereItDiffers only(page->GetLink(), again);
    if (AcceptMacroResult(macros)) page->SendCurrentKeyTable(0);
  });
}

void CMainWnd::ApplySelectedProfile() {
  CMarluneUSBDevice* page = GetCurrentDevice();
  CDeviceProfileUI* panel = ProfilePanelOf(page);
  if (!panel) return;
  panel->SelectProfile(panel->GetSelectedIndex(), false);
  LoadSelectedProfile(page);
}

void CMainWnd::SelectFeatureTab(int tab) {
  CMarluneUSBDevice* page = GetCurrentDevice();
  if (!page) return;
  page->SelectFeatureTab(tab);
  if (CDeviceProfileUI* panel = ProfilePanelOf(page)) panel->SelectFeatureTab(tab);
  // From its first showing the key tab's save buttons say whether anything
  // is left to save, not what the skin starts them with.
  if (tab == kFeatureKeys) {
    if (CKeySetControlUI* keys = KeySetPanel(page)) keys->EnableButtons(!m_bKeyEditFinished);
  }
}

void CMainWnd::OnDeviceKeyClick(int key) {
  CMarluneUSBDevice* page = GetCurrentDevice();
  if (!page) return;
  const int tab = page->GetFeatureTab();
  if (tab == 2) {
    if (m_JsonHelper.LoadJsonFile(page->GetProfilePath().str()).isNull()) return;
    auto* mouse = page->GetDeviceKind() == kKindMouse ? dynamic_cast<CMarluneMouseDevice*>(page) : nullptr;
    if (mouse && IsLastLeftButton(mouse->GetKeyAssignments(), key)) {
      ShowMessageBox(m_hWnd, nullptr, L"message_text_6", m_nDpi, TRUE, 0);
      return;
    }
    page->SelectKey(key);
    // The panel's save buttons say whether anything is left to save.
    if (CKeySetControlUI* keys = KeySetPanel(page)) keys->EnableButtons(!m_bKeyEditFinished);
  } else if (tab == 1 && page->GetDeviceKind() == kKindKeyboard) {
    if (auto* keyboard = dynamic_cast<CMarluneKeyboardDevice*>(page)) keyboard->SetCustomKeyColor(key);
  }
}

void CMainWnd::ToggleProfileMenu() {
  CMarluneUSBDevice* page = GetCurrentDevice();
  if (CDeviceProfileUI* panel = ProfilePanelOf(page)) panel->ShowProfileMenu(!panel->IsProfileMenuVisible());
}
