/*
 * Draws styled text inside a control and builds buttons, options and check boxes on top of it,
 * each class passing what it does not handle to the one below. Attributes and setters fill plain
 * fields that the paint methods read later. Button events keep a set of state bits in
 * m_uButtonState, from which painting picks a colour or an image. A finished click runs through
 * the virtual Activate, where an option changes its selection, deselects the rest of its group and
 * shows a bound tab page. Groups, default colours and notifications need a manager to be attached.
 */
#include "dui/UILabel.h"

#include <cwchar>

#include "dui/UIContainer.h"
#include "dui/UIManager.h"
#include "dui/UIRender.h"

namespace DuiLib {

// ---- CLabelUI ----

CLabelUI::CLabelUI() = default;

// The class name ends in "UI", while GetInterface answers to the short name "Label"; the two
// strings are not interchangeable.
LPCTSTR CLabelUI::GetClass() const { return L"LabelUI"; }

// Compares the exact, case-sensitive name and otherwise climbs to the base class. The result is a
// void pointer made from a CLabelUI*, so the caller must cast it back to that same type.
LPVOID CLabelUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"Label") == 0) return static_cast<CLabelUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

UINT CLabelUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_SETCURSOR : 0; }

// Replaces the whole style word. To change one bit, merge it with the current style first, as the
// attribute code below does.
void CLabelUI::SetTextStyle(UINT uStyle) {
  m_uTextStyle = uStyle;
  Invalidate();
}
UINT CLabelUI::GetTextStyle() const { return m_uTextStyle; }
void CLabelUI::SetTextColor(DWORD dwTextColor) {
  m_dwTextColor = dwTextColor;
  Invalidate();
}
DWORD CLabelUI::GetTextColor() const { return m_dwTextColor; }
void CLabelUI::SetDisabledTextColor(DWORD dwTextColor) {
  m_dwDisabledTextColor = dwTextColor;
  Invalidate();
}
DWORD CLabelUI::GetDisabledTextColor() const { return m_dwDisabledTextColor; }
void CLabelUI::SetFont(int index) {
  m_iFont = index;
  Invalidate();
}
int CLabelUI::GetFont() const { return m_iFont; }
// Scales the stored padding on each call, so the field itself stays in unscaled units.
RECT CLabelUI::GetTextPadding() const { return Scale(m_rcTextPadding); }
// Takes unscaled values; handing back what GetTextPadding returned would scale them a second time.
void CLabelUI::SetTextPadding(RECT rc) {
  m_rcTextPadding = rc;
  Invalidate();
}
bool CLabelUI::IsShowHtml() { return m_bShowHtml; }
void CLabelUI::SetShowHtml(bool bShowHtml) {
  if (m_bShowHtml == bShowHtml) return;
  m_bShowHtml = bShowHtml;
  Invalidate();
}
bool CLabelUI::GetAutoCalcWidth() const { return m_bAutoCalcWidth; }
// The width reported to the parent depends on this flag, so a new layout is requested and not just
// a repaint.
void CLabelUI::SetAutoCalcWidth(bool bAutoCalcWidth) {
  m_bAutoCalcWidth = bAutoCalcWidth;
  NeedParentUpdate();
}

// The base stores the text before the parent is asked to lay out again, because EstimateSize
// measures the text held at that time. A label without automatic width keeps its size and needs no
// layout.
void CLabelUI::SetText(LPCTSTR pstrText) {
  CControlUI::SetText(pstrText);
  if (m_bAutoCalcWidth) NeedParentUpdate();
}

// With automatic width on, replaces only the width by the measured text plus left and right
// padding; the height stays the base's. A text 40 wide with padding 5 and 5 gives 45. Without a
// manager the base size is returned unchanged.
SIZE CLabelUI::EstimateSize(SIZE szAvailable) {
  SIZE sz = CControlUI::EstimateSize(szAvailable);
  if (m_bAutoCalcWidth && m_pManager) {
    RECT pad = GetTextPadding();
    SIZE text = CRenderEngine::GetTextSize(nullptr, m_pManager, GetText(), m_iFont, m_uTextStyle);
    sz.cx = text.cx + pad.left + pad.right;
  }
  return sz;
}

