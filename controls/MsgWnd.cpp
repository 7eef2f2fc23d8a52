/*
 * Shows a modal message box and turns the way it was closed into a number. RunMessageBoxRaw
 * creates the window, fills it through the setters and waits in ShowModal; a click arrives in
 * OnClick, which closes the window with the result. The setters find their controls by name, so
 * they run after Create. An installed answer function takes the place of the window, and the
 * public functions reduce the raw result to two or three values.
 */
#include "controls/MsgWnd.h"

#include <new>

#include "controls/ControlRules.h"
#include "dui/UIManager.h"
#include "dui/UIResourceManager.h"
#include "platform/debug.h"

using namespace DuiLib;

DUI_BEGIN_MESSAGE_MAP(CMsgWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, CMsgWnd::OnClick)
DUI_END_MESSAGE_MAP()

CMsgWnd::CMsgWnd() = default;

LPCTSTR CMsgWnd::GetWindowClassName() const { return _T("MsgWnd"); }

void CMsgWnd::OnFinalMessage(HWND hWnd) {
  WindowImplBase::OnFinalMessage(hWnd);
  // Written before the delete, because the pointer is a member of the object that is about to go.
  if (m_pFinalSeen) *m_pFinalSeen = true;
  delete this;
}

void CMsgWnd::InitWindow() {
  // Kept so that OnClick can recognise the close button by its pointer.
  m_pCloseBtn = m_pm.FindControl(_T("closebtn"));
  // The name the desktop lists it by.
  ::SetWindowTextW(m_hWnd, CResourceManager::GetInstance()->GetText(L"notice_window_title"));
}

void CMsgWnd::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const CDuiString name = msg.pSender->GetName();
  // A click that yields no result leaves the box open.
  if (std::optional<int> result = MsgResultForClick(name, m_pCloseBtn && msg.pSender == m_pCloseBtn)) {
    Close(static_cast<UINT>(*result));
  }
}

CDuiString CMsgWnd::GetSkinFile() { return _T("XML_MSG"); }

LRESULT CMsgWnd::OnSysCommand(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Left unhandled so that the usual processing of system commands goes on.
  bHandled = FALSE;
  return 0;
}

LRESULT CMsgWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Assets are reset for the new DPI first, then the window takes the suggested rectangle without
  // changing its order or activation.
  if (uMsg == WM_DPICHANGED) {
    m_pm.SetDPI(LOWORD(wParam));
    m_pm.ResetDPIAssets();
    if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam)) {
      ::SetWindowPos(m_hWnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (CControlUI* root = m_pm.GetRoot()) root->NeedUpdate();
  }
  bHandled = FALSE;
  return 0;
}

void CMsgWnd::Notify(TNotifyUI& msg) { WindowImplBase::Notify(msg); }

void CMsgWnd::SetTitle(LPCTSTR title) {
  // An empty title keeps the skin's text; the Ask functions rely on this by passing one.
  if (!title || !*title) return;
  if (CControlUI* label = m_pm.FindControl(_T("MessageTitle"))) label->SetText(title);
}

void CMsgWnd::SetMessageText(LPCTSTR text, int keyFlag) {
  if (!text || !*text) return;
  if (CControlUI* label = m_pm.FindControl(_T("MessageText"))) {
    label->SetResourceText(keyFlag != 0);
    label->SetText(text);
  }
}

void CMsgWnd::SetDPI(int dpi) {
  // The member starts at 96, so asking for 96 on a new box changes nothing. A rejected value falls
  // back to 96.
  if (dpi == m_nDPI) return;
  if (IsSupportedMsgDpi(dpi)) {
    m_nDPI = dpi;
  } else {
    OutputDebugStringW(L"MSG_WND DPI SET ERROR");
    m_nDPI = 96;
  }
  CPaintManagerUI::SetAllDPI(m_nDPI);
}

