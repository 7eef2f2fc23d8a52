// UTF-8 and wide (UTF-32) conversion at the platform boundary. Invalid UTF-8
// bytes become U+FFFD; wide values that are not code points are skipped.
#pragma once

#include <string>
#include <string_view>

namespace platform {
std::wstring FromUtf8(std::string_view utf8);
std::string ToUtf8(std::wstring_view wide);
}  // namespace platform