// Focus events end here and just set m_bFocused; the rest goes to the base control.
void CLabelUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    return;
  }
  CControlUI::DoEvent(event);
}

// Returns the style with its horizontal bits changed. The tests run one after another, so the last
// match wins: "left,right" ends as right. A value with none of the words leaves the style as it
// was.
static UINT ParseAlign(LPCTSTR value, UINT style) {
  CDuiString v(value);
  v.MakeLower();
  // DT_LEFT is 0, so left alignment really comes from clearing the other two bits.
  if (v.Find(L"left") >= 0) style = (style & ~(DT_CENTER | DT_RIGHT)) | DT_LEFT;
  if (v.Find(L"center") >= 0) style = (style & ~(DT_LEFT | DT_RIGHT)) | DT_CENTER;
  if (v.Find(L"right") >= 0) style = (style & ~(DT_LEFT | DT_CENTER)) | DT_RIGHT;
  return style;
}

// Works like ParseAlign for the vertical bits. DT_TOP is 0 as well, so clearing DT_BOTTOM and
// DT_VCENTER is what selects it.
static UINT ParseVAlign(LPCTSTR value, UINT style) {
  CDuiString v(value);
  v.MakeLower();
  if (v.Find(L"top") >= 0) style = (style & ~(DT_BOTTOM | DT_VCENTER)) | DT_TOP;
  // A bare "center" counts only when it is the whole value, whereas "vcenter" may stand among
  // other words.
  if (v.Find(L"vcenter") >= 0 || v == L"center") style = (style & ~(DT_TOP | DT_BOTTOM)) | DT_VCENTER;
  if (v.Find(L"bottom") >= 0) style = (style & ~(DT_TOP | DT_VCENTER)) | DT_BOTTOM;
  return style;
}

// Turns markup text into setter calls, so each change also gets the setter's repaint or layout
// request. Unknown names go on to CControlUI.
void CLabelUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"align")) {
    SetTextStyle(ParseAlign(pstrValue, m_uTextStyle));
  } else if (IsName(pstrName, L"valign")) {
    SetTextStyle(ParseVAlign(pstrValue, m_uTextStyle));
  } else if (IsName(pstrName, L"endellipsis")) {
    SetTextStyle(ParseBool(pstrValue) ? m_uTextStyle | DT_END_ELLIPSIS : m_uTextStyle & ~DT_END_ELLIPSIS);
  } else if (IsName(pstrName, L"wordbreak")) {
    if (ParseBool(pstrValue)) {
      // DT_SINGLELINE makes DrawText ignore line breaks, so it has to go when wrapping is switched
      // on.
      SetTextStyle((m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK);
    } else {
      SetTextStyle((m_uTextStyle & ~DT_WORDBREAK) | DT_SINGLELINE);
    }
  } else if (IsName(pstrName, L"multiline")) {
    if (ParseBool(pstrValue)) {
      SetTextStyle((m_uTextStyle & ~DT_SINGLELINE) | DT_WORDBREAK);
    } else {
      SetTextStyle(m_uTextStyle | DT_SINGLELINE);
    }
  } else if (IsName(pstrName, L"font")) {
    SetFont(ParseInt(pstrValue));
  } else if (IsName(pstrName, L"textcolor")) {
    SetTextColor(ParseColor(pstrValue));
  } else if (IsName(pstrName, L"disabledtextcolor")) {
    SetDisabledTextColor(ParseColor(pstrValue));
  } else if (IsName(pstrName, L"textpadding")) {
    SetTextPadding(ParseRect(pstrValue));
  } else if (IsName(pstrName, L"showhtml")) {
    SetShowHtml(ParseBool(pstrValue));
  } else if (IsName(pstrName, L"autocalcwidth")) {
    SetAutoCalcWidth(ParseBool(pstrValue));
  } else {
    CControlUI::SetAttribute(pstrName, pstrValue);
  }
}

