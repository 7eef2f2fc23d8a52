// Basic types of the toolkit: drawing handles, events, notifications, the
// listener interfaces and the notification message maps.
#pragma once

#include <vector>

#include "dui/UIString.h"
#include "platform/msg/messages.h"

// Drawing goes to cairo; an HDC is a cairo context, a bitmap a cairo surface
// and a font a Pango font description.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoFontDescription PangoFontDescription;
using HDC = cairo_t*;
using HBITMAP = cairo_surface_t*;
using HFONT = PangoFontDescription*;

#ifndef _T
#define _T(x) L##x
#endif
#ifndef TEXT
#define TEXT(x) L##x
#endif
#ifndef PASCAL
#define PASCAL
#endif

// Text styles of DrawText
#define DT_TOP 0x00000000
// Zero, like DT_TOP: these are the defaults when no other alignment bit is set, so they cannot be
// tested for with a bit mask.
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// Tells how an entry's handler is to be called. LoopDispatch calls DuiSig_vn entries only and
// takes DuiSig_end as the end of a table.
enum DuiSig {
  DuiSig_end = 0,
  DuiSig_lwl,
  DuiSig_vn,  // void (TNotifyUI&)
};

// The names with a double underscore are markers, not events. They bracket the groups, so order
// matters: key events lie strictly between 2 and 7, mouse events strictly between 8 and 22. A new
// key or mouse event belongs inside its bracket. Counting starts at 1, which leaves the 0 of a
// fresh TEventUI outside the list.
enum EVENTTYPE_UI {
  UIEVENT__FIRST = 1,
  UIEVENT__KEYBEGIN,
  UIEVENT_KEYDOWN,
  UIEVENT_KEYUP,
  UIEVENT_CHAR,
  UIEVENT_SYSKEY,
  UIEVENT__KEYEND,
  UIEVENT__MOUSEBEGIN,
  UIEVENT_MOUSEMOVE,
  UIEVENT_MOUSELEAVE,
  UIEVENT_MOUSEENTER,
  UIEVENT_MOUSEHOVER,
  UIEVENT_BUTTONDOWN,
  UIEVENT_BUTTONUP,
  UIEVENT_RBUTTONDOWN,
  UIEVENT_RBUTTONUP,
  UIEVENT_MBUTTONDOWN,
  UIEVENT_MBUTTONUP,
  UIEVENT_DBLCLICK,
  UIEVENT_CONTEXTMENU,
  UIEVENT_SCROLLWHEEL,
  UIEVENT__MOUSEEND,
  UIEVENT_KILLFOCUS,
  UIEVENT_SETFOCUS,
  UIEVENT_WINDOWSIZE,
  UIEVENT_SETCURSOR,
  UIEVENT_TIMER,
  UIEVENT_IME,  // committed input-method text: the host sends WM_IME_CHAR per character
  UIEVENT__LAST,
};

// Control state bits
#define UISTATE_FOCUSED 0x00000001
// Each state is a bit of its own, so states combine: focused and hot together are 0x09.
#define UISTATE_SELECTED 0x00000002
#define UISTATE_DISABLED 0x00000004
#define UISTATE_HOT 0x00000008
#define UISTATE_PUSHED 0x00000010
#define UISTATE_READONLY 0x00000020
#define UISTATE_CAPTURED 0x00000040

// Control flags
#define UIFLAG_TABSTOP 0x00000001
#define UIFLAG_SETCURSOR 0x00000002
#define UIFLAG_WANTRETURN 0x00000004

// FindControl flags
#define UIFIND_ALL 0x00000000
// These bits narrow or order a search and may be combined; UIFIND_ALL is 0 and so adds no
// condition.
#define UIFIND_VISIBLE 0x00000001
#define UIFIND_ENABLED 0x00000002
#define UIFIND_HITTEST 0x00000004
#define UIFIND_UPDATETEST 0x00000008
#define UIFIND_TOP_FIRST 0x00000010
// The top bit makes this an unsigned constant, so flags belong in a UINT rather than an int.
#define UIFIND_ME_FIRST 0x80000000

