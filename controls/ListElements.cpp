/*
 * Two list rows built on the list container element. The combo-edit row fills itself from an XML
 * layout in DoInit, keeps pointers to three named controls inside it, and notes edits in a flag
 * through Notify. The cloud-share row keeps the base content and adds a context menu notification,
 * an activation notification and a hover frame. Both hand events to TrackRowHover together with
 * their m_uButtonState and stop when it returns true; DrawItemBk reads the hot bit of that same
 * state.
 */
#include "controls/ListElements.h"

#include <cwchar>
#include <new>

#include "dui/UIDlgBuilder.h"
#include "dui/UIManager.h"
#include "dui/UIRender.h"

namespace DuiLib {
namespace {

// Both bounds are exclusive: the begin and end markers do not count as mouse events themselves.
bool IsMouseEvent(const TEventUI& event) { return event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND; }

}  // namespace

// --- combo-edit row --------------------------------------------------------------

CComboEditContainerElementUI::~CComboEditContainerElementUI() { RemoveAll(); }

LPCTSTR CComboEditContainerElementUI::GetClass() const { return _T("ComboEditContainerElement"); }

// Answers its own name with this row and passes other names, and a null one, to the base.
LPVOID CComboEditContainerElementUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, _T("ComboEditContainerElement")) == 0) return this;
  return CListContainerElementUI::GetInterface(pstrName);
}

UINT CComboEditContainerElementUI::GetControlFlags() const { return CListContainerElementUI::GetControlFlags(); }

void CComboEditContainerElementUI::DoInit() {
  CDialogBuilder builder;
  CControlUI* content =
      builder.Create(_T("XML\\CustomControlXML\\ComboEditElementItem.xml"), nullptr, nullptr, m_pManager, nullptr);
  // Emptied before the new content goes in, so a repeated DoInit replaces the controls instead of
  // adding a second set.
  RemoveAll();
  if (content) Add(content);
  // Looked up below this row: every row has its own texts and edit.
  m_pText1 = m_pManager ? m_pManager->FindSubControlByName(this, _T("text1")) : nullptr;
  m_pText2 = m_pManager ? m_pManager->FindSubControlByName(this, _T("text2")) : nullptr;
  m_pDelayEdit = m_pManager ? m_pManager->FindSubControlByName(this, _T("delay_edit")) : nullptr;
}

// A case that returns ends the event here; one that breaks passes it on to the owning list, or to
// CControlUI when the row has no owner.
void CComboEditContainerElementUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && IsMouseEvent(event)) {
    if (m_pOwner) m_pOwner->DoEvent(event);
    else CContainerUI::DoEvent(event);
    return;
  }
  // Comes after the mouse check, so a row with the mouse switched off does not track hovering.
  if (TrackRowHover(*this, m_uButtonState, event)) return;
  switch (event.Type) {
    case UIEVENT_DBLCLICK:
      if (IsEnabled()) {
        Activate();
        Invalidate();
      }
      return;
    case UIEVENT_KEYDOWN:
      // Return on an enabled row acts like a double click and also sends a notification. Other
      // keys, and Return on a disabled row, go on to the owner.
      if (event.chKey == VK_RETURN && IsEnabled()) {
        Activate();
        Invalidate();
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
        return;
      }
      break;
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        // With Ctrl held the click toggles: a selected row is deselected and an unselected one
        // joins the selection.
        if (event.wKeyState & MK_CONTROL) SelectMulti(!IsSelected());
        else Select();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (IsEnabled() && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK, 0, 0);
      return;
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_TIMER:
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
      return;
    case UIEVENT_CONTEXTMENU:
      if (IsContextMenuUsed()) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
        return;
      }
      break;
    default:
      break;
  }
  if (m_pOwner) m_pOwner->DoEvent(event);
  else CControlUI::DoEvent(event);
}

void CComboEditContainerElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  // State images are dropped for this row. Other attributes go straight to CContainerUI, past the
  // handling in CListContainerElementUI.
  if (pstrName && (std::wcscmp(pstrName, _T("normalimage")) == 0 || std::wcscmp(pstrName, _T("hotimage")) == 0 ||
                   std::wcscmp(pstrName, _T("selectedimage")) == 0)) {
    return;
  }
  CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CComboEditContainerElementUI::PaintStatusImage(HDC) {}

// A selection change counts from any sender, Return just from this row's own delay edit. Before
// DoInit has found that edit, Return changes nothing.
void CComboEditContainerElementUI::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED ||
      (msg.sType == DUI_MSGTYPE_RETURN && m_pDelayEdit && msg.pSender == m_pDelayEdit)) {
    m_bModified = true;
  }
}

// --- cloud-share row -------------------------------------------------------------

LPCTSTR CCloudShareListItemUI::GetClass() const { return _T("CloudShareListItemUI"); }

LPVOID CCloudShareListItemUI::GetInterface(LPCTSTR pstrName) { return CListContainerElementUI::GetInterface(pstrName); }

// Calls CControlUI's version directly, past the list element's; the notification goes out after
// that call has accepted the activation.
bool CCloudShareListItemUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMACTIVATE);
  return true;
}

void CCloudShareListItemUI::DoEvent(TEventUI& event) {
  if (TrackRowHover(*this, m_uButtonState, event)) return;
  switch (event.Type) {
    case UIEVENT_CONTEXTMENU:
      // The event ends here even without a menu, unlike in the combo-edit row, which passes it to
      // its owner.
      if (IsContextMenuUsed() && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
      return;
    default:
      CListContainerElementUI::DoEvent(event);
  }
}

void CCloudShareListItemUI::DrawItemBk(HDC hDC, const RECT& rcItem) {
  CListContainerElementUI::DrawItemBk(hDC, rcItem);
  // The frame is for a hovered, unselected row, drawn over the base background. The list's hot
  // image acts as the switch: without one there is no frame.
  if (IsSelected() || !(m_uButtonState & UISTATE_HOT) || !m_pOwner) return;
  TListInfoUI* info = m_pOwner->GetListInfo();
  if (!info || info->sHotImage.IsEmpty()) return;
  // The line colour frames the row; lists without one use their hot colour.
  CRenderEngine::DrawRect(hDC, rcItem, 1, info->dwLineColor ? info->dwLineColor : info->dwHotBkColor);
}

// Gives null when memory runs out, since the nothrow form does not throw.
CControlUI* CreateComboEditContainerElementUI() { return new (std::nothrow) CComboEditContainerElementUI(); }
CControlUI* CreateCloudShareListItemUI() { return new (std::nothrow) CCloudShareListItemUI(); }

}  // namespace DuiLib