// Shared by the label, button and option painters, which differ just in the colour they choose.
// The result of the drawing call is handed to SetCutText along with the text.
void CLabelUI::DrawLabelText(HDC hDC, RECT rc, DWORD color) {
  CDuiString text = GetText();
  if (text.IsEmpty()) {
    // Nothing is drawn for an empty text, but the cut state from an earlier, longer text still has
    // to be cleared.
    SetCutText(false, text);
    return;
  }
  // The HTML call wants a link counter; starting at 0 with null link buffers means no link areas
  // are collected here.
  int links = 0;
  const bool cut = m_bShowHtml ? CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, text, color, nullptr, nullptr, links,
                                                             m_iFont, m_uTextStyle)
                               : CRenderEngine::DrawTextW(hDC, m_pManager, rc, text, color, m_iFont, m_uTextStyle);
  SetCutText(cut, text);
}

// Shrinks the control's rectangle by the scaled padding and draws in the enabled or disabled
// colour. Without a manager nothing is painted.
void CLabelUI::PaintText(HDC hDC) {
  if (!m_pManager) return;
  // Colour 0 stands for "not set". The manager's default is written into the field at the first
  // paint, so a later change of the default does not reach this control.
  if (m_dwTextColor == 0) m_dwTextColor = m_pManager->GetDefaultFontColor();
  if (m_dwDisabledTextColor == 0) m_dwDisabledTextColor = m_pManager->GetDefaultDisabledColor();
  RECT rc = m_rcItem;
  RECT pad = GetTextPadding();
  rc.left += pad.left;
  rc.right -= pad.right;
  rc.top += pad.top;
  rc.bottom -= pad.bottom;
  DrawLabelText(hDC, rc, IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor);
}

// ---- CTextUI ----

CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

LPCTSTR CTextUI::GetClass() const { return L"TextUI"; }

// Answers to "Text" and, through the base, to "Label" too.
LPVOID CTextUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"Text") == 0) return static_cast<CTextUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

// ---- CButtonUI ----

CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_END_ELLIPSIS; }

LPCTSTR CButtonUI::GetClass() const { return L"ButtonUI"; }

// An option or check box also gets here for "Button", since their lookups climb through this one.
LPVOID CButtonUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"Button") == 0) return static_cast<CButtonUI*>(this);
  return CLabelUI::GetInterface(pstrName);
}

// The two flags are decided separately: keyboard use gives the tab stop, being enabled gives the
// cursor request.
UINT CButtonUI::GetControlFlags() const {
  return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0);
}

// The common end of a mouse click and of Space or Return. When the base refuses, no click is sent,
// and the false result tells overriding classes to stop too.
bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  return true;
}

// Disabling drops all state bits, including the capture, so a button disabled while held down does
// not click when the mouse is released.
void CButtonUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) m_uButtonState = 0;
}

