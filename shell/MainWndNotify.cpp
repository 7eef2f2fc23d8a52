// The main window's notification dispatch: every control of the window, the
// device pages and their panels included, reports to Notify, which picks a
// handler by the notification's type; each handler picks the action by the
// sender's name (shell/NotifyRoutes.cpp). The caption buttons, the
// light-control switch and the key field's focus are handled here.
#include <string>

#include "controls/MsgWnd.h"
#include "core/TextHelpers.h"
#include "platform/msg/bus.h"
#include "platform/shell/desktop_settings.h"
#include "shell/MainWnd.h"
#include "shell/NotifyRoutes.h"
#include "shell/ShellMessages.h"
#include "shell/TrayIcon.h"

using namespace DuiLib;

DUI_BEGIN_MESSAGE_MAP(CMainWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMACTIVATE, CMainWnd::OnItemActivate)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SETFOCUS, CMainWnd::OnControlSetFocus)
DUI_END_MESSAGE_MAP()

DUI_BEGIN_MESSAGE_MAP(CMainPage, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CMainPage::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, CMainPage::OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMCLICK, CMainPage::OnItemClick)
DUI_END_MESSAGE_MAP()

namespace {

// The sender's name, or empty for a notification without one.
CDuiString NameOf(CControlUI* sender) { return sender ? sender->GetName() : CDuiString(); }

bool IsType(const TNotifyUI& msg, LPCTSTR type) { return msg.sType == type; }

}  // namespace

void CMainWnd::Notify(TNotifyUI& msg) {
  // A notification raised while DuiLib's pump runs (a window it opened) is
  // dispatched in full.
  const bool outer = m_bInBaseNotify;
  m_bInBaseNotify = false;
  const CDuiString name = NameOf(msg.pSender);
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_TIMER) != 0) {
    DebugOutput(msg.sType.str());
    DebugOutput(name.str());
  }
  bool pump = true;
  if (IsType(msg, DUI_MSGTYPE_WINDOWINIT)) {
    OnWindowInit();
  } else if (IsType(msg, DUI_MSGTYPE_WINDOWSIZE)) {
    OnWindowSize(msg.pSender);
  } else if (IsType(msg, DUI_MSGTYPE_COLORCHANGED)) {
    OnColorChanged(msg.pSender);
  } else if (IsType(msg, DUI_MSGTYPE_CLICK)) {
    OnClick(msg);
  } else if (IsType(msg, DUI_MSGTYPE_SELECTCHANGED)) {
    OnSelectChanged(msg.pSender);
  } else if (IsType(msg, DUI_MSGTYPE_VALUECHANGED)) {
    OnValueChanged(msg.pSender);
  } else if (IsType(msg, DUI_MSGTYPE_MOVEVALUECHANGED)) {
    OnMoveValueChanged(msg.pSender);
  } else if (IsType(msg, DUI_MSGTYPE_ITEMSELECT)) {
    OnItemSelect(msg.pSender);
  } else if (IsType(msg, L"click_wpremove") || IsType(msg, L"click_wpedit")) {
    pump = false;
  } else if (IsType(msg, DUI_MSGTYPE_KILLFOCUS)) {
    OnKillFocus(msg.pSender);
  } else if (IsType(msg, L"click_select_end")) {
    OnSelectEnd(msg);
  }
  // "msenter", "msleave", "itemclick", "textchanged" and the rest take no action here.
  if (pump) {
    m_bInBaseNotify = true;
    WindowImplBase::Notify(msg);
  }
  m_bInBaseNotify = outer;
}

bool CMainWnd::TrayShowsIcon() const { return m_Options.assumeTray || (m_pTray && m_pTray->Shown()); }

void CMainWnd::CloseToTray() {
  CloseChildWindows();
  // Without a tray to bring it back or end it from, closing ends the program.
  if (!TrayShowsIcon()) {
    EndWhenSaved();
    return;
  }
  // The window hides; the program keeps watching its devices.
  ShowWindow(false, true);
  SuspendPowerPollAll(1);
}

LRESULT CMainWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The window manager's close (Alt+F4, a taskbar's "Close window") is the
  // close button's: only the tray menu's "Exit" ends the program while a tray
  // shows the icon.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    CloseToTray();
    return 0;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

