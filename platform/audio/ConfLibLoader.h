// Loads the headset audio chip's configuration library at run time. The file
// is the program folder + "SDK/x86/vista/libosConfLib.so" (the folder rule of
// the Windows build; every Linux counts as "Vista or later"), or the absolute
// path that ZELMORA_AUDIO_LIBRARY names (tests and the simulated run).
#pragma once

#include <string>

#include "platform/audio/ConfLib.h"

namespace platform::audio {

constexpr char kConfLibFolderFile[] = "SDK/x86/vista/libosConfLib.so";
constexpr char kConfLibPathVariable[] = "ZELMORA_AUDIO_LIBRARY";

// The entry points the program calls; all set or all null.
struct ConfLibApi {
  ConfLibInitFn ConfLibInit = nullptr;
  CreateDeviceListFn CreateDeviceList = nullptr;
  GetDeviceCountFn GetDeviceCount = nullptr;
  GetDeviceByIdFn GetDeviceById = nullptr;
  PropertyControlFn PropertyControl = nullptr;

  bool Loaded() const { return PropertyControl != nullptr; }
};

// The library file for a program folder (UTF-8, no trailing "/"). A relative
// ZELMORA_AUDIO_LIBRARY is ignored (said on the debug output), since dlopen
// would search the library path for it.
std::string ConfLibPath(const std::string& program_folder);

// Opens the file and resolves the entry points. False, with api cleared and
// the file closed again, when the file cannot be opened or an entry point is
// missing; the reason goes to the debug output. A loaded library is never
// closed.
bool LoadConfLib(const std::string& path, ConfLibApi* api);

}  // namespace platform::audio
