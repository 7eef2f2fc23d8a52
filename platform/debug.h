// The debugger output stand-in: UTF-8 to standard error when ZELMORA_DEBUG is
// set, silent otherwise. Tests capture it with SetDebugSink.
#pragma once

#include <functional>
#include <string>

#include "platform/win32.h"

void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);

namespace platform {
using DebugSink = std::function<void(const std::wstring&)>;
// Replaces the sink for the whole process; an empty function restores the default.
void SetDebugSink(DebugSink sink);
}  // namespace platform