// Notification types
#define DUI_MSGTYPE_MENU (_T("menu"))
#define DUI_MSGTYPE_LINK (_T("link"))
#define DUI_MSGTYPE_TIMER (_T("timer"))
#define DUI_MSGTYPE_CLICK (_T("click"))
#define DUI_MSGTYPE_DBCLICK (_T("dbclick"))
#define DUI_MSGTYPE_RETURN (_T("return"))
#define DUI_MSGTYPE_SCROLL (_T("scroll"))
#define DUI_MSGTYPE_DROPDOWN (_T("dropdown"))
#define DUI_MSGTYPE_SETFOCUS (_T("setfocus"))
#define DUI_MSGTYPE_KILLFOCUS (_T("killfocus"))
#define DUI_MSGTYPE_ITEMCLICK (_T("itemclick"))
#define DUI_MSGTYPE_ITEMRCLICK (_T("itemrclick"))
#define DUI_MSGTYPE_TABSELECT (_T("tabselect"))
#define DUI_MSGTYPE_ITEMSELECT (_T("itemselect"))
#define DUI_MSGTYPE_ITEMEXPAND (_T("itemexpand"))
#define DUI_MSGTYPE_WINDOWINIT (_T("windowinit"))
#define DUI_MSGTYPE_WINDOWSIZE (_T("windowsize"))
#define DUI_MSGTYPE_BUTTONDOWN (_T("buttondown"))
#define DUI_MSGTYPE_MOUSEENTER (_T("mouseenter"))
#define DUI_MSGTYPE_MOUSELEAVE (_T("mouseleave"))
#define DUI_MSGTYPE_TEXTCHANGED (_T("textchanged"))
#define DUI_MSGTYPE_HEADERCLICK (_T("headerclick"))
#define DUI_MSGTYPE_ITEMDBCLICK (_T("itemdbclick"))
#define DUI_MSGTYPE_SHOWACTIVEX (_T("showactivex"))
#define DUI_MSGTYPE_ITEMCOLLAPSE (_T("itemcollapse"))
#define DUI_MSGTYPE_ITEMACTIVATE (_T("itemactivate"))
#define DUI_MSGTYPE_VALUECHANGED (_T("valuechanged"))
#define DUI_MSGTYPE_MOVEVALUECHANGED (_T("movevaluechanged"))
#define DUI_MSGTYPE_SELECTCHANGED (_T("selectchanged"))
#define DUI_MSGTYPE_COLORCHANGED (_T("colorchanged"))

struct TEventUI {
  int Type = 0;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  TCHAR chKey = 0;
  WORD wKeyState = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Passed by reference through the whole dispatch, so whatever one handler changes is seen by the
// code that runs after it. The type and the sender's name select the handler; sVirtualWnd selects
// which pumps are asked first.
struct TNotifyUI {
  CDuiString sType;
  CDuiString sVirtualWnd;
  CControlUI* pSender = nullptr;
  DWORD dwTimestamp = 0;
  POINT ptMouse{0, 0};
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

class INotifyUI {
 public:
  virtual ~INotifyUI() = default;
  virtual void Notify(TNotifyUI& msg) = 0;
};

class IMessageFilterUI {
 public:
  virtual ~IMessageFilterUI() = default;
  // The result travels in two parts: the return value, and bHandled, through which the filter
  // reports back to its caller.
  virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

class IQueryControlText {
 public:
  virtual ~IQueryControlText() = default;
  virtual LPCTSTR QueryControlText(LPCTSTR lpstrId, LPCTSTR lpstrType) = 0;
};

// A small pointer array, as toolkit users know it.
class CStdPtrArray {
 public:
  // The argument is accepted but ignored; the array starts empty whatever number is given.
  explicit CStdPtrArray(int = 0) {}
  // Drops the pointers only. The array does not own what they point to, so the objects must be
  // deleted elsewhere.
  void Empty() { items_.clear(); }
  // Growing fills the new places with null, and a negative size counts as 0.
  void Resize(int size) { items_.resize(static_cast<size_t>(size < 0 ? 0 : size), nullptr); }
  bool IsEmpty() const { return items_.empty(); }
  int Find(LPVOID item) const;
  bool Add(LPVOID item) {
    items_.push_back(item);
    return true;
  }
  bool SetAt(int index, LPVOID item);
  bool InsertAt(int index, LPVOID item);
  bool Remove(int index, int count = 1);
  int GetSize() const { return static_cast<int>(items_.size()); }
  // The pointer is into the vector's own storage, so adding, inserting or resizing can leave it
  // dangling.
  LPVOID* GetData() { return items_.data(); }
  LPVOID GetAt(int index) const {
    // An index out of range gives null, which looks the same as a stored null; compare with
    // GetSize where the difference matters.
    return index >= 0 && index < GetSize() ? items_[static_cast<size_t>(index)] : nullptr;
  }
  LPVOID operator[](int index) const { return GetAt(index); }

