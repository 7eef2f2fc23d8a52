/*
 * Turns skin XML into a tree of controls and passes the window's own settings to the paint
 * manager. One Create overload loads a document from text, a mapped id or a file into m_pDoc, then
 * hands over to the other, which builds from what is loaded. The Window element is applied before
 * the controls are made, because their attributes may refer to its fonts, styles and defaults.
 * ParseChildren then walks the elements recursively, taking each control from the built-in table,
 * the factory or the callback, in that order.
 */
#include "dui/UIDlgBuilder.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "dui/UIColorPalette.h"
#include "dui/UICombo.h"
#include "dui/UIEdit.h"
#include "dui/UIManager.h"
#include "dui/UIProgress.h"
#include "dui/UIResourceManager.h"
#include "dui/UIScrollBar.h"
#include "dui/UIVirtualList.h"
#include "dui/UIXmlFile.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

namespace DuiLib {
namespace {

CDuiString Lower(const CDuiString& s) {
  CDuiString r(s);
  r.MakeLower();
  return r;
}

CDuiString W(const char* utf8) { return CDuiString(platform::FromUtf8(utf8 ? utf8 : "")); }

// Gives each class a plain function pointer that fits both the table and CreateClass. The class
// needs a default constructor, and the caller takes over the new object.
template <class T>
CControlUI* Make() {
  return new T;
}

struct Builtin {
  const wchar_t* name;
  CControlUI* (*create)();
};

// Names are written as in the XML. CreateBuiltin searches them directly, and the factory's
// constructor copies them under their full class names, so a new row here serves both.
const Builtin kBuiltins[] = {
    {L"Control", Make<CControlUI>},
    {L"Container", Make<CContainerUI>},
    {L"VerticalLayout", Make<CVerticalLayoutUI>},
    {L"HorizontalLayout", Make<CHorizontalLayoutUI>},
    {L"TabLayout", Make<CTabLayoutUI>},
    {L"Label", Make<CLabelUI>},
    {L"Text", Make<CTextUI>},
    {L"Button", Make<CButtonUI>},
    {L"Option", Make<COptionUI>},
    {L"CheckBox", Make<CCheckBoxUI>},
    {L"Progress", Make<CProgressUI>},
    {L"Slider", Make<CSliderUI>},
    {L"Edit", Make<CEditUI>},
    {L"RichEdit", Make<CRichEditUI>},
    {L"Combo", Make<CComboUI>},
    {L"List", Make<CListUI>},
    {L"ListEx", Make<CListExUI>},
    {L"VirtualList", Make<CVirtualListUI>},
    {L"ListLabelElement", Make<CListLabelElementUI>},
    {L"ListTextElement", Make<CListTextElementUI>},
    {L"ListContainerElement", Make<CListContainerElementUI>},
    {L"ColorPalette", Make<CColorPaletteUI>},
    {L"ScrollBar", Make<CScrollBarUI>},
};

// Includes at depths 0 to 7 are built, so eight can nest and a ninth is skipped.
constexpr int kMaxIncludeDepth = 8;

// These are the elements ApplyWindow reads. ParseChildren passes over them, so they are never
// looked up as control classes or offered to the callback.
bool IsResourceNode(const char* name) {
  return std::strcmp(name, "Image") == 0 || std::strcmp(name, "Font") == 0 || std::strcmp(name, "Default") == 0 ||
         std::strcmp(name, "Style") == 0;
}

}  // namespace

// ---- control factory ----

CControlFactory::CControlFactory() {
  // "Button" is stored under "cbuttonui", the form that CreateControl and RegistControl also
  // reduce their names to.
  for (const Builtin& b : kBuiltins) m_mapControl[Lower(CDuiString(L"C") + b.name + L"UI")] = b.create;
}

CControlFactory* CControlFactory::GetInstance() {
  static CControlFactory factory;
  return &factory;
}

// Expects the full name, such as "CButtonUI". It uses find because operator[] would add a null
// entry for an unknown name.
CControlUI* CControlFactory::CreateControl(CDuiString strClassName) {
  auto it = m_mapControl.find(Lower(strClassName));
  return it == m_mapControl.end() ? nullptr : it->second();
}

// A later registration replaces an earlier one of the same name. An element spelled exactly
// "Button" still gets the built-in class, since CreateFor asks the table before the factory. Null
// is ignored because CreateControl calls whatever it finds.
void CControlFactory::RegistControl(CDuiString strClassName, CreateClass pFunc) {
  if (pFunc) m_mapControl[Lower(strClassName)] = pFunc;
}

// ---- builder ----

struct CDialogBuilder::Doc {
  pugi::xml_document xml;
};

CDialogBuilder::CDialogBuilder() = default;
// Doc is only declared in the header, so the delete has to stand here, where the type is complete.
CDialogBuilder::~CDialogBuilder() { delete m_pDoc; }

// The comparison is exact: "button" is not found here, but CreateFor then asks the factory for
// "CbuttonUI", which matches without case.
CControlUI* CDialogBuilder::CreateBuiltin(LPCTSTR pstrClass) {
  for (const Builtin& b : kBuiltins) {
    if (std::wcscmp(b.name, pstrClass) == 0) return b.create();
  }
  return nullptr;
}

CControlUI* CDialogBuilder::Create(STRINGorID xml, LPCTSTR type, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
  // The former document goes first, even if the new one cannot be read. After a failure the
  // builder does not fall back to the earlier skin.
  delete m_pDoc;
  m_pDoc = new Doc;
  m_sError.Empty();
  if (!xml.m_lpstr || !*xml.m_lpstr) {
    m_sError = L"no skin named";
    return nullptr;
  }
  pugi::xml_parse_result result;
  CDuiString source(xml.m_lpstr);
  // Only the very first character decides, so XML text with a blank before "<" is taken as a file
  // name.
  if (source.GetAt(0) == L'<') {
    std::string text = platform::ToUtf8(source.str());
    // load_buffer parses a copy of its own, so the local text may go out of scope while the
    // document lives on.
    result = m_pDoc->xml.load_buffer(text.data(), text.size());
  } else {
    // A name the resource manager does not map stays as it is and is used as the path.
    LPCTSTR mapped = CResourceManager::GetInstance()->GetXmlPath(source);
    if (mapped && *mapped) source = mapped;
    std::string path = platform::NativePath(CPaintManagerUI::GetResourceFile(source).str());
    result = LoadXmlFile(m_pDoc->xml, path);
  }
  if (!result) {
    m_sError = CDuiString(L"cannot read skin ") + xml.m_lpstr + L": " + W(result.description());
    return nullptr;
  }
  return Create(pCallback, pManager, pParent);
}

static CControlUI* ParseChildren(pugi::xml_node parent, CControlUI* pParent, CPaintManagerUI* pManager,
                                 IDialogBuilderCallback* pCallback);

// Applies the Window element and its resource children to the manager.
static void ApplyWindow(pugi::xml_node root, CPaintManagerUI* pm) {
  // Only direct children of Window are read here; a Font deeper in the tree has no effect.
  for (pugi::xml_node node : root.children()) {
    const char* name = node.name();
    if (std::strcmp(name, "Font") == 0) {
      int id = node.attribute("id").as_int(-1);
      CDuiString face = W(node.attribute("name").value());
      int size = node.attribute("size").as_int(12);
      bool bold = node.attribute("bold").as_bool();
      bool underline = node.attribute("underline").as_bool();
      bool italic = node.attribute("italic").as_bool();
      bool shared = node.attribute("shared").as_bool();
      // A Font without an id gets -1 and is not added to the numbered fonts, yet it can still
      // become the default font below.
      if (id >= 0) pm->AddFont(id, face, size, bold, underline, italic, shared);
      if (node.attribute("default").as_bool()) pm->SetDefaultFont(face, size, bold, underline, italic, shared);
    } else if (std::strcmp(name, "Default") == 0) {
      pm->AddDefaultAttributeList(W(node.attribute("name").value()), W(node.attribute("value").value()),
                                  node.attribute("shared").as_bool());
    } else if (std::strcmp(name, "Style") == 0) {
      pm->AddStyle(W(node.attribute("name").value()), W(node.attribute("value").value()),
                   node.attribute("shared").as_bool());
    } else if (std::strcmp(name, "Image") == 0) {
      // The mask loses its top byte, so 0xFF112233 is passed as 0x00112233.
      pm->GetImageEx(W(node.attribute("name").value()), nullptr,
                     ParseColor(W(node.attribute("mask").value())) & 0x00FFFFFF);
    }
  }
  for (pugi::xml_attribute a : root.attributes()) {
    CDuiString n = W(a.name());
    CDuiString v = W(a.value());
    if (IsName(n, L"size")) {
      SIZE sz = ParseSize(v);
      pm->SetInitSize(sz.cx, sz.cy);
    } else if (IsName(n, L"sizebox")) {
      RECT rc = ParseRect(v);
      pm->SetSizeBox(rc);
    } else if (IsName(n, L"caption")) {
      RECT rc = ParseRect(v);
      pm->SetCaptionRect(rc);
    } else if (IsName(n, L"roundcorner")) {
      SIZE sz = ParseSize(v);
      pm->SetRoundCorner(sz.cx, sz.cy);
    } else if (IsName(n, L"mininfo")) {
      SIZE sz = ParseSize(v);
      pm->SetMinInfo(sz.cx, sz.cy);
    } else if (IsName(n, L"maxinfo")) {
      SIZE sz = ParseSize(v);
      pm->SetMaxInfo(sz.cx, sz.cy);
    } else if (IsName(n, L"opacity") || IsName(n, L"alpha")) {
      pm->SetOpacity(static_cast<BYTE>(ParseInt(v)));
    } else if (IsName(n, L"layered") || IsName(n, L"bktrans")) {
      pm->SetLayered(ParseBool(v));
    } else if (IsName(n, L"disabledfontcolor")) {
      pm->SetDefaultDisabledColor(ParseColor(v));
    } else if (IsName(n, L"defaultfontcolor")) {
      pm->SetDefaultFontColor(ParseColor(v));
    } else if (IsName(n, L"linkfontcolor")) {
      pm->SetDefaultLinkFontColor(ParseColor(v));
    } else if (IsName(n, L"selectedcolor")) {
      pm->SetDefaultSelectedBkColor(ParseColor(v));
    }
  }
}

// May be called repeatedly after one load. Each call applies the Window element again and makes
// new controls; before the first load it returns null.
CControlUI* CDialogBuilder::Create(IDialogBuilderCallback* pCallback, CPaintManagerUI* pManager, CControlUI* pParent) {
  if (!m_pDoc) return nullptr;
  m_pCallback = pCallback;
  pugi::xml_node root = m_pDoc->xml.document_element();
  if (!root) {
    m_sError = L"empty skin";
    return nullptr;
  }
  if (std::strcmp(root.name(), "Window") == 0) {
    if (pManager) ApplyWindow(root, pManager);
    return ParseChildren(root, pParent, pManager, pCallback);
  }
  // A layout file without a Window element is one control tree.
  return ParseChildren(m_pDoc->xml, pParent, pManager, pCallback);
}

// Creates the control of one element: toolkit class, factory, then callback.
static CControlUI* CreateFor(const CDuiString& cls, IDialogBuilderCallback* pCallback) {
  CControlUI* c = CDialogBuilder::CreateBuiltin(cls);
  if (!c) c = CControlFactory::GetInstance()->CreateControl(CDuiString(L"C") + cls + L"UI");
  // The callback gets the bare element name, without the "C" and "UI" added for the factory.
  if (!c && pCallback) c = pCallback->CreateControl(cls);
  return c;
}

// Returns the first control built at this level. With a parent, controls are added to it as they
// are made; without one, only the first survives and the caller receives it.
static CControlUI* ParseChildren(pugi::xml_node parent, CControlUI* pParent, CPaintManagerUI* pManager,
                                 IDialogBuilderCallback* pCallback) {
  CControlUI* first = nullptr;
  IContainerUI* container = nullptr;
  for (pugi::xml_node node : parent.children()) {
    if (node.type() != pugi::node_element || IsResourceNode(node.name())) continue;
    CDuiString cls = W(node.name());
    if (cls == L"Include") {
      // <Include source="file.xml" count="n"/> builds that file n times here;
      // a file that includes itself stops at a fixed depth.
      static thread_local int depth = 0;
      if (depth >= kMaxIncludeDepth) continue;
      // A missing, zero or negative count builds the file once, and 5000 is cut to 1000.
      int count = std::clamp(node.attribute("count").as_int(1), 1, 1000);
      CDuiString src = W(node.attribute("source").value());
      ++depth;
      for (int i = 0; i < count; ++i) {
        // Each round uses a builder of its own, so the document being walked here stays loaded.
        // Its error text is lost with it: a file that cannot be read just adds nothing.
        CDialogBuilder builder;
        CControlUI* c = builder.Create(src.GetData(), nullptr, pCallback, pManager, pParent);
        // With a parent, the inner Create has already added its controls to pParent, so nothing is
        // added here.
        if (!first) first = c;
        else if (!pParent && c) c->Delete();  // a second root belongs to nobody
      }
      --depth;
      continue;
    }
    CControlUI* c = CreateFor(cls, pCallback);
    if (!c) continue;  // unknown class: skipped with its children
    if (!pParent && first) {
      // Without a parent only the first control is the tree; a second root
      // would belong to nobody.
      c->Delete();
      continue;
    }
    // The children go in before c joins its parent and before its own attributes are set, so those
    // attributes meet a filled container.
    if (node.first_child()) ParseChildren(node, c, pManager, pCallback);
    if (pParent) {
      // The void pointer is cast straight to IContainerUI, so GetInterface must return the address
      // of exactly that base. If the parent gives none, the child is deleted.
      if (!container) container = static_cast<IContainerUI*>(pParent->GetInterface(L"IContainer"));
      if (!container || !container->Add(c)) {
        c->Delete();
        continue;
      }
    }
    if (pManager) {
      // Attributes may name styles and fonts of the window; the control keeps
      // the manager (it is initialised when its tree is attached).
      if (!c->GetManager()) c->SetManager(pManager, c->GetParent(), false);
      // Defaults are found by element name and applied first, so the attributes written on the
      // element override them.
      LPCTSTR defaults = pManager->GetDefaultAttributeList(cls);
      if (defaults) c->ApplyAttributeList(defaults);
    }
    for (pugi::xml_attribute a : node.attributes()) c->SetAttribute(W(a.name()), W(a.value()));
    if (!first) first = c;
  }
  return first;
}

}  // namespace DuiLib
