/*
 * Shows popup menus described in XML and reports the chosen entry to the owner window. The XML is
 * read into a tree of MenuItemSpec; each open level turns its part of the tree into a skin and
 * shows it in a CMenuWnd, which opens a child CMenuWnd for an item with children. Items find their
 * place in the tree through the menuindex attribute written into the skin. The root menu has a
 * special role: it holds the input grab and the pending command, and it sends WM_MENUCLICK to the
 * owner. ReadMenuEntries uses the same reader to list the top-level entries without opening a
 * window.
 */
#include "dui/UIMenu.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cwchar>
#include <set>
#include <sstream>

#include "dui/UIResourceManager.h"
#include "dui/UIWindowGtk.h"
#include "dui/UIXmlFile.h"
#include "platform/debug.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

namespace DuiLib {

// One menu level as read from the XML: its own attributes and its items.
struct MenuItemSpec {
  std::vector<std::pair<std::string, std::string>> attrs;
  // Shared and constant, so a submenu can copy one level cheaply and reuse everything below it.
  std::vector<std::shared_ptr<const MenuItemSpec>> items;
  std::string Attr(const char* name, const char* fallback = "") const {
    for (const auto& [k, v] : attrs) {
      if (k == name) return v;
    }
    return fallback;
  }
};

namespace {

constexpr UINT kReportMenuClick = WM_USER + 0x3A0;  // private to the menu window
constexpr int kDefaultItemHeight = 30;
constexpr int kDefaultMenuWidth = 180;

// Open menus, for closing them on a press elsewhere.
std::set<CMenuWnd*>& OpenMenus() {
  // Deliberately never deleted: a menu destroyed while the program's static objects are torn down
  // can still erase itself from the set.
  static auto* s = new std::set<CMenuWnd*>;
  return *s;
}

// Recurses through the MenuElement children only; elements with other names are ignored.
std::shared_ptr<MenuItemSpec> ReadLevel(const pugi::xml_node& node) {
  auto spec = std::make_shared<MenuItemSpec>();
  for (const pugi::xml_attribute& a : node.attributes()) spec->attrs.emplace_back(a.name(), a.value());
  for (const pugi::xml_node& child : node.children("MenuElement")) spec->items.push_back(ReadLevel(child));
  return spec;
}

// Accepts either XML text or a file name and returns null on failure. Text counts as XML only when
// its very first character is '<'; otherwise it is looked up in the resource manager's map, then
// resolved against the resource folder.
std::shared_ptr<const MenuItemSpec> LoadMenu(const STRINGorID& xml) {
  pugi::xml_document doc;
  pugi::xml_parse_result ok;
  std::wstring text = xml.m_lpstr ? xml.m_lpstr : L"";
  if (!text.empty() && text[0] == L'<') {
    ok = doc.load_string(platform::ToUtf8(text).c_str());
  } else {
    if (LPCTSTR mapped = CResourceManager::GetInstance()->GetXmlPath(text.c_str())) text = mapped;
    std::string path = platform::NativePath(CPaintManagerUI::GetResourceFile(text.c_str()).GetData());
    ok = LoadXmlFile(doc, path);
  }
  if (!ok) {
    OutputDebugStringW((L"menu: cannot read " + text + L"\n").c_str());
    return nullptr;
  }
  // A Menu inside a Window is preferred, and a Menu at the top of the document is the second
  // choice.
  pugi::xml_node menu = doc.child("Window").child("Menu");
  if (!menu) menu = doc.child("Menu");
  if (!menu) return nullptr;
  return ReadLevel(menu);
}

// A missing, non-numeric, zero or negative height gives the default of 30.
int ItemHeight(const MenuItemSpec& item) {
  int h = std::atoi(item.Attr("height").c_str());
  return h > 0 ? h : kDefaultItemHeight;
}

// The skin of one level: the menu's attributes on a vertical layout, one
// MenuElement per item, with a plain look where the XML gives none.
std::wstring LevelSkin(const MenuItemSpec& level, SIZE* size) {
  int width = std::atoi(level.Attr("width").c_str());
  if (width <= 0) width = kDefaultMenuWidth;
  // Starts at 2 for the inset of 1 at top and bottom. Three items of default height make 2 + 3 *
  // 30 = 92, so the window size is "180,92" with the default width.
  int height = 2;
  pugi::xml_document doc;
  pugi::xml_node window = doc.append_child("Window");
  pugi::xml_node layout = window.append_child("VerticalLayout");
  layout.append_attribute("bkcolor") = "#FF2A2D34";
  layout.append_attribute("bordercolor") = "#FF4A4F5A";
  layout.append_attribute("bordersize") = "1";
  layout.append_attribute("inset") = "1,1,1,1";
  for (const auto& [k, v] : level.attrs) {
    // These two size the window and are not passed on to the layout.
    if (k == "width" || k == "height") continue;
    // Overwrites a default in place, so the XML wins and no attribute appears twice.
    if (pugi::xml_attribute a = layout.attribute(k.c_str())) a.set_value(v.c_str());
    else layout.append_attribute(k.c_str()) = v.c_str();
  }
  int index = 0;
  for (const auto& item : level.items) {
    pugi::xml_node e = layout.append_child("MenuElement");
    e.append_attribute("textcolor") = "#FFE6E8EC";
    e.append_attribute("hotbkcolor") = "#FF3D6FB4";
    e.append_attribute("align") = "left";
    e.append_attribute("textpadding") = "12,0,12,0";
    for (const auto& [k, v] : item->attrs) {
      if (pugi::xml_attribute a = e.attribute(k.c_str())) a.set_value(v.c_str());
      else e.append_attribute(k.c_str()) = v.c_str();
    }
    int h = ItemHeight(*item);
    // Writes back the height that was added up, so the layout agrees with the window size even
    // when the XML value was unusable.
    if (pugi::xml_attribute a = e.attribute("height")) a.set_value(h);
    else e.append_attribute("height") = h;
    // The index is the item's position in level.items, which OpenSubMenu and Notify use to get
    // back from a control to its spec.
    e.append_attribute("menuindex") = index++;
    height += h;
  }
  window.prepend_attribute("size") = (std::to_string(width) + "," + std::to_string(height)).c_str();
  *size = SIZE{width, height};
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return platform::FromUtf8(out.str());
}

// n counts characters and must be at least 1. wcsncpy leaves no terminator when it fills the
// buffer, so the last place is set by hand: a buffer of 256 holds up to 255 characters of text.
void Copy(TCHAR* dst, size_t n, const CDuiString& s) {
  std::wcsncpy(dst, s.GetData(), n - 1);
  dst[n - 1] = 0;
}

// Right and bottom are outside the rectangle, so touching windows never both claim a point.
bool PointIn(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A press anywhere but on an open menu closes the menus.
void OnPress(HWND, POINT screen) {
  if (OpenMenus().empty()) return;
  for (CMenuWnd* m : OpenMenus()) {
    RECT r{};
    if (::GetWindowRect(m->GetHWND(), &r) && PointIn(r, screen)) return;
  }
  // Closing menus changes the set, so the loop runs over a copy. The membership test skips menus
  // that went away together with one closed earlier in the loop.
  std::vector<CMenuWnd*> open(OpenMenus().begin(), OpenMenus().end());
  for (CMenuWnd* m : open) {
    if (OpenMenus().count(m)) m->CloseMenu();
  }
}

}  // namespace

LPVOID CMenuElementUI::GetInterface(LPCTSTR pstrName) {
  if (std::wcscmp(pstrName, L"MenuElement") == 0) return this;
  return CButtonUI::GetInterface(pstrName);
}

void CMenuElementUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (std::wcscmp(pstrName, L"checked") == 0) {
    m_bChecked = std::wcscmp(pstrValue, L"true") == 0;
  } else if (std::wcscmp(pstrName, L"menuindex") == 0) {
    m_nIndex = static_cast<int>(std::wcstol(pstrValue, nullptr, 10));
  } else {
    CButtonUI::SetAttribute(pstrName, pstrValue);
  }
}

void CMenuElementUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_MOUSEENTER && GetManager()) {
    // The window's user data is read as a CWindowWnd, and the dynamic cast makes sure that the
    // host is a menu before it is asked for a submenu.
    auto* wnd = static_cast<CWindowWnd*>(platform::msg::GetUserData(GetManager()->GetPaintWindow()));
    if (auto* menu = dynamic_cast<CMenuWnd*>(wnd)) menu->OpenSubMenu(m_nIndex);
  }
  CButtonUI::DoEvent(event);
}