 private:
  std::vector<LPVOID> items_;
};

// A resource named by text or by number.
class STRINGorID {
 public:
  // Both constructors convert implicitly, so a parameter of this type takes a text or a UINT
  // directly. The text is not copied and must outlive this object.
  STRINGorID(LPCTSTR text) : m_lpstr(text) {}
  STRINGorID(UINT id) : m_lpstr(nullptr), m_id(id) {}
  LPCTSTR m_lpstr;
  UINT m_id = 0;
};

// Notification message maps: a static table per class, chained to the base
// class's table, consulted by CNotifyPump.
// An entry calls its handler through a function made for that handler, which
// turns the pump back into the handler's own class first: a handler of a
// class whose pump is not its first base is called on the right object.
class CNotifyPump;
using DUI_PMSG = void (*)(CNotifyPump* pump, TNotifyUI& msg);

// Picks the handler's own overload (a class may have a plain one of that name too).
template <class C>
constexpr auto DuiHandler(void (C::*fn)(TNotifyUI&)) {
  // The parameter type does the work: taking the address of an overloaded member against it
  // selects the overload with a TNotifyUI& parameter.
  return fn;
}
// Declared without a body, so anything but a member function of the handler form fails to compile
// instead of being called wrongly.
template <class F>
struct DuiHandlerClass;
// Takes the class out of the member pointer's type. For an inherited handler this is the class
// that declares it, not the one whose table lists it.
template <class C>
struct DuiHandlerClass<void (C::*)(TNotifyUI&)> {
  using type = C;
};
// The handler is a template argument, so each one gets its own plain function and a table entry
// needs just an ordinary function pointer. The static_cast adjusts the address where the pump is
// not at the start of the object. It checks nothing at run time, so the pump must really be part
// of an object of that class.
template <auto Fn>
void DuiCallHandler(CNotifyPump* pump, TNotifyUI& msg) {
  (static_cast<typename DuiHandlerClass<decltype(Fn)>::type*>(pump)->*Fn)(msg);
}

struct DUI_MSGMAP_ENTRY {
  CDuiString sMsgType;
  // Empty means the entry applies to every sender.
  CDuiString sCtrlName;
  UINT nSig;
  DUI_PMSG pfn;
};

struct DUI_MSGMAP {
  // A function rather than a pointer to the table; it returns null at the root class, which ends
  // the walk in LoopDispatch.
  const DUI_MSGMAP* (*pfnGetBaseMap)();
  const DUI_MSGMAP_ENTRY* lpEntries;
};

// Leaves the access at protected, so members declared after it need their own access specifier.
// GetMessageMap is virtual, which lets code in CNotifyPump start from the table of the object's
// real class.
#define DUI_DECLARE_MESSAGE_MAP()                          \
 private:                                                  \
  static const DuiLib::DUI_MSGMAP_ENTRY _messageEntries[]; \
                                                           \
 protected:                                                \
  static const DuiLib::DUI_MSGMAP messageMap;              \
  static const DuiLib::DUI_MSGMAP* _GetBaseMessageMap();   \
  virtual const DuiLib::DUI_MSGMAP* GetMessageMap() const;

// For the root of a chain: its base table is null. The macro leaves the entry array open, so only
// entries may follow until DUI_END_MESSAGE_MAP closes it.
#define DUI_BASE_BEGIN_MESSAGE_MAP(theClass)                                                                      \
  const DuiLib::DUI_MSGMAP* theClass::_GetBaseMessageMap() { return nullptr; }                                    \
  const DuiLib::DUI_MSGMAP* theClass::GetMessageMap() const { return &theClass::messageMap; }                     \
  const DuiLib::DUI_MSGMAP theClass::messageMap = {&theClass::_GetBaseMessageMap, &theClass::_messageEntries[0]}; \
  const DuiLib::DUI_MSGMAP_ENTRY theClass::_messageEntries[] = {
// Links to baseClass::messageMap, so baseClass must have a map of its own or inherit one. Naming a
// class further up skips the handlers of those in between.
#define DUI_BEGIN_MESSAGE_MAP(theClass, baseClass)                                                                \
  const DuiLib::DUI_MSGMAP* theClass::_GetBaseMessageMap() { return &baseClass::messageMap; }                     \
  const DuiLib::DUI_MSGMAP* theClass::GetMessageMap() const { return &theClass::messageMap; }                     \
  const DuiLib::DUI_MSGMAP theClass::messageMap = {&theClass::_GetBaseMessageMap, &theClass::_messageEntries[0]}; \
  const DuiLib::DUI_MSGMAP_ENTRY theClass::_messageEntries[] = {
// Adds the closing entry that LoopDispatch stops at; without it the loop would run past the array.
#define DUI_END_MESSAGE_MAP()                     \
  { _T(""), _T(""), DuiLib::DuiSig_end, nullptr } \
  }                                               \
  ;

// Matches any sender. The search stops at the first match, so within a table an entry for one
// control must stand before this general one of the same type, or it is never reached.
#define DUI_ON_MSGTYPE(msgtype, memberFxn) \
  {msgtype, _T(""), DuiLib::DuiSig_vn, &DuiLib::DuiCallHandler<DuiLib::DuiHandler(&memberFxn)>},
// The name is compared with the sender's GetName, case included. The macro ends in a comma, so
// entries are written one after another without separators.
#define DUI_ON_MSGTYPE_CTRNAME(msgtype, ctrname, memberFxn) \
  {msgtype, ctrname, DuiLib::DuiSig_vn, &DuiLib::DuiCallHandler<DuiLib::DuiHandler(&memberFxn)>},
#define DUI_ON_CLICK_CTRNAME(ctrname, memberFxn) DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_CLICK, ctrname, memberFxn)
#define DUI_ON_SELECTCHANGED_CTRNAME(ctrname, memberFxn) \
  DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_SELECTCHANGED, ctrname, memberFxn)
#define DUI_ON_KILLFOCUS_CTRNAME(ctrname, memberFxn) DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_KILLFOCUS, ctrname, memberFxn)
#define DUI_ON_MENU_CTRNAME(ctrname, memberFxn) DUI_ON_MSGTYPE_CTRNAME(DUI_MSGTYPE_MENU, ctrname, memberFxn)

// Routes notifications through the message maps of the object and of its
// virtual windows (a notification names one through its sender's "virtualwnd").
class CNotifyPump {
 public:
  virtual ~CNotifyPump() = default;
  // Returns false and keeps the earlier pump when the name is already registered.
  bool AddVirtualWnd(CDuiString strName, CNotifyPump* pObject);
  bool RemoveVirtualWnd(CDuiString strName);
  void NotifyPump(TNotifyUI& msg);
  // Searches this object's own tables only, without virtual windows; true means a handler was
  // called.
  bool LoopDispatch(TNotifyUI& msg);

  DUI_DECLARE_MESSAGE_MAP()

 private:
  // The pumps are not owned: nothing here deletes them, so each must be removed before it is
  // destroyed. The order of registration is the order in which they are asked.
  std::vector<std::pair<CDuiString, CNotifyPump*>> m_VirtualWnds;
};

}  // namespace DuiLib
