// The modal message box: a title, a message (usually a language key) and a
// confirm button, or confirm and cancel buttons.
#pragma once

#include <functional>
#include <string>

#include "dui/UIWindow.h"

class CMsgWnd : public DuiLib::WindowImplBase {
 public:
  CMsgWnd();

  LPCTSTR GetWindowClassName() const override;
  // The object deletes itself after its window's last message.
  void OnFinalMessage(HWND hWnd) override;
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  DuiLib::CDuiString GetSkinFile() override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void Notify(DuiLib::TNotifyUI& msg) override;

  void SetTitle(LPCTSTR title);
  // With a non-zero key flag the text is a language key looked up when drawn.
  void SetMessageText(LPCTSTR text, int keyFlag);
  void SetDPI(int dpi);
  void SetButtonMode(int mode);
  // Language keys for the two buttons; an empty one keeps the skin's.
  void SetButtonTexts(const std::wstring& confirmKey, const std::wstring& cancelKey);
  int GetDPI() const { return m_nDPI; }

  DUI_DECLARE_MESSAGE_MAP()

 private:
  friend int RunMessageBoxRaw(const struct MessageBoxRequest& request);

  DuiLib::CControlUI* m_pCloseBtn = nullptr;
  // Set while the creator still owns the object: a window that fails during
  // creation ends with its final message, which already deletes the object.
  bool* m_pFinalSeen = nullptr;
  int m_nDPI = 96;
};

// Runs a message box over parent: 1 when confirmed, 0 for cancel or close
// (and when the box cannot be shown).
int ShowMessageBox(HWND parent, LPCTSTR title, LPCTSTR text, int dpi, BOOL html, int mode);

// A question with two answers: text as it stands (no language key), the
// buttons' texts language keys. 1 for the confirm button, 0 for the other
// or the close button.
int AskMessageBox(HWND parent, const std::wstring& text, LPCTSTR confirmKey, LPCTSTR cancelKey, int dpi);
// The same question where closing it is no answer: kMsgBoxClosed for the
// close button (or a box that cannot be shown), 1 and 0 for the buttons.
constexpr int kMsgBoxClosed = 2;
int AskMessageBoxOrClose(HWND parent, const std::wstring& text, LPCTSTR confirmKey, LPCTSTR cancelKey, int dpi);

// What a message box was asked to show. Tests answer it in place of a user.
struct MessageBoxRequest {
  HWND parent = nullptr;
  std::wstring title;
  std::wstring text;
  int dpi = 96;
  BOOL html = FALSE;
  int mode = 0;
  std::wstring confirm, cancel;  // the buttons' language keys of a question
};
using MessageBoxAnswer = std::function<int(const MessageBoxRequest&)>;
// Every later ShowMessageBox returns the answer's result instead of showing a
// box; an empty function restores the box. UI thread only.
void SetMessageBoxAnswer(MessageBoxAnswer answer);
