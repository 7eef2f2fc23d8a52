// Text entry drawn in the window. Keys arrive as key-down and char events;
// text from the window's input method arrives as WM_CHAR / WM_IME_CHAR.
#pragma once

#include "dui/UILabel.h"

namespace DuiLib {

class CEditUI : public CLabelUI {
 public:
  CEditUI();

  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  UINT GetControlFlags() const override;

  void SetEnabled(bool bEnable = true) override;
  void SetText(LPCTSTR pstrText) override;
  void SetMaxChar(UINT uMax);
  UINT GetMaxChar();
  void SetReadOnly(bool bReadOnly);
  bool IsReadOnly() const;
  void SetPasswordMode(bool bPasswordMode);
  bool IsPasswordMode() const;
  void SetPasswordChar(TCHAR cPasswordChar);
  TCHAR GetPasswordChar() const;
  void SetNumberOnly(bool bNumberOnly);
  bool IsNumberOnly() const;
  // Range a digits-only edit is held to when it loses focus.
  void SetMinValue(int iMin);
  int GetMinValue() const;
  void SetMaxValue(int iMax);
  int GetMaxValue() const;

  LPCTSTR GetNormalImage();
  void SetNormalImage(LPCTSTR pStrImage);
  LPCTSTR GetHotImage();
  void SetHotImage(LPCTSTR pStrImage);
  LPCTSTR GetFocusedImage();
  void SetFocusedImage(LPCTSTR pStrImage);
  LPCTSTR GetDisabledImage();
  void SetDisabledImage(LPCTSTR pStrImage);
  void SetNativeEditBkColor(DWORD dwBkColor);
  DWORD GetNativeEditBkColor() const;

  // Selection and caret in characters; -1 as end means the end of the text.
  void SetSel(long nStartChar, long nEndChar);
  void SetSelAll();
  void SetReplaceSel(LPCTSTR lpszReplace);
  long GetCaret() const { return m_nCaret; }

  void SetTipValue(LPCTSTR pStrTipValue);
  CDuiString GetTipValue();
  void SetTipValueColor(LPCTSTR pStrColor);
  DWORD GetTipValueColor();

  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 protected:
  // Inserts typed text at the caret, honouring read-only, digits-only and the length limit.
  bool InsertText(const CDuiString& text);
  void DeleteSelection();
  void ClampToRange();
  void TextChanged();
  RECT CaretRect(HDC hDC);
  RECT TextRect() const;
  CDuiString ShownText() const;
  bool IsSingleLine() const;
  int TextOriginX(HDC hDC, const RECT& rc, const CDuiString& shown);
  int CharX(HDC hDC, const RECT& rc, const CDuiString& shown, long nChar);
  // The character boundary nearest a point's x.
  long CharAt(int x);
  void Commit();

  UINT m_uMaxChar = 255;
  bool m_bReadOnly = false;
  bool m_bPasswordMode = false;
  TCHAR m_cPasswordChar = L'*';
  bool m_bNumberOnly = false;
  bool m_bWantReturn = false;
  bool m_bHasRange = false;
  int m_iMinValue = 0;
  int m_iMaxValue = 0;
  UINT m_uButtonState = 0;
  CDuiString m_sNormalImage;
  CDuiString m_sHotImage;
  CDuiString m_sFocusedImage;
  CDuiString m_sDisabledImage;
  CDuiString m_sTipValue;
  DWORD m_dwTipValueColor = 0xFFBAC0C5;
  DWORD m_dwEditbkColor = 0;
  long m_nCaret = 0;
  long m_nSelStart = 0;       // the other end of the selection; equal to the caret when none
  bool m_bSelecting = false;  // the left button is held after a press in the field
};

// A multi-line edit with a tip text; Enter inserts a line break when wanted.
class CRichEditUI : public CEditUI {
 public:
  CRichEditUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
};

}  // namespace DuiLib
