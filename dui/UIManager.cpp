// The paint manager: the tree, names, timers, notifications and painting.
// Input handling is in UIManagerInput.cpp, resources in UIManagerRes.cpp.
#include "dui/UIManager.h"

#include <vector>

#include <cairo.h>
#include <pango/pango.h>

#include <algorithm>
#include <utility>
#include <cmath>

#include "dui/UIPixels.h"
#include "platform/msg/window.h"
#include "platform/sync/sync.h"

namespace DuiLib {
namespace {

// Window message that runs queued notifications and deletes removed controls.
constexpr UINT kMsgAsync = WM_APP + 1;
// Control timers get window timer ids from here on, clear of the window's own.
constexpr UINT_PTR kFirstControlTimer = 0x10000;

// The managers alive now, in order of construction. As a local static it is built on first use, so
// a manager created during static initialisation finds it ready. No lock guards it, so managers
// belong on one thread.
std::vector<CPaintManagerUI*>& Managers() {
  static std::vector<CPaintManagerUI*> managers;
  return managers;
}

// Makes the keys of m_mNameHash. Insertions, removals and lookups have to go through it, or a name
// in another case would miss its entry.
CDuiString Lower(const CDuiString& s) {
  CDuiString r(s);
  r.MakeLower();
  return r;
}

}  // namespace

// The manager is listed before it has a name or a window; Init supplies both.
CPaintManagerUI::CPaintManagerUI() {
  m_DefaultFontInfo = MakeFont(L"Sans", 12, false, false, false);
  Managers().push_back(this);
}

CPaintManagerUI::~CPaintManagerUI() {
  // Set before anything is deleted: from here on AddDelayedCleanup deletes at once instead of
  // queueing for a message that would not arrive.
  m_bClosing = true;
  // A window's host is destroyed before its manager (a later member); the
  // controls going below ask it for nothing then.
  m_pHost = nullptr;
  // Timers go before the controls, so no entry is left pointing at a deleted sender.
  RemoveAllTimers();
  m_mOverlayBases.clear();
  m_mOverlayDrawings.clear();
  m_aOverlayCells.clear();
  // The member is nulled before the surface is released, so controls destroyed further down cannot
  // reach a dead surface through it.
  if (m_pOverlayUnder) cairo_surface_destroy(std::exchange(m_pOverlayUnder, nullptr));
  m_aOverlayInvalid.clear();
  m_sOverlayInvalid.clear();
  // Deleting may lead back into AddDelayedCleanup, but with m_bClosing set it does not append, so
  // the loop's iterators stay valid.
  for (CControlUI* c : m_aDelayedCleanup) c->Delete();
  m_aDelayedCleanup.clear();
  if (m_pRoot) {
    CControlUI* root = m_pRoot;
    // Cleared first, so that code reached from the controls' destructors finds no tree to walk.
    m_pRoot = nullptr;
    root->Delete();
  }
  FreeFonts(false);
  if (m_DefaultFontInfo.hFont) pango_font_description_free(m_DefaultFontInfo.hFont);
  auto& managers = Managers();
  managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

// Without a window SetTimer fails and asynchronous notifications are delivered at once. A null
// pHost leaves a host given earlier through SetHost in place.
void CPaintManagerUI::Init(HWND hWnd, LPCTSTR pstrName, IPaintHostUI* pHost) {
  m_hWndPaint = hWnd;
  m_sName = pstrName;
  if (pHost) m_pHost = pHost;
}

bool CPaintManagerUI::IsUpdateNeeded() const { return m_bUpdateNeeded; }
// Only raises a flag. Layout waits for the next Paint or PaintInvalid, so many changes in a row
// cost one layout; no repaint is requested here.
void CPaintManagerUI::NeedUpdate() { m_bUpdateNeeded = true; }

// Before the client has a size this rectangle is empty and the call does nothing.
void CPaintManagerUI::Invalidate() {
  RECT rc{0, 0, m_szClient.cx, m_szClient.cy};
  Invalidate(rc);
}

namespace {

// Past this many rectangles the clip costs more than it saves.
constexpr size_t kMaxInvalidRects = 512;

// Equal rectangles count as contained, so invalidating the same area twice adds no second entry.
bool Contains(const RECT& outer, const RECT& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

// Keeps two records of the same damage: m_rcInvalid, the rectangle around it, and m_aInvalidRects,
// the separate parts that PaintInvalid clips to.
void CPaintManagerUI::Invalidate(RECT& rcItem) {
  if (IsRectEmpty(&rcItem)) return;
  if (IsRectEmpty(&m_rcInvalid)) {
    m_rcInvalid = rcItem;
  } else {
    RECT u;
    UnionRect(&u, &m_rcInvalid, &rcItem);
    m_rcInvalid = u;
  }
  bool covered = false;
  for (const RECT& r : m_aInvalidRects) covered = covered || Contains(r, rcItem);
  // Keeps nested rectangles out of the list. With (0,0,10,10) listed, adding (0,0,50,50) removes
  // it and takes its place; a later (20,20,30,30) is covered and not added.
  if (!covered) {
    std::erase_if(m_aInvalidRects, [&](const RECT& r) { return Contains(rcItem, r); });
    m_aInvalidRects.push_back(rcItem);
    // The 513th rectangle collapses the list into one. m_rcInvalid already includes rcItem at this
    // point, so no damage is lost, though more is repainted.
    if (m_aInvalidRects.size() > kMaxInvalidRects) m_aInvalidRects.assign(1, m_rcInvalid);
  }
  // The pictures kept under overlays in this area are out of date now. This and the host call also
  // run for a covered rectangle.
  DropOverlayBases(rcItem, nullptr);
  if (m_pHost) m_pHost->InvalidateRect(rcItem);
}

LPCTSTR CPaintManagerUI::GetName() const { return m_sName; }
HWND CPaintManagerUI::GetPaintWindow() const { return m_hWndPaint; }
POINT CPaintManagerUI::GetMousePos() const { return m_ptLastMousePos; }
SIZE CPaintManagerUI::GetClientSize() const { return m_szClient; }

void CPaintManagerUI::SetClientSize(int cx, int cy) {
  if (m_szClient.cx == cx && m_szClient.cy == cy) return;
  m_szClient = SIZE{cx, cy};
  // Marking the root itself makes LayoutIfNeeded place the whole tree and report the new window
  // size, instead of only looking for single controls.
  if (m_pRoot) m_pRoot->NeedUpdate();
  NeedUpdate();
}

// The stored size is unscaled and scaled on each read, so a DPI change needs no correction here;
// at 150 percent a width of 400 reads as 600. The minimum and maximum sizes work the same way.
SIZE CPaintManagerUI::GetInitSize() { return m_DPI.Scale(m_szInitWindowSize); }
void CPaintManagerUI::SetInitSize(int cx, int cy) {
  m_szInitWindowSize = SIZE{cx, cy};
  // Seeds the client size only while there is none; later calls change just the stored initial
  // size.
  if (m_szClient.cx == 0 && m_szClient.cy == 0) m_szClient = m_DPI.Scale(m_szInitWindowSize);
}
// Returns the member itself, so a caller holding the reference sees and can make changes in place.
RECT& CPaintManagerUI::GetSizeBox() { return m_rcSizeBox; }
void CPaintManagerUI::SetSizeBox(RECT& rcSizeBox) { m_rcSizeBox = rcSizeBox; }
RECT& CPaintManagerUI::GetCaptionRect() { return m_rcCaption; }
void CPaintManagerUI::SetCaptionRect(RECT& rcCaption) { m_rcCaption = rcCaption; }
SIZE CPaintManagerUI::GetRoundCorner() const { return m_szRoundCorner; }
void CPaintManagerUI::SetRoundCorner(int cx, int cy) { m_szRoundCorner = SIZE{cx, cy}; }
SIZE CPaintManagerUI::GetMinInfo() const { return m_DPI.Scale(m_szMinWindow); }
void CPaintManagerUI::SetMinInfo(int cx, int cy) {
  m_szMinWindow = SIZE{cx, cy};
  // The host gets the scaled size, as GetMinInfo returns it. With no host attached the value is
  // only stored.
  if (m_pHost) m_pHost->SetMinClientSize(GetMinInfo().cx, GetMinInfo().cy);
}
SIZE CPaintManagerUI::GetMaxInfo() const { return m_DPI.Scale(m_szMaxWindow); }
void CPaintManagerUI::SetMaxInfo(int cx, int cy) { m_szMaxWindow = SIZE{cx, cy}; }
BYTE CPaintManagerUI::GetOpacity() const { return m_nOpacity; }
void CPaintManagerUI::SetOpacity(BYTE nOpacity) { m_nOpacity = nOpacity; }
bool CPaintManagerUI::IsLayered() { return m_bLayered; }
void CPaintManagerUI::SetLayered(bool bLayered) { m_bLayered = bLayered; }

// ---- the tree ----

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
  // Focus is given up while the old tree is still attached and its controls still exist.
  SetFocus(nullptr);
  m_pEventKey = m_pEventHover = m_pEventClick = nullptr;
  if (m_pRoot) {
    m_aPostPaintControls.clear();
    // This has to come before InitControls: it takes the old names out of the map, and
    // RegisterName would not replace an entry that is still there. Deletion is delayed because the
    // call may come from a handler inside the old tree.
    AddDelayedCleanup(m_pRoot);
  }
  m_pRoot = pControl;
  m_bUpdateNeeded = true;
  // A new root gets its own window-init notification after its first layout.
  m_bFirstLayout = true;
  return InitControls(pControl);
}

// Also serves subtrees added later. Without pParent the control keeps the parent it has. The
// manager is set on the controls before their names are registered.
bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
  if (!pControl) return false;
  pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
  pControl->FindControl(RegisterName, this, UIFIND_ALL);
  return true;
}

// A FindControl callback. Returning null, whether or not a name was registered, keeps the walk
// going to the end.
CControlUI* CPaintManagerUI::RegisterName(CControlUI* pThis, LPVOID pData) {
  auto* pm = static_cast<CPaintManagerUI*>(pData);
  CDuiString name = pThis->GetName();
  if (name.IsEmpty()) return nullptr;
  pm->m_mNameHash.emplace(Lower(name), pThis);  // the first of a name stays
  return nullptr;
}

// Call it after the control has taken its new name, since that is read from the control. If two
// controls are called "ok" and the second is renamed, the entry stays because it points to the
// first.
void CPaintManagerUI::RenameControl(CControlUI* pControl, const CDuiString& oldName) {
  if (!oldName.IsEmpty()) {
    auto it = m_mNameHash.find(Lower(oldName));
    if (it != m_mNameHash.end() && it->second == pControl) m_mNameHash.erase(it);
  }
  CDuiString name = pControl->GetName();
  if (!name.IsEmpty()) m_mNameHash.emplace(Lower(name), pControl);
}

// Clears the manager's references to this one control, not to its children; AddDelayedCleanup
// calls it for each control of a subtree. The control must still be alive, as its name is read
// here.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
  if (!pControl) return;
  if (pControl == m_pEventKey) m_pEventKey = nullptr;
  if (pControl == m_pEventHover) m_pEventHover = nullptr;
  if (pControl == m_pEventClick) m_pEventClick = nullptr;
  if (pControl == m_pFocus) m_pFocus = nullptr;
  if (pControl == m_pPopup) m_pPopup = nullptr;
  if (pControl == m_pLastToolTip) HideToolTip();
  KillTimer(pControl);
  CDuiString name = pControl->GetName();
  if (!name.IsEmpty()) {
    auto it = m_mNameHash.find(Lower(name));
    // With duplicate names the entry may belong to another control and then has to stay.
    if (it != m_mNameHash.end() && it->second == pControl) m_mNameHash.erase(it);
  }
  // The control's group is not looked up by name, so each group is searched. A group left empty
  // keeps its entry.
  for (auto& [group, members] : m_mOptionGroup) {
    int i = members->Find(pControl);
    if (i >= 0) members->Remove(i);
  }
  RemovePostPaint(pControl);
  DropOverlayBase(pControl);
}

// Gathers the controls first so that AddDelayedCleanup can work on them after the walk has ended.
static CControlUI* CollectAll(CControlUI* pThis, LPVOID pData) {
  static_cast<std::vector<CControlUI*>*>(pData)->push_back(pThis);
  return nullptr;
}

// Takes over the control: the caller must not delete it and should not use it afterwards.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
  if (!pControl) return;
  // Out of the tree at once; deleted once the current message is done.
  std::vector<CControlUI*> all;
  pControl->FindControl(CollectAll, &all, UIFIND_ALL);
  for (CControlUI* c : all) ReapObjects(c);
  // Drops the parent but keeps the manager set.
  pControl->SetManager(this, nullptr, false);
  // While the window goes away nothing runs later: delete now.
  if (m_bClosing) {
    pControl->Delete();
    return;
  }
  m_aDelayedCleanup.push_back(pControl);
  // Without a window the control stays in the list; the destructor deletes what is still waiting.
  if (m_hWndPaint) PostMessageW(m_hWndPaint, kMsgAsync, 0, 0);
}

bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  // The lookup creates a missing group with a null pointer, which the next line fills.
  auto& group = m_mOptionGroup[CDuiString(pStrGroupName)];
  if (!group) group = std::make_unique<CStdPtrArray>();
  if (group->Find(pControl) >= 0) return false;
  group->Add(pControl);
  return true;
}

CStdPtrArray* CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName) {
  // Uses find rather than the subscript, so asking for an unknown group does not create one. The
  // manager owns the returned array.
  auto it = m_mOptionGroup.find(CDuiString(pStrGroupName));
  return it == m_mOptionGroup.end() ? nullptr : it->second.get();
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
  CStdPtrArray* group = GetOptionGroup(pStrGroupName);
  if (!group) return;
  int i = group->Find(pControl);
  if (i >= 0) group->Remove(i);
}

void CPaintManagerUI::RemoveAllOptionGroups() { m_mOptionGroup.clear(); }

CControlUI* CPaintManagerUI::GetRoot() const { return m_pRoot; }

// The flags limit the search to visible controls that take part in hit tests, with the topmost
// first where several overlap.
CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
  if (!m_pRoot) return nullptr;
  return m_pRoot->FindControl(FindControlFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// Answers from the name map without walking the tree. Case is ignored, and of several controls
// with one name the first registered is found.
CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
  if (!pstrName || !*pstrName) return nullptr;
  auto it = m_mNameHash.find(Lower(CDuiString(pstrName)));
  return it == m_mNameHash.end() ? nullptr : it->second;
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
  if (!pParent) pParent = m_pRoot;
  if (!pParent) return nullptr;
  return pParent->FindControl(FindControlFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

// Walks the subtree instead of using the name map, so it can find a control whose name is also
// used elsewhere: two panels may each have their own "ok".
CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
  if (!pParent) pParent = m_pRoot;
  if (!pParent || !pstrName || !*pstrName) return nullptr;
  return pParent->FindControl(FindControlFromName, const_cast<LPTSTR>(pstrName), UIFIND_ALL);
}

// The callback collects each match into m_aFoundControls, and iIndex then picks one in walk order.
// This replaces the result of an earlier class search.
CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex) {
  if (!pParent) pParent = m_pRoot;
  if (!pParent) return nullptr;
  m_aFoundControls.Empty();
  pParent->FindControl(FindControlsFromClass, const_cast<LPTSTR>(pstrClass), UIFIND_ALL);
  return static_cast<CControlUI*>(m_aFoundControls.GetAt(iIndex));
}

