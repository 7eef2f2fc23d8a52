/*
 * Implements the base control that containers build on: its rectangle, colours, images, size
 * limits, focus and visibility, and the parsing that fills them from attribute strings. Setters
 * store unscaled values, then ask for a repaint or mark the parent for a new layout; size getters
 * scale by the manager's DPI. Placement arrives through SetPos, painting through Paint, which
 * clips and calls DoPaint, and input through Event, which climbs to the parent when unhandled.
 * Repaints, focus, scaling and notifications go through m_pManager, so a control not yet given one
 * by SetManager mostly just stores state.
 */
#include "dui/UIControl.h"

#include <cairo.h>

#include <cstdlib>
#include <cwchar>
#include <cwctype>

#include "dui/UIManager.h"
#include "dui/UIRender.h"
#include "dui/UIResourceManager.h"

namespace DuiLib {

// Reads hexadecimal ARGB with an optional leading '#', or a skin colour name after '$'. "#FF8800"
// has six digits and becomes 0xFFFF8800, while "#80FF8800" keeps its alpha of 0x80. Null gives 0,
// which the paint methods take as no colour.
DWORD ParseColor(LPCTSTR value) {
  if (!value) return 0;
  while (*value == L' ') ++value;
  if (*value == L'$') return CResourceManager::GetInstance()->GetSkinColor(value + 1);
  if (*value == L'#') ++value;
  wchar_t* end = nullptr;
  unsigned long v = std::wcstoul(value, &end, 16);
  // Six digits name an opaque colour; eight carry their own alpha.
  if (end && end - value == 6) v |= 0xFF000000u;
  return static_cast<DWORD>(v);
}

// Fills left, top, right and bottom in that order and stops at the first part that is not a
// number, leaving the rest 0: "10,20" gives {10,20,0,0}. The separator may be any single
// character, and wcstol skips spaces before a number, so "1, 2" works too.
RECT ParseRect(LPCTSTR value) {
  RECT rc{0, 0, 0, 0};
  if (!value) return rc;
  LONG* parts[4] = {&rc.left, &rc.top, &rc.right, &rc.bottom};
  const wchar_t* p = value;
  for (LONG* part : parts) {
    wchar_t* end = nullptr;
    long v = std::wcstol(p, &end, 10);
    if (end == p) break;
    *part = static_cast<LONG>(v);
    p = end;
    if (*p == 0) break;
    ++p;  // one separator character
  }
  return rc;
}

SIZE ParseSize(LPCTSTR value) {
  RECT rc = ParseRect(value);
  return SIZE{rc.left, rc.top};
}

// Only "true", in any letter case, counts as true; "1" and "yes" are false, as is null.
bool ParseBool(LPCTSTR value) { return value && CDuiString(value).CompareNoCase(L"true") == 0; }

// Reading stops at the first character that is not part of the number, so "12px" gives 12; text
// with no leading number gives 0.
int ParseInt(LPCTSTR value) { return value ? static_cast<int>(std::wcstol(value, nullptr, 10)) : 0; }

bool IsName(LPCTSTR a, LPCTSTR b) { return CDuiString(a).CompareNoCase(b) == 0; }

CControlUI::CControlUI() = default;

// The manager forgets the control (name, focus, hover, click, timers) before it
// goes, so no later event reaches freed memory.
CControlUI::~CControlUI() {
  if (m_pManager) m_pManager->ReapObjects(this);
}

// The control must have been created with new, and nothing may touch it after this call returns.
void CControlUI::Delete() { delete this; }

CDuiString CControlUI::GetName() const { return m_sName; }

// The manager keeps a name index for FindControl(name): a rename updates it.
void CControlUI::SetName(LPCTSTR pstrName) {
  // The old name is copied before the assignment because the manager needs it to find the existing
  // index entry.
  CDuiString old = m_sName;
  m_sName = pstrName;
  if (m_pManager && old != m_sName) m_pManager->RenameControl(this, old);
}

LPCTSTR CControlUI::GetClass() const { return L"ControlUI"; }

// The name match is case-sensitive, unlike attribute names. The result is a CControlUI pointer
// turned into a void pointer, so the caller must cast it back to exactly that type.
LPVOID CControlUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"Control") == 0) return this;
  return nullptr;
}

UINT CControlUI::GetControlFlags() const { return 0; }

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

CPaintManagerUI* CControlUI::GetManager() const { return m_pManager; }

// The pointers are set before Init so that DoInit can already use the manager and the parent. A
// control without a parent gets no Init from here, even with bInit true.
void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
  m_pManager = pManager;
  m_pParent = pParent;
  if (bInit && m_pParent) Init();
}

