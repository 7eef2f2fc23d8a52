/*
 * Implements a device key button that paints in two layers, and a panel that selects such buttons
 * with a rubber band. Light colours are only recorded by SetLightColor; InvalidateChangedTints
 * later walks the control tree and invalidates the overlay of the keys that changed, so many keys
 * can be recoloured before any repaint is asked for. The panel follows press, move and release,
 * then marks its child keys and notifies the manager.
 */
#include "controls/DeviceKeyButtonUI.h"

#include <cwchar>
#include <new>

#include "controls/ControlRules.h"
#include "dui/UIManager.h"
#include "dui/UIRender.h"

namespace DuiLib {

LPCTSTR CDeviceKeyButtonUI::GetClass() const { return _T("DeviceKeyButton"); }

void CDeviceKeyButtonUI::DoInit() {}

void CDeviceKeyButtonUI::DoEvent(TEventUI& event) {
  // A double click is handled here alone and never reaches CButtonUI, even when the button is
  // disabled or the point lies outside it.
  if (event.Type == UIEVENT_DBLCLICK) {
    if (!IsEnabled() || !::PtInRect(&m_rcItem, event.ptMouse)) return;
    m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_DBCLICK, 0, 0);
    Invalidate();
    return;
  }
  CButtonUI::DoEvent(event);
}

void CDeviceKeyButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, _T("lightimage"))) {
    SetLightImage(pstrValue);
  } else if (IsName(pstrName, _T("keysetimage"))) {
    SetKeySetImage(pstrValue);
  } else if (IsName(pstrName, _T("keyunsetimage"))) {
    SetKeyUnsetImage(pstrValue);
  } else if (IsName(pstrName, _T("gmnametextcolor"))) {
    // Accepted for older skins; the colour is not used.
  } else {
    CButtonUI::SetAttribute(pstrName, pstrValue);
  }
}

// The order matters: the background layer drawn second would cover the light, the key images and
// the text.
bool CDeviceKeyButtonUI::DoPaint(HDC hDC, const RECT&, CControlUI*) {
  PaintUnderOverlay(hDC);
  PaintOverlay(hDC);
  return true;
}

void CDeviceKeyButtonUI::PaintUnderOverlay(HDC hDC) {
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  CButtonUI::PaintStatusImage(hDC);
}

void CDeviceKeyButtonUI::PaintOverlay(HDC hDC) {
  if (m_bLightShown) PaintLightImage(hDC);
  // The hidden flags are ints where 0 means shown; any other value hides the image.
  if (m_nKeyUnsetHidden == 0 && !m_sKeyUnsetImage.IsEmpty()) {
    CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, m_sKeyUnsetImage, nullptr, nullptr, 0, 0,
                                   false);
  }
  if (m_nKeySetHidden == 0 && !m_sKeySetImage.IsEmpty()) {
    CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, m_sKeySetImage, nullptr, nullptr, 0, 0, false);
  }
  PaintForeColor(hDC);
  PaintForeImage(hDC);
  PaintText(hDC);
  PaintBorder(hDC);
}

// Leaves color and value untouched when it returns false, so callers must check the result before
// using them.
bool CDeviceKeyButtonUI::GetOverlayTint(DWORD& color, int& value) const {
  if (!m_bLightShown || m_sLightImage.IsEmpty()) return false;
  color = m_dwLightColor;
  value = m_nLightValue;
  return true;
}

void CDeviceKeyButtonUI::PaintLightImage(HDC hDC) {
  if (m_sLightImage.IsEmpty()) return;
  CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, m_sLightImage, nullptr, nullptr, m_dwLightColor,
                                 m_nLightValue, m_bLightShown);
}

void CDeviceKeyButtonUI::SetLightImage(LPCTSTR image) {
  // A null image is stored as an empty string, which the painting code skips, so null removes the
  // image.
  m_sLightImage = image ? image : _T("");
  Invalidate();
}

void CDeviceKeyButtonUI::SetKeySetImage(LPCTSTR image) {
  m_sKeySetImage = image ? image : _T("");
  Invalidate();
}

void CDeviceKeyButtonUI::SetKeyUnsetImage(LPCTSTR image) {
  m_sKeyUnsetImage = image ? image : _T("");
  Invalidate();
}

