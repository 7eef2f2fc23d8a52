/*
 * Runs a small window that shows a version text and reacts to its caption buttons, to Return and
 * Escape, and to a change of language. InitWindow looks up the buttons once, and OnClick then
 * tells them apart by comparing pointers. The version is stored as well as shown, so that
 * HandleCustomMessage can compose the label again when the language changes.
 */
#include "shell/AboutWnd.h"

#include "platform/msg/window.h"
#include "update/UpdateMessages.h"

using namespace DuiLib;

DUI_BEGIN_MESSAGE_MAP(CAboutWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CAboutWnd::OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMSELECT, CAboutWnd::OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, CAboutWnd::OnSelectChanged)
DUI_END_MESSAGE_MAP()

HWND CAboutWnd::CreateHeadless() { return WindowImplBase::CreateHeadless(L"  "); }

void CAboutWnd::OnFinalMessage(HWND hWnd) { WindowImplBase::OnFinalMessage(hWnd); }

void CAboutWnd::InitWindow() {
  m_pCloseBtn = m_pm.FindControl(L"closebtn");
  m_pMaxBtn = m_pm.FindControl(L"maxbtn");
  m_pRestoreBtn = m_pm.FindControl(L"restorebtn");
  m_pMinBtn = m_pm.FindControl(L"minbtn");
  m_pMenuBtn = m_pm.FindControl(L"menubtn");
  ShowTitle();
}

void CAboutWnd::ShowTitle() {
  ::SetWindowTextW(m_hWnd, CResourceManager::GetInstance()->GetText(L"about_window_title"));
}

void CAboutWnd::SetVersionText(LPCTSTR version) {
  // Stored before the controls are checked, so the version is kept even when the label cannot be
  // filled. Null counts as empty text.
  m_sVersion = version ? version : L"";
  CControlUI* probe = m_pm.FindControl(L"text_test");
  CControlUI* label = m_pm.FindControl(L"software_ver_label");
  if (!probe || !label) return;
  // The probe control serves as translator: it is given the text key, and its GetText supplies the
  // translation that goes before the version.
  probe->SetText(L"software_rev_text");
  label->SetText((probe->GetText() + m_sVersion).GetData());
}

void CAboutWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender == m_pCloseBtn) {
    Close(0);
  } else if (msg.pSender == m_pMinBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (msg.pSender == m_pMaxBtn) {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (msg.pSender == m_pRestoreBtn) {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

LRESULT CAboutWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    const LRESULT r = ResponseDefaultKeyEvent(wParam);
    // A result of 0 leaves the key unhandled, so it goes on to the usual processing.
    bHandled = r != FALSE;
    return r;
  }
  return FALSE;
}

LRESULT CAboutWnd::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Windows uses the low four bits of a system command itself, so they are masked off before
  // comparing.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    // Closes this window only; the program goes on.
    Close(0);
    bHandled = TRUE;
    return 0;
  }
  return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

// Stopping the timer at its first tick makes it fire once.
void CAboutWnd::OnTimer(WPARAM id) { ::KillTimer(m_hWnd, id); }

LRESULT CAboutWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Stays FALSE even for the messages acted on below, so they are still passed on.
  bHandled = FALSE;
  if (uMsg == WM_TIMER && wParam == 1) {
    OnTimer(wParam);
  } else if (uMsg == kMsgLanguageChanged && !platform::msg::IsExternalMessage()) {
    // The version label is composed text: build it again in the new language.
    SetVersionText(m_sVersion.GetData());
    ShowTitle();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    if (CControlUI* root = m_pm.GetRoot()) root->NeedUpdate();
    m_pm.NeedUpdate();
  }
  return 0;
}
