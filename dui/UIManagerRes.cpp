// Paint manager resources: folders, DPI, fonts, images, draw infos, styles.
#include <pango/pango.h>

#include "dui/UIManager.h"
#include "platform/shell/folders.h"
#include "platform/sync/sync.h"
#include "platform/text.h"

namespace DuiLib {
namespace {

// State common to all paint managers in the process. Styles and default attributes stored here are
// the fallback for lookups that find nothing in a manager's own maps.
struct Shared {
  CDuiString resourcePath;
  int resourceType = 1;
  HINSTANCE instance = nullptr;
  std::map<CDuiString, CDuiString> styles;
  std::map<CDuiString, CDuiString> defaultAttrs;
};

// The object is built on first use, so calls made while other static objects are being initialised
// still find it ready.
Shared& S() {
  static Shared shared;
  return shared;
}

CDuiString Lower(LPCTSTR s) {
  CDuiString r(s);
  r.MakeLower();
  return r;
}

}  // namespace

HINSTANCE CPaintManagerUI::GetInstance() { return S().instance; }
void CPaintManagerUI::SetInstance(HINSTANCE hInst) { S().instance = hInst; }

CDuiString CPaintManagerUI::GetInstancePath() { return CDuiString(platform::ProgramFolder()) + L"\\"; }

const CDuiString& CPaintManagerUI::GetResourcePath() { return S().resourcePath; }

// Stores the folder with a trailing separator because GetResourceFile simply joins the two
// strings. "skin" becomes "skin\", while "skin/" is kept as it is. An empty path stays empty, and
// names then come back without a prefix.
void CPaintManagerUI::SetResourcePath(LPCTSTR pStrPath) {
  CDuiString path(pStrPath);
  if (!path.IsEmpty()) {
    wchar_t last = path.GetAt(path.GetLength() - 1);
    if (last != L'\\' && last != L'/') path += L"\\";
  }
  S().resourcePath = path;
}

void CPaintManagerUI::SetResourceType(int nType) { S().resourceType = nType; }
int CPaintManagerUI::GetResourceType() { return S().resourceType; }

// A colon anywhere counts as absolute, which covers drive paths such as "C:\a.png". A name that
// starts with a backslash is still joined to the resource folder.
CDuiString CPaintManagerUI::GetResourceFile(LPCTSTR pstrName) {
  CDuiString name(pstrName);
  // Absolute paths stand as they are.
  if (name.GetAt(0) == L'/' || name.Find(L':') >= 0) return name;
  return S().resourcePath + name;
}

// ---- DPI ----

CDPI* CPaintManagerUI::GetDPIObj() { return &m_DPI; }

// Pointers from GetDrawInfo and font handles obtained before this call are stale afterwards, so
// callers must fetch them again.
void CPaintManagerUI::ResetDPIAssets() {
  RemoveAllDrawInfos();
  RebuildFonts();
  if (m_pRoot) m_pRoot->NeedUpdate();
  Invalidate();
}

void CPaintManagerUI::SetDPI(int iDPI) {
  // The old value must be read before SetScale overwrites it, since the resize below depends on
  // the ratio of new to old.
  int old = m_DPI.GetDPI();
  // Zero or a negative value falls back to 96, the unscaled DPI.
  if (iDPI <= 0) iDPI = 96;
  m_DPI.SetScale(static_cast<UINT>(iDPI));
  ResetDPIAssets();
  // The limit first: a window that shrinks is never held at the old one.
  if (m_pHost && (m_szMinWindow.cx > 0 || m_szMinWindow.cy > 0)) {
    m_pHost->SetMinClientSize(GetMinInfo().cx, GetMinInfo().cy);
  }
  // Setting the same DPI again still rebuilds fonts and draw infos but leaves the window size
  // alone.
  if (old != iDPI) {
    // Multiplying before dividing keeps the ratio in whole numbers: a client width of 800 going
    // from 96 to 144 gives 800 * 144 / 96 = 1200. Dividing 144 by 96 first would give 1 and lose
    // the change.
    SIZE client{m_szClient.cx * iDPI / old, m_szClient.cy * iDPI / old};
    if (m_pHost) {
      m_pHost->ResizeClient(client.cx, client.cy);
    } else {
      SetClientSize(client.cx, client.cy);
    }
  }
  if (m_pRoot) m_pRoot->NeedUpdate();
}

void CPaintManagerUI::SetAllDPI(int iDPI) {
  CStdPtrArray* all = GetPaintManagers();
  // Works on a copy of the list, so a change to the global array during a resize cannot shift the
  // loop. The managers themselves must stay alive until their turn.
  std::vector<CPaintManagerUI*> managers;
  for (int i = 0; i < all->GetSize(); ++i) managers.push_back(static_cast<CPaintManagerUI*>(all->GetAt(i)));
  for (CPaintManagerUI* pm : managers) pm->SetDPI(iDPI);
}

// ---- fonts ----

TFontInfo CPaintManagerUI::MakeFont(LPCTSTR name, int size, bool bold, bool underline, bool italic) {
  TFontInfo info;
  info.sFontName = name;
  // The size is kept as requested, before scaling. RebuildFonts feeds it back through MakeFont, so
  // repeated DPI changes do not add up, and GetFont can match on it.
  info.iSize = size;
  info.bBold = bold;
  // A Pango font description has no underline setting, so the flag travels only in the info.
  info.bUnderline = underline;
  info.bItalic = italic;
  // Whoever stores the returned info owns this description and must free it once. Copying a
  // TFontInfo copies only the handle.
  info.hFont = pango_font_description_new();
  pango_font_description_set_family(info.hFont, platform::ToUtf8(name ? name : L"Sans").c_str());
  // Skin font sizes are pixel heights at 96 DPI.
  pango_font_description_set_absolute_size(info.hFont, double(m_DPI.Scale(size > 0 ? size : 12)) * PANGO_SCALE);
  pango_font_description_set_weight(info.hFont, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(info.hFont, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return info;
}

// Recreates each font from its stored unscaled properties at the current DPI. Ids and the
// TFontInfo addresses stay the same, but each hFont changes, so a handle kept from before must not
// be used.
void CPaintManagerUI::RebuildFonts() {
  TFontInfo& d = m_DefaultFontInfo;
  // The replacement is built while the old info is intact, because its name is the input to
  // MakeFont.
  TFontInfo rebuilt = MakeFont(d.sFontName, d.iSize, d.bBold, d.bUnderline, d.bItalic);
  if (d.hFont) pango_font_description_free(d.hFont);
  d = rebuilt;
  for (auto& [id, entry] : m_mCustomFonts) {
    TFontInfo& f = entry.info;
    TFontInfo r = MakeFont(f.sFontName, f.iSize, f.bBold, f.bUnderline, f.bItalic);
    if (f.hFont) pango_font_description_free(f.hFont);
    f = r;
  }
}

// True removes only the fonts marked as shared; false removes all custom fonts, shared or not. The
// default font is not touched in either case.
void CPaintManagerUI::FreeFonts(bool bShared) {
  for (auto it = m_mCustomFonts.begin(); it != m_mCustomFonts.end();) {
    if (it->second.bShared == bShared || !bShared) {
      if (it->second.info.hFont) pango_font_description_free(it->second.info.hFont);
      // Erase returns the next valid iterator, so this branch must not advance again.
      it = m_mCustomFonts.erase(it);
    } else {
      ++it;
    }
  }
}

DWORD CPaintManagerUI::GetDefaultDisabledColor() const { return m_dwDefaultDisabledColor; }
void CPaintManagerUI::SetDefaultDisabledColor(DWORD dwColor) { m_dwDefaultDisabledColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultFontColor() const { return m_dwDefaultFontColor; }
void CPaintManagerUI::SetDefaultFontColor(DWORD dwColor) { m_dwDefaultFontColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultLinkFontColor() const { return m_dwDefaultLinkFontColor; }
void CPaintManagerUI::SetDefaultLinkFontColor(DWORD dwColor) { m_dwDefaultLinkFontColor = dwColor; }
DWORD CPaintManagerUI::GetDefaultSelectedBkColor() const { return m_dwDefaultSelectedBkColor; }
void CPaintManagerUI::SetDefaultSelectedBkColor(DWORD dwColor) { m_dwDefaultSelectedBkColor = dwColor; }
TFontInfo* CPaintManagerUI::GetDefaultFontInfo() { return &m_DefaultFontInfo; }

void CPaintManagerUI::SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic, bool) {
  // Built before the old font is released, so a name pointer taken from the current default info
  // is still readable here.
  TFontInfo f = MakeFont(pStrFontName, nSize, bBold, bUnderline, bItalic);
  if (m_DefaultFontInfo.hFont) pango_font_description_free(m_DefaultFontInfo.hFont);
  m_DefaultFontInfo = f;
}

DWORD CPaintManagerUI::GetCustomFontCount(bool) const { return static_cast<DWORD>(m_mCustomFonts.size()); }

HFONT CPaintManagerUI::AddFont(int id, LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic,
                               bool bShared) {
  // Frees the description already held under this id; overwriting the map entry alone would leak
  // it.
  RemoveFont(id);
  FontEntry entry{MakeFont(pStrFontName, nSize, bBold, bUnderline, bItalic), bShared};
  HFONT font = entry.info.hFont;
  m_mCustomFonts[id] = entry;
  return font;
}

// An unknown id gives the default font's handle, through the fallback in GetFontInfo.
HFONT CPaintManagerUI::GetFont(int id) { return GetFontInfo(id)->hFont; }

// Looks for an exact match among the custom fonts, using the unscaled size given to AddFont. The
// default font is not searched, and no match gives null.
HFONT CPaintManagerUI::GetFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
  for (auto& [id, entry] : m_mCustomFonts) {
    const TFontInfo& f = entry.info;
    if (f.sFontName == pStrFontName && f.iSize == nSize && f.bBold == bBold && f.bUnderline == bUnderline &&
        f.bItalic == bItalic)
      return f.hFont;
  }
  return nullptr;
}

// Returns -1 for the default font as well as for an unknown handle.
int CPaintManagerUI::GetFontIndex(HFONT hFont, bool) {
  for (auto& [id, entry] : m_mCustomFonts) {
    if (entry.info.hFont == hFont) return id;
  }
  return -1;
}

void CPaintManagerUI::RemoveFont(int id, bool) {
  auto it = m_mCustomFonts.find(id);
  if (it == m_mCustomFonts.end()) return;
  if (it->second.info.hFont) pango_font_description_free(it->second.info.hFont);
  m_mCustomFonts.erase(it);
}

void CPaintManagerUI::RemoveAllFonts(bool bShared) {
  FreeFonts(bShared);
  Invalidate();
}

// The result is never null. It points into the manager's own storage, so it must not be kept
// beyond the removal of that font.
TFontInfo* CPaintManagerUI::GetFontInfo(int id) {
  auto it = m_mCustomFonts.find(id);
  return it == m_mCustomFonts.end() ? &m_DefaultFontInfo : &it->second.info;
}

TFontInfo* CPaintManagerUI::GetFontInfo(HFONT hFont) {
  for (auto& [id, entry] : m_mCustomFonts) {
    if (entry.info.hFont == hFont) return &entry.info;
  }
  return &m_DefaultFontInfo;
}

// ---- images ----

const TImageInfo* CPaintManagerUI::GetImage(LPCTSTR bitmap) { return GetImageEx(bitmap); }

// Returns a picture from the cache or loads it on first request. The cache keeps ownership, so
// callers must not free the result. The type, instance and HSL flag are not part of the key: the
// load that fills the entry decides them.
const TImageInfo* CPaintManagerUI::GetImageEx(LPCTSTR bitmap, LPCTSTR type, DWORD mask, bool bUseHSL,
                                              HINSTANCE instance) {
  if (!bitmap || !*bitmap) return nullptr;
  // A masked image is kept under its name and its mask.
  CDuiString masked;
  // For example, "a.png" with mask 255 is stored as "a.png|255".
  if (mask) masked = CDuiString(bitmap) + CDuiString(L"|") + CDuiString(std::to_wstring(mask));
  // The view lets an unmasked lookup run without building a string. It points into masked or
  // bitmap, which both outlive it.
  const std::wstring_view key = mask ? std::wstring_view(masked.str()) : std::wstring_view(bitmap);
  auto it = m_mImageHash.find(key);
  if (it != m_mImageHash.end() && it->second) return it->second.get();
  // A missing image is remembered, so painting does not go to the disk at
  // every frame, but only for a while: a read that failed once (a file being
  // replaced as the program starts) must not leave a picture blank for good.
  const DWORD now = GetTickCount();
  auto miss = m_mImageMisses.find(key);
  if (it != m_mImageHash.end()) {
    // An entry with a null image marks a failed load. The unsigned subtraction stays right when
    // the tick count wraps: a miss at 0xFFFFFFF0 seen at 0x10 is 32 ms old.
    if (miss != m_mImageMisses.end() && now - miss->second < kImageRetryMs) return nullptr;
    // The null entry has to go, since emplace below does not replace an existing key.
    m_mImageHash.erase(it);
  }
  TImageInfo* info = CRenderEngine::LoadImage(bitmap, type, mask, instance);
  if (info) {
    info->bUseHSL = bUseHSL;
    if (miss != m_mImageMisses.end()) m_mImageMisses.erase(miss);
  } else if (miss != m_mImageMisses.end()) {
    miss->second = now;
  } else {
    m_mImageMisses.emplace(CDuiString(std::wstring(key)), now);
  }
  auto deleter = [](TImageInfo* p) { CRenderEngine::FreeImage(p, true); };
  // A failed load is stored too, as a null pointer; unique_ptr does not call its deleter for null.
  m_mImageHash.emplace(CDuiString(std::wstring(key)),
                       std::unique_ptr<TImageInfo, void (*)(TImageInfo*)>(info, deleter));
  return info;
}

void CPaintManagerUI::RemoveImage(LPCTSTR bitmap, bool) {
  for (auto it = m_mImageHash.begin(); it != m_mImageHash.end();) {
    // The second test catches masked variants: removing "a.png" also drops "a.png|255" but not
    // "a.png2".
    if (it->first == bitmap || it->first.Find((CDuiString(bitmap) + L"|").GetData()) == 0) {
      it = m_mImageHash.erase(it);
    } else {
      ++it;
    }
  }
}

void CPaintManagerUI::RemoveAllImages(bool) {
  m_mImageHash.clear();
  // Clearing the misses lets names that failed lately be tried again at once.
  m_mImageMisses.clear();
  RemoveAllDrawInfos();
}

// Parses each pair of image and modify strings once and keeps the result. The info lives on the
// heap, so the pointer survives growth of the map and lasts until RemoveAllDrawInfos, which a DPI
// change also calls.
const TDrawInfo* CPaintManagerUI::GetDrawInfo(LPCTSTR pStrImage, LPCTSTR pStrModify) {
  const std::pair<std::wstring_view, std::wstring_view> key{pStrImage ? pStrImage : L"", pStrModify ? pStrModify : L""};
  auto it = m_mDrawInfoHash.find(key);
  if (it != m_mDrawInfoHash.end()) return it->second.get();
  auto info = std::make_unique<TDrawInfo>();
  info->Parse(pStrImage, pStrModify, this);
  TDrawInfo* raw = info.get();
  m_mDrawInfoHash.emplace(std::make_pair(CDuiString(pStrImage), CDuiString(pStrModify)), std::move(info));
  return raw;
}

void CPaintManagerUI::RemoveAllDrawInfos() { m_mDrawInfoHash.clear(); }

// ---- default attributes and styles ----

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList, bool bShared) {
  (bShared ? S().defaultAttrs : m_DefaultAttrHash)[Lower(pStrControlName)] = pStrControlAttrList;
}

// The manager's own list wins over the shared one. Names are lowered here and when stored, so case
// does not matter. The pointer refers to the stored string and lasts until that entry is replaced
// or cleared.
LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR pStrControlName) const {
  CDuiString key = Lower(pStrControlName);
  auto it = m_DefaultAttrHash.find(key);
  if (it != m_DefaultAttrHash.end()) return it->second;
  auto shared = S().defaultAttrs.find(key);
  return shared == S().defaultAttrs.end() ? nullptr : shared->second.GetData();
}

void CPaintManagerUI::RemoveAllDefaultAttributeList(bool bShared) {
  (bShared ? S().defaultAttrs : m_DefaultAttrHash).clear();
}

void CPaintManagerUI::AddStyle(LPCTSTR pName, LPCTSTR pStyle, bool bShared) {
  (bShared ? S().styles : m_StyleHash)[CDuiString(pName)] = pStyle;
}

// Same order as for default attributes, own map before shared, but style names are matched with
// their case.
LPCTSTR CPaintManagerUI::GetStyle(LPCTSTR pName) const {
  auto it = m_StyleHash.find(CDuiString(pName));
  if (it != m_StyleHash.end()) return it->second;
  auto shared = S().styles.find(CDuiString(pName));
  return shared == S().styles.end() ? nullptr : shared->second.GetData();
}

void CPaintManagerUI::RemoveAllStyle(bool bShared) { (bShared ? S().styles : m_StyleHash).clear(); }

}  // namespace DuiLib
