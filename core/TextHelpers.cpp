/*
 * Wraps the platform's UTF-8 conversions so that null text gives an empty or null result, and adds
 * small helpers for editing, testing and splitting text.
 */
#include "core/TextHelpers.h"

#include <cstring>
#include <cwctype>

#include "platform/debug.h"
#include "platform/text.h"

std::wstring Utf8ToWide(const char* utf8) {
  if (!utf8) return {};
  return platform::FromUtf8(utf8);
}

// Going through c_str() ends the text at its first NUL, even when the string is longer.
CDuiString Utf8ToDuiString(const std::string& utf8) {
  return CDuiString(platform::FromUtf8(std::string_view(utf8.c_str())));
}

std::string WideToUtf8(const wchar_t* wide) {
  if (!wide) return {};
  return platform::ToUtf8(wide);
}

namespace {
// The trailing () zeroes the buffer, so the spare bytes terminate the text; spare must be at least
// 1.
char* AllocNarrow(const wchar_t* wide, size_t spare) {
  std::string s = platform::ToUtf8(wide);
  char* buf = new char[s.size() + spare]();
  std::memcpy(buf, s.data(), s.size());
  return buf;
}
}  // namespace

char* WideToAnsiAlloc(const wchar_t* wide) {
  if (!wide) return nullptr;
  return AllocNarrow(wide, 2);
}

char* WideToOemAlloc(const wchar_t* wide) {
  if (!wide) return nullptr;
  return AllocNarrow(wide, 1);
}

// Compacts in place, as the write position never passes the read position: "a-b" without '-'
// becomes "ab" and text + 2 is returned.
char* RemoveChar(char* text, char ch) {
  if (!text) return nullptr;
  char* out = text;
  for (char* in = text; *in; ++in) {
    if (*in != ch) *out++ = *in;
  }
  *out = '\0';
  return out;
}

std::string Hex8(std::uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s(8, '0');
  // Fills from the right, lowest four bits first: 0x1F gives "0000001F".
  for (int i = 7; i >= 0; --i) {
    s[static_cast<size_t>(i)] = kDigits[value & 0xF];
    value >>= 4;
  }
  return s;
}

// Empty text counts as blank.
bool IsBlank(const CDuiString& text) {
  for (int i = 0; i < text.GetLength(); ++i) {
    if (!std::iswspace(static_cast<wint_t>(text.GetAt(i)))) return false;
  }
  return true;
}

bool SplitNameNumber(const CDuiString& name, CDuiString& prefix, int& number) {
  int pos = name.ReverseFind(L'_');
  if (pos < 0) return false;
  prefix = name.Left(pos + 1);
  number = WideToInt(name.GetData() + pos + 1);
  return true;
}

void DebugOutput(const wchar_t* text) { OutputDebugStringW(text); }
