// Numbers carried by a HID device path: the hexadecimal number after "vid_",
// "pid_", "&mi_" or "&col" (markers found without regard to case), 0 when the
// marker is absent or no digits follow. Only the low 16 bits are returned.
#pragma once

#include "platform/win32.h"

USHORT ParseVid(const wchar_t* path);
USHORT ParsePid(const wchar_t* path);
USHORT ParseInterfaceNumber(const wchar_t* path);
USHORT ParseCollectionNumber(const wchar_t* path);