CMenuWnd::CMenuWnd() { m_bPopupHost = true; }

CMenuWnd::~CMenuWnd() {
  // The submenu goes first, while its parent is still whole, because it holds plain pointers to
  // its parent and root.
  m_pSub.reset();
  OpenMenus().erase(this);
  // Done in this destructor, so that a call to OnFinalMessage it triggers still reaches this
  // class's override.
  if (m_hWnd) DestroyWindow(m_hWnd);
}

// An object comes back even when the XML could not be read or has no items; IsOpen tells whether a
// window was made.
CMenuWnd* CMenuWnd::CreateMenu(CMenuElementUI* pOwner, STRINGorID xml, POINT point, CPaintManagerUI* pMainPaintManager,
                               void* pMenuCheckInfo, DWORD dwAlignment) {
  auto* menu = new CMenuWnd;
  menu->Init(pOwner, xml, point, pMainPaintManager, pMenuCheckInfo, dwAlignment);
  return menu;
}

void CMenuWnd::Init(CMenuElementUI*, STRINGorID xml, POINT point, CPaintManagerUI* pMainPaintManager, void*,
                    DWORD dwAlignment) {
  std::shared_ptr<const MenuItemSpec> level = LoadMenu(xml);
  if (!level || level->items.empty()) return;
  // Null for root and parent marks this menu as the root of its tree.
  Open(level, point, dwAlignment, pMainPaintManager ? pMainPaintManager->GetPaintWindow() : nullptr, nullptr, nullptr);
}