CControlUI* CControlUI::GetParent() const { return m_pParent; }

HWND CControlUI::GetNativeWindow() const { return m_pManager ? m_pManager->GetPaintWindow() : nullptr; }

// With resource text on, m_sText is a key into the language texts, looked up
// at every read so a language change shows without rebuilding the tree.
CDuiString CControlUI::GetText() const {
  if (!m_bResourceText) return m_sText;
  return CResourceManager::GetInstance()->GetText(m_sText);
}

// Null is treated as empty text. The comparison is with the stored string, which is the key when
// resource text is on, not the text shown. Only a repaint is requested, not a new layout.
void CControlUI::SetText(LPCTSTR pstrText) {
  if (m_sText == (pstrText ? pstrText : L"")) return;
  m_sText = pstrText;
  Invalidate();
}

bool CControlUI::IsResourceText() const { return m_bResourceText; }

void CControlUI::SetResourceText(bool bResource) {
  if (m_bResourceText == bResource) return;
  m_bResourceText = bResource;
  Invalidate();
}

// The appearance setters from here on share one pattern: an unchanged value returns early where a
// comparison is made, and a change calls Invalidate but leaves layout alone, since looks do not
// move neighbours.
DWORD CControlUI::GetBkColor() const { return m_dwBackColor; }
void CControlUI::SetBkColor(DWORD dwBackColor) {
  if (m_dwBackColor == dwBackColor) return;
  m_dwBackColor = dwBackColor;
  Invalidate();
}
DWORD CControlUI::GetBkColor2() const { return m_dwBackColor2; }
void CControlUI::SetBkColor2(DWORD dwBackColor) {
  if (m_dwBackColor2 == dwBackColor) return;
  m_dwBackColor2 = dwBackColor;
  Invalidate();
}
DWORD CControlUI::GetBkColor3() const { return m_dwBackColor3; }
void CControlUI::SetBkColor3(DWORD dwBackColor) {
  if (m_dwBackColor3 == dwBackColor) return;
  m_dwBackColor3 = dwBackColor;
  Invalidate();
}
DWORD CControlUI::GetForeColor() const { return m_dwForeColor; }
void CControlUI::SetForeColor(DWORD dwForeColor) {
  if (m_dwForeColor == dwForeColor) return;
  m_dwForeColor = dwForeColor;
  Invalidate();
}
LPCTSTR CControlUI::GetBkImage() { return m_sBkImage; }
void CControlUI::SetBkImage(LPCTSTR pStrImage) {
  if (m_sBkImage == (pStrImage ? pStrImage : L"")) return;
  m_sBkImage = pStrImage;
  Invalidate();
}
LPCTSTR CControlUI::GetForeImage() const { return m_sForeImage; }
void CControlUI::SetForeImage(LPCTSTR pStrImage) {
  if (m_sForeImage == (pStrImage ? pStrImage : L"")) return;
  m_sForeImage = pStrImage;
  Invalidate();
}
DWORD CControlUI::GetBorderColor() const { return m_dwBorderColor; }
void CControlUI::SetBorderColor(DWORD dwBorderColor) {
  if (m_dwBorderColor == dwBorderColor) return;
  m_dwBorderColor = dwBorderColor;
  Invalidate();
}
DWORD CControlUI::GetFocusBorderColor() const { return m_dwFocusBorderColor; }
void CControlUI::SetFocusBorderColor(DWORD dwBorderColor) {
  if (m_dwFocusBorderColor == dwBorderColor) return;
  m_dwFocusBorderColor = dwBorderColor;
  Invalidate();
}
bool CControlUI::IsColorHSL() const { return m_bColorHSL; }
void CControlUI::SetColorHSL(bool bColorHSL) {
  if (m_bColorHSL == bColorHSL) return;
  m_bColorHSL = bColorHSL;
  Invalidate();
}
// Sizes are stored unscaled and scaled on each read, so a DPI change takes effect without
// rewriting them. Do not feed a getter's result back into its setter, or the scale is applied
// twice.
int CControlUI::GetBorderSize() const { return Scale(m_nBorderSize); }
void CControlUI::SetBorderSize(int nSize) {
  if (m_nBorderSize == nSize) return;
  m_nBorderSize = nSize;
  Invalidate();
}
// Per-side widths; once any side is above zero, PaintBorder uses them in place of the single width
// and the rounding.
void CControlUI::SetBorderSize(RECT rc) {
  m_rcBorderSize = rc;
  Invalidate();
}
SIZE CControlUI::GetBorderRound() const { return Scale(m_cxyBorderRound); }
void CControlUI::SetBorderRound(SIZE cxyRound) {
  m_cxyBorderRound = cxyRound;
  Invalidate();
}

