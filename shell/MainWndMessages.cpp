// Window messages of the main window: cooperating programs, hook and game
// messages, private messages, the tray icon and its menu, display changes,
// suspend and resume, and the main window's own timers.
#include <algorithm>
#include <cstring>
#include <utility>

#include "core/TextHelpers.h"
#include "devices/page/MarluneUSBDevice.h"
#include "panels/LightControlUI.h"
#include "platform/msg/bus.h"
#include "platform/msg/window.h"
#include "shell/DeviceOptionUI.h"
#include "shell/MainWnd.h"
#include "shell/PanelsOfPage.h"
#include "shell/ShellMessages.h"
#include "dui/UITray.h"
#include "shell/TrayIcon.h"
#include "update/UpdateLauncher.h"
#include "dui/UIMenu.h"

using namespace DuiLib;

namespace {

constexpr size_t kSpectrumBytes = audiorecord::kSpectrumValues * sizeof(std::int32_t);
constexpr size_t kExternalColorBytes = audiorecord::kExternalColorValues * sizeof(std::int32_t);
constexpr LPARAM kMaxGameLightMode = 20;

bool IsGameMessage(UINT m) {
  const ShellRegisteredMessages& r = ShellMessages();
  return m && (m == r.gameStart || m == r.gameEnd || m == r.gameKill || m == r.gameDeath);
}

}  // namespace

// Other processes may send only what cooperating programs are made to send,
// with values in range; everything else from outside is dropped.
bool CMainWnd::AcceptExternal(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  const bool external = platform::msg::IsExternalMessage() ||
                        platform::bus::CurrentSource().origin == platform::bus::Origin::kOtherProcess;
  if (!external) return true;
  const ShellRegisteredMessages& m = ShellMessages();
  if (uMsg == m.singleInstance) return true;
  if (uMsg == m.firmwareProgress) {
    // Only the updater the settings window started may report.
    if (!AcceptFirmwareUpdaterReport(platform::bus::CurrentSource().pid)) return false;
    if (wParam < 1 || wParam > 4) return false;
    return wParam != 4 || (lParam >= 0 && lParam <= 100);
  }
  if (uMsg == m.lightControl) return wParam == 1 && lParam >= 0 && lParam <= 2;
  // Any program of this user may ask; the list goes to the "WorkTool" window only.
  if (uMsg == m.deviceListQuery) return true;
  if (IsGameMessage(uMsg)) return wParam <= 2 && lParam >= 0 && lParam <= kMaxGameLightMode;
  if (uMsg == WM_COPYDATA) {
    // Spectra and colours whenever they come, but only from the audio-record program.
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    return cds && (cds->dwData == audiorecord::kSpectrumKind || cds->dwData == audiorecord::kExternalColorKind) &&
           IsFromAudioRecordProcess();
  }
  return false;
}

LRESULT CMainWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  bHandled = FALSE;
  if (!AcceptExternal(uMsg, wParam, lParam)) return 0;
  LRESULT result = 0;
  if (HandleStageOne(uMsg, wParam, lParam, bHandled, &result)) return result;
  if (!m_bAwake) return 0;
  HandleStageTwo(uMsg, wParam, lParam, bHandled);
  return 0;
}