void CMenuWnd::Open(std::shared_ptr<const MenuItemSpec> level, POINT point, DWORD alignment, HWND owner, CMenuWnd* root,
                    CMenuWnd* parent) {
  if (m_hWnd) CloseMenu();
  m_level = std::move(level);
  m_hOwner = owner;
  m_pRoot = root;
  m_pParent = parent;
  SIZE size{};
  // The skin also yields the window size, so it is built before Create.
  m_sSkin = LevelSkin(*m_level, &size);
  // A submenu window belongs to its parent's window, which ties its lifetime to the parent.
  HWND parent_hwnd = parent ? parent->GetHWND() : owner;
  if (!Create(parent_hwnd, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, point.x, point.y, size.cx, size.cy)) {
    return;
  }
  // Placement uses the size the window really got, which need not equal the one requested.
  RECT rc{};
  ::GetWindowRect(m_hWnd, &rc);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // With right alignment the point is the menu's right edge: point 500 and width 180 put the left
  // edge at 320.
  int x = (alignment & eMenuAlignment_Right) ? point.x - w : point.x;
  int y = (alignment & eMenuAlignment_Bottom) ? point.y - h : point.y;
  MONITORINFO info{sizeof info, {}, {}, 0};
  if (::GetMonitorInfoW(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info)) {
    const RECT& work = info.rcWork;
    // Open the other way when there is no room, then keep it on the monitor.
    if (x + w > work.right && parent) {
      RECT pr{};
      ::GetWindowRect(parent->GetHWND(), &pr);
      x = pr.left - w;
    }
    // On a work area ending at 1080, a menu of height 92 opened at 1000 would reach 1092, so it
    // goes up to 908.
    if (y + h > work.bottom) y = point.y - h;
    // The left limit is applied last, so a menu wider than the work area keeps its left edge
    // visible.
    x = std::max<int>(work.left, std::min<int>(x, work.right - w));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - h));
  }
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  ::ShowWindow(m_hWnd, SW_SHOWNA);
  OpenMenus().insert(this);
  gtkhost::SetPressObserver(OnPress);
  // Only the root grabs input, matching the release in OnFinalMessage.
  if (!m_pRoot) gtkhost::GrabInput(m_hWnd);
}

void CMenuWnd::OpenSubMenu(int index) {
  if (!m_hWnd || !m_level) return;
  // Hovering again over the item whose submenu is showing changes nothing.
  if (index == m_nSubIndex && m_pSub && m_pSub->IsOpen()) return;
  if (m_pSub) m_pSub->CloseMenu();
  m_nSubIndex = -1;
  if (index < 0 || index >= static_cast<int>(m_level->items.size())) return;
  std::shared_ptr<const MenuItemSpec> item = m_level->items[static_cast<size_t>(index)];
  if (item->items.empty()) return;
  CControlUI* element = nullptr;
  // Controls are searched by their menu index, and the loop ends when the class lookup runs out of
  // elements.
  for (int i = 0;; ++i) {
    auto* c = static_cast<CMenuElementUI*>(m_pm.FindSubControlByClass(m_pm.GetRoot(), L"MenuElementUI", i));
    if (!c) break;
    if (c->GetMenuIndex() == index) {
      element = c;
      break;
    }
  }
  if (!element) return;
  RECT pos = element->GetPos();
  POINT pt{pos.right, pos.top};
  ::ClientToScreen(m_hWnd, &pt);
  // A shallow copy: the children are shared with the parent's tree, and only the attributes are
  // replaced. The item's own ones, such as its text or height, describe a row and not a menu.
  auto sub_level = std::make_shared<MenuItemSpec>(*item);
  sub_level->attrs.clear();
  for (const auto& [k, v] : m_level->attrs) sub_level->attrs.emplace_back(k, v);  // the look of the parent menu
  if (!m_pSub) m_pSub = std::make_unique<CMenuWnd>();
  m_pSub->Open(sub_level, pt, eMenuAlignment_Left | eMenuAlignment_Top, m_hOwner, Root(), this);
  m_nSubIndex = index;
}

