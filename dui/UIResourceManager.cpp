/*
 * Loads id-to-path tables, interface texts and skin colours from XML and answers lookups from maps
 * held by one process-wide object. The loaders share LoadXml, which takes either markup or the
 * name of a resource file. Paths add up over several loads, texts are replaced as a whole, and
 * colours are read on the first lookup under a resource path. Paths and texts found in the maps
 * are returned as pointers into them, so a reset or reload ends their validity.
 */
#include "dui/UIResourceManager.h"

#include <pugixml.hpp>

#include "dui/UIControl.h"
#include "dui/UIManager.h"
#include "dui/UIXmlFile.h"
#include "platform/shell/folders.h"
#include "platform/text.h"

namespace DuiLib {
namespace {

CDuiString W(const char* utf8) { return CDuiString(platform::FromUtf8(utf8 ? utf8 : "")); }

// The very first character decides: '<' means markup, anything else, even a leading blank, makes
// the source a file name.
bool LoadXml(pugi::xml_document& doc, LPCTSTR source) {
  CDuiString text(source);
  if (text.GetAt(0) == L'<') {
    std::string utf8 = platform::ToUtf8(text.str());
    return static_cast<bool>(doc.load_buffer(utf8.data(), utf8.size()));
  }
  std::string path = platform::NativePath(CPaintManagerUI::GetResourceFile(text).str());
  return static_cast<bool>(LoadXmlFile(doc, path));
}

}  // namespace

CResourceManager* CResourceManager::GetInstance() {
  static CResourceManager manager;
  return &manager;
}

// Forgets the query interface without deleting it. The language name and the cached colours stay.
void CResourceManager::Release() {
  ResetResourceMap();
  ResetTextMap();
  m_pQuerypInterface = nullptr;
}

// Adds to what earlier calls loaded; ResetResourceMap starts afresh. Groups other than Image and
// Xml are passed over, so a readable document without either still returns true.
bool CResourceManager::LoadResource(STRINGorID xml, LPCTSTR) {
  if (!xml.m_lpstr) return false;
  pugi::xml_document doc;
  if (!LoadXml(doc, xml.m_lpstr)) return false;
  pugi::xml_node root = doc.document_element();
  for (pugi::xml_node group : root.children()) {
    std::map<CDuiString, CDuiString>* target = nullptr;
    if (std::string(group.name()) == "Image") target = &m_mImageHashMap;
    if (std::string(group.name()) == "Xml") target = &m_mXmlHashMap;
    if (!target) continue;
    for (pugi::xml_node item : group.children("Item")) {
      CDuiString id = W(item.attribute("id").value());
      CDuiString path = W(item.attribute("path").value());
      // A later Item with the same id replaces the earlier path.
      if (!id.IsEmpty() && !path.IsEmpty()) (*target)[id] = path;
    }
  }
  return true;
}

void CResourceManager::ResetResourceMap() {
  m_mImageHashMap.clear();
  m_mXmlHashMap.clear();
}

LPCTSTR CResourceManager::GetImagePath(LPCTSTR lpstrId) {
  auto it = m_mImageHashMap.find(CDuiString(lpstrId));
  return it == m_mImageHashMap.end() ? nullptr : it->second.GetData();
}

LPCTSTR CResourceManager::GetXmlPath(LPCTSTR lpstrId) {
  auto it = m_mXmlHashMap.find(CDuiString(lpstrId));
  return it == m_mXmlHashMap.end() ? nullptr : it->second.GetData();
}

void CResourceManager::SetLanguage(LPCTSTR pstrLanguage) { m_sLanguage = pstrLanguage; }
LPCTSTR CResourceManager::GetLanguage() { return m_sLanguage; }

bool CResourceManager::LoadLanguage(LPCTSTR pstrXml) {
  if (!pstrXml || !*pstrXml) return false;
  pugi::xml_document doc;
  if (!LoadXml(doc, pstrXml)) return false;
  // Filled aside so that a failed parse leaves the old texts alone. The swap also drops the
  // answers GetText had stored from the query interface.
  std::map<CDuiString, CDuiString> texts;
  for (pugi::xml_node node : doc.document_element().children()) {
    CDuiString id = W(node.attribute("id").value());
    if (id.IsEmpty()) continue;
    pugi::xml_attribute value = node.attribute("value");
    // The attribute wins by being present, even when empty: value="" gives an empty text, not the
    // element's content.
    texts[id] = value ? W(value.value()) : W(node.child_value());
  }
  m_mTextResourceHashMap.swap(texts);
  return true;
}

LPCTSTR CResourceManager::GetText(LPCTSTR lpstrId, LPCTSTR lpstrType) {
  if (!lpstrId) return L"";
  auto it = m_mTextResourceHashMap.find(CDuiString(lpstrId));
  if (it != m_mTextResourceHashMap.end()) return it->second;
  if (m_pQuerypInterface) {
    LPCTSTR answer = m_pQuerypInterface->QueryControlText(lpstrId, lpstrType);
    // The copy in the map gives the caller a pointer that does not depend on the interface's
    // buffer. It is kept by id alone, so later calls find it without asking again, whatever their
    // type.
    if (answer) return m_mTextResourceHashMap.emplace(CDuiString(lpstrId), CDuiString(answer)).first->second;
  }
  // An unknown key shows as itself.
  return lpstrId;
}

void CResourceManager::ReloadText() {
  CStdPtrArray* managers = CPaintManagerUI::GetPaintManagers();
  for (int i = 0; i < managers->GetSize(); ++i) {
    auto* pm = static_cast<CPaintManagerUI*>(managers->GetAt(i));
    // Texts may change length: lay out again, then repaint.
    if (pm->GetRoot()) pm->GetRoot()->NeedUpdate();
    pm->Invalidate();
  }
}

void CResourceManager::ResetTextMap() { m_mTextResourceHashMap.clear(); }

void CResourceManager::SetTextQueryInterface(IQueryControlText* pInterface) { m_pQuerypInterface = pInterface; }

DWORD CResourceManager::GetSkinColor(LPCTSTR pstrName) {
  if (!pstrName) return 0;
  // Read once for each skin folder: every window of a skin shares its colours.
  const CDuiString& folder = CPaintManagerUI::GetResourcePath();
  // The flag tells "never read" from an empty resource path, which would equal the initial
  // m_sSkinColorsPath. It is set before loading, so a folder without a readable colors.xml is not
  // tried again at each lookup.
  if (!m_bSkinColorsRead || m_sSkinColorsPath != folder) {
    m_bSkinColorsRead = true;
    m_sSkinColorsPath = folder;
    m_mSkinColors.clear();
    pugi::xml_document doc;
    if (LoadXml(doc, L"colors.xml")) {
      for (pugi::xml_node c : doc.child("Colors").children("Color")) {
        const CDuiString value = W(c.attribute("value").value());
        // A colour naming another would have no end; only plain values count.
        if (value.GetAt(0) != L'$') m_mSkinColors[W(c.attribute("name").value())] = ParseColor(value);
      }
    }
  }
  auto it = m_mSkinColors.find(CDuiString(pstrName));
  return it == m_mSkinColors.end() ? 0 : it->second;
}

}  // namespace DuiLib