bool CMainWnd::HandleStageOne(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled, LRESULT* result) {
  const ShellRegisteredMessages& m = ShellMessages();
  if (uMsg == WM_ACTIVATE) {
    const bool cameUp = wParam != 0 && m_nWindowActive == 0;
    m_nWindowActive = wParam != 0 ? 1 : 0;
    if (cameUp) ProbeCurrentDevice();
    m_nActiveOrHovered = m_nWindowActive;
    SetWindowActiveAll(m_nActiveOrHovered);
  } else if (uMsg == WM_MOUSELEAVE) {
    if (m_nWindowActive == 0) {
      m_nActiveOrHovered = 0;
      SetWindowActiveAll(0);
    }
  } else if (uMsg == WM_MOUSEHOVER) {
    if (m_nWindowActive == 0) {
      m_nActiveOrHovered = 1;
      SetWindowActiveAll(1);
    }
  } else if (m.singleInstance && uMsg == m.singleInstance) {
    CDuiString text;
    text.Format(L"Gaming device message %u wParam %llu lParam %lld\n", uMsg, static_cast<unsigned long long>(wParam),
                static_cast<long long>(lParam));
    DebugOutput(text.GetData());
    // The scan's first pass posts it with lParam 0, a second start with 1.
    // A first pass that ended after the time-out's show changes nothing: the
    // user may have hidden the window since.
    const bool firstPass = lParam == 0;
    if (firstPass) ::KillTimer(m_hWnd, kTimerFirstShow);
    // Started again while it waited to end: the user wants it after all.
    if (!firstPass) KeepRunning();
    if (!firstPass || !m_bFirstShowDone) {
      m_bFirstShowDone = true;
      BringToFrontAndRefresh(0);
    } else {
      // Shown by the time-out: what the pass found (or did not) is now known.
      int first = -1, count = 0;
      ShowNoDeviceHint(!CountConnectedDevices(&first, &count));
    }
  } else if (m.firmwareProgress && uMsg == m.firmwareProgress) {
    if (m_hSettingsWnd) ::PostMessageW(m_hSettingsWnd, uMsg, wParam, lParam);
  } else if (m.lightControl && uMsg == m.lightControl) {
    if (wParam == 1) {
      CControlUI* status = Find(L"control_light_status");
      if (lParam == 0) {
        m_nLightControl = 0;
        if (status) status->SetText(L"不控制灯光");
      } else if (lParam == 1) {
        m_nLightControl = 1;
        if (status) status->SetText(L"控制灯光");
      }
      SetLightControlAll(m_nLightControl);
    }
  } else if (m.deviceListQuery && uMsg == m.deviceListQuery) {
    SendDeviceListToWorkTool();
  } else if (uMsg == WM_DESTROY) {
    DebugOutput(L"WM_DESTROY");
    StopThreads();
    ::PostQuitMessage(0);
    bHandled = TRUE;
    *result = 0;
    return true;
  } else if (uMsg == WM_POWERBROADCAST) {
    if (wParam == kPbtResumeAutomatic) {
      m_bAwake = true;
      SetLightControlAll(m_nLightControl);
    } else if (wParam == kPbtSuspend) {
      m_bAwake = false;
      SetLightControlAll(0);
    }
  } else if (uMsg == kMsgDeviceAdded) {
    // The scan has already claimed or freed the entry: handle the change even
    // while the system sleeps so the window and the table stay in step.
    OnDeviceAdded(static_cast<int>(wParam), lParam);
    return true;
  } else if (uMsg == kMsgDeviceRemoved) {
    OnDeviceRemoved(static_cast<int>(wParam), lParam);
    return true;
  } else if (uMsg == kMsgDevicesUnanswered) {
    m_bDevicesUnanswered = wParam != 0;
    int first = -1, count = 0;
    ShowNoDeviceHint(!CountConnectedDevices(&first, &count));
    return true;
  }
  return false;
}

void CMainWnd::HandleStageTwo(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (DispatchHookMessage(uMsg, wParam, lParam)) return;
  if (IsGameMessage(uMsg)) {
    OnGameEvent(wParam, lParam);
    return;
  }
  switch (uMsg) {
    case WM_TIMER:
      OnTimer(uMsg, wParam, lParam, bHandled);
      bHandled = FALSE;
      return;
    case WM_COPYDATA:
      OnCopyData(lParam);
      return;
    case WM_DISPLAYCHANGE:
      DebugOutput(L"WM_DISPLAYCHANGE");
      m_nDisplayChanged = 1;
      OnDisplayChange(wParam, lParam);
      return;
    case WM_DPICHANGED: {
      ApplyDpiChange(wParam, lParam);
      CenterWindow();
      DebugOutput(L"WM_DPICHANGED");
      return;
    }
    case kMsgTray:
      OnTrayMessage(lParam);
      return;
    case kMsgHookSwitch:
      if (wParam == 1) InstallKeyHook(1);
      if (wParam == 0) RemoveKeyHook();
      return;
    case kMsgMenuClick:
      OnMenuClick(wParam);
      bHandled = TRUE;
      return;
    case kMsgDebugOnly:
      DebugOutput(L"message 0x04C8");
      return;
    case kMsgShowSettingProgress:
      if (CControlUI* progress = Find(L"setting_progress")) progress->SetVisible(true);
      return;
    case kMsgLanguageChanged:
      SetLanguage(static_cast<int>(wParam));
      RelabelKeyLists();
      ShowSaveStatus();
      return;
    case kMsgSaveStatus:
      ShowSaveStatus();
      return;
    case kMsgOpenUpdatePage:
      ShowSettingsWindow(true);
      return;
    case kMsgUpdateSeen:
      if (auto* button = static_cast<CButtonUI*>(Find(L"setbtn"))) button->SetForeImage(L"");
      return;
    case kMsgReceiverLink:
      OnWirelessTabState(static_cast<int>(wParam), static_cast<int>(lParam));
      return;
    default:
      return;
  }
}