void CDeviceKeyButtonUI::SetLightColor(DWORD color, int value, bool shown) {
  // The flag is only ever raised here, so a colour changed and then set back before the next walk
  // still counts as a change. Nothing is invalidated at this point.
  if (color != m_dwLightColor || value != m_nLightValue || shown != m_bLightShown) m_bTintChanged = true;
  m_dwLightColor = color;
  m_nLightValue = value;
  m_bLightShown = shown;
}

// Returns how many keys were invalidated in the tree under root. The null check also covers empty
// items met in the recursion.
int InvalidateChangedTints(CControlUI* root) {
  if (!root) return 0;
  int changed = 0;
  if (auto* key = dynamic_cast<CDeviceKeyButtonUI*>(root)) {
    if (key->TakeTintChange()) {
      key->InvalidateOverlay();
      ++changed;
    }
  }
  // A key is tested first and its children after it, so a control that is both a key and a
  // container is handled fully.
  if (auto* list = static_cast<IContainerUI*>(root->GetInterface(L"IContainer"))) {
    for (int i = 0, n = list->GetCount(); i < n; ++i) changed += InvalidateChangedTints(list->GetItemAt(i));
  }
  return changed;
}

void CDeviceKeyButtonUI::SetKeySetImageHidden(int hidden) {
  if (m_nKeySetHidden == hidden) return;
  m_nKeySetHidden = hidden;
  Invalidate();
}

void CDeviceKeyButtonUI::SetKeyUnsetImageHidden(int hidden) {
  if (m_nKeyUnsetHidden == hidden) return;
  m_nKeyUnsetHidden = hidden;
  Invalidate();
}

void CDeviceKeyButtonUI::SetCustomAssigned(int assigned) {
  if (m_nCustomAssigned == assigned) return;
  m_nCustomAssigned = assigned;
  Invalidate();
}

void CDeviceKeyButtonUI::SetRangeSelected(int selected) {
  // Unlike the other setters this asks for no repaint; FinishSelection calls NeedUpdate once after
  // marking all the keys.
  if (m_nRangeSelected != selected) m_nRangeSelected = selected;
}

LPCTSTR CSelectPanelUI::GetClass() const { return _T("SelectPanel"); }

void CSelectPanelUI::DoEvent(TEventUI& event) {
  // The base layout sees the event first, and the band is tracked afterwards whatever the base did
  // with it.
  CVerticalLayoutUI::DoEvent(event);
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (IsEnabled()) {
        m_nArmed = 1;
        m_ptStart = event.ptMouse;
      }
      break;
    case UIEVENT_MOUSEMOVE:
      // Dragging starts with the first move after a press, so a press and release without a move
      // leaves the earlier selection as it was and sends no notification.
      if (m_nArmed) m_bDragging = true;
      if (m_bDragging) {
        m_ptCurrent = event.ptMouse;
        m_rcSelect = SelectionRect(m_ptStart, m_ptCurrent);
        NeedUpdate();
      }
      break;
    case UIEVENT_BUTTONUP:
      m_nArmed = 0;
      if (m_bDragging) {
        m_bDragging = false;
        m_ptStart = m_ptCurrent;
        FinishSelection();
      }
      break;
    default:
      break;
  }
}

// Looks at direct children only; keys inside nested containers are not marked. Each key found gets
// 0 or 1, so a new band replaces the previous selection instead of adding to it.
void CSelectPanelUI::FinishSelection() {
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = GetItemAt(i);
    if (!child || std::wcscmp(child->GetClass(), _T("DeviceKeyButton")) != 0) continue;
    if (auto* key = dynamic_cast<CDeviceKeyButtonUI*>(child)) {
      key->SetRangeSelected(RangeSelectedFlag(child->GetPos(), m_rcSelect));
    }
  }
  NeedUpdate();
  // Sent after the flags are set, so a listener can already read the finished selection.
  if (m_pManager) m_pManager->SendNotify(this, _T("click_select_end"), 0, 0);
}

bool CSelectPanelUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
  return CVerticalLayoutUI::DoPaint(hDC, rcPaint, pStopControl);
}

// Returns null when memory runs out instead of throwing.
CControlUI* CreateDeviceKeyButtonUI() { return new (std::nothrow) CDeviceKeyButtonUI(); }
CControlUI* CreateSelectPanelUI() { return new (std::nothrow) CSelectPanelUI(); }

}  // namespace DuiLib
