/*
 * Runs and paints an editable text field on m_sText and two character positions: m_nCaret, which
 * moves, and m_nSelStart, which stays as the anchor. The selection lies between them and is empty
 * when they are equal. DoEvent turns mouse, keys and characters into changes of these, with
 * InsertText and DeleteSelection altering the text and TextChanged repainting and notifying.
 * Clicks, caret, selection and painting all measure through the same helpers, so they agree on
 * where a character stands. CRichEditUI reuses all of it with a wrapping style and a larger limit.
 */
#include "dui/UIEdit.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>

#include "dui/UIManager.h"
#include "dui/UIRender.h"
#include "dui/UIResourceManager.h"

namespace DuiLib {

CEditUI::CEditUI() {
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS;
  m_rcTextPadding = RECT{4, 3, 4, 3};
  m_dwBackColor = 0xFFFFFFFF;
}

LPCTSTR CEditUI::GetClass() const { return L"EditUI"; }

LPVOID CEditUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"Edit") == 0) return static_cast<CEditUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

// A disabled field reports no flags, so it is neither a tab stop nor asks for the cursor. Return
// is claimed only when it inserts a line break.
UINT CEditUI::GetControlFlags() const {
  if (!IsEnabled()) return 0;
  return UIFLAG_SETCURSOR | UIFLAG_TABSTOP | (m_bWantReturn ? UIFLAG_WANTRETURN : 0);
}

void CEditUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  // Drops the hot and focused bits, so a field enabled again starts from its normal image.
  if (!IsEnabled()) m_uButtonState = 0;
}

// Text set by the program is cut to the limit but not filtered for digits, is accepted when
// read-only, and sends no change notification. With a limit of 3, "12345" becomes "123" with the
// caret at 3.
void CEditUI::SetText(LPCTSTR pstrText) {
  CDuiString text(pstrText);
  if (text.GetLength() > static_cast<int>(m_uMaxChar)) text = text.Left(static_cast<int>(m_uMaxChar));
  m_sText = text;
  m_nCaret = m_nSelStart = m_sText.GetLength();
  Invalidate();
}

void CEditUI::SetMaxChar(UINT uMax) {
  m_uMaxChar = uMax;
  // SetText runs only if the text is too long, because it would otherwise move the caret to the
  // end for nothing.
  if (m_sText.GetLength() > static_cast<int>(uMax)) SetText(m_sText.Left(static_cast<int>(uMax)));
}
UINT CEditUI::GetMaxChar() { return m_uMaxChar; }
void CEditUI::SetReadOnly(bool bReadOnly) {
  m_bReadOnly = bReadOnly;
  Invalidate();
}
bool CEditUI::IsReadOnly() const { return m_bReadOnly; }
void CEditUI::SetPasswordMode(bool b) {
  m_bPasswordMode = b;
  Invalidate();
}
bool CEditUI::IsPasswordMode() const { return m_bPasswordMode; }
void CEditUI::SetPasswordChar(TCHAR c) {
  m_cPasswordChar = c;
  Invalidate();
}
TCHAR CEditUI::GetPasswordChar() const { return m_cPasswordChar; }
void CEditUI::SetNumberOnly(bool b) { m_bNumberOnly = b; }
bool CEditUI::IsNumberOnly() const { return m_bNumberOnly; }
// Setting either bound switches the range on, and the other bound then counts with whatever value
// it holds. The range works only together with number-only mode.
void CEditUI::SetMinValue(int iMin) {
  m_iMinValue = iMin;
  m_bHasRange = true;
}
int CEditUI::GetMinValue() const { return m_iMinValue; }
void CEditUI::SetMaxValue(int iMax) {
  m_iMaxValue = iMax;
  m_bHasRange = true;
}
int CEditUI::GetMaxValue() const { return m_iMaxValue; }