// The result is a member that the next class search empties, so a caller who searches again has to
// copy it first.
CStdPtrArray* CPaintManagerUI::FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass) {
  if (!pParent) pParent = m_pRoot;
  m_aFoundControls.Empty();
  if (pParent) pParent->FindControl(FindControlsFromClass, const_cast<LPTSTR>(pstrClass), UIFIND_ALL);
  return &m_aFoundControls;
}

CControlUI* CPaintManagerUI::FindControlFromPoint(CControlUI* pThis, LPVOID pData) {
  // PtInRect leaves out the right and bottom edges, so a point on the border between two adjoining
  // controls hits only one.
  return PtInRect(&pThis->GetPos(), *static_cast<POINT*>(pData)) ? pThis : nullptr;
}

CControlUI* CPaintManagerUI::FindControlFromName(CControlUI* pThis, LPVOID pData) {
  CDuiString name = pThis->GetName();
  if (name.IsEmpty()) return nullptr;
  return name.CompareNoCase(static_cast<LPCTSTR>(pData)) == 0 ? pThis : nullptr;
}

CControlUI* CPaintManagerUI::FindControlsFromClass(CControlUI* pThis, LPVOID pData) {
  // Class names are compared with case, unlike control names.
  if (std::wcscmp(pThis->GetClass(), static_cast<LPCTSTR>(pData)) == 0) {
    // pData already carries the class name, so the result array is reached through the control's
    // manager.
    pThis->GetManager()->m_aFoundControls.Add(pThis);
  }
  return nullptr;
}