// Uses m_rcPaint, which Paint and PaintPart set just before drawing, so this belongs inside a
// paint call; at other times that rectangle is left over from an earlier pass.
bool CControlUI::DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify) {
  return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, pStrImage, pStrModify);
}

const RECT& CControlUI::GetPos() const { return m_rcItem; }

// Item rectangles of parent and child share one coordinate space, so subtracting the parent's
// corner is enough: a child at left 110 in a parent at left 100 comes out at 10.
RECT CControlUI::GetRelativePos() const {
  RECT rc = m_rcItem;
  if (m_pParent) {
    const RECT& p = m_pParent->GetPos();
    OffsetRect(&rc, -p.left, -p.top);
  }
  return rc;
}

RECT CControlUI::GetClientPos() const { return m_rcItem; }

void CControlUI::SetPos(RECT rc, bool bNeedInvalidate) {
  // An inverted rectangle collapses to zero size at its left or top edge: left 10 with right 5
  // becomes right 10. Later code can then rely on width and height not being negative.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  // Both the old and the new place are repainted, clipped by every parent: a
  // control scrolled out of its container asks for nothing.
  RECT invalidate = m_rcItem;
  if (IsRectEmpty(&invalidate)) invalidate = rc;
  m_rcItem = rc;
  // Without a manager the rectangle is kept but the update mark stays set, so the control still
  // counts as needing layout once it is attached.
  if (!m_pManager) return;
  m_bUpdateNeeded = false;
  if (bNeedInvalidate && IsVisible()) {
    RECT joined;
    UnionRect(&joined, &invalidate, &m_rcItem);
    // Moving from {0,0,10,10} to {5,0,15,10} joins to {0,0,15,10}, which each ancestor then trims.
    // A hidden ancestor ends the walk, since nothing below it shows.
    for (CControlUI* p = GetParent(); p; p = p->GetParent()) {
      if (!p->IsVisible()) return;
      RECT tmp = joined;
      if (!IntersectRect(&joined, &tmp, &p->GetPos())) return;
    }
    m_pManager->Invalidate(joined);
  }
}

// Goes through the virtual SetPos, so a class that overrides only SetPos still handles being
// moved.
void CControlUI::Move(SIZE szOffset, bool bNeedInvalidate) {
  RECT rc = m_rcItem;
  OffsetRect(&rc, szOffset.cx, szOffset.cy);
  SetPos(rc, bNeedInvalidate);
}

int CControlUI::GetWidth() const { return m_rcItem.right - m_rcItem.left; }
int CControlUI::GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
int CControlUI::GetX() const { return m_rcItem.left; }
int CControlUI::GetY() const { return m_rcItem.top; }

