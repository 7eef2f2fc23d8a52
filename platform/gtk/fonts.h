// Fonts that lie beside the program, added for this process only: the skins
// then use them by family name, and nothing is installed for other programs.
#pragma once

#include <string>
#include <vector>

namespace platform {
// Adds the fonts of one file; false when it is missing or no font file.
bool AddPrivateFontFile(const std::wstring& path);
// Removes the fonts of a file added before; false when it was not added.
bool RemovePrivateFontFile(const std::wstring& path);
// The family names of the fonts added for this process.
std::vector<std::wstring> PrivateFontFamilies();
}  // namespace platform