// Records the control and also returns it, unlike the collecting callbacks that return null.
// LayoutIfNeeded reads the vector and ignores what FindControl returns.
CControlUI* CPaintManagerUI::FindControlFromUpdate(CControlUI* pThis, LPVOID pData) {
  if (!pThis->IsUpdateNeeded()) return nullptr;
  static_cast<std::vector<CControlUI*>*>(pData)->push_back(pThis);
  return pThis;
}

// ---- timers ----

bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
  if (!pControl || !m_hWndPaint) return false;
  for (TimerInfo& t : m_aTimers) {
    if (t.pSender == pControl && t.nLocalID == nTimerID) {
      // Setting it again restarts the period.
      return ::SetTimer(m_hWndPaint, t.uWinTimer, uElapse, nullptr) != 0;
    }
  }
  // Two controls may both use timer 1, so each pair of control and local id gets its own window
  // timer: the first is 0x10000 + 0x1000 = 0x11000, the next 0x11001. Ids are not handed out again
  // after a kill, so a late message for a killed timer matches no entry.
  UINT_PTR id = kFirstControlTimer + m_uTimerID++;
  if (!::SetTimer(m_hWndPaint, id, uElapse, nullptr)) return false;
  // Recorded only once the window timer runs, so a failed start leaves no entry.
  m_aTimers.push_back(TimerInfo{pControl, nTimerID, id, false});
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
  for (auto it = m_aTimers.begin(); it != m_aTimers.end(); ++it) {
    if (it->pSender == pControl && it->nLocalID == nTimerID) {
      if (m_hWndPaint) ::KillTimer(m_hWndPaint, it->uWinTimer);
      m_aTimers.erase(it);
      return true;
    }
  }
  return false;
}

