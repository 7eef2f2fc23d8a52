/*
 * Implements the checked edits of the pointer array and the delivery of notifications to handlers.
 * A notification that names a virtual window is first offered to the pumps registered under that
 * name; if none of them handles it, the pump's own tables are searched. Each search runs from the
 * object's most derived table towards its base and stops at the first handler that matches.
 */
#include "dui/UIDefine.h"

#include "dui/UIControl.h"

namespace DuiLib {

int CStdPtrArray::Find(LPVOID item) const {
  for (int i = 0; i < GetSize(); ++i) {
    if (items_[static_cast<size_t>(i)] == item) return i;
  }
  return -1;
}

bool CStdPtrArray::SetAt(int index, LPVOID item) {
  if (index < 0 || index >= GetSize()) return false;
  items_[static_cast<size_t>(index)] = item;
  return true;
}

bool CStdPtrArray::InsertAt(int index, LPVOID item) {
  // An index equal to the size appends; anything beyond it is refused, so the array never gets
  // gaps.
  if (index == GetSize()) return Add(item);
  if (index < 0 || index > GetSize()) return false;
  items_.insert(items_.begin() + index, item);
  return true;
}

bool CStdPtrArray::Remove(int index, int count) {
  // A range that runs past the end is refused whole, not shortened: with 3 items, Remove(2, 2)
  // changes nothing.
  if (index < 0 || count <= 0 || index + count > GetSize()) return false;
  items_.erase(items_.begin() + index, items_.begin() + index + count);
  return true;
}

DUI_BASE_BEGIN_MESSAGE_MAP(CNotifyPump)
DUI_END_MESSAGE_MAP()

bool CNotifyPump::AddVirtualWnd(CDuiString strName, CNotifyPump* pObject) {
  for (auto& [name, pump] : m_VirtualWnds) {
    // Registration compares exactly while NotifyPump ignores case, so "Main" and "main" can both
    // be registered and are then tried in order of registration.
    if (name == strName) return false;
  }
  m_VirtualWnds.emplace_back(strName, pObject);
  return true;
}

bool CNotifyPump::RemoveVirtualWnd(CDuiString strName) {
  for (auto it = m_VirtualWnds.begin(); it != m_VirtualWnds.end(); ++it) {
    if (it->first == strName) {
      m_VirtualWnds.erase(it);
      return true;
    }
  }
  return false;
}

bool CNotifyPump::LoopDispatch(TNotifyUI& msg) {
  for (const DUI_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const DUI_MSGMAP_ENTRY* e = map->lpEntries; e && e->nSig != DuiSig_end; ++e) {
      if (e->sMsgType != msg.sType) continue;
      // An empty control name matches any sender, even none; a named entry needs a sender with
      // exactly that name.
      if (!e->sCtrlName.IsEmpty() && (!msg.pSender || e->sCtrlName != msg.pSender->GetName())) continue;
      if (e->nSig == DuiSig_vn && e->pfn) {
        e->pfn(this, msg);
        return true;
      }
    }
  }
  return false;
}

void CNotifyPump::NotifyPump(TNotifyUI& msg) {
  if (!msg.sVirtualWnd.IsEmpty()) {
    for (auto& [name, pump] : m_VirtualWnds) {
      if (name.CompareNoCase(msg.sVirtualWnd) == 0) {
        // A pump that has no matching entry does not end the search; later pumps and then this
        // object still get their turn.
        if (pump->LoopDispatch(msg)) return;
      }
    }
  }
  LoopDispatch(msg);
}

}  // namespace DuiLib
