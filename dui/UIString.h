// CDuiString: the toolkit's wide string. Format() reads "%s" as a wide string
// and "%hs" as a narrow one, as the Windows build does.
#pragma once

#include <compare>
#include <cstdarg>
#include <string>

#include "platform/win32.h"

#ifndef __cdecl
#define __cdecl
#endif

namespace DuiLib {

class CDuiString {
 public:
  CDuiString() = default;
  CDuiString(const wchar_t* text, int length = -1);
  CDuiString(wchar_t ch) : s_(1, ch) {}
  CDuiString(const std::wstring& s) : s_(s) {}
  CDuiString(std::wstring&& s) : s_(std::move(s)) {}

  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }
  const wchar_t* GetData() const { return s_.c_str(); }
  operator const wchar_t*() const { return s_.c_str(); }
  const std::wstring& str() const { return s_; }
  std::wstring& str() { return s_; }

  wchar_t GetAt(int index) const;
  void SetAt(int index, wchar_t ch);
  wchar_t operator[](int index) const { return GetAt(index); }

  void Append(const wchar_t* text);
  void Assign(const wchar_t* text, int length = -1);

  CDuiString& operator=(const wchar_t* text);
  CDuiString& operator=(const std::wstring& s) {
    s_ = s;
    return *this;
  }
  CDuiString& operator=(wchar_t ch) {
    s_.assign(1, ch);
    return *this;
  }
  CDuiString& operator+=(const CDuiString& s) {
    s_ += s.s_;
    return *this;
  }
  CDuiString& operator+=(const wchar_t* text);
  CDuiString& operator+=(wchar_t ch) {
    s_ += ch;
    return *this;
  }

  friend CDuiString operator+(const CDuiString& a, const CDuiString& b) { return CDuiString(a.s_ + b.s_); }
  friend CDuiString operator+(const CDuiString& a, const wchar_t* b);
  friend CDuiString operator+(const wchar_t* a, const CDuiString& b);
  friend CDuiString operator+(const CDuiString& a, wchar_t b) { return CDuiString(a.s_ + b); }

  // Comparisons by text. They must exist for every form: without them, C++20
  // compares through the conversion to a pointer (pairs, tuples, <=>), that is
  // by address. A null text compares as empty.
  friend bool operator==(const CDuiString& a, const CDuiString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CDuiString& a, const wchar_t* b);
  friend std::strong_ordering operator<=>(const CDuiString& a, const CDuiString& b) { return a.s_ <=> b.s_; }
  friend std::strong_ordering operator<=>(const CDuiString& a, const wchar_t* b);

  int Compare(const wchar_t* text) const;
  int CompareNoCase(const wchar_t* text) const;

  void MakeUpper();
  void MakeLower();

  CDuiString Left(int length) const;
  CDuiString Mid(int pos, int length = -1) const;
  CDuiString Right(int length) const;

  int Find(wchar_t ch, int pos = 0) const;
  int Find(const wchar_t* text, int pos = 0) const;
  int ReverseFind(wchar_t ch) const;
  int Replace(const wchar_t* from, const wchar_t* to);

  int __cdecl Format(const wchar_t* format, ...);
  int __cdecl SmallFormat(const wchar_t* format, ...);
  int FormatV(const wchar_t* format, va_list args);

 private:
  std::wstring s_;
};

// printf-style formatting with the Windows meaning of %s (wide) and %hs (narrow).
std::wstring FormatWide(const wchar_t* format, va_list args);

}  // namespace DuiLib
