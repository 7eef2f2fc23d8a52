/*
 * Turns image descriptions into draw records and writes descriptions back for a window of a
 * picture. ParseImageString fills one record from the description and then the modifier, pair by
 * pair, so a later pair overwrites an earlier one. PlaceDestination works apart from the parser,
 * turning a record's offsets into a real rectangle.
 */
#include "controls/ImageString.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace DuiLib {
namespace {

// Missing numbers stay zero: "10,20" gives 10,20,0,0. Any single character serves as the
// separator.
RECT ParseFour(const wchar_t* text) {
  LONG v[4] = {0, 0, 0, 0};
  const wchar_t* p = text;
  for (LONG& n : v) {
    wchar_t* end = nullptr;
    n = static_cast<LONG>(std::wcstol(p, &end, 10));
    p = end;
    if (*p == 0) break;
    ++p;  // one separator character
  }
  return RECT{v[0], v[1], v[2], v[3]};
}

// Ignores case but wants the whole word, so "TRUE" matches while "true " and "1" do not.
bool IsTrue(const wchar_t* text) {
  const wchar_t* t = L"true";
  for (; *text && *t; ++text, ++t) {
    if (std::towlower(*text) != static_cast<wint_t>(*t)) return false;
  }
  return *text == 0 && *t == 0;
}

// Unknown keys are ignored, which lets parsing go on to the next pair.
void Apply(ImageDrawRecord& r, const std::wstring& key, const std::wstring& value) {
  const wchar_t* v = value.c_str();
  if (key == L"file" || key == L"res") {
    r.name = value;
  } else if (key == L"restype") {
    r.resType = value;
  } else if (key == L"dest") {
    r.dest = ParseFour(v);
  } else if (key == L"source") {
    r.source = ParseFour(v);
  } else if (key == L"corner") {
    r.corner = ParseFour(v);
  } else if (key == L"mask") {
    if (*v == L'#') ++v;
    r.mask = static_cast<DWORD>(std::wcstoul(v, nullptr, 16));
  } else if (key == L"fade") {
    // Held to the byte range: "300" becomes 255 and "-5" becomes 0.
    r.fade = std::clamp(static_cast<int>(std::wcstol(v, nullptr, 10)), 0, 255);
  } else if (key == L"hole") {
    r.hole = IsTrue(v);
  } else if (key == L"xtiled") {
    r.tiledX = IsTrue(v);
  } else if (key == L"ytiled") {
    r.tiledY = IsTrue(v);
  } else if (key == L"hsl") {
    r.hsl = IsTrue(v);
  }
}

void ParseInto(ImageDrawRecord& r, const wchar_t* p) {
  if (!p) return;
  for (;;) {
    while (*p != 0 && *p <= L' ') ++p;
    std::wstring key;
    while (*p != 0 && *p != L'=' && *p > L' ') key += *p++;
    while (*p != 0 && *p <= L' ') ++p;
    if (*p++ != L'=') return;
    while (*p != 0 && *p <= L' ') ++p;
    if (*p++ != L'\'') return;
    std::wstring value;
    while (*p != 0 && *p != L'\'') value += *p++;
    if (*p++ != L'\'') return;
    // An empty value leaves the field as it was, so a modifier cannot clear a name.
    if (!value.empty()) Apply(r, key, value);
    if (*p++ != L' ') return;
  }
}

}  // namespace

ImageDrawRecord ParseImageString(const wchar_t* description, const wchar_t* modifier) {
  ImageDrawRecord r;
  // A bare name has no pairs, so the whole text serves as the name until a file or res pair
  // replaces it.
  r.name = description ? description : L"";
  ParseInto(r, description);
  ParseInto(r, modifier);
  return r;
}

CDuiString SourceWindowDescription(const CDuiString& file, const RECT& window) {
  CDuiString text;
  text.Format(L"file='%s' ", file.GetData());
  CDuiString source;
  source.Format(L"source='%d,%d,%d,%d'", window.left, window.top, window.right, window.bottom);
  return text + source;
}

RECT PlaceDestination(const RECT& item, const RECT& offsets) {
  if (offsets.left == 0 && offsets.top == 0 && offsets.right == 0 && offsets.bottom == 0) return item;
  // With item 100,100,200,200, offsets 10,10,150,50 give 110,110,200,150.
  return RECT{item.left + offsets.left, item.top + offsets.top, std::min(item.right, item.left + offsets.right),
              std::min(item.bottom, item.top + offsets.bottom)};
}

}  // namespace DuiLib
