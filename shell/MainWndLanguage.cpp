// Interface language and the font table of the main window.
#include <json/json.h>

#include "core/TextHelpers.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/page/MarluneUSBDevice.h"
#include "platform/shell/registry.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"

using namespace DuiLib;

namespace {

constexpr const wchar_t* kProductKey = L"SOFTWARE\\ZELMORA";
// A Language_ID, not a position in the list; it stands in when the stored value is missing or not
// a DWORD.
constexpr DWORD kDefaultLanguageId = 520;

struct FontRow {
  int id;
  int size;
  bool bold;
  bool underline;
};

// Id 0 is not in the table because RebuildFonts adds it separately; all rows share the one face
// passed there.
constexpr FontRow kFonts[] = {{1, 14, false, true},   {2, 18, false, false},  {3, 30, false, false},
                              {4, 16, false, false},  {5, 20, false, false},  {6, 22, false, false},
                              {7, 14, false, false},  {8, 12, false, false},  {9, 11, false, false},
                              {10, 10, false, false}, {11, 28, false, false}, {50, 18, true, false}};

// Takes positions in the Language list, not ids. SetLanguage asks for both the new and the old
// index, so going from 1 to 3 keeps the fonts, while 1 to 2 or 2 to 1 rebuilds them. Only the old
// index can be -1 there, as a negative new one is rejected first.
bool RebuildsFonts(int index) { return index == -1 || index == 0 || index == 2 || index == 15; }

}  // namespace

// The registry holds a Language_ID, and the result is the position of the entry with that id, so
// reordering the list keeps the user's choice. Without the product key, a usable list or a
// matching id the result is 0, the first entry.
int CMainWnd::LoadLanguageIndex() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD id = kDefaultLanguageId;
  DWORD size = sizeof(id);
  DWORD type = 0;
  if (RegQueryValueExW(key, L"LANGUAGE", nullptr, &type, reinterpret_cast<BYTE*>(&id), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    // The query may already have overwritten id with a short value of another type, so the default
    // is put back.
    id = kDefaultLanguageId;
  }
  RegCloseKey(key);
  const Json::Value doc = m_JsonHelper.LoadJsonFile((GetDefaultDataFolder() + L"Language.config").GetData());
  if (!doc.isObject() || !doc["Language"].isArray()) return 0;
  const Json::Value& list = doc["Language"];
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& entry = list[i];
    // The id is compared as a 64-bit number, so a DWORD above 0x7FFFFFFF stays positive.
    if (entry.isObject() && entry["Language_ID"].isIntegral() &&
        entry["Language_ID"].asLargestInt() == static_cast<Json::LargestInt>(id)) {
      return static_cast<int>(i);
    }
  }
  return 0;
}

void CMainWnd::SaveLanguageId(int languageId) {
  HKEY key = nullptr;
  // There is no installer to create the product key, so the first choice creates it.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  const DWORD value = static_cast<DWORD>(languageId);
  if (RegSetValueExW(key, L"LANGUAGE", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
      ERROR_SUCCESS) {
    DebugOutput(L"LANGUAGE saved");
  }
  RegCloseKey(key);
}

void CMainWnd::SetLanguage(int index) {
  if (index == m_nLanguageIndex) return;
  // Only a language the list names is applied; anything else would load no
  // texts and store a made-up id.
  const Json::Value doc = m_JsonHelper.LoadJsonFile((GetDefaultDataFolder() + L"Language.config").GetData());
  const Json::Value* entry = nullptr;
  if (doc.isObject() && doc["Language"].isArray() && index >= 0 &&
      static_cast<Json::ArrayIndex>(index) < doc["Language"].size() && doc["Language"][index].isObject()) {
    // Points into doc, which must live until the last use of entry.
    entry = &doc["Language"][index];
  }
  if (!entry) {
    DebugOutput(L"language index without an entry in Language.config; nothing changed");
    return;
  }
  // Must run before m_nLanguageIndex changes, since leaving a language can also call for a
  // rebuild.
  if (RebuildsFonts(index) || RebuildsFonts(m_nLanguageIndex)) RebuildFonts(L"Brakken");
  m_nLanguageIndex = index;
  const CDuiString name =
      Utf8ToDuiString((*entry)["Language_name"].isString() ? (*entry)["Language_name"].asString() : "");
  const CDuiString file =
      Utf8ToDuiString((*entry)["Language_file"].isString() ? (*entry)["Language_file"].asString() : "");
  const int id = (*entry)["Language_ID"].isInt() ? (*entry)["Language_ID"].asInt() : 0;
  CResourceManager::GetInstance()->SetLanguage(name.GetData());
  CResourceManager::GetInstance()->LoadLanguage(file.GetData());
  // Comes after the name and file are set, so the texts are fetched from the new language.
  CResourceManager::GetInstance()->ReloadText();
  SaveLanguageId(id);
  if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
  // SendMessageW waits until each open window has handled the change.
  for (HWND child : {m_hSettingsWnd, m_hAboutWnd, m_hMusicWnd}) {
    if (child) ::SendMessageW(child, kMsgLanguageChanged, 0, 0);
  }
  if (CControlUI* root = m_pm.GetRoot()) root->NeedUpdate();
  m_pm.NeedUpdate();
}

void CMainWnd::RelabelKeyLists() {
  for (CMarluneUSBDevice* page : m_MousePages) {
    // The cast gives null for a null entry or another page class, which is then skipped.
    if (auto* mouse = dynamic_cast<CMarluneMouseDevice*>(page)) mouse->RefreshKeyInfoList();
  }
  for (CMarluneUSBDevice* page : m_KeyboardPages) {
    if (auto* keyboard = dynamic_cast<CMarluneKeyboardDevice*>(page)) keyboard->LabelKeys();
  }
}

void CMainWnd::RebuildFonts(LPCTSTR face) {
  // Clears both the shared fonts and this window's own before the ids are added again as shared
  // ones.
  m_pm.RemoveAllFonts(true);
  m_pm.RemoveAllFonts(false);
  m_pm.AddFont(0, face, 15, false, false, false, true);
  m_pm.SetDefaultFont(face, 14, false, false, false, true);
  for (const FontRow& f : kFonts) m_pm.AddFont(f.id, face, f.size, f.bold, f.underline, false, true);
}
