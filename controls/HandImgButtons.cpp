/*
 * Draws a picture over a button's normal state image and handles the mouse for two controls: one
 * that clicks and one whose picture is panned. Both turn an image description into a record and a
 * destination, then share the static DrawImage, which fetches the bitmap from the paint manager
 * and clips the source to it. In the panned view, dragging moves a source window, and each move
 * rewrites the description that the next paint reads. Press, move and release are handled entirely
 * here, while hover and other events continue to the base class.
 */
#include "controls/HandImgButtons.h"

#include <algorithm>
#include <cwchar>
#include <new>

#include "controls/ControlRules.h"
#include "dui/UIManager.h"
#include "dui/UIRender.h"
#include "platform/shell/folders.h"

namespace DuiLib {
namespace {

// Copies the manager's parsed description into a record of our own, so a caller can change a
// field, as the picture view does with the name, without touching the manager's data.
ImageDrawRecord FromDrawInfo(const TDrawInfo& info) {
  ImageDrawRecord r;
  r.name = info.sImageName;
  r.resType = info.sResType;
  r.dest = info.rcDest;
  r.source = info.rcSource;
  r.corner = info.rcCorner;
  r.mask = info.dwMask;
  r.fade = info.uFade;
  r.hole = info.bHole;
  r.tiledX = info.bTiledX;
  r.tiledY = info.bTiledY;
  r.hsl = info.bHSL;
  return r;
}

// Hot state and "msenter"/"msleave" of both picture buttons.
bool HandleHover(CButtonUI& button, UINT& state, TEventUI& event) {
  if (event.Type != UIEVENT_MOUSEENTER && event.Type != UIEVENT_MOUSELEAVE) return false;
  // A disabled button gets neither the hot flag nor the notification, yet the event still counts
  // as a hover event.
  if (button.IsEnabled()) {
    const bool enter = event.Type == UIEVENT_MOUSEENTER;
    if (enter) state |= UISTATE_HOT;
    else state &= ~UISTATE_HOT;
    if (CPaintManagerUI* pm = button.GetManager()) pm->SendNotify(&button, enter ? _T("msenter") : _T("msleave"), 0, 0);
    button.Invalidate();
  }
  return true;
}

}  // namespace

// --- picture button --------------------------------------------------------------

LPCTSTR CHandImgButtonUI::GetClass() const { return _T("HandImgButton"); }

void CHandImgButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, _T("handimage"))) SetHandImage(pstrValue);
  else if (IsName(pstrName, _T("deletenormalimage"))) SetDeleteNormalImage(pstrValue);
  else if (IsName(pstrName, _T("deletehotimage"))) SetDeleteHotImage(pstrValue);
  else CButtonUI::SetAttribute(pstrName, pstrValue);
}

void CHandImgButtonUI::SetHandImage(LPCTSTR image) {
  m_sHandImage = image ? image : _T("");
  Invalidate();
}

// A press inside an enabled button sets the captured flag, and the later move and release act only
// while it is set. These cases return without calling the base class, so its own press handling
// does not run as well.
void CHandImgButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      if (IsEnabled() && ::PtInRect(&m_rcItem, event.ptMouse)) {
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        // Only a release inside the button activates it; one outside just clears the flags, which
        // lets the user cancel by dragging away.
        if (::PtInRect(&m_rcItem, event.ptMouse)) Activate();
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      if (m_uButtonState & UISTATE_CAPTURED) {
        // Leaving the button drops the pushed look but keeps the capture, so moving back in shows
        // it pushed again.
        if (::PtInRect(&m_rcItem, event.ptMouse)) m_uButtonState |= UISTATE_PUSHED;
        else m_uButtonState &= ~UISTATE_PUSHED;
        Invalidate();
      }
      return;
    default:
      break;
  }
  HandleHover(*this, m_uButtonState, event);
  CButtonUI::DoEvent(event);
}

void CHandImgButtonUI::PaintStatusImage(HDC hDC) {
  // The base class paints first so that the picture lies on top of the state image.
  CButtonUI::PaintStatusImage(hDC);
  DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, m_sHandImage, nullptr);
}