LPCTSTR CEditUI::GetNormalImage() { return m_sNormalImage; }
void CEditUI::SetNormalImage(LPCTSTR p) {
  m_sNormalImage = p;
  Invalidate();
}
LPCTSTR CEditUI::GetHotImage() { return m_sHotImage; }
void CEditUI::SetHotImage(LPCTSTR p) {
  m_sHotImage = p;
  Invalidate();
}
LPCTSTR CEditUI::GetFocusedImage() { return m_sFocusedImage; }
void CEditUI::SetFocusedImage(LPCTSTR p) {
  m_sFocusedImage = p;
  Invalidate();
}
LPCTSTR CEditUI::GetDisabledImage() { return m_sDisabledImage; }
void CEditUI::SetDisabledImage(LPCTSTR p) {
  m_sDisabledImage = p;
  Invalidate();
}
void CEditUI::SetNativeEditBkColor(DWORD c) { m_dwEditbkColor = c; }
DWORD CEditUI::GetNativeEditBkColor() const { return m_dwEditbkColor; }

// The end becomes the caret and the start the anchor, both held within the text. For five
// characters, (2, 99) selects from 2 to 5, (0, -1) selects all and (-1, -1) puts the caret at the
// end.
void CEditUI::SetSel(long nStartChar, long nEndChar) {
  long len = m_sText.GetLength();
  if (nEndChar < 0) nEndChar = len;
  m_nCaret = std::clamp(nEndChar, 0L, len);
  // A start of -1 leaves no selection, only the caret.
  m_nSelStart = nStartChar < 0 ? m_nCaret : std::clamp(nStartChar, 0L, len);
  Invalidate();
}

void CEditUI::SetSelAll() { SetSel(0, -1); }

// Going through InsertText keeps the read-only, digit and length rules and sends the change
// notification.
void CEditUI::SetReplaceSel(LPCTSTR lpszReplace) { InsertText(CDuiString(lpszReplace)); }

void CEditUI::SetTipValue(LPCTSTR p) {
  m_sTipValue = p;
  Invalidate();
}
// In resource mode m_sTipValue holds an id, which is looked up on each call.
CDuiString CEditUI::GetTipValue() {
  if (!m_bResourceText) return m_sTipValue;
  return CResourceManager::GetInstance()->GetText(m_sTipValue);
}
void CEditUI::SetTipValueColor(LPCTSTR c) {
  m_dwTipValueColor = ParseColor(c);
  Invalidate();
}
DWORD CEditUI::GetTipValueColor() { return m_dwTipValueColor; }

// The caret may stand on either side of the anchor. In "abcdef" with the two at 4 and 1, "bcd"
// goes and both end at 1. Callers must check read-only first and call TextChanged afterwards.
void CEditUI::DeleteSelection() {
  long a = std::min(m_nCaret, m_nSelStart), b = std::max(m_nCaret, m_nSelStart);
  if (a == b) return;
  m_sText = m_sText.Left(a) + m_sText.Mid(b);
  m_nCaret = m_nSelStart = a;
}

// Filters the text, fits it to the free room, then replaces the selection. Returns true once it
// has changed the field, false when there was nothing to do.
bool CEditUI::InsertText(const CDuiString& text) {
  if (m_bReadOnly) return false;
  CDuiString accepted;
  for (int i = 0; i < text.GetLength(); ++i) {
    wchar_t c = text.GetAt(i);
    // Only the ten ASCII digits pass, so a minus sign cannot be typed.
    if (m_bNumberOnly && !(c >= L'0' && c <= L'9')) continue;
    // Line breaks are dropped, not replaced: "a", a break and "b" inserted together give "ab".
    if ((c == L'\r' || c == L'\n') && !m_bWantReturn) continue;
    accepted += c;
  }
  long selected = std::abs(m_nCaret - m_nSelStart);
  // Selected characters count as free because they are about to go. With a limit of 10, 9
  // characters and 3 of them selected, room is 10 - (9 - 3) = 4.
  long room = static_cast<long>(m_uMaxChar) - (m_sText.GetLength() - selected);
  if (room <= 0 && selected == 0) return false;
  if (accepted.GetLength() > room) accepted = accepted.Left(static_cast<int>(std::max(0L, room)));
  // With a selection, empty text goes on and deletes it, which lets SetReplaceSel clear a
  // selection with an empty string.
  if (accepted.IsEmpty() && selected == 0) return false;
  // Must come before the insertion: it moves the caret to the start of the gap, where the next
  // line splits the text.
  DeleteSelection();
  m_sText = m_sText.Left(m_nCaret) + accepted + m_sText.Mid(m_nCaret);
  m_nCaret += accepted.GetLength();
  m_nSelStart = m_nCaret;
  TextChanged();
  return true;
}

