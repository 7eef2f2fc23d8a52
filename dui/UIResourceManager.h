// Skin resources and interface texts.
//
// Resource index ("res.xml" under the resource path):
//   <Res> <Xml> <Item id="XML_MAIN" path="main.xml"/> </Xml>
//         <Image> <Item id="logo" path="image\\logo.png"/> </Image> </Res>
// Language file (under the resource path):
//   <Language> <Text id="key">text</Text> <Text id="key2" value="text"/> </Language>
// A control with the resource-text flag shows the text of its key; a key the
// language file lacks is asked of the text-query interface, else shown as is.
// Skin colours ("colors.xml" under the resource path), named in any colour
// attribute of any window as "$name":
//   <Colors> <Color name="accent" value="#FFFF2E63"/> </Colors>
#pragma once

#include <map>

#include "dui/UIDefine.h"

namespace DuiLib {

class CResourceManager {
 public:
  static CResourceManager* GetInstance();
  void Release();

  bool LoadResource(STRINGorID xml, LPCTSTR type = nullptr);
  void ResetResourceMap();
  LPCTSTR GetImagePath(LPCTSTR lpstrId);
  LPCTSTR GetXmlPath(LPCTSTR lpstrId);

  void SetLanguage(LPCTSTR pstrLanguage);
  LPCTSTR GetLanguage();
  // Replaces the texts by the file's; false (texts unchanged) when it cannot be read.
  bool LoadLanguage(LPCTSTR pstrXml);
  LPCTSTR GetText(LPCTSTR lpstrId, LPCTSTR lpstrType = nullptr);
  // Makes every window show the current texts again.
  void ReloadText();
  void ResetTextMap();
  void SetTextQueryInterface(IQueryControlText* pInterface);
  IQueryControlText* GetTextQueryInterface() const { return m_pQuerypInterface; }
  // The skin colour of that name (without its "$"); 0 when the skin has none.
  DWORD GetSkinColor(LPCTSTR pstrName);

 private:
  CResourceManager() = default;
  std::map<CDuiString, CDuiString> m_mImageHashMap;
  std::map<CDuiString, CDuiString> m_mXmlHashMap;
  std::map<CDuiString, CDuiString> m_mTextResourceHashMap;
  IQueryControlText* m_pQuerypInterface = nullptr;
  CDuiString m_sLanguage;
  std::map<CDuiString, DWORD> m_mSkinColors;
  CDuiString m_sSkinColorsPath;  // the resource path the colours were read from
  bool m_bSkinColorsRead = false;
};

}  // namespace DuiLib