// Stops the timers of one control whatever their ids. ReapObjects relies on it so that no timer
// event reaches a removed control.
void CPaintManagerUI::KillTimer(CControlUI* pControl) {
  for (auto it = m_aTimers.begin(); it != m_aTimers.end();) {
    if (it->pSender == pControl) {
      if (m_hWndPaint) ::KillTimer(m_hWndPaint, it->uWinTimer);
      // Erasing invalidates the iterator, so the loop continues from the one erase returns.
      it = m_aTimers.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::RemoveAllTimers() {
  for (TimerInfo& t : m_aTimers) {
    if (m_hWndPaint) ::KillTimer(m_hWndPaint, t.uWinTimer);
  }
  m_aTimers.clear();
}

// Turns the window's timer id back into the control and its local id, which travels in wParam. An
// id without an entry is ignored.
void CPaintManagerUI::SendTimerEvent(UINT_PTR uWinTimer) {
  for (const TimerInfo& t : m_aTimers) {
    if (t.uWinTimer != uWinTimer) continue;
    TEventUI event;
    event.Type = UIEVENT_TIMER;
    event.pSender = t.pSender;
    event.dwTimestamp = GetTickCount();
    event.ptMouse = m_ptLastMousePos;
    event.wParam = t.nLocalID;
    // The handler may kill or add timers: t is not used after this call.
    t.pSender->Event(event);
    return;
  }
}

// ---- notifications ----

bool CPaintManagerUI::AddNotifier(INotifyUI* pNotifier) {
  // A second registration is refused, so one notifier is not called twice for a message. Only the
  // pointer is kept, so it has to be removed before the notifier is destroyed.
  if (std::find(m_aNotifiers.begin(), m_aNotifiers.end(), pNotifier) != m_aNotifiers.end()) return false;
  m_aNotifiers.push_back(pNotifier);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* pNotifier) {
  auto it = std::find(m_aNotifiers.begin(), m_aNotifiers.end(), pNotifier);
  if (it == m_aNotifiers.end()) return false;
  m_aNotifiers.erase(it);
  return true;
}

// Stamps the message with the last mouse position and the time, then queues or delivers it. The
// stamp is taken when sending, so a queued message keeps the moment of its cause.
void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool bAsync) {
  Msg.ptMouse = m_ptLastMousePos;
  Msg.dwTimestamp = GetTickCount();
  if (m_bUsedVirtualWnd && Msg.pSender) Msg.sVirtualWnd = Msg.pSender->GetVirtualWnd();
  // A copy is queued, so the caller's Msg may go out of scope. With no window there is nothing to
  // post to, and the message is delivered at once even when bAsync is set.
  if (bAsync && m_hWndPaint) {
    m_aAsyncNotify.push_back(Msg);
    PostMessageW(m_hWndPaint, kMsgAsync, 0, 0);
    return;
  }
  // A notifier may add or remove notifiers while it runs.
  for (size_t i = 0; i < m_aNotifiers.size(); ++i) m_aNotifiers[i]->Notify(Msg);
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam, LPARAM lParam, bool bAsync) {
  TNotifyUI msg;
  msg.pSender = pControl;
  msg.sType = pstrMessage;
  msg.wParam = wParam;
  msg.lParam = lParam;
  SendNotify(msg, bAsync);
}

// The same rules hold for both filter lists: each filter is listed once, and it must be removed
// before it is destroyed.
bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* pFilter) {
  if (std::find(m_aPreMessageFilters.begin(), m_aPreMessageFilters.end(), pFilter) != m_aPreMessageFilters.end())
    return false;
  m_aPreMessageFilters.push_back(pFilter);
  return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* pFilter) {
  auto it = std::find(m_aPreMessageFilters.begin(), m_aPreMessageFilters.end(), pFilter);
  if (it == m_aPreMessageFilters.end()) return false;
  m_aPreMessageFilters.erase(it);
  return true;
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* pFilter) {
  if (std::find(m_aMessageFilters.begin(), m_aMessageFilters.end(), pFilter) != m_aMessageFilters.end()) return false;
  m_aMessageFilters.push_back(pFilter);
  return true;
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* pFilter) {
  auto it = std::find(m_aMessageFilters.begin(), m_aMessageFilters.end(), pFilter);
  if (it == m_aMessageFilters.end()) return false;
  m_aMessageFilters.erase(it);
  return true;
}

// These controls draw over the finished tree, in the order they were added.
bool CPaintManagerUI::AddPostPaint(CControlUI* pControl) {
  if (std::find(m_aPostPaintControls.begin(), m_aPostPaintControls.end(), pControl) != m_aPostPaintControls.end())
    return false;
  m_aPostPaintControls.push_back(pControl);
  // Pictures kept under overlays in this area lack the extra drawing, so they are dropped.
  DropOverlayBases(pControl->GetPostPaintPos(), nullptr);
  return true;
}

bool CPaintManagerUI::RemovePostPaint(CControlUI* pControl) {
  auto it = std::find(m_aPostPaintControls.begin(), m_aPostPaintControls.end(), pControl);
  if (it == m_aPostPaintControls.end()) return false;
  m_aPostPaintControls.erase(it);
  return true;
}

void CPaintManagerUI::SetPopupControl(CControlUI* pControl) {
  m_pPopup = pControl;
  if (pControl) HideToolTip();
}

void CPaintManagerUI::UsedVirtualWnd(bool bUsed) { m_bUsedVirtualWnd = bUsed; }

// ---- layout and painting ----

void CPaintManagerUI::LayoutIfNeeded() {
  if (!m_pRoot || !m_bUpdateNeeded) return;
  // Cleared before the layout, so a NeedUpdate raised while controls are being placed survives for
  // the next paint.
  m_bUpdateNeeded = false;
  RECT client{0, 0, m_szClient.cx, m_szClient.cy};
  // With no client area there is nothing to place; SetClientSize raises the flag again once there
  // is a size.
  if (IsRectEmpty(&client)) return;
  bool resized = false;
  // A root that needs an update is placed with the full client area. Otherwise only the controls
  // that asked are placed again, at the positions they have.
  if (m_pRoot->IsUpdateNeeded()) {
    m_pRoot->SetPos(client, true);
    resized = true;
  } else {
    // Collected first and placed afterwards, so placing cannot disturb the walk.
    std::vector<CControlUI*> found;
    m_pRoot->FindControl(FindControlFromUpdate, &found, UIFIND_VISIBLE | UIFIND_ME_FIRST | UIFIND_UPDATETEST);
    for (CControlUI* c : found) {
      // A floating control is placed by its container.
      if (c->IsFloat() && c->GetParent()) {
        c->GetParent()->SetPos(c->GetParent()->GetPos(), true);
      } else {
        c->SetPos(c->GetPos(), true);
      }
    }
  }
  // Sent after placing, so handlers can read real positions. The first layout reports only the
  // initialisation, even when it also set the size.
  if (m_bFirstLayout) {
    m_bFirstLayout = false;
    SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT, 0, 0, false);
  } else if (resized) {
    SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWSIZE, 0, 0, false);
  }
}