void CMainWnd::OnClick(TNotifyUI& msg) {
  // DuiLib's own click entry leads here again; the dispatch has run already,
  // and the base's caption handling (closing the window) must never run.
  if (m_bInBaseNotify || !msg.pSender) return;
  CControlUI* sender = msg.pSender;
  const CDuiString name = sender->GetName();
  if (name.CompareNoCase(L"closebtn") == 0) {
    CloseToTray();
    return;
  }
  if (name.CompareNoCase(L"nodevice_ok_btn") == 0) {
    // Hidden with no tray, the window could never come back: the hint
    // closes instead.
    if (TrayShowsIcon()) ShowWindow(false, true);
    else if (CControlUI* hint = Find(L"No_device_Link")) hint->SetVisible(false);
  } else if (name.CompareNoCase(L"control_light_status") == 0) {
    ToggleLightControl();
  } else if (sender == m_pMinBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return;
  } else if (sender == m_pMaxBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    return;
  } else if (sender == m_pRestoreBtn) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    return;
  } else if (sender == m_pSkinBtn) {
    ShowSkinChooser();
  } else if (sender == m_pSetBtn) {
    ShowSettingsWindow(false);
  }
  RunRoutes(notifyroutes::kClick, *this, sender, name);
}

void CMainWnd::OnSelectChanged(CControlUI* sender) {
  if (!sender) return;
  // An option of a group reports only its own selection; one that reports
  // being cleared chose nothing.
  auto* option = static_cast<COptionUI*>(sender->GetInterface(L"Option"));
  if (option && !option->IsSelected() && option->GetGroup() && *option->GetGroup()) return;
  RunRoutes(notifyroutes::kSelectChanged, *this, sender, sender->GetName());
}

void CMainWnd::OnItemSelect(CControlUI* sender) {
  if (!sender) return;
  const CDuiString name = sender->GetName();
  RunRoutes(notifyroutes::kItemSelect, *this, sender, name);
  if (IsNamed(notifyroutes::kCommitOnItemSelect, name)) CommitKeyAssignment();
}

void CMainWnd::OnValueChanged(CControlUI* sender) {
  if (sender) RunRoutes(notifyroutes::kValueChanged, *this, sender, sender->GetName());
}

void CMainWnd::OnMoveValueChanged(CControlUI* sender) {
  if (sender) RunRoutes(notifyroutes::kMoveValueChanged, *this, sender, sender->GetName());
}

void CMainWnd::OnColorChanged(CControlUI* sender) {
  if (sender) RunRoutes(notifyroutes::kColorChanged, *this, sender, sender->GetName());
}

void CMainWnd::OnKillFocus(CControlUI* sender) {
  if (!sender) return;
  const CDuiString name = sender->GetName();
  RunRoutes(notifyroutes::kKillFocus, *this, sender, name);
  if (IsNamed(notifyroutes::kCommitOnKillFocus, name)) CommitKeyAssignment();
}

void CMainWnd::OnSelectEnd(TNotifyUI&) {
  // The picture's select panel marks its keys and LEDs itself; the end of a
  // rubber-band selection asks nothing more of the window.
}

void CMainWnd::OnWindowSize(CControlUI* sender) {
  if (!sender || sender->GetName().CompareNoCase(L"root") != 0) return;
  // Laid out at a new size: the status line fits its text to it before it is painted.
  FitStatusLine();
  // Fitted once after a display change, when the root has its new size.
  if (!m_nDisplayChanged) return;
  m_nDisplayChanged = 0;
  FitToMonitor();
}

void CMainWnd::OnItemActivate(TNotifyUI& msg) {
  if (msg.pSender && msg.pSender->GetName().CompareNoCase(L"macro_action") == 0) ShowMacroActionMenu(msg);
}

void CMainWnd::OnControlSetFocus(TNotifyUI& msg) {
  // The key field takes the next key press: the capture is on while it has the focus.
  if (msg.pSender && msg.pSender->GetName().CompareNoCase(L"keyset_keyboard_text_edit") == 0)
    SendMessage(kMsgHookSwitch, 1, 0);
}

void CMainWnd::ToggleLightControl() {
  const ShellRegisteredMessages& m = ShellMessages();
  m_nLightControl = m_nLightControl == 0 ? 1 : 0;
  if (m.lightsTaken) {
    platform::bus::Envelope e;
    e.message = m.lightsTaken;
    e.wparam = 1;
    e.lparam = m_nLightControl;
    platform::bus::PostToAllOthers(e);
  }
  if (CControlUI* status = Find(L"control_light_status"))
    status->SetText(m_nLightControl ? L"控制灯光" : L"不控制灯光");
  SetLightControlAll(m_nLightControl);
}

void CMainWnd::OpenInputControlPanel(int page) {
  if (page != 0 && page != 1) return;
  const bool keyboard = page == 0;
  if (platform::OpenDesktopSettings(keyboard ? platform::DesktopSettingsPage::kKeyboard
                                             : platform::DesktopSettingsPage::kMouse)) {
    return;
  }
  // A desktop without such a program: the button must not seem to do nothing.
  ShowMessageBox(m_hWnd, nullptr, keyboard ? L"desktop_keyboard_settings_missing" : L"desktop_mouse_settings_missing",
                 m_nDpi, TRUE, 0);
}

void CMainWnd::OnDeviceSelectChanged() {
  OnDeviceTabSelected();
  WakeLedFramesAll();
  ProbeCurrentDevice();
}
