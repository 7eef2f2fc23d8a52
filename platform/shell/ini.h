// The profile-file writer: "[section]" headers with "key=value" lines, as
// the Windows call writes them. Sections and keys compare without regard to
// case. The file is UTF-8 and is replaced as a whole (a temporary file
// renamed over it), so an interrupted write leaves the old one.
#pragma once

#include "platform/win32.h"

// value null removes the key; key null removes the section. FALSE when the
// file cannot be written.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