void CMsgWnd::SetButtonMode(int mode) {
  std::optional<MsgButtons> buttons = MsgButtonsForMode(mode);
  // An unknown mode leaves both buttons as they are.
  if (!buttons) return;
  if (CControlUI* cancel = m_pm.FindControl(_T("cancel_btn"))) cancel->SetVisible(buttons->cancel);
  if (CControlUI* confirm = m_pm.FindControl(_T("confirm_btn"))) confirm->SetVisible(buttons->confirm);
}

namespace {
MessageBoxAnswer& Answer() {
  static MessageBoxAnswer answer;
  return answer;
}
}  // namespace

void SetMessageBoxAnswer(MessageBoxAnswer answer) { Answer() = std::move(answer); }

// 1, 0, or kMsgBoxClosed.
int RunMessageBoxRaw(const MessageBoxRequest& r) {
  // Checked before a window exists; the function's value is passed back unmapped.
  if (Answer()) return Answer()(r);
  CMsgWnd* box = new (std::nothrow) CMsgWnd();
  if (!box) return kMsgBoxClosed;
  bool finalSeen = false;
  box->m_pFinalSeen = &finalSeen;
  if (!box->Create(r.parent, _T("msgwnd"), WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                   CW_USEDEFAULT, CW_USEDEFAULT, nullptr)) {
    // If the window's final message already came, the object has deleted itself and a second
    // delete would be an error.
    if (!finalSeen) delete box;
    OutputDebugStringW(L"message box: the window cannot be created");
    return kMsgBoxClosed;
  }
  // Creation succeeded, so from here the object's lifetime follows its window and the local flag
  // is no longer needed.
  box->m_pFinalSeen = nullptr;
  box->SetTitle(r.title.c_str());
  box->SetMessageText(r.text.c_str(), r.html);
  box->SetDPI(r.dpi);
  box->SetButtonMode(r.mode);
  box->SetButtonTexts(r.confirm, r.cancel);
  box->CenterWindow();
  const UINT result = box->ShowModal();
  // A close code other than 1 or 0, such as 7, becomes kMsgBoxClosed.
  return result == 1 ? 1 : result == 0 ? 0 : kMsgBoxClosed;
}

// Folds the closed result into 0, so 2 reads as a cancel.
int RunMessageBox(const MessageBoxRequest& r) { return RunMessageBoxRaw(r) == 1 ? 1 : 0; }

void CMsgWnd::SetButtonTexts(const std::wstring& confirmKey, const std::wstring& cancelKey) {
  if (CControlUI* confirm = m_pm.FindControl(_T("confirm_btn")); confirm && !confirmKey.empty()) {
    confirm->SetText(confirmKey.c_str());
  }
  if (CControlUI* cancel = m_pm.FindControl(_T("cancel_btn")); cancel && !cancelKey.empty()) {
    cancel->SetText(cancelKey.c_str());
  }
}

int ShowMessageBox(HWND parent, LPCTSTR title, LPCTSTR text, int dpi, BOOL html, int mode) {
  // Null strings become empty ones, since a std::wstring cannot be built from null.
  return RunMessageBox({parent, title ? title : L"", text ? text : L"", dpi, html, mode, {}, {}});
}

int AskMessageBox(HWND parent, const std::wstring& text, LPCTSTR confirmKey, LPCTSTR cancelKey, int dpi) {
  // Both keys must be non-null because they are turned into std::wstring here.
  return RunMessageBox({parent, L"", text, dpi, FALSE, 1, confirmKey, cancelKey});
}

int AskMessageBoxOrClose(HWND parent, const std::wstring& text, LPCTSTR confirmKey, LPCTSTR cancelKey, int dpi) {
  const int answer = RunMessageBoxRaw({parent, L"", text, dpi, FALSE, 1, confirmKey, cancelKey});
  // Mapped again because an installed answer may return other numbers.
  return answer == 1 || answer == 0 ? answer : kMsgBoxClosed;
}