// Cases that return keep the event from the base; cases that break also hand it to
// CLabelUI::DoEvent after the switch.
void CButtonUI::DoEvent(TEventUI& event) {
  // With the mouse disabled, mouse events go to the parent as if this control were not there. Both
  // markers are exclusive bounds of the mouse event range.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) {
      m_pParent->DoEvent(event);
    } else {
      CLabelUI::DoEvent(event);
    }
    return;
  }
  switch (event.Type) {
    // The break matters: the label then updates m_bFocused, which the paint methods copy into
    // UISTATE_FOCUSED.
    case UIEVENT_SETFOCUS:
    case UIEVENT_KILLFOCUS:
      Invalidate();
      break;
    case UIEVENT_KEYDOWN:
      if (IsKeyboardEnabled() && IsEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) {
        Activate();
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
    // Windows sends a double-click in place of the second press, so treating it as a press lets
    // two quick clicks activate the button twice.
    case UIEVENT_DBLCLICK:
      if (PtInRect(&m_rcItem, event.ptMouse) && IsEnabled()) {
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      // While captured, the pushed look follows the pointer: dragging off the button releases it
      // visually, dragging back presses it again, and the capture lasts until the button goes up.
      if (m_uButtonState & UISTATE_CAPTURED) {
        if (PtInRect(&m_rcItem, event.ptMouse)) {
          m_uButtonState |= UISTATE_PUSHED;
        } else {
          m_uButtonState &= ~UISTATE_PUSHED;
        }
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        // Both bits are cleared before Activate, so whatever handles the click finds the button
        // already released.
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
        // Releasing outside the rectangle cancels the click.
        if (PtInRect(&m_rcItem, event.ptMouse)) Activate();
      }
      return;
    case UIEVENT_CONTEXTMENU:
      if (IsContextMenuUsed() && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_uButtonState |= UISTATE_HOT;
        Invalidate();
      }
      break;
    case UIEVENT_MOUSELEAVE:
      // A disabled button needs no work here, since disabling has already cleared the hot bit.
      if (IsEnabled()) {
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
      }
      break;
    case UIEVENT_SETCURSOR:
      // Cursor value 0 means none was set, and the hand is shown instead.
      if (m_pManager && m_pManager->GetHost()) m_pManager->GetHost()->SetCursor(m_wCursor ? m_wCursor : IDC_HAND);
      return;
  }
  CLabelUI::DoEvent(event);
}

// Defines one getter and setter pair. The getter hands out the member's own text, so the pointer
// should not be kept across a later set. The option class uses the macro again before it is
// undefined.
#define DUI_IMAGE_PROP(Class, Name, member)     \
  LPCTSTR Class::Get##Name() { return member; } \
  void Class::Set##Name(LPCTSTR pStrImage) {    \
    member = pStrImage;                         \
    Invalidate();                               \
  }
DUI_IMAGE_PROP(CButtonUI, NormalImage, m_sNormalImage)
DUI_IMAGE_PROP(CButtonUI, HotImage, m_sHotImage)
DUI_IMAGE_PROP(CButtonUI, PushedImage, m_sPushedImage)
DUI_IMAGE_PROP(CButtonUI, FocusedImage, m_sFocusedImage)
DUI_IMAGE_PROP(CButtonUI, DisabledImage, m_sDisabledImage)
DUI_IMAGE_PROP(CButtonUI, HotForeImage, m_sHotForeImage)
DUI_IMAGE_PROP(CButtonUI, PushedForeImage, m_sPushedForeImage)

void CButtonUI::SetHotBkColor(DWORD c) { m_dwHotBkColor = c; }
DWORD CButtonUI::GetHotBkColor() const { return m_dwHotBkColor; }
// The button colours are stored without a repaint, unlike the images above; a new value shows at
// the next paint.
void CButtonUI::SetPushedBkColor(DWORD c) { m_dwPushedBkColor = c; }
DWORD CButtonUI::GetPushedBkColor() const { return m_dwPushedBkColor; }
void CButtonUI::SetDisabledBkColor(DWORD c) { m_dwDisabledBkColor = c; }
DWORD CButtonUI::GetDisabledBkColor() const { return m_dwDisabledBkColor; }
void CButtonUI::SetHotTextColor(DWORD c) { m_dwHotTextColor = c; }
DWORD CButtonUI::GetHotTextColor() const { return m_dwHotTextColor; }
void CButtonUI::SetPushedTextColor(DWORD c) { m_dwPushedTextColor = c; }
DWORD CButtonUI::GetPushedTextColor() const { return m_dwPushedTextColor; }
void CButtonUI::SetFocusedTextColor(DWORD c) { m_dwFocusedTextColor = c; }
DWORD CButtonUI::GetFocusedTextColor() const { return m_dwFocusedTextColor; }

void CButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"normalimage")) SetNormalImage(pstrValue);
  else if (IsName(pstrName, L"hotimage")) SetHotImage(pstrValue);
  else if (IsName(pstrName, L"pushedimage")) SetPushedImage(pstrValue);
  else if (IsName(pstrName, L"focusedimage")) SetFocusedImage(pstrValue);
  else if (IsName(pstrName, L"disabledimage")) SetDisabledImage(pstrValue);
  else if (IsName(pstrName, L"hotforeimage")) SetHotForeImage(pstrValue);
  else if (IsName(pstrName, L"pushedforeimage")) SetPushedForeImage(pstrValue);
  else if (IsName(pstrName, L"hotbkcolor")) SetHotBkColor(ParseColor(pstrValue));
  else if (IsName(pstrName, L"pushedbkcolor")) SetPushedBkColor(ParseColor(pstrValue));
  else if (IsName(pstrName, L"disabledbkcolor")) SetDisabledBkColor(ParseColor(pstrValue));
  else if (IsName(pstrName, L"hottextcolor")) SetHotTextColor(ParseColor(pstrValue));
  else if (IsName(pstrName, L"pushedtextcolor")) SetPushedTextColor(ParseColor(pstrValue));
  else if (IsName(pstrName, L"focusedtextcolor")) SetFocusedTextColor(ParseColor(pstrValue));
  else CLabelUI::SetAttribute(pstrName, pstrValue);
}

// Picks the text colour in the order pushed, hot, focused. A state whose colour is 0 is passed
// over: pushed and hot with just a hot colour set gives the hot colour.
void CButtonUI::PaintText(HDC hDC) {
  if (!m_pManager) return;
  // The focus and disabled bits are refreshed at paint time from the control itself, as the events
  // do not maintain them.
  if (IsFocused()) m_uButtonState |= UISTATE_FOCUSED;
  else m_uButtonState &= ~UISTATE_FOCUSED;
  if (!IsEnabled()) m_uButtonState |= UISTATE_DISABLED;
  else m_uButtonState &= ~UISTATE_DISABLED;
  if (m_dwTextColor == 0) m_dwTextColor = m_pManager->GetDefaultFontColor();
  if (m_dwDisabledTextColor == 0) m_dwDisabledTextColor = m_pManager->GetDefaultDisabledColor();
  DWORD color = m_dwTextColor;
  if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor) color = m_dwPushedTextColor;
  else if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor) color = m_dwHotTextColor;
  else if ((m_uButtonState & UISTATE_FOCUSED) && m_dwFocusedTextColor) color = m_dwFocusedTextColor;
  // Tested last so that the disabled colour beats the state colours.
  if (!IsEnabled()) color = m_dwDisabledTextColor;
  RECT rc = m_rcItem;
  RECT pad = GetTextPadding();
  rc.left += pad.left;
  rc.right -= pad.right;
  rc.top += pad.top;
  rc.bottom -= pad.bottom;
  DrawLabelText(hDC, rc, color);
}

// Here the state is chosen first and its colour looked at afterwards. A pushed button without a
// pushed colour therefore gets the base background, even if a hot colour is set; PaintText behaves
// differently.
void CButtonUI::PaintBkColor(HDC hDC) {
  DWORD color = 0;
  if (!IsEnabled()) color = m_dwDisabledBkColor;
  else if (m_uButtonState & UISTATE_PUSHED) color = m_dwPushedBkColor;
  else if (m_uButtonState & UISTATE_HOT) color = m_dwHotBkColor;
  if (color) {
    CRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(color));
    return;
  }
  CLabelUI::PaintBkColor(hDC);
}

