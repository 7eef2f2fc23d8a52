// Text conversions, indexed control names and the diagnostics channel.
#pragma once

#include <string>

#include "dui/UIString.h"
#include "platform/text.h"
#include "platform/win32.h"

using DuiLib::CDuiString;

std::wstring Utf8ToWide(const char* utf8);
CDuiString Utf8ToDuiString(const std::string& utf8);
std::string WideToUtf8(const wchar_t* wide);
inline std::string WideToUtf8(const std::wstring& wide) { return WideToUtf8(wide.c_str()); }
// Narrow copies owned by the caller (delete[]); always terminated. Linux has no
// ANSI or OEM code page: both are UTF-8 here.
char* WideToAnsiAlloc(const wchar_t* wide);
char* WideToOemAlloc(const wchar_t* wide);
// Removes every ch from text in place; returns the new terminator's position.
char* RemoveChar(char* text, char ch);
// Eight upper-case hex digits.
std::string Hex8(std::uint32_t value);
bool IsBlank(const CDuiString& text);
// "DPI_slider_3" -> "DPI_slider_", 3. False (outputs untouched) without "_".
bool SplitNameNumber(const CDuiString& name, CDuiString& prefix, int& number);
using platform::WideToInt;
void DebugOutput(const wchar_t* text);
inline void DebugOutput(const std::wstring& text) { DebugOutput(text.c_str()); }
