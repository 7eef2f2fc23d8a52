// The modal about window: the software version behind a translated label.
#pragma once

#include "dui/UIWindow.h"
#include "dui/UIlib.h"

class CAboutWnd : public DuiLib::WindowImplBase {
 public:
  LPCTSTR GetWindowClassName() const override { return L"AboutWnd"; }
  // The object belongs to its caller.
  void OnFinalMessage(HWND hWnd) override;
  void InitWindow() override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  virtual void OnSelectChanged(DuiLib::TNotifyUI& msg) {}
  DUI_DECLARE_MESSAGE_MAP()

 public:
  // The translation of "software_rev_text" followed directly by the version.
  void SetVersionText(LPCTSTR version);
  // Builds the window without a native window (tests).
  HWND CreateHeadless();

 protected:
  DuiLib::CDuiString GetSkinFile() override { return L"AboutWnd.xml"; }

 private:
  void OnTimer(WPARAM id);
  // The window's name on the desktop, in the interface language.
  void ShowTitle();
  DuiLib::CControlUI* m_pCloseBtn = nullptr;
  DuiLib::CControlUI* m_pMaxBtn = nullptr;
  DuiLib::CControlUI* m_pRestoreBtn = nullptr;
  DuiLib::CControlUI* m_pMinBtn = nullptr;
  DuiLib::CControlUI* m_pMenuBtn = nullptr;
  DuiLib::CDuiString m_sVersion;
};