bool CHandImgButtonUI::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                       LPCTSTR pStrImage, LPCTSTR pStrModify) {
  if (!pManager || !hDC || !pStrImage || !*pStrImage) return false;
  const TDrawInfo* info = pManager->GetDrawInfo(pStrImage, pStrModify);
  if (!info) return false;
  const RECT dest = PlaceDestination(rcItem, info->rcDest);
  // For a resource file the manager's parsed record is used as it is. For other names, such as a
  // full path, the text is parsed again by ParseImageString; the destination comes from the
  // manager's record in both cases.
  if (IsResourceFile(info->sImageName)) return DrawImage(hDC, pManager, rcItem, rcPaint, FromDrawInfo(*info), dest);
  return DrawImage(hDC, pManager, rcItem, rcPaint, ParseImageString(pStrImage, pStrModify), dest);
}

bool CHandImgButtonUI::IsResourceFile(LPCTSTR name) {
  if (!name || !*name || std::wcschr(name, L':')) return false;
  // The name is appended directly, so the resource path must already end in a separator. This asks
  // the file system on every call, including during paints.
  return platform::FileExists(std::wstring(CPaintManagerUI::GetResourcePath().GetData()) + name);
}

// Returns false only when there is no picture to draw; a picture lying outside the painted area
// still returns true.
bool CHandImgButtonUI::DrawImage(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                 const ImageDrawRecord& record, const RECT& rcDest) {
  if (record.name.IsEmpty() || !pManager) return false;
  const TImageInfo* image = pManager->GetImageEx(
      record.name, record.resType.IsEmpty() ? nullptr : record.resType.GetData(), record.mask, false, nullptr);
  if (!image || !image->hBitmap) return false;
  RECT source = record.source;
  // An all-zero source stands for the whole picture.
  if (source.left == 0 && source.top == 0 && source.right == 0 && source.bottom == 0) {
    source.right = image->nX;
    source.bottom = image->nY;
  }
  // Only the right and bottom are limited. A source of 0,0,300,200 on a 200 by 150 picture becomes
  // 0,0,200,150, which is then drawn into the unchanged destination.
  source.right = std::min<LONG>(source.right, image->nX);
  source.bottom = std::min<LONG>(source.bottom, image->nY);
  RECT meet{};
  // The destination has to touch both the item and the area being painted.
  if (!::IntersectRect(&meet, &rcDest, &rcItem) || !::IntersectRect(&meet, &rcDest, &rcPaint)) return true;
  // On a layered window the bitmap is drawn with alpha whatever its own flag says.
  CRenderEngine::DrawImage(hDC, image->hBitmap, rcDest, rcPaint, source, record.corner,
                           pManager->IsLayered() ? true : image->bAlpha, static_cast<BYTE>(record.fade), record.hole,
                           record.tiledX, record.tiledY);
  return true;
}

// --- picture view ----------------------------------------------------------------

LPCTSTR CHandImgSelectButtonUI::GetClass() const { return _T("HandImgSelectButton"); }

void CHandImgSelectButtonUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (IsName(pstrName, _T("handimage"))) {
    SetHandImage(pstrValue);
  } else if (IsName(pstrName, _T("cursor")) && pstrValue && *pstrValue) {
    if (int id = CursorIdForName(pstrValue)) SetCursor(static_cast<WORD>(id));
  } else {
    CButtonUI::SetAttribute(pstrName, pstrValue);
  }
}

void CHandImgSelectButtonUI::SetHandImage(LPCTSTR file) {
  m_sHandImage = file ? file : _T("");
  FitImage();
  Invalidate();
}