// Padding, position and the size limits below affect how the parent places this control, so their
// setters mark the parent for layout instead of only repainting.
RECT CControlUI::GetPadding() const { return Scale(m_rcPadding); }
void CControlUI::SetPadding(RECT rcPadding) {
  m_rcPadding = rcPadding;
  NeedParentUpdate();
}
SIZE CControlUI::GetFixedXY() const { return Scale(m_cXY); }
void CControlUI::SetFixedXY(SIZE szXY) {
  m_cXY = szXY;
  NeedParentUpdate();
}
TPercentInfo CControlUI::GetFloatPercent() const { return m_piFloatPercent; }
void CControlUI::SetFloatPercent(TPercentInfo piFloatPercent) {
  m_piFloatPercent = piFloatPercent;
  NeedParentUpdate();
}
int CControlUI::GetFixedWidth() const { return Scale(m_cxyFixed.cx); }
// A negative width is ignored and the old one stays; the "pos" attribute relies on this. The same
// value set again still requests a layout, unlike the minimum and maximum setters, which skip it.
void CControlUI::SetFixedWidth(int cx) {
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetFixedHeight() const { return Scale(m_cxyFixed.cy); }
void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMinWidth() const { return Scale(m_cxyMin.cx); }
void CControlUI::SetMinWidth(int cx) {
  if (m_cxyMin.cx == cx || cx < 0) return;
  m_cxyMin.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMaxWidth() const { return Scale(m_cxyMax.cx); }
void CControlUI::SetMaxWidth(int cx) {
  if (m_cxyMax.cx == cx || cx < 0) return;
  m_cxyMax.cx = cx;
  NeedParentUpdate();
}
int CControlUI::GetMinHeight() const { return Scale(m_cxyMin.cy); }
void CControlUI::SetMinHeight(int cy) {
  if (m_cxyMin.cy == cy || cy < 0) return;
  m_cxyMin.cy = cy;
  NeedParentUpdate();
}
int CControlUI::GetMaxHeight() const { return Scale(m_cxyMax.cy); }
void CControlUI::SetMaxHeight(int cy) {
  if (m_cxyMax.cy == cy || cy < 0) return;
  m_cxyMax.cy = cy;
  NeedParentUpdate();
}

// The resource text switch covers the tooltip as well as the text: with it on, m_sToolTip is a key
// looked up at each read.
CDuiString CControlUI::GetToolTip() const {
  if (!m_bResourceText) return m_sToolTip;
  return CResourceManager::GetInstance()->GetText(m_sToolTip);
}
void CControlUI::SetToolTip(LPCTSTR pstrText) {
  m_sToolTip = pstrText;
  if (m_pManager) m_pManager->RefreshToolTip();
}
void CControlUI::SetToolTipWidth(int nWidth) { m_nTooltipWidth = nWidth; }
int CControlUI::GetToolTipWidth() { return Scale(m_nTooltipWidth); }
CDuiString CControlUI::GetUserToolTitle() const { return m_sUserToolTitle; }
void CControlUI::SetUserToolTitle(LPCTSTR pstrText) { m_sUserToolTitle = pstrText; }
CDuiString CControlUI::GetUserToolText() const { return m_sUserToolText; }
void CControlUI::SetUserToolText(LPCTSTR pstrText) {
  m_sUserToolText = pstrText;
  if (m_pManager) m_pManager->RefreshToolTip();
}

// With cut false the stored text is cleared whatever is passed. No repaint is requested, so
// calling this while painting does not trigger another paint.
void CControlUI::SetCutText(bool cut, const CDuiString& text) {
  if (!cut) {
    if (!m_sCutText.IsEmpty()) m_sCutText.Empty();
  } else if (!(m_sCutText == text)) {
    m_sCutText = text;
  }
}
WORD CControlUI::GetCursor() { return m_wCursor; }
void CControlUI::SetCursor(WORD wCursor) { m_wCursor = wCursor; }
TCHAR CControlUI::GetShortcut() const { return m_chShortcut; }
void CControlUI::SetShortcut(TCHAR ch) { m_chShortcut = ch; }
bool CControlUI::IsContextMenuUsed() const { return m_bMenuUsed; }
void CControlUI::SetContextMenuUsed(bool bMenuUsed) { m_bMenuUsed = bMenuUsed; }
const CDuiString& CControlUI::GetUserData() { return m_sUserData; }
void CControlUI::SetUserData(LPCTSTR pstrText) { m_sUserData = pstrText; }
UINT_PTR CControlUI::GetTag() const { return m_pTag; }
void CControlUI::SetTag(UINT_PTR pTag) { m_pTag = pTag; }

// Two independent flags: m_bVisible is the control's own setting, m_bInternVisible is set from
// SetInternVisible, and both must be on. Parents are not consulted.
bool CControlUI::IsVisible() const { return m_bVisible && m_bInternVisible; }

void CControlUI::SetVisible(bool bVisible) {
  if (m_bVisible == bVisible) return;
  // A hidden control must not keep the keyboard, and its parent lays out again
  // only when what shows changed (an internally hidden control stays hidden).
  bool was = IsVisible();
  m_bVisible = bVisible;
  if (m_bFocused) m_bFocused = false;
  if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
  if (IsVisible() != was) NeedParentUpdate();
}

// Leaves m_bVisible alone, so the control's own setting applies again when the internal flag
// returns. It requests neither layout nor repaint; the caller has to arrange that.
void CControlUI::SetInternVisible(bool bVisible) {
  m_bInternVisible = bVisible;
  if (!bVisible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

bool CControlUI::IsEnabled() const { return m_bEnabled; }
void CControlUI::SetEnabled(bool bEnable) {
  if (m_bEnabled == bEnable) return;
  m_bEnabled = bEnable;
  Invalidate();
}
bool CControlUI::IsMouseEnabled() const { return m_bMouseEnabled; }
void CControlUI::SetMouseEnabled(bool bEnable) { m_bMouseEnabled = bEnable; }
bool CControlUI::IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
void CControlUI::SetKeyboardEnabled(bool bEnable) { m_bKeyboardEnabled = bEnable; }
bool CControlUI::IsFocused() const { return m_bFocused; }
// Only asks the manager. m_bFocused turns true when the UIEVENT_SETFOCUS event reaches DoEvent,
// not here.
void CControlUI::SetFocus() {
  if (m_pManager) m_pManager->SetFocus(this);
}
bool CControlUI::IsFloat() const { return m_bFloat; }
void CControlUI::SetFloat(bool bFloat) {
  if (m_bFloat == bFloat) return;
  m_bFloat = bFloat;
  NeedParentUpdate();
}

// The one tree walk: hit testing, lookup by name or class and the layout pass
// all go through it with a different Proc; the flags prune before Proc runs.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
  if ((uFlags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((uFlags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  // With UIFIND_HITTEST, pData must point to a POINT, because it is cast without a check; a
  // control with the mouse off is passed over.
  if ((uFlags & UIFIND_HITTEST) && (!m_bMouseEnabled || !PtInRect(&m_rcItem, *static_cast<POINT*>(pData))))
    return nullptr;
  // Under this flag a match is reported as null, so the caller sees no result for it. When Proc
  // returns null here it runs again on the next line, so a Proc used with this flag must tolerate
  // a second call.
  if ((uFlags & UIFIND_UPDATETEST) && Proc(this, pData)) return nullptr;
  return Proc(this, pData);
}

// A hidden control asks for nothing, so hiding one has to be repainted through its parent. The
// rectangle is cut down by each ancestor and dropped once nothing is left.
void CControlUI::Invalidate() {
  if (!IsVisible()) return;
  RECT rc = m_rcItem;
  for (CControlUI* p = GetParent(); p; p = p->GetParent()) {
    RECT tmp = rc;
    if (!IntersectRect(&rc, &tmp, &p->GetPos())) return;
  }
  if (m_pManager) m_pManager->Invalidate(rc);
}

void CControlUI::InvalidateOverlay() {
  if (IsVisible() && m_pManager) m_pManager->InvalidateOverlay(this);
}

void CControlUI::PaintUnderOverlay(HDC) {}
void CControlUI::PaintOverlay(HDC) {}

// Repaints one layer of the control without going through DoPaint. m_rcPaint is set first because
// DrawImage reads it, and the save and restore pair keeps this clip from affecting later drawing.
void CControlUI::PaintPart(HDC hDC, const RECT& rcPaint, bool overlay) {
  if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  cairo_save(hDC);
  cairo_rectangle(hDC, m_rcPaint.left, m_rcPaint.top, m_rcPaint.right - m_rcPaint.left,
                  m_rcPaint.bottom - m_rcPaint.top);
  cairo_clip(hDC);
  if (overlay) {
    PaintOverlay(hDC);
  } else {
    PaintUnderOverlay(hDC);
  }
  cairo_restore(hDC);
}

bool CControlUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }

// Layout is lazy: a change marks the control and the manager lays out the
// marked ones before the next paint, so many changes in one handler cost one pass.
void CControlUI::NeedUpdate() {
  if (!IsVisible()) return;
  m_bUpdateNeeded = true;
  Invalidate();
  if (m_pManager) m_pManager->NeedUpdate();
}

// Invalidates the parent's whole area, so the place a hidden, moved or shrunken child leaves is
// painted over. A control without a parent marks itself.
void CControlUI::NeedParentUpdate() {
  if (GetParent()) {
    GetParent()->NeedUpdate();
    GetParent()->Invalidate();
  } else {
    NeedUpdate();
  }
  // NeedUpdate returns early for a hidden control, before it reaches the manager, so the manager
  // is told here directly, for instance when a root control has just been hidden.
  if (m_pManager) m_pManager->NeedUpdate();
}

DWORD CControlUI::GetAdjustColor(DWORD dwColor) { return dwColor; }

void CControlUI::Init() { DoInit(); }
void CControlUI::DoInit() {}

void CControlUI::Event(TEventUI& event) { DoEvent(event); }

// What a control does not handle goes to its parent, so a container sees the
// wheel, keys and presses its plain children ignore.
void CControlUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SETCURSOR) {
    // A cursor of 0 means none was chosen and falls back to the arrow. The event ends here, so a
    // parent's cursor does not apply over this control.
    if (m_pManager && m_pManager->GetHost()) m_pManager->GetHost()->SetCursor(m_wCursor ? m_wCursor : IDC_ARROW);
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS) {
    m_bFocused = true;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_KILLFOCUS) {
    m_bFocused = false;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_TIMER) {
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
    return;
  }
  if (event.Type == UIEVENT_CONTEXTMENU && IsContextMenuUsed()) {
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
    return;
  }
  // Reached also by a context menu event when this control does not use menus, so the nearest
  // ancestor that does sends the notification, naming itself as sender. At the root an unhandled
  // event is dropped.
  if (m_pParent) m_pParent->DoEvent(event);
}

CDuiString CControlUI::GetAttribute(LPCTSTR pstrName) {
  if (IsName(pstrName, L"name")) return GetName();
  // Returns the stored text, which is the key when resource text is on; GetText gives the
  // translated one. Names not listed here give an empty string.
  if (IsName(pstrName, L"text")) return m_sText;
  if (IsName(pstrName, L"tooltip")) return m_sToolTip;
  if (IsName(pstrName, L"userdata")) return m_sUserData;
  return CDuiString();
}

// Matches names without regard to case and ignores unknown ones. Attributes act in the order they
// are applied, so a "width" after "pos" replaces the width that "pos" set.
void CControlUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, L"pos")) {
    RECT rc = ParseRect(pstrValue);
    // "10,20,110,60" gives position 10,20 and size 100 by 40. A negative left or top stores the
    // opposite edge instead: "-110,20,-10,60" gives position -10,20 with the same size. For
    // "10,20" the computed sizes are negative, so the setters ignore them and only the position
    // changes.
    SetFixedXY(SIZE{rc.left >= 0 ? rc.left : rc.right, rc.top >= 0 ? rc.top : rc.bottom});
    SetFixedWidth(rc.right - rc.left);
    SetFixedHeight(rc.bottom - rc.top);
  } else if (IsName(pstrName, L"float")) {
    CDuiString v(pstrValue);
    // A comma tells the two forms apart: "true" only switches floating, while "0.5,0,1,1" is read
    // as left, top, right and bottom fractions and also turns floating on.
    if (v.Find(L',') < 0) {
      SetFloat(ParseBool(pstrValue));
    } else {
      TPercentInfo p;
      double* parts[4] = {&p.left, &p.top, &p.right, &p.bottom};
      const wchar_t* s = pstrValue;
      for (double* part : parts) {
        wchar_t* end = nullptr;
        *part = std::wcstod(s, &end);
        if (end == s || !*end) break;
        s = end + 1;
      }
      SetFloatPercent(p);
      SetFloat(true);
    }
  } else if (IsName(pstrName, L"padding")) {
    SetPadding(ParseRect(pstrValue));
  } else if (IsName(pstrName, L"bkcolor") || IsName(pstrName, L"bkcolor1")) {
    SetBkColor(ParseColor(pstrValue));
  } else if (IsName(pstrName, L"bkcolor2")) {
    SetBkColor2(ParseColor(pstrValue));
  } else if (IsName(pstrName, L"bkcolor3")) {
    SetBkColor3(ParseColor(pstrValue));
  } else if (IsName(pstrName, L"forecolor")) {
    SetForeColor(ParseColor(pstrValue));
  } else if (IsName(pstrName, L"bordercolor")) {
    SetBorderColor(ParseColor(pstrValue));
  } else if (IsName(pstrName, L"focusbordercolor")) {
    SetFocusBorderColor(ParseColor(pstrValue));
  } else if (IsName(pstrName, L"colorhsl")) {
    SetColorHSL(ParseBool(pstrValue));
  } else if (IsName(pstrName, L"bordersize")) {
    CDuiString v(pstrValue);
    // "2" sets one width for the whole border; "0,0,0,2" goes to the per-side overload.
    if (v.Find(L',') < 0) {
      SetBorderSize(ParseInt(pstrValue));
    } else {
      SetBorderSize(ParseRect(pstrValue));
    }
  } else if (IsName(pstrName, L"borderround")) {
    SetBorderRound(ParseSize(pstrValue));
  } else if (IsName(pstrName, L"bkimage")) {
    SetBkImage(pstrValue);
  } else if (IsName(pstrName, L"foreimage")) {
    SetForeImage(pstrValue);
  } else if (IsName(pstrName, L"width")) {
    SetFixedWidth(ParseInt(pstrValue));
  } else if (IsName(pstrName, L"height")) {
    SetFixedHeight(ParseInt(pstrValue));
  } else if (IsName(pstrName, L"minwidth")) {
    SetMinWidth(ParseInt(pstrValue));
  } else if (IsName(pstrName, L"minheight")) {
    SetMinHeight(ParseInt(pstrValue));
  } else if (IsName(pstrName, L"maxwidth")) {
    SetMaxWidth(ParseInt(pstrValue));
  } else if (IsName(pstrName, L"maxheight")) {
    SetMaxHeight(ParseInt(pstrValue));
  } else if (IsName(pstrName, L"name")) {
    SetName(pstrValue);
  } else if (IsName(pstrName, L"text")) {
    SetText(pstrValue);
  } else if (IsName(pstrName, L"resourcetext")) {
    SetResourceText(ParseBool(pstrValue));
  } else if (IsName(pstrName, L"tooltip")) {
    SetToolTip(pstrValue);
  } else if (IsName(pstrName, L"userdata")) {
    SetUserData(pstrValue);
  } else if (IsName(pstrName, L"tag")) {
    SetTag(static_cast<UINT_PTR>(ParseInt(pstrValue)));
  } else if (IsName(pstrName, L"enabled")) {
    SetEnabled(ParseBool(pstrValue));
  } else if (IsName(pstrName, L"mouse")) {
    SetMouseEnabled(ParseBool(pstrValue));
  } else if (IsName(pstrName, L"keyboard")) {
    SetKeyboardEnabled(ParseBool(pstrValue));
  } else if (IsName(pstrName, L"visible")) {
    SetVisible(ParseBool(pstrValue));
  } else if (IsName(pstrName, L"shortcut")) {
    SetShortcut(pstrValue ? pstrValue[0] : 0);
  } else if (IsName(pstrName, L"menu")) {
    SetContextMenuUsed(ParseBool(pstrValue));
  } else if (IsName(pstrName, L"virtualwnd")) {
    SetVirtualWnd(pstrValue);
  } else if (IsName(pstrName, L"tooltipwidth")) {
    SetToolTipWidth(ParseInt(pstrValue));
  } else if (IsName(pstrName, L"cursor")) {
    static const struct {
      const wchar_t* name;
      WORD id;
    } kCursors[] = {{L"arrow", IDC_ARROW},     {L"ibeam", IDC_IBEAM},   {L"wait", IDC_WAIT},
                    {L"cross", IDC_CROSS},     {L"hand", IDC_HAND},     {L"no", IDC_NO},
                    {L"sizeall", IDC_SIZEALL}, {L"sizewe", IDC_SIZEWE}, {L"sizens", IDC_SIZENS}};
    for (auto& c : kCursors) {
      // An unknown cursor name matches nothing and leaves the current cursor as it was.
      if (IsName(pstrValue, c.name)) SetCursor(c.id);
    }
  } else if (IsName(pstrName, L"style")) {
    // Styles live in the manager, so this does nothing before SetManager. The style's list is
    // applied on the spot: attributes after "style" override it, and it overrides those before.
    LPCTSTR style = m_pManager ? m_pManager->GetStyle(pstrValue) : nullptr;
    if (style) ApplyAttributeList(style);
  }
}

// Each pair goes to the virtual SetAttribute, so derived classes see their own names too. Parsing
// stops at the first malformed pair, and the pairs before it stay applied. A null list does
// nothing.
CControlUI* CControlUI::ApplyAttributeList(LPCTSTR pstrList) {
  // name="value" pairs; values may be quoted with " or '.
  const wchar_t* p = pstrList;
  while (p && *p) {
    while (*p && std::iswspace(static_cast<wint_t>(*p))) ++p;
    const wchar_t* name = p;
    while (*p && *p != L'=' && !std::iswspace(static_cast<wint_t>(*p))) ++p;
    CDuiString sName(name, static_cast<int>(p - name));
    while (*p && std::iswspace(static_cast<wint_t>(*p))) ++p;
    // Spaces may stand on both sides of '=', but a name without one ends the parse.
    if (*p != L'=') break;
    ++p;
    while (*p && std::iswspace(static_cast<wint_t>(*p))) ++p;
    wchar_t quote = *p;
    if (quote != L'"' && quote != L'\'') break;
    ++p;
    const wchar_t* value = p;
    while (*p && *p != quote) ++p;
    if (*p != quote) break;
    CDuiString sValue(value, static_cast<int>(p - value));
    ++p;
    if (!sName.IsEmpty()) SetAttribute(sName, sValue);
  }
  return this;
}

// The base ignores the size passed in and answers with its scaled fixed size.
SIZE CControlUI::EstimateSize(SIZE) { return Scale(m_cxyFixed); }

// Reaching pStopControl ends the whole walk (false), which paints only what lies
// beneath that control. Each control paints clipped to its own rectangle, so a
// skin image larger than the control cannot spill over its neighbours.
bool CControlUI::Paint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  if (pStopControl == this) return false;
  // Lying outside the painted area returns true, because false would end the walk for the controls
  // still to come.
  if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return true;
  cairo_save(hDC);
  cairo_rectangle(hDC, m_rcPaint.left, m_rcPaint.top, m_rcPaint.right - m_rcPaint.left,
                  m_rcPaint.bottom - m_rcPaint.top);
  cairo_clip(hDC);
  // The result is held until cairo_restore has run, so the clip is undone even when the walk stops
  // here.
  bool go_on = DoPaint(hDC, m_rcPaint, pStopControl);
  cairo_restore(hDC);
  return go_on;
}