void CEditUI::TextChanged() {
  Invalidate();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

// Runs when the focus leaves, not while typing: with a range of 10 to 99, the "1" of "15" would
// otherwise turn into "10" at once. On leaving, "5" becomes "10" and "250" becomes "99", while
// "015" stays as typed because its value fits. Empty text stays empty. The minimum must not exceed
// the maximum, as std::clamp requires.
void CEditUI::ClampToRange() {
  if (!m_bNumberOnly || !m_bHasRange || m_sText.IsEmpty()) return;
  // Digits too long for the type give its largest value, which is then clamped to the maximum.
  long long v = std::wcstoll(m_sText, nullptr, 10);
  long long clamped = std::clamp<long long>(v, m_iMinValue, m_iMaxValue);
  if (clamped == v) return;
  m_sText = std::to_wstring(clamped);
  m_nCaret = m_nSelStart = m_sText.GetLength();
  TextChanged();
}

RECT CEditUI::TextRect() const {
  RECT pad = GetTextPadding();
  return RECT{m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right,
              m_rcItem.bottom - pad.bottom};
}

// A password shows one character for each one stored, so a position in the shown text is also a
// position in m_sText.
CDuiString CEditUI::ShownText() const {
  return m_bPasswordMode ? CDuiString(std::wstring(m_sText.GetLength(), m_cPasswordChar)) : m_sText;
}

// DT_SINGLELINE wins over DT_WORDBREAK, and a style with neither flag counts as a single line too.
bool CEditUI::IsSingleLine() const { return (m_uTextStyle & DT_SINGLELINE) || !(m_uTextStyle & DT_WORDBREAK); }

// Where the first character is drawn: a centred or right-aligned line moves
// with its width, and the caret and the selection must move with it.
int CEditUI::TextOriginX(HDC hDC, const RECT& rc, const CDuiString& shown) {
  // For a rectangle from 10 to 110 and a text 40 wide, a right-aligned line starts at 70 and a
  // centred one at 40. A centred text 120 wide starts at 0, left of the rectangle.
  if (!IsSingleLine() || !(m_uTextStyle & (DT_CENTER | DT_RIGHT))) return rc.left;
  SIZE all = CRenderEngine::GetTextSize(hDC, m_pManager, shown, m_iFont, DT_SINGLELINE);
  if (m_uTextStyle & DT_RIGHT) return rc.right - all.cx;
  return static_cast<int>(std::round(rc.left + (rc.right - rc.left - all.cx) / 2.0));
}

// Measures the whole run before nChar in one piece, giving the boundary in front of that
// character. Zero gives the origin itself.
int CEditUI::CharX(HDC hDC, const RECT& rc, const CDuiString& shown, long nChar) {
  int x = TextOriginX(hDC, rc, shown);
  if (nChar <= 0) return x;
  return x +
         CRenderEngine::GetTextSize(hDC, m_pManager, shown.Left(static_cast<int>(nChar)), m_iFont, DT_SINGLELINE).cx;
}

// The reverse of CharX: steps through the boundaries until one lies right of x. With the first
// character between 10 and 18, x = 13 gives position 0 and x = 14 gives 1. A point beyond the last
// boundary gives the text length.
long CEditUI::CharAt(int x) {
  RECT rc = TextRect();
  CDuiString shown = ShownText();
  long len = shown.GetLength();
  int prev = CharX(nullptr, rc, shown, 0);
  if (x <= prev) return 0;
  for (long i = 1; i <= len; ++i) {
    int cur = CharX(nullptr, rc, shown, i);
    // The boundary nearer the point: past a character's middle is after it.
    if (x < cur) return (x - prev) * 2 < (cur - prev) ? i - 1 : i;
    prev = cur;
  }
  return len;
}

// The height of "|" in the field's font sets the caret's height, centred in the text area: an area
// from 3 to 27 and a line of 16 give 7 to 23. The same rectangle is painted and reported to the
// host.
RECT CEditUI::CaretRect(HDC hDC) {
  RECT rc = TextRect();
  int x = CharX(hDC, rc, ShownText(), m_nCaret);
  SIZE line = CRenderEngine::GetTextSize(hDC, m_pManager, L"|", m_iFont, DT_SINGLELINE);
  int top = rc.top + (rc.bottom - rc.top - line.cy) / 2;
  return RECT{x, top, x + 1, top + line.cy};
}

// The focus is checked because Return sends its notification first: if a handler has already moved
// the focus, the new holder keeps it.
void CEditUI::Commit() {
  // Enter ends the entry as leaving the field does: the range is applied and
  // the page sees the focus go.
  if (m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

void CEditUI::DoEvent(TEventUI& event) {
  // A field closed to the mouse passes mouse events to its parent, so what lies behind it can
  // react.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CLabelUI::DoEvent(event);
    }
    return;
  }
  switch (event.Type) {
    case UIEVENT_SETCURSOR:
      if (m_pManager && m_pManager->GetHost()) m_pManager->GetHost()->SetCursor(IDC_IBEAM);
      return;
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      m_uButtonState |= UISTATE_FOCUSED;
      // Tells the host that text input begins and where the caret stands.
      if (m_pManager && m_pManager->GetHost()) m_pManager->GetHost()->SetTextInput(true, CaretRect(nullptr));
      Invalidate();
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      m_uButtonState &= ~UISTATE_FOCUSED;
      // Leaving the field gives up the selection but keeps the caret.
      m_nSelStart = m_nCaret;
      m_bSelecting = false;
      if (m_pManager && m_pManager->GetHost()) m_pManager->GetHost()->SetTextInput(false, RECT{0, 0, 0, 0});
      // Comes after the focus state is cleared, so a change notification sent from here finds the
      // field already unfocused.
      ClampToRange();
      Invalidate();
      return;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        // Caret to the character boundary nearest the press; Shift extends.
        m_nCaret = CharAt(event.ptMouse.x);
        if (!(event.wKeyState & MK_SHIFT)) m_nSelStart = m_nCaret;
        if (event.Type == UIEVENT_DBLCLICK) SetSelAll();
        // A double-click does not start dragging, otherwise the next mouse move would shrink the
        // full selection it has just made.
        m_bSelecting = event.Type == UIEVENT_BUTTONDOWN;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      // Only the caret follows the mouse. The anchor stays where the press put it, so the
      // selection can grow to either side.
      if (m_bSelecting && IsEnabled()) {
        long at = CharAt(event.ptMouse.x);
        if (at != m_nCaret) {
          m_nCaret = at;
          Invalidate();
        }
      }
      return;
    case UIEVENT_BUTTONUP:
      m_bSelecting = false;
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      // Cleared even when disabled, unlike the entry above, so the hot state cannot outlast the
      // pointer.
      m_uButtonState &= ~UISTATE_HOT;
      Invalidate();
      return;
    case UIEVENT_KEYDOWN: {
      bool shift = (event.wKeyState & MK_SHIFT) != 0;
      long len = m_sText.GetLength();
      if ((event.wKeyState & MK_CONTROL) && (event.chKey == L'A' || event.chKey == L'a')) {
        SetSelAll();
        return;
      }
      // Keys that move the caret break out to the shared steps after the switch, while keys that
      // edit the text, and unknown keys, return directly.
      switch (event.chKey) {
        case VK_LEFT:
          m_nCaret = std::max(0L, m_nCaret - 1);
          break;
        case VK_RIGHT:
          m_nCaret = std::min(len, m_nCaret + 1);
          break;
        case VK_HOME:
          m_nCaret = 0;
          break;
        case VK_END:
          m_nCaret = len;
          break;
        case VK_BACK:
          if (m_bReadOnly) return;
          // Without a selection, one is made over the character before the caret, so a single path
          // deletes both kinds. In "abc" with the caret at 2, "b" goes and the caret lands at 1;
          // at 0 nothing happens and no notification is sent.
          if (m_nCaret == m_nSelStart && m_nCaret > 0) --m_nSelStart;
          if (m_nCaret != m_nSelStart) {
            DeleteSelection();
            TextChanged();
          }
          return;
        case VK_DELETE:
          if (m_bReadOnly) return;
          // The anchor moves right instead of the caret, so after deleting the character ahead the
          // caret is where it was.
          if (m_nCaret == m_nSelStart && m_nCaret < len) ++m_nSelStart;
          if (m_nCaret != m_nSelStart) {
            DeleteSelection();
            TextChanged();
          }
          return;
        case VK_RETURN:
          if (m_bWantReturn) {
            InsertText(L"\n");
          } else if (m_pManager) {
            m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
            Commit();
          }
          return;
        default:
          return;
      }
      // With Shift the anchor stays and the selection stretches; without it the selection
      // collapses to the new caret.
      if (!shift) m_nSelStart = m_nCaret;
      if (m_pManager && m_pManager->GetHost()) m_pManager->GetHost()->SetTextInput(true, CaretRect(nullptr));
      Invalidate();
      return;
    }
    case UIEVENT_CHAR:
      // Control characters come as key downs.
      if (event.chKey >= 0x20 && event.chKey != 0x7F) InsertText(CDuiString(event.chKey));
      return;
  }
  CLabelUI::DoEvent(event);
}

// Names not known here go on to the label. The setters are used where they exist, so limits and
// repaints follow as for calls from code.
void CEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"readonly")) SetReadOnly(ParseBool(pstrValue));
  else if (IsName(pstrName, L"numberonly")) SetNumberOnly(ParseBool(pstrValue));
  else if (IsName(pstrName, L"password")) SetPasswordMode(ParseBool(pstrValue));
  else if (IsName(pstrName, L"passwordchar")) SetPasswordChar(pstrValue ? pstrValue[0] : L'*');
  else if (IsName(pstrName, L"maxchar")) SetMaxChar(static_cast<UINT>(ParseInt(pstrValue)));
  else if (IsName(pstrName, L"minvalue")) SetMinValue(ParseInt(pstrValue));
  else if (IsName(pstrName, L"maxvalue")) SetMaxValue(ParseInt(pstrValue));
  else if (IsName(pstrName, L"normalimage")) SetNormalImage(pstrValue);
  else if (IsName(pstrName, L"hotimage")) SetHotImage(pstrValue);
  else if (IsName(pstrName, L"focusedimage")) SetFocusedImage(pstrValue);
  else if (IsName(pstrName, L"disabledimage")) SetDisabledImage(pstrValue);
  else if (IsName(pstrName, L"tipvalue")) SetTipValue(pstrValue);
  else if (IsName(pstrName, L"tipvaluecolor")) SetTipValueColor(pstrValue);
  else if (IsName(pstrName, L"nativebkcolor")) SetNativeEditBkColor(ParseColor(pstrValue));
  else if (IsName(pstrName, L"wantreturn")) m_bWantReturn = ParseBool(pstrValue);
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

