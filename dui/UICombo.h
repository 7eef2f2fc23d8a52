// A drop-down choice of list rows. The drop list is drawn inside the window
// above every other control while it is open.
#pragma once

#include "dui/UIList.h"

namespace DuiLib {

class CComboUI : public CContainerUI, public IListOwnerUI {
 public:
  CComboUI();
  ~CComboUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  void DoInit() override;
  CDuiString GetText() const override;
  void SetEnabled(bool bEnable = true) override;

  CDuiString GetDropBoxAttributeList();
  void SetDropBoxAttributeList(LPCTSTR pstrList);
  SIZE GetDropBoxSize() const;
  void SetDropBoxSize(SIZE szDropBox);

  int GetCurSel() const override;
  // -1 clears the selection.
  bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
  bool SelectItem1(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    return SelectItem(iIndex, bTakeFocus, bTriggerEvent);
  }
  bool SelectMultiItem(int iIndex, bool bTakeFocus = false) override;
  bool UnSelectItem(int iIndex, bool bOthers = false) override;

  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;

  // The rows live in the drop list, which the combo handles itself while it
  // is open: a point on the window finds the combo, never a row.
  CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
  bool Activate() override;
  bool IsDropped() const { return m_bDropped; }
  void CloseDropList();

  RECT GetTextPadding() const;
  void SetTextPadding(RECT rc);
  LPCTSTR GetNormalImage() const;
  void SetNormalImage(LPCTSTR pStrImage);
  LPCTSTR GetHotImage() const;
  void SetHotImage(LPCTSTR pStrImage);
  LPCTSTR GetPushedImage() const;
  void SetPushedImage(LPCTSTR pStrImage);
  LPCTSTR GetFocusedImage() const;
  void SetFocusedImage(LPCTSTR pStrImage);
  LPCTSTR GetDisabledImage() const;
  void SetDisabledImage(LPCTSTR pStrImage);

  TListInfoUI* GetListInfo() override;

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
  void PaintText(HDC hDC) override;
  void PaintStatusImage(HDC hDC) override;
  void DoPostPaint(HDC hDC, const RECT& rcPaint) override;
  RECT GetPostPaintPos() const override { return DropRect(); }

 protected:
  RECT DropRect() const;
  void LayoutDropList();
  // The drop list's content height and the height it shows.
  int DropContentHeight() const;
  int DropViewHeight() const;
  // The scroll bar of a list holding more than it shows; empty otherwise.
  RECT DropRailRect() const;
  RECT DropThumbRect() const;
  void ScrollDropTo(int pos);
  // Handles mouse input while the list is open; false when it closed the list
  // because the press was outside.
  void DropListEvent(TEventUI& event);
  void Reindex(int iFrom);

  int m_iCurSel = -1;
  RECT m_rcTextPadding{0, 0, 0, 0};
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sPushedImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
  CDuiString m_sDropBoxAttributes;
  SIZE m_szDropBox{0, 150};
  DWORD m_dwDropBkColor = 0xFFFFFFFF;
  DWORD m_dwDropBorderColor = 0xFF808080;
  DWORD m_dwDropThumbColor = 0xFF4A505B;
  DWORD m_dwDropRailColor = 0x00000000;
  UINT m_uButtonState = 0;
  bool m_bDropped = false;
  int m_iDropScroll = 0;
  int m_iThumbGrab = -1;  // while the thumb is dragged: the press's distance below its top
  int m_iHotItem = -1;
  TListInfoUI m_ListInfo;
};

}  // namespace DuiLib