bool CControlUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  // Background colour, background image, state image, fore parts, text, border.
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintStatusImage(hDC);
  PaintForeColor(hDC);
  PaintForeImage(hDC);
  PaintText(hDC);
  PaintBorder(hDC);
  return true;
}

void CControlUI::PaintBkColor(HDC hDC) {
  if (m_dwBackColor == 0) return;
  // The second colour turns the fill into a gradient, but only when the first is set, since a
  // first colour of 0 has already returned.
  if (m_dwBackColor2 != 0) {
    CRenderEngine::DrawGradient(hDC, m_rcItem, GetAdjustColor(m_dwBackColor), GetAdjustColor(m_dwBackColor2), true, 16);
  } else {
    CRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(m_dwBackColor));
  }
}

void CControlUI::PaintBkImage(HDC hDC) {
  if (!m_sBkImage.IsEmpty()) DrawImage(hDC, m_sBkImage);
}

void CControlUI::PaintStatusImage(HDC) {}

void CControlUI::PaintForeColor(HDC hDC) {
  if (m_dwForeColor) CRenderEngine::DrawColor(hDC, m_rcItem, GetAdjustColor(m_dwForeColor));
}

void CControlUI::PaintForeImage(HDC hDC) {
  if (!m_sForeImage.IsEmpty()) DrawImage(hDC, m_sForeImage);
}

