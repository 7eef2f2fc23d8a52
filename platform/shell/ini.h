// The profile-file writer: "[section]" headers with "key=value" lines, as
// the Windows call writes them. Sections and keys compare without regard to
// case. The file is UTF-8 and is replaced as a whole (a temporary file
// renamed over it), so an interrupted write leaves the old one.
#pragma once

#include <cstddef>

#include "platform/win32.h"

// value null removes the key; key null removes the section. FALSE when the
// file cannot be written, or is there but cannot be read (a pipe, a folder,
// no permission): what it holds is never replaced unread. A file too large
// to be one of ours is kept aside as a .bak first.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
// The key's value, or def when the file, the section or the key is missing
// or the file cannot be read; at most size - 1 characters and a terminator
// go to out. Returns the number of characters copied.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR out, DWORD size, LPCWSTR file);

namespace platform {
// The largest settings file read; one of ours holds a few lines.
constexpr std::size_t kMaxIniBytes = 64 * 1024;
}  // namespace platform