// Draws at most one image, in the order disabled, focused, hot, normal. If a state has no image or
// DrawImage returns false, the next one that applies is tried.
void CEditUI::PaintStatusImage(HDC hDC) {
  if (!IsEnabled() && !m_sDisabledImage.IsEmpty() && DrawImage(hDC, m_sDisabledImage)) return;
  if ((m_uButtonState & UISTATE_FOCUSED) && !m_sFocusedImage.IsEmpty() && DrawImage(hDC, m_sFocusedImage)) return;
  if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.IsEmpty() && DrawImage(hDC, m_sHotImage)) return;
  if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

void CEditUI::PaintText(HDC hDC) {
  if (!m_pManager) return;
  // Zero stands for a colour not set. The manager's default is stored on the first paint, so a
  // later change of that default does not reach this field.
  if (m_dwTextColor == 0) m_dwTextColor = m_pManager->GetDefaultFontColor();
  if (m_dwDisabledTextColor == 0) m_dwDisabledTextColor = m_pManager->GetDefaultDisabledColor();
  RECT rc = TextRect();
  if (m_sText.IsEmpty()) {
    // Clears what an earlier paint may have reported as cut, since the tip is not the field's
    // text.
    SetCutText(false, m_sText);
    if (!m_sTipValue.IsEmpty() && !m_bFocused) {
      CRenderEngine::DrawTextW(hDC, m_pManager, rc, GetTipValue(), m_dwTipValueColor, m_iFont, m_uTextStyle);
    }
  } else {
    CDuiString shown = ShownText();
    if (m_bFocused && m_nCaret != m_nSelStart) {
      long a = std::min(m_nCaret, m_nSelStart), b = std::max(m_nCaret, m_nSelStart);
      // The bar is limited to the text area because character positions of a long text can lie
      // outside it. It is painted before the text, which would otherwise be covered.
      RECT sel{std::max(rc.left, static_cast<LONG>(CharX(hDC, rc, shown, a))), rc.top,
               std::min(rc.right, static_cast<LONG>(CharX(hDC, rc, shown, b))), rc.bottom};
      CRenderEngine::DrawColor(hDC, sel, m_pManager->GetDefaultSelectedBkColor());
    }
    // Being typed into, the text runs to the caret without an ellipsis.
    const UINT style = m_bFocused ? m_uTextStyle & ~DT_END_ELLIPSIS : m_uTextStyle;
    const bool cut = CRenderEngine::DrawTextW(hDC, m_pManager, rc, shown,
                                              IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor, m_iFont, style);
    // A password is never shown as a tooltip.
    SetCutText(cut && !m_bPasswordMode, m_sText);
  }
  if (m_bFocused && !m_bReadOnly) {
    RECT caret = CaretRect(hDC);
    // The OR makes the caret opaque whatever alpha the text colour has: 0x80112233 is drawn as
    // 0xFF112233.
    CRenderEngine::DrawColor(hDC, caret, m_dwTextColor | 0xFF000000);
  }
}

// Runs after the base constructor and replaces its style and limit. Without DT_SINGLELINE the text
// wraps, and TextOriginX returns the left edge.
CRichEditUI::CRichEditUI() {
  m_uTextStyle = DT_WORDBREAK | DT_LEFT | DT_TOP;
  m_uMaxChar = 30000;
}

LPCTSTR CRichEditUI::GetClass() const { return L"RichEditUI"; }

// Falls back to CEditUI, so a rich edit also answers to "Edit".
LPVOID CRichEditUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"RichEdit") == 0) return static_cast<CRichEditUI*>(this);
  return CEditUI::GetInterface(pstrName);
}

void CRichEditUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"multiline")) {
    // "multiline" and "wantreturn" set the same flag, so the one applied later wins.
    m_bWantReturn = ParseBool(pstrValue);
    CLabelUI::SetAttribute(pstrName, pstrValue);
  } else {
    CEditUI::SetAttribute(pstrName, pstrValue);
  }
}

}  // namespace DuiLib
