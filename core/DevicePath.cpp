/*
 * Searches a device path for a marker without regard to case and reads the hexadecimal number
 * right behind it. The scan ends at the first character that is no hex digit, so in
 * "vid_1209&pid_0001" the "&" ends the vendor id at 0x1209. The first marker found decides, even
 * if no digits follow it.
 */
#include "core/DevicePath.h"

#include <cwchar>
#include <cwctype>

namespace {

const wchar_t* FindNoCase(const wchar_t* text, const wchar_t* word) {
  std::size_t n = std::wcslen(word);
  for (; *text; ++text) {
    std::size_t i = 0;
    while (i < n && text[i] && std::towlower(text[i]) == std::towlower(word[i])) ++i;
    if (i == n) return text;
  }
  return nullptr;
}

// Reads a number the way "%x" does: blanks, an optional sign and "0x", then
// hex digits; the value wraps at 32 bits.
std::uint32_t ScanHex(const wchar_t* p) {
  while (std::iswspace(*p)) ++p;
  bool negative = false;
  if (*p == L'+' || *p == L'-') negative = *p++ == L'-';
  // The prefix is skipped when a hex digit follows.
  if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X') && std::iswxdigit(p[2])) p += 2;
  std::uint32_t value = 0;
  for (; std::iswxdigit(*p); ++p) {
    wchar_t c = *p;
    std::uint32_t digit = c <= L'9' ? c - L'0' : (std::towlower(c) - L'a' + 10);
    value = value * 16 + digit;
  }
  return negative ? 0u - value : value;
}

USHORT NumberAfter(const wchar_t* path, const wchar_t* marker) {
  if (!path) return 0;
  const wchar_t* at = FindNoCase(path, marker);
  if (!at) return 0;
  return static_cast<USHORT>(ScanHex(at + std::wcslen(marker)) & 0xFFFF);
}

}  // namespace

USHORT ParseVid(const wchar_t* path) { return NumberAfter(path, L"vid_"); }
USHORT ParsePid(const wchar_t* path) { return NumberAfter(path, L"pid_"); }
USHORT ParseInterfaceNumber(const wchar_t* path) { return NumberAfter(path, L"&mi_"); }
USHORT ParseCollectionNumber(const wchar_t* path) { return NumberAfter(path, L"&col"); }
