// Keeping a file the program is about to replace because it could not read it.
#pragma once

#include <string>

// Whether the file may be replaced: yes when it is missing, empty or holds
// a JSON object or null; one holding anything else (no JSON, too large for
// its kind) is first moved to "<name>.bak" (or the first free "<name>.bak2"
// .. "<name>.bak9"); one that cannot be read at all (a pipe, a folder, no
// permission) is left alone. Says so on the debug output; what names the file.
bool KeepUnreadableFile(const std::wstring& path, const wchar_t* what);