void CPaintManagerUI::Paint(HDC hDC, const RECT& rcPaint) {
  // A handler run by the layout may ask for another paint; the inner call returns without drawing.
  if (m_bInPaint) return;
  m_bInPaint = true;
  LayoutIfNeeded();
  RefreshToolTip();
  if (m_bFocusNeeded) SetNextTabControl();
  RECT rc = rcPaint;
  cairo_save(hDC);
  // Clipping intersects with the clip already on the context, so the separate rectangles set by
  // PaintInvalid stay in force.
  cairo_rectangle(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  cairo_clip(hDC);
  // What is to be painted: the target's clip (the host's invalid region).
  cairo_region_t* region = nullptr;
  // Cairo reports an error status when the clip cannot be expressed as rectangles; then the whole
  // of rcPaint is taken instead.
  cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(hDC);
  if (clip->status == CAIRO_STATUS_SUCCESS) {
    std::vector<cairo_rectangle_int_t> boxes;
    boxes.reserve(clip->num_rectangles);
    for (int i = 0; i < clip->num_rectangles; ++i) {
      const cairo_rectangle_t& r = clip->rectangles[i];
      // Edges are rounded outwards so that partly touched pixels are included. With x 10.4 and
      // width 5.2 the right edge is 15.6, which gives pixels 10 to 16 and a width of 6.
      const int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
      boxes.push_back(
          {x0, y0, static_cast<int>(std::ceil(r.x + r.width)) - x0, static_cast<int>(std::ceil(r.y + r.height)) - y0});
    }
    region = cairo_region_create_rectangles(boxes.data(), static_cast<int>(boxes.size()));
  } else {
    const cairo_rectangle_int_t box{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
    region = cairo_region_create_rectangle(&box);
  }
  cairo_rectangle_list_destroy(clip);
  if (m_pRoot && !m_aOverlayInvalid.empty()) PaintOverlays(hDC, rc, region);
  // With nothing left in the region the walk over the tree is skipped.
  if (!cairo_region_is_empty(region)) {
    // Drops a path left over from earlier drawing, which would otherwise become part of the clip.
    cairo_new_path(hDC);
    for (int i = 0, n = cairo_region_num_rectangles(region); i < n; ++i) {
      cairo_rectangle_int_t box;
      cairo_region_get_rectangle(region, i, &box);
      cairo_rectangle(hDC, box.x, box.y, box.width, box.height);
    }
    cairo_clip(hDC);
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(region, &extents);
    // The tree gets the rectangle around the region to choose what to draw; the clip keeps the
    // drawing inside the region itself.
    const RECT tree{extents.x, extents.y, extents.x + extents.width, extents.y + extents.height};
    // The area is made transparent first. Controls are drawn with OVER, so translucent ones would
    // otherwise pile up on the previous frame.
    cairo_set_operator(hDC, CAIRO_OPERATOR_CLEAR);
    cairo_paint(hDC);
    cairo_set_operator(hDC, CAIRO_OPERATOR_OVER);
    if (m_pRoot) m_pRoot->Paint(hDC, tree, nullptr);
    // Goes by index because the vector may grow while a control draws.
    for (size_t i = 0; i < m_aPostPaintControls.size(); ++i) m_aPostPaintControls[i]->DoPostPaint(hDC, tree);
  }
  cairo_region_destroy(region);
  cairo_restore(hDC);
  // What this painting covered is no longer invalid.
  std::erase_if(m_aInvalidRects, [&](const RECT& r) { return Contains(rc, r); });
  // Built anew from what remains. A rectangle only partly inside the painted area is kept whole:
  // after painting (0,0,100,100), the entry (50,50,150,150) is still entirely invalid.
  SetRectEmpty(&m_rcInvalid);
  auto join = [&](const RECT& r) {
    RECT u;
    UnionRect(&u, &m_rcInvalid, &r);
    m_rcInvalid = IsRectEmpty(&m_rcInvalid) ? r : u;
  };
  for (const RECT& r : m_aInvalidRects) join(r);
  // Overlays still waiting for a repaint count as invalid area too.
  for (CControlUI* c : m_aOverlayInvalid) join(c->GetPos());
  m_bInPaint = false;
}

// Lays out first, because placing controls can invalidate more, and that should be painted in this
// pass.
RECT CPaintManagerUI::PaintInvalid(HDC hDC) {
  LayoutIfNeeded();
  // The list is taken over and emptied before painting, so what is invalidated during the paint
  // stays recorded for the next one. The explicit clear is needed because a moved-from vector has
  // no specified contents.
  std::vector<RECT> rects = std::move(m_aInvalidRects);
  m_aInvalidRects.clear();
  // The overlay list itself stays as it is; Paint needs it to decide whether to call
  // PaintOverlays.
  for (CControlUI* c : m_aOverlayInvalid) rects.push_back(c->GetPos());
  SetRectEmpty(&m_rcInvalid);
  const RECT client{0, 0, m_szClient.cx, m_szClient.cy};
  RECT painted{0, 0, 0, 0};
  // One walk of the controls over the rectangle around them, with the
  // drawing clipped to the rectangles themselves (as GTK clips a window's
  // drawing to what was invalidated).
  cairo_save(hDC);
  for (const RECT& r : rects) {
    RECT clipped;
    // Parts outside the window are skipped and do not enlarge the result.
    if (!IntersectRect(&clipped, &r, &client)) continue;
    cairo_rectangle(hDC, clipped.left, clipped.top, clipped.right - clipped.left, clipped.bottom - clipped.top);
    RECT u;
    UnionRect(&u, &painted, &clipped);
    painted = IsRectEmpty(&painted) ? clipped : u;
  }
  // With nothing visible no paint happens and the empty rectangle is returned.
  if (!IsRectEmpty(&painted)) {
    cairo_clip(hDC);
    // Paint gets the surrounding rectangle but reads the finer clip from the context. For
    // rectangles spanning x 0 to 20 and 80 to 100 it receives 0 to 100, yet the gap between them
    // is not redrawn.
    Paint(hDC, painted);
  }
  cairo_restore(hDC);
  return painted;
}

// Compares names with case and returns the earliest created match. A null name finds a manager
// whose name is empty.
CPaintManagerUI* CPaintManagerUI::GetPaintManager(LPCTSTR pstrName) {
  for (CPaintManagerUI* pm : Managers()) {
    if (pm->m_sName == (pstrName ? pstrName : L"")) return pm;
  }
  return nullptr;
}

// One static array serves all callers and is refilled on each call, so an earlier result changes
// with the next call.
CStdPtrArray* CPaintManagerUI::GetPaintManagers() {
  static CStdPtrArray all;
  all.Empty();
  for (CPaintManagerUI* pm : Managers()) all.Add(pm);
  return &all;
}

void CPaintManagerUI::MessageLoop() { platform::msg::RunMessageLoop(); }

// Claims no message, so a caller's own loop goes on to handle it.
bool CPaintManagerUI::TranslateMessage(const LPMSG) { return false; }

void CPaintManagerUI::Term() {}

}  // namespace DuiLib
