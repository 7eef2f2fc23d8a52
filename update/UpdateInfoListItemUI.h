// One row of the settings window's update list: the application or one
// device, with its check box and name, installed and offered versions, a
// status text, a progress indicator with its percentage and an OK mark. The
// row state 0 to 8 decides its look. Built from
// "XML\CustomControlXML\device_Update_list_item.xml".
#pragma once

#include "dui/UIlib.h"

class CUpdateInfoListItemUI : public DuiLib::CListContainerElementUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Activate() override;
  void DoEvent(DuiLib::TEventUI& event) override;
  void DrawItemBk(HDC hDC, const RECT& rcItem) override;

  void SetName(LPCTSTR text);
  void SetOldRevision(LPCTSTR text);
  // Shown only while not empty.
  void SetNewRevision(LPCTSTR text);
  DuiLib::CDuiString GetNewRevision();
  void SetStatusText(LPCTSTR languageKey);
  // Shows or hides the progress indicator and its percentage; resets it to 0.
  void SetProgressVisible(bool visible);
  void SetOkMarkVisible(bool visible);
  // 0 to 8 change the look as well; other values are only stored.
  void SetState(int state);
  int GetState() const { return m_nState; }
  void SetProgress(int percent);
  int GetProgress() const { return m_nProgress; }
  bool IsChecked();
  // With its notification, so the window sees a "selectchanged".
  void SetChecked(bool checked);
  void SetCheckEnabled(bool enabled);
  void SetNameTextColor(DWORD color);
  void SetNameDisabledTextColor(DWORD color);
  void SetNameSelectedTextColor(DWORD color);

 private:
  DuiLib::CControlUI* Child(DuiLib::CControlUI*& cache, LPCTSTR name);
  DuiLib::COptionUI* NameOption();

  DuiLib::CControlUI* m_pName = nullptr;
  DuiLib::CControlUI* m_pOldRev = nullptr;
  DuiLib::CControlUI* m_pNewRev = nullptr;
  DuiLib::CControlUI* m_pStatusText = nullptr;
  DuiLib::CControlUI* m_pOkMark = nullptr;
  DuiLib::CControlUI* m_pProgress = nullptr;
  DuiLib::CControlUI* m_pProgressValue = nullptr;
  int m_nState = 0;
  int m_nProgress = 0;
};

DuiLib::CControlUI* CreateUpdateInfoListItemUI();