void CMenuWnd::CloseMenu() {
  CMenuWnd* root = Root();
  if (root != this) {
    root->CloseMenu();
    return;
  }
  if (m_hWnd) DestroyWindow(m_hWnd);  // owned submenu windows go with it
}

bool CMenuWnd::IsOpen() const { return m_hWnd != nullptr; }

void CMenuWnd::OnFinalMessage(HWND hWnd) {
  // Keeps the set limited to menus with a live window, whichever way the window was closed.
  OpenMenus().erase(this);
  if (!m_pRoot) gtkhost::ReleaseInput(hWnd);
  m_nSubIndex = -1;
  WindowImplBase::OnFinalMessage(hWnd);
}

CControlUI* CMenuWnd::CreateControl(LPCTSTR pstrClass) {
  if (std::wcscmp(pstrClass, L"MenuElement") == 0) return new CMenuElementUI;
  return nullptr;
}

void CMenuWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
  // GetInterface returns null for controls that are not menu items, which keeps the cast valid.
  auto* item = static_cast<CMenuElementUI*>(msg.pSender->GetInterface(L"MenuElement"));
  if (!item || !m_level) return;
  int index = item->GetMenuIndex();
  // An item with children opens its submenu on a click; only one without children is reported as a
  // command.
  if (index >= 0 && index < static_cast<int>(m_level->items.size()) &&
      !m_level->items[static_cast<size_t>(index)]->items.empty()) {
    OpenSubMenu(index);
    return;
  }
  Report(item);
}

// Lists only the first level; nested items are left out. XML that cannot be read gives an empty
// list.
std::vector<MenuCmd> ReadMenuEntries(STRINGorID xml) {
  std::vector<MenuCmd> entries;
  std::shared_ptr<const MenuItemSpec> menu = LoadMenu(xml);
  if (!menu) return entries;
  for (const auto& item : menu->items) {
    MenuCmd cmd{};
    const CDuiString text = platform::FromUtf8(item->Attr("text"));
    const bool resource = ParseBool(platform::FromUtf8(item->Attr("resourcetext")).c_str());
    Copy(cmd.szName, 256, platform::FromUtf8(item->Attr("name")).c_str());
    Copy(cmd.szUserData, 1024, platform::FromUtf8(item->Attr("userdata")).c_str());
    // With resourcetext set, the text attribute is a key for the resource manager instead of the
    // label itself.
    Copy(cmd.szText, 1024, resource ? CResourceManager::GetInstance()->GetText(text) : text.GetData());
    cmd.bChecked = ParseBool(platform::FromUtf8(item->Attr("checked")).c_str()) ? TRUE : FALSE;
    entries.push_back(cmd);
  }
  return entries;
}

void CMenuWnd::Report(CMenuElementUI* item) {
  CMenuWnd* root = Root();
  // The command is copied into the root, since the root handles the posted message and the item
  // may be gone by then.
  MenuCmd& cmd = root->m_cmd;
  Copy(cmd.szName, 256, item->GetName());
  Copy(cmd.szUserData, 1024, item->GetUserData());
  Copy(cmd.szText, 1024, item->GetText());
  cmd.bChecked = item->IsChecked() ? TRUE : FALSE;
  // Reported from the root's queue, after this click has been handled.
  ::PostMessageW(root->GetHWND(), kReportMenuClick, 0, 0);
  // Hides the clicked level and its ancestors at once. They are not destroyed yet, because the
  // click is still being handled and the root's window has to receive the message.
  for (CMenuWnd* m = this; m; m = m->m_pParent) ::ShowWindow(m->GetHWND(), SW_HIDE);
}

LRESULT CMenuWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (uMsg == kReportMenuClick && !m_pRoot) {
    // The receiver may delete this menu: nothing of it is used after the send.
    MenuCmd cmd = m_cmd;
    HWND owner = m_hOwner;
    CloseMenu();
    // The owner may have been destroyed between the click and this message.
    if (owner && IsWindow(owner)) ::SendMessageW(owner, WM_MENUCLICK, reinterpret_cast<WPARAM>(&cmd), 0);
    bHandled = TRUE;
    return 0;
  }
  if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
    CloseMenu();
    bHandled = TRUE;
    return 0;
  }
  bHandled = FALSE;
  return 0;
}

}  // namespace DuiLib
