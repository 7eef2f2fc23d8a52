// Keeping a file the program is about to replace because it could not read
// it. Both judgements below keep through platform::KeepAside: the move is the
// writer's, in order with the file's saves, never on the caller's thread.
#pragma once

#include <functional>
#include <string>

// Whether the file may be replaced: yes when it is missing, empty or holds
// a JSON object or null; one holding anything else (no JSON, too large for
// its kind) is first moved to "<name>.bak" (or the first free "<name>.bak2"
// .. "<name>.bak9"); one that cannot be read at all (a pipe, a folder, no
// permission) is left alone. Says so on the debug output; what names the file.
bool KeepUnreadableFile(const std::wstring& path, const wchar_t* what);
// Another program left the file damaged: what it holds is kept aside before
// the page's content goes back. done learns where it went (empty: it held
// nothing to keep), before the write-back handed over after this lands.
// False when it cannot be read: then it is left alone.
bool KeepDamagedFile(const std::string& path, std::function<void(const std::string& kept)> done);
