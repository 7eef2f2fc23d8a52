// Keeping a file the program is about to replace because it could not read it.
#pragma once

#include <string>

// When the file holds more than null, copies it to "<name>.bak" (or the first free
// "<name>.bak2" .. "<name>.bak9") and says so on the debug output; what
// names the file there.
void KeepUnreadableFile(const std::wstring& path, const wchar_t* what);
