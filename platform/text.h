// UTF-8 and wide (UTF-32) conversion at the platform boundary. Invalid UTF-8
// bytes become U+FFFD; wide values that are not code points are skipped.
#pragma once

#include <string>
#include <string_view>

namespace platform {
std::wstring FromUtf8(std::string_view utf8);
std::string ToUtf8(std::wstring_view wide);
// As _wtoi: blanks, an optional sign, then digits up to the first non-digit;
// 0 without digits or for null, clamped to the int range.
int WideToInt(const wchar_t* text);
}  // namespace platform