void CMainWnd::OnCopyData(LPARAM lParam) {
  // A block shorter than its buffer leaves the values it does not cover.
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (!cds || cds->cbData == 0 || !cds->lpData) return;
  if (cds->dwData == audiorecord::kSpectrumKind) {
    std::memcpy(m_Spectrum, cds->lpData, std::min<size_t>(cds->cbData, kSpectrumBytes));
    OnMusicSpectrum();
  } else if (cds->dwData == audiorecord::kExternalColorKind) {
    std::memcpy(m_ExternalColor, cds->lpData, std::min<size_t>(cds->cbData, kExternalColorBytes));
    OnMusicBytes();
  }
}

LRESULT CMainWnd::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  const UINT id = static_cast<UINT>(wParam);
  switch (id) {
    case kTimerFitWindow:
      ::KillTimer(m_hWnd, id);
      FitToMonitor();
      ::InvalidateRect(m_hWnd, nullptr, TRUE);
      StartAudioHelper();
      break;
    case kTimerTrayMenu:
      ::KillTimer(m_hWnd, id);
      ShowTrayMenu();
      break;
    case kTimerApplyProfile:
      ::KillTimer(m_hWnd, id);
      ApplySelectedProfile();
      break;
    case kTimerGameLight:
      ::KillTimer(m_hWnd, id);
      RestoreDeviceLight();
      break;
    case kTimerEndWait:
      OnEndWaitTimer();
      break;
    case kTimerSaveNotice:
      ::KillTimer(m_hWnd, id);
      ShowSaveStatus();
      break;
    case kTimerFirstShow:
      // The first pass has not ended (a device that does not answer its
      // probe): the window comes without waiting longer.
      ::KillTimer(m_hWnd, id);
      if (!m_bFirstShowDone) {
        DebugOutput(L"the first device scan has not ended: showing the window");
        m_bFirstShowDone = true;
        BringToFrontAndRefresh(0);
      }
      break;
    default:
      break;
  }
  bHandled = FALSE;
  return 0;
}

void CMainWnd::OnTrayMessage(LPARAM mouseMessage) {
  const bool visible = ::IsWindowVisible(m_hWnd) && !::IsIconic(m_hWnd);
  // A click and a desktop's host activating the item both toggle the window.
  if (mouseMessage == WM_LBUTTONUP || mouseMessage == NIN_SELECT) {
    ShowFromTray(!visible);
  } else if (mouseMessage == UITRAY_HOSTGONE) {
    // Hidden with no tray left to bring it back, the program would be out of reach.
    if (!visible) ShowFromTray(true);
  } else if (mouseMessage == WM_RBUTTONUP) {
    ::SetTimer(m_hWnd, kTimerTrayMenu, 10, nullptr);
  }
}

void CMainWnd::ShowFromTray(bool show) {
  int first = -1, count = 0;
  ShowNoDeviceHint(!CountConnectedDevices(&first, &count));
  // Child windows are hidden, not closed: a settings window that is
  // updating refuses to close, and would stay on screen alone.
  if (!show) {
    HideOwnedWindows();
    RECT place{};
    if (::GetWindowRect(m_hWnd, &place)) m_TrayPlace = place;
    ::ShowWindow(m_hWnd, SW_HIDE);
    SuspendPowerPollAll(1);
    return;
  }
  ::ShowWindow(m_hWnd, SW_SHOW);
  FitToMonitor();
  ReturnToTrayPlace();
  SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  // On top for a moment: to the front without staying above the others.
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::Sleep(10);
  ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  SuspendPowerPollAll(0);
  if (CControlUI* root = m_pm.GetRoot()) root->NeedUpdate();
  m_pm.NeedUpdate();
  ShowOwnedWindowsAgain();
  ProbeCurrentDevice();
}