// Records the picture's size and resets the source window to the view's size at the picture's
// top-left corner, so any earlier pan is lost.
void CHandImgSelectButtonUI::FitImage() {
  if (!m_pManager || m_sHandImage.IsEmpty()) return;
  const TImageInfo* image = m_pManager->GetImageEx(m_sHandImage, nullptr, 0, false, nullptr);
  if (!image) return;
  m_nPictureWidth = image->nX;
  m_nPictureHeight = image->nY;
  // Before the first layout the control has only its skin size.
  int width = GetWidth() > 0 ? GetWidth() : GetFixedWidth();
  int height = GetHeight() > 0 ? GetHeight() : GetFixedHeight();
  m_rcSource = RECT{0, 0, width, height};
  // One side that is too small is enough to need a window. A 400 by 300 picture in a 200 by 350
  // view gets source 0,0,200,350, and DrawImage later cuts the bottom to 300.
  if (width < m_nPictureWidth || height < m_nPictureHeight)
    m_sCurrentImage = SourceWindowDescription(m_sHandImage, m_rcSource);
  else m_sCurrentImage = m_sHandImage;
}

void CHandImgSelectButtonUI::PanImage(POINT pt) {
  const RECT before = m_rcSource;
  // Moves m_rcSource in place, using the picture size stored by FitImage.
  PanSourceWindow(m_rcSource, m_ptLast, pt, m_nPictureWidth, m_nPictureHeight);
  // Updated on every move, so each step is measured from the previous mouse position rather than
  // from the press.
  m_ptLast = pt;
  // The description is rebuilt only when the window really moved.
  if (!::EqualRect(&before, &m_rcSource)) m_sCurrentImage = SourceWindowDescription(m_sHandImage, m_rcSource);
}

void CHandImgSelectButtonUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
      // Only a press inside an enabled view starts a pan.
      if (IsEnabled() && ::PtInRect(&m_rcItem, event.ptMouse)) {
        m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
        m_ptLast = event.ptMouse;
        m_bDragging = true;
        Invalidate();
      }
      return;
    // Unlike the clickable picture, a release here never calls Activate, so a drag does not end as
    // a click.
    case UIEVENT_BUTTONUP:
      if (m_uButtonState & UISTATE_CAPTURED) {
        m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
        Invalidate();
      }
      m_bDragging = false;
      return;
    case UIEVENT_MOUSEMOVE:
      // No position test is made, so a pan goes on while the mouse is outside the view, until the
      // button is released.
      if (m_bDragging && IsEnabled()) PanImage(event.ptMouse);
      if (m_uButtonState & UISTATE_CAPTURED) {
        if (::PtInRect(&m_rcItem, event.ptMouse)) m_uButtonState |= UISTATE_PUSHED;
        else m_uButtonState &= ~UISTATE_PUSHED;
      }
      Invalidate();
      return;
    default:
      break;
  }
  HandleHover(*this, m_uButtonState, event);
  CButtonUI::DoEvent(event);
}

void CHandImgSelectButtonUI::PaintStatusImage(HDC hDC) {
  CButtonUI::PaintStatusImage(hDC);
  DrawImageString(hDC, m_rcItem, m_rcPaint, m_sCurrentImage, nullptr);
}

bool CHandImgSelectButtonUI::DrawImageString(HDC hDC, const RECT& rcItem, const RECT& rcPaint, LPCTSTR pStrImage,
                                             LPCTSTR pStrModify) {
  if (!m_pManager || !hDC || !pStrImage || !*pStrImage) return false;
  const TDrawInfo* info = m_pManager->GetDrawInfo(pStrImage, pStrModify);
  if (!info) return false;
  const RECT dest = PlaceDestination(rcItem, info->rcDest);
  ImageDrawRecord record = FromDrawInfo(*info);
  // The source window still comes from the parsed description; only the name is replaced by the
  // file that was set.
  if (!CHandImgButtonUI::IsResourceFile(info->sImageName)) record.name = m_sHandImage;
  return CHandImgButtonUI::DrawImage(hDC, m_pManager, rcItem, rcPaint, record, dest);
}

CControlUI* CreateHandImgButtonUI() { return new (std::nothrow) CHandImgButtonUI(); }
CControlUI* CreateHandImgSelectButtonUI() { return new (std::nothrow) CHandImgSelectButtonUI(); }

}  // namespace DuiLib