// Refreshes the focus and disabled bits, then draws at most one state image. A state without an
// image is passed over, so a pushed button with just a hot image shows the hot one.
void CButtonUI::PaintStatusImage(HDC hDC) {
  if (IsFocused()) m_uButtonState |= UISTATE_FOCUSED;
  else m_uButtonState &= ~UISTATE_FOCUSED;
  if (!IsEnabled()) m_uButtonState |= UISTATE_DISABLED;
  else m_uButtonState &= ~UISTATE_DISABLED;
  // The first image the state has wins; a missing one falls back to normal.
  if ((m_uButtonState & UISTATE_DISABLED) && !m_sDisabledImage.IsEmpty()) {
    // A failed draw leaves the chain and goes straight to the normal image; the other state images
    // are not tried.
    if (DrawImage(hDC, m_sDisabledImage)) return;
  } else if ((m_uButtonState & UISTATE_PUSHED) && !m_sPushedImage.IsEmpty()) {
    if (DrawImage(hDC, m_sPushedImage)) return;
  } else if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.IsEmpty()) {
    if (DrawImage(hDC, m_sHotImage)) return;
  } else if ((m_uButtonState & UISTATE_FOCUSED) && !m_sFocusedImage.IsEmpty()) {
    if (DrawImage(hDC, m_sFocusedImage)) return;
  }
  if (!m_sNormalImage.IsEmpty()) DrawImage(hDC, m_sNormalImage);
}

// Relies on the bits kept by DoEvent. There is no image for the disabled or focused state, so
// these show the base foreground image.
void CButtonUI::PaintForeImage(HDC hDC) {
  if ((m_uButtonState & UISTATE_PUSHED) && !m_sPushedForeImage.IsEmpty()) {
    if (DrawImage(hDC, m_sPushedForeImage)) return;
  } else if ((m_uButtonState & UISTATE_HOT) && !m_sHotForeImage.IsEmpty()) {
    if (DrawImage(hDC, m_sHotForeImage)) return;
  }
  CLabelUI::PaintForeImage(hDC);
}

// ---- COptionUI ----

COptionUI::COptionUI() = default;

// The manager's group list holds plain pointers that Selected walks through, so a dying option
// must take itself out.
COptionUI::~COptionUI() {
  if (!m_sGroupName.IsEmpty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

LPCTSTR COptionUI::GetClass() const { return L"OptionUI"; }

LPVOID COptionUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"Option") == 0) return static_cast<COptionUI*>(this);
  return CButtonUI::GetInterface(pstrName);
}

// A group name set before a manager was attached could not be registered then; it is registered
// here. With bInit false the option is not added to the group.
void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  CControlUI::SetManager(pManager, pParent, bInit);
  if (bInit && !m_sGroupName.IsEmpty() && m_pManager) m_pManager->AddOptionGroup(m_sGroupName, this);
}

LPCTSTR COptionUI::GetGroup() const { return m_sGroupName; }

// Moves the option between groups; an empty name leaves it ungrouped. Setting the same name again
// does nothing, which avoids a second registration.
void COptionUI::SetGroup(LPCTSTR pStrGroupName) {
  CDuiString group(pStrGroupName);
  if (group == m_sGroupName) return;
  // Must run while m_sGroupName still holds the old name, as the entry is filed under it.
  if (!m_sGroupName.IsEmpty() && m_pManager) m_pManager->RemoveOptionGroup(m_sGroupName, this);
  m_sGroupName = group;
  if (!m_sGroupName.IsEmpty() && m_pManager) m_pManager->AddOptionGroup(m_sGroupName, this);
  Selected(m_bSelected, false);
}

bool COptionUI::IsSelected() const { return m_bSelected; }

