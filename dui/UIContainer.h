// Containers: children, inset and child padding, scroll bars, and the
// horizontal, vertical and tab layouts.
#pragma once

#include "dui/UIControl.h"

namespace DuiLib {

class CScrollBarUI;

// CContainerUI inherits this beside CControlUI, so one object has two base pointers with different
// addresses. Convert between them with a C++ cast or GetInterface; passing one through a void
// pointer and reading it back as the other gives a wrong address.
class IContainerUI {
 public:
  // Virtual, so deleting through an IContainerUI pointer still runs the destructor of the real
  // class.
  virtual ~IContainerUI() = default;
  virtual CControlUI* GetItemAt(int iIndex) const = 0;
  virtual int GetItemIndex(CControlUI* pControl) const = 0;
  virtual bool SetItemIndex(CControlUI* pControl, int iIndex) = 0;
  virtual int GetCount() const = 0;
  virtual bool Add(CControlUI* pControl) = 0;
  virtual bool AddAt(CControlUI* pControl, int iIndex) = 0;
  virtual bool Remove(CControlUI* pControl) = 0;
  virtual bool RemoveAt(int iIndex) = 0;
  virtual void RemoveAll() = 0;
};

class CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI();
  ~CContainerUI() override;

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  CControlUI* GetItemAt(int iIndex) const override;
  int GetItemIndex(CControlUI* pControl) const override;
  bool SetItemIndex(CControlUI* pControl, int iIndex) override;
  int GetCount() const override;
  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  bool RemoveAt(int iIndex) override;
  void RemoveAll() override;

  void DoEvent(TEventUI& event) override;
  void SetVisible(bool bVisible = true) override;
  // CControlUI::IsVisible reads only a control's own two flags and never asks its parents. A child
  // therefore cannot tell from its own state that its container is hidden, which is why both
  // visibility setters are overridden here.
  void SetInternVisible(bool bVisible = true) override;
  void SetMouseEnabled(bool bEnable = true) override;

  virtual RECT GetInset() const;
  virtual void SetInset(RECT rcInset);
  virtual int GetChildPadding() const;
  virtual void SetChildPadding(int iPadding);
  virtual UINT GetChildAlign() const;
  virtual void SetChildAlign(UINT iAlign);
  virtual UINT GetChildVAlign() const;
  virtual void SetChildVAlign(UINT iVAlign);
  virtual bool IsAutoDestroy() const;
  virtual void SetAutoDestroy(bool bAuto);
  virtual bool IsDelayedDestroy() const;
  virtual void SetDelayedDestroy(bool bDelayed);
  virtual bool IsMouseChildEnabled() const;
  virtual void SetMouseChildEnabled(bool bEnable = true);

  virtual int FindSelectable(int iIndex, bool bForward = true) const;

  // The base returns the whole item rectangle; a container needs its own answer because border,
  // inset and scroll bars take room from the children.
  RECT GetClientPos() const override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void Move(SIZE szOffset, bool bNeedInvalidate = true) override;
  bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;

  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;

  bool SetSubControlText(LPCTSTR pstrSubControlName, LPCTSTR pstrText);
  bool SetSubControlFixedHeight(LPCTSTR pstrSubControlName, int cy);
  bool SetSubControlFixedWdith(LPCTSTR pstrSubControlName, int cx);
  bool SetSubControlUserData(LPCTSTR pstrSubControlName, LPCTSTR pstrText);
  CDuiString GetSubControlText(LPCTSTR pstrSubControlName);
  CControlUI* FindSubControl(LPCTSTR pstrSubControlName);

  virtual SIZE GetScrollPos() const;
  virtual SIZE GetScrollRange() const;
  virtual void SetScrollPos(SIZE szPos, bool bMsg = true);
  virtual void SetScrollStepSize(int nSize);
  virtual int GetScrollStepSize() const;
  virtual void LineUp();
  virtual void LineDown();
  virtual void PageUp();
  virtual void PageDown();
  virtual void HomeUp();
  virtual void EndDown();
  virtual void LineLeft();
  virtual void LineRight();
  virtual void PageLeft();
  virtual void PageRight();
  virtual void HomeLeft();
  virtual void EndRight();
  // Called with no arguments this asks for a vertical bar and no horizontal one, so a container
  // that scrolls sideways has to pass both values.
  virtual void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
  virtual CScrollBarUI* GetVerticalScrollBar() const;
  virtual CScrollBarUI* GetHorizontalScrollBar() const;

 protected:
  // The start of every search of a container: true when it ends before the
  // children (filtered out, or matched first with UIFIND_ME_FIRST), with
  // *found what it found.
  bool FindEndsAtSelf(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags, CControlUI** found);
  virtual void SetFloatPos(int iIndex);
  // Shows the bars the content needs (cxRequired by cyRequired inside rc).
  virtual void ProcessScrollBar(RECT rc, int cxRequired, int cyRequired);
  // The content rectangle: item less border, inset and visible scroll bars.
  RECT ContentRect(RECT rc) const;

  // Plain pointers: the vector frees no child when it is cleared or destroyed, so deletion has to
  // be done explicitly. Positions in it are the indexes used by GetItemAt and its relatives.
  std::vector<CControlUI*> m_items;
  RECT m_rcInset{0, 0, 0, 0};
  int m_iChildPadding = 0;
  // Alignment uses the DT_ text flags. In Win32 DT_LEFT and DT_TOP are both 0, so they cannot be
  // tested with a bitwise and; test for the centre, right or bottom flags and treat the rest as
  // the default.
  UINT m_iChildAlign = DT_LEFT;
  UINT m_iChildVAlign = DT_TOP;
  bool m_bAutoDestroy = true;
  bool m_bDelayedDestroy = true;
  // Separate from the control's own m_bMouseEnabled, so the container and its children can be
  // given different mouse settings.
  bool m_bMouseChildEnabled = true;
  int m_nScrollStepSize = 0;
  // Null until a bar exists, and each direction is independent, so callers of the getters must
  // check the pointer they get.
  CScrollBarUI* m_pVerticalScrollBar = nullptr;
  CScrollBarUI* m_pHorizontalScrollBar = nullptr;
};

// Differs from the plain container in its class identity, its control flags and the way SetPos
// places children; child handling, scrolling and attributes are inherited.
class CVerticalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;

 protected:
  // State bits of the layout itself (UISTATE_CAPTURED while it drags); kept
  // for subclasses that track a drag of their own.
  UINT m_uButtonState = 0;
};

class CHorizontalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;
  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

// Shows one child at a time; options bound to it by name select the page.
class CTabLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;

  bool Add(CControlUI* pControl) override;
  bool AddAt(CControlUI* pControl, int iIndex) override;
  bool Remove(CControlUI* pControl) override;
  void RemoveAll() override;
  int GetCurSel() const;
  // The two overloads are told apart by argument type: a literal 0 selects by index, while nullptr
  // goes to the pointer version.
  virtual bool SelectItem(int iIndex, bool bTriggerEvent = true);
  virtual bool SelectItem(CControlUI* pControl, bool bTriggerEvent = true);

  void SetPos(RECT rc, bool bNeedInvalidate = true) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

 protected:
  // An index into m_items, with -1 for no page. It goes stale when an earlier child comes or goes:
  // with page 2 showing, removing child 0 moves that page to index 1. This is why the tab
  // overrides the calls that change the child list.
  int m_iCurSel = -1;
};

}  // namespace DuiLib