void CMainWnd::HideOwnedWindows() {
  std::vector<HWND> owned{m_hWnd};
  std::vector<HWND> choosers;
  for (HWND w : platform::msg::EnumWindows()) {
    const HWND owner = platform::msg::GetParent(w);
    if (w == m_hWnd || !owner || std::find(owned.begin(), owned.end(), owner) == owned.end()) continue;
    owned.push_back(w);
    if (!::IsWindowVisible(w)) continue;
    // The skin chooser is a pop-up that closes once the pointer goes
    // elsewhere, whichever desktop tells it so: it does not come back.
    if (platform::msg::GetClassName(w) == L"UISkinFrame") {
      choosers.push_back(w);
      continue;
    }
    RECT place{};
    ::GetWindowRect(w, &place);
    ::ShowWindow(w, SW_HIDE);
    m_HiddenOwned.push_back({w, place});
  }
  for (HWND w : choosers) {
    if (::IsWindow(w)) ::SendMessageW(w, WM_CLOSE, 0, 0);
  }
}

void CMainWnd::ShowOwnedWindowsAgain() {
  std::vector<HiddenWindow> hidden;
  hidden.swap(m_HiddenOwned);
  for (const HiddenWindow& w : hidden) {
    if (!::IsWindow(w.hwnd)) continue;
    ::ShowWindow(w.hwnd, SW_SHOW);
    ::SetWindowPos(w.hwnd, nullptr, w.place.left, w.place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The last one shown is the one on top: the newest, as before.
  if (!hidden.empty() && ::IsWindow(hidden.back().hwnd)) ::SetForegroundWindow(hidden.back().hwnd);
}

void CMainWnd::ReturnToTrayPlace() {
  const std::optional<RECT> place = std::exchange(m_TrayPlace, std::nullopt);
  if (!place) return;
  // Back where the user left it, unless its size changed with the monitor
  // or the place is on no monitor any more. A window partly past an edge,
  // its middle on a monitor, is on it: the user left it there.
  RECT now{};
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  const POINT middle{(place->left + place->right) / 2, (place->top + place->bottom) / 2};
  if (!::GetWindowRect(m_hWnd, &now) || !::GetMonitorInfoW(::MonitorFromPoint(middle, MONITOR_DEFAULTTONEAREST), &info))
    return;
  const bool sameSize =
      now.right - now.left == place->right - place->left && now.bottom - now.top == place->bottom - place->top;
  if (!sameSize || !::PtInRect(&info.rcWork, middle)) return;
  ::SetWindowPos(m_hWnd, nullptr, place->left, place->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMainWnd::BringToFrontAndRefresh(int) {
  int first = -1, count = 0;
  ShowNoDeviceHint(!CountConnectedDevices(&first, &count));
  SuspendPowerPollAll(0);
  SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::Sleep(10);
  ::SetWindowPos(m_hWnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Shown some other way than the tray (a second start): a modal child the
  // tray hid must come too, or the window would take no input.
  ShowOwnedWindowsAgain();
}

void CMainWnd::FitToMonitor() {
  const bool visible = ::IsWindowVisible(m_hWnd) && !::IsIconic(m_hWnd);
  // Only a minimised window is restored first: a hidden one is sized where
  // it is, never mapped for a moment at a size it is about to leave.
  if (!visible && ::IsIconic(m_hWnd)) SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  int width = 0, height = 0;
  if (::GetMonitorInfoW(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &info)) {
    width = info.rcWork.right - info.rcWork.left;
    height = info.rcWork.bottom - info.rcWork.top;
  }
  const int dpi = (width > 1500 && height > 960) ? 144 : 96;
  RECT now{};
  ::GetWindowRect(m_hWnd, &now);
  // Fitted already (before the first show, or by the last call): the window
  // keeps its size and pictures rather than passing through 1000 x 640.
  const bool fitted = m_nDpi == dpi && m_pm.GetDPIObj()->GetDPI() == dpi && now.right - now.left == 1000 * dpi / 96 &&
                      now.bottom - now.top == 640 * dpi / 96;
  m_nDpi = dpi;
  if (!fitted) {
    CPaintManagerUI::SetAllDPI(96);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 1000, 640, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    CPaintManagerUI::SetAllDPI(m_nDpi);
  }
  CenterWindow();
  ::ShowWindow(m_hWnd, visible ? SW_SHOW : SW_HIDE);
}

void CMainWnd::OnDisplayChange(WPARAM, LPARAM) { FitToMonitor(); }

void CMainWnd::ShowTrayMenu() {
  POINT point{};
  ::GetCursorPos(&point);
  DWORD align = 6;
  GetTrayMenuAnchor(&point, &align);
  if (m_pTray) m_pTray->ShowMenu(point, align, &m_pm);
}

void CMainWnd::GetTrayMenuAnchor(POINT* point, DWORD* align) {
  // Only a taskbar window moves the menu off the cursor; Linux desktops have
  // none to measure, and the menu keeps itself on its monitor.
  RECT bar{};
  const HWND taskbar = platform::bus::FindLocal(L"Shell_TrayWnd", L"");
  if (!taskbar || !::GetWindowRect(taskbar, &bar)) return;
  const int width = bar.right - bar.left, height = bar.bottom - bar.top;
  if (bar.left == 0 && bar.top == 0) {
    if (height < width) {
      point->y = height + 1;
      *align = 12;
    } else if (height > width) {
      point->x = width + 1;
      *align = 18;
    }
  }
  if (bar.left == 0 && bar.top > 0) {
    point->y = bar.top - 20;
    *align = 24;
  } else if (bar.left > 0 && bar.top == 0) {
    point->x = bar.left - 1;
    *align = 24;
  }
}

void CMainWnd::OnMenuClick(WPARAM wParam) {
  // The record belongs to the menu and lives while this message is handled.
  const auto* record = reinterpret_cast<const MenuCmd*>(wParam);
  if (!record) return;
  const CDuiString name(record->szName);
  const CDuiString text(record->szText);
  if (name == L"exit") {
    EndWhenSaved();
    return;
  }
  OnMenuCommand(name.GetData(), text.GetData());
}

void CMainWnd::OnMenuCommand(LPCTSTR name, LPCTSTR) {
  CMarluneUSBDevice* device = GetCurrentDevice();
  const CDuiString item(name ? name : L"");
  if (OnMacroMenuCommand(item)) return;
  if (item.CompareNoCase(L"setwnd_menu") == 0) {
    ShowSettingsWindow(true);
    return;
  }
  if (item.CompareNoCase(L"about_menu") == 0) {
    ShowAboutWindow();
    return;
  }
  DebugOutput(L"menu item " + std::wstring(item.GetData()) + (device ? L"" : L" (no current device)"));
}

void CMainWnd::OnGameEvent(WPARAM wParam, LPARAM lParam) {
  CMarluneUSBDevice* device = GetCurrentDevice();
  if (device && wParam <= 2) {
    device->GetCommandChannel().SetLightSync(false);
    // The lighting panel shows the game's mode while it lasts.
    if (CLightControlUI* panel = LightPanelOf(device)) panel->SelectMode(static_cast<int>(lParam & 0xFF));
    // Variant 0 saves the mode to come back to. It is the user's own: a
    // device already showing a game's light keeps the mode saved when the
    // first game message of the run reached it.
    const bool saved =
        std::find(m_GameLightDevices.begin(), m_GameLightDevices.end(), device) != m_GameLightDevices.end();
    const bool keep = wParam == 0 && !saved;
    if (keep) m_GameLightDevices.push_back(device);
    ChangeLight(device, [keep, lParam](LightInfo& info) {
      if (keep) info.oldMode = (info.mode == 0 || info.mode > 20) ? 1 : info.mode;
      info.mode = static_cast<BYTE>(lParam & 0xFF);
    });
  }
  ::SetTimer(m_hWnd, kTimerGameLight, 5000, nullptr);
}

void CMainWnd::RestoreDeviceLight() {
  // The run of game messages is over: the next one saves a mode again.
  m_GameLightDevices.clear();
  CMarluneUSBDevice* device = GetCurrentDevice();
  if (!device) return;
  device->GetCommandChannel().SetLightSync(false);
  ChangeLight(device, [device](LightInfo& info) {
    if (CLightControlUI* panel = LightPanelOf(device)) panel->SelectMode(info.oldMode);
    info.mode = info.oldMode;
  });
}