// In a group, the newly selected option deselects the others and is the one that notifies; the
// deselected ones stay silent. Without a group, both directions notify. Without a manager just
// this option's own state changes, and the rest of the group is left alone.
void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
  // Stops the recursion as well: the calls to the other group members return here at once for
  // those already unselected.
  if (m_bSelected == bSelected) return;
  m_bSelected = bSelected;
  if (m_bSelected) {
    m_uButtonState |= UISTATE_SELECTED;
  } else {
    m_uButtonState &= ~UISTATE_SELECTED;
  }
  if (m_pManager) {
    if (!m_sGroupName.IsEmpty()) {
      if (m_bSelected) {
        CStdPtrArray* group = m_pManager->GetOptionGroup(m_sGroupName);
        for (int i = 0; group && i < group->GetSize(); ++i) {
          auto* other = static_cast<COptionUI*>(group->GetAt(i));
          if (other != this) other->Selected(false, bTriggerEvent);
        }
        // Runs after the others are deselected and before the notification, so a listener sees the
        // finished selection and page. It happens even when bTriggerEvent is false.
        SelectBoundTab();
        if (bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED, m_bSelected, 0);
      }
    } else {
      if (m_bSelected) SelectBoundTab();
      if (bTriggerEvent) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED, m_bSelected, 0);
    }
  }
  Invalidate();
}

// Needs a layout name, an index of 0 or more and a manager. An unknown name, a control that is no
// tab layout or an index past the last page changes nothing.
void COptionUI::SelectBoundTab() {
  if (m_sBindTabLayoutName.IsEmpty() || m_nBindTabIndex < 0 || !m_pManager) return;
  CControlUI* c = m_pManager->FindControl(m_sBindTabLayoutName);
  auto* tab = c ? static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout")) : nullptr;
  if (tab) tab->SelectItem(m_nBindTabIndex);
}

// The click notification goes out in the base call, before the selection changes, so a click
// listener still sees the old state.
bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  if (!m_sGroupName.IsEmpty()) {
    // Clicking a selected option of a group keeps it selected and sends no selection change;
    // without a group each click toggles.
    Selected(true);
  } else {
    Selected(!m_bSelected);
  }
  return true;
}

// Calls the control's version and not the button's, which would also wipe the selected bit.
void COptionUI::SetEnabled(bool bEnable) {
  CControlUI::SetEnabled(bEnable);
  if (!IsEnabled()) {
    m_uButtonState = m_bSelected ? UISTATE_SELECTED : 0;
  }
}

DUI_IMAGE_PROP(COptionUI, SelectedImage, m_sSelectedImage)
DUI_IMAGE_PROP(COptionUI, SelectedHotImage, m_sSelectedHotImage)
DUI_IMAGE_PROP(COptionUI, SelectedForedImage, m_sSelectedForeImage)
DUI_IMAGE_PROP(COptionUI, SelectedDisabledImage, m_sSelectedDisabledImage)
#undef DUI_IMAGE_PROP

void COptionUI::SetSelectedTextColor(DWORD c) { m_dwSelectedTextColor = c; }
// Falls back to the normal text colour, which may itself still be 0 before the first paint fills
// in the default.
DWORD COptionUI::GetSelectedTextColor() { return m_dwSelectedTextColor ? m_dwSelectedTextColor : m_dwTextColor; }
void COptionUI::SetSelectedBkColor(DWORD c) { m_dwSelectedBkColor = c; }
DWORD COptionUI::GetSelectBkColor() { return m_dwSelectedBkColor; }

// Storing the name or index does not switch the tab; they are used the next time the option
// becomes selected.
void COptionUI::SetBindTabLayoutName(LPCTSTR name) { m_sBindTabLayoutName = name; }
LPCTSTR COptionUI::GetBindTabLayoutName() { return m_sBindTabLayoutName; }
void COptionUI::SetBindTabLayoutIndex(int index) { m_nBindTabIndex = index; }
int COptionUI::GetBindTabLayoutIndex() { return m_nBindTabIndex; }

SIZE COptionUI::EstimateSize(SIZE szAvailable) { return CButtonUI::EstimateSize(szAvailable); }