void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
  // The focus colour replaces the normal one only while focused and only if set, so a control
  // without one keeps its usual border.
  DWORD color = (m_bFocused && m_dwFocusBorderColor) ? m_dwFocusBorderColor : m_dwBorderColor;
  if (!color) return;
  RECT sides = Scale(m_rcBorderSize);
  if (sides.left > 0 || sides.top > 0 || sides.right > 0 || sides.bottom > 0) {
    // A border given per side ("0,0,0,1") draws only those sides.
    const RECT& r = m_rcItem;
    DWORD c = GetAdjustColor(color);
    CRenderEngine::DrawColor(hDC, RECT{r.left, r.top, r.left + sides.left, r.bottom}, c);
    CRenderEngine::DrawColor(hDC, RECT{r.left, r.top, r.right, r.top + sides.top}, c);
    CRenderEngine::DrawColor(hDC, RECT{r.right - sides.right, r.top, r.right, r.bottom}, c);
    // Strips lie inside the item. With sides 0,0,0,1 unscaled and an item of {0,0,100,30}, this
    // one is {0,29,100,30} and the other three have no width or height.
    CRenderEngine::DrawColor(hDC, RECT{r.left, r.bottom - sides.bottom, r.right, r.bottom}, c);
    return;
  }
  int size = GetBorderSize();
  if (size <= 0) return;
  SIZE round = GetBorderRound();
  if (round.cx > 0 || round.cy > 0) {
    CRenderEngine::DrawRoundRect(hDC, m_rcItem, round.cx, round.cy, size, GetAdjustColor(color));
  } else {
    CRenderEngine::DrawRect(hDC, m_rcItem, size, GetAdjustColor(color));
  }
}

void CControlUI::DoPostPaint(HDC, const RECT&) {}

void CControlUI::SetVirtualWnd(LPCTSTR pstrValue) {
  m_sVirtualWnd = pstrValue;
  if (m_pManager) m_pManager->UsedVirtualWnd(true);
}

// The control's own value wins; otherwise the nearest ancestor that has one supplies it, and the
// result is empty when none does.
CDuiString CControlUI::GetVirtualWnd() const {
  if (!m_sVirtualWnd.IsEmpty()) return m_sVirtualWnd;
  return m_pParent ? m_pParent->GetVirtualWnd() : CDuiString();
}

// Without a manager there is no DPI to apply and the value comes back unscaled, so sizes read
// before SetManager should not be cached for later use.
int CControlUI::Scale(int value) const { return m_pManager ? m_pManager->GetDPIObj()->Scale(value) : value; }
RECT CControlUI::Scale(RECT rc) const { return m_pManager ? m_pManager->GetDPIObj()->Scale(rc) : rc; }
SIZE CControlUI::Scale(SIZE sz) const { return m_pManager ? m_pManager->GetDPIObj()->Scale(sz) : sz; }

}  // namespace DuiLib
