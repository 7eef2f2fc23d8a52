// List rows: the combo-edit row built from its own layout, and the plain
// cloud-share row with a hover frame.
#pragma once

#include "dui/UIList.h"

namespace DuiLib {

// Being an INotifyUI as well lets the row receive notifications and record that its values were
// edited.
class CComboEditContainerElementUI : public CListContainerElementUI, public INotifyUI {
 public:
  ~CComboEditContainerElementUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;
  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;
  void Notify(TNotifyUI& msg) override;

  // These getters give null until DoInit has run with a manager.
  CControlUI* GetText1() const { return m_pText1; }
  CControlUI* GetText2() const { return m_pText2; }
  CControlUI* GetDelayEdit() const { return m_pDelayEdit; }
  bool IsModified() const { return m_bModified; }

 private:
  // Borrowed pointers to controls inside the row; DoInit looks them up again after it replaces the
  // content.
  CControlUI* m_pText1 = nullptr;
  CControlUI* m_pText2 = nullptr;
  CControlUI* m_pDelayEdit = nullptr;
  // Set in Notify; no method of this class clears it.
  bool m_bModified = false;
};

// Takes its content handling from the base and changes activation, events and background.
class CCloudShareListItemUI : public CListContainerElementUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  void DrawItemBk(HDC hDC, const RECT& rcItem) override;
};

// The caller receives a newly allocated row, or null.
CControlUI* CreateComboEditContainerElementUI();
CControlUI* CreateCloudShareListItemUI();

}  // namespace DuiLib