// Order can matter: "selected" shows the bound page at once when a manager is attached, so the
// binding has to be set before it.
void COptionUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"group")) SetGroup(pstrValue);
  else if (IsName(pstrName, L"selected")) Selected(ParseBool(pstrValue), false);
  else if (IsName(pstrName, L"selectedimage")) SetSelectedImage(pstrValue);
  else if (IsName(pstrName, L"selectedhotimage")) SetSelectedHotImage(pstrValue);
  else if (IsName(pstrName, L"selectedforeimage")) SetSelectedForedImage(pstrValue);
  else if (IsName(pstrName, L"selecteddisabledimage")) SetSelectedDisabledImage(pstrValue);
  else if (IsName(pstrName, L"selectedbkcolor")) SetSelectedBkColor(ParseColor(pstrValue));
  else if (IsName(pstrName, L"selectedtextcolor")) SetSelectedTextColor(ParseColor(pstrValue));
  else if (IsName(pstrName, L"bindtabindex")) SetBindTabLayoutIndex(ParseInt(pstrValue));
  else if (IsName(pstrName, L"bindtablayoutname")) SetBindTabLayoutName(pstrValue);
  else CButtonUI::SetAttribute(pstrName, pstrValue);
}

// A selected background colour wins over the disabled, pushed and hot ones.
void COptionUI::PaintBkColor(HDC hDC) {
  if (IsSelected() && m_dwSelectedBkColor) {
    CRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(m_dwSelectedBkColor));
    return;
  }
  CButtonUI::PaintBkColor(hDC);
}

// Tries the selected images from most to least specific. Each test stands alone, so a missing or
// failed image moves on to the next, and finally to the button's own images.
void COptionUI::PaintStatusImage(HDC hDC) {
  if (IsSelected()) {
    if (!IsEnabled() && !m_sSelectedDisabledImage.IsEmpty() && DrawImage(hDC, m_sSelectedDisabledImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && !m_sSelectedHotImage.IsEmpty() && DrawImage(hDC, m_sSelectedHotImage)) return;
    if (!m_sSelectedImage.IsEmpty() && DrawImage(hDC, m_sSelectedImage)) return;
  }
  CButtonUI::PaintStatusImage(hDC);
}

// A selected foreground image takes precedence over the pushed and hot ones.
void COptionUI::PaintForeImage(HDC hDC) {
  if (IsSelected() && !m_sSelectedForeImage.IsEmpty() && DrawImage(hDC, m_sSelectedForeImage)) return;
  CButtonUI::PaintForeImage(hDC);
}

// Takes over from the button when a selected colour is set, so pushed, hot and focused text
// colours have no effect on a selected option.
void COptionUI::PaintText(HDC hDC) {
  if (IsSelected() && m_dwSelectedTextColor && m_pManager) {
    RECT rc = m_rcItem;
    RECT pad = GetTextPadding();
    rc.left += pad.left;
    rc.right -= pad.right;
    rc.top += pad.top;
    rc.bottom -= pad.bottom;
    // The default is used for this paint without being stored in the field, unlike in
    // CButtonUI::PaintText.
    const DWORD disabled = m_dwDisabledTextColor ? m_dwDisabledTextColor : m_pManager->GetDefaultDisabledColor();
    DrawLabelText(hDC, rc, IsEnabled() ? m_dwSelectedTextColor : disabled);
    return;
  }
  CButtonUI::PaintText(hDC);
}

// ---- CCheckBoxUI ----

LPCTSTR CCheckBoxUI::GetClass() const { return L"CheckBoxUI"; }

// Also answers to "Option", "Button" and "Label" through the base lookups.
LPVOID CCheckBoxUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"CheckBox") == 0) return static_cast<CCheckBoxUI*>(this);
  return COptionUI::GetInterface(pstrName);
}

// The check mark is the option's selection, so a check box given a group name excludes the others
// like an option does.
void CCheckBoxUI::SetCheck(bool bCheck, bool bTriggerEvent) { Selected(bCheck, bTriggerEvent); }

bool CCheckBoxUI::GetCheck() const { return IsSelected(); }

}  // namespace DuiLib
