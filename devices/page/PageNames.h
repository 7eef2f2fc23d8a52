// The names the pages read from their skin and their profile list: a
// control's class, numbered control names ("key_12", "light_3") and the
// profile ids that become file names.
#pragma once

#include <cstddef>
#include <limits>

#include "dui/UIString.h"

namespace DuiLib {
class CControlUI;
}

namespace pagenames {

// Whether the control is there and its skin class is exactly the name.
bool IsClass(DuiLib::CControlUI* control, const wchar_t* name);
// The n of "<prefix>n" (the prefix compared without regard to case) when n
// indexes a list of size; -1 otherwise (a negative number binds nothing).
int IndexedName(const DuiLib::CDuiString& text, const wchar_t* prefix,
                std::size_t size = std::numeric_limits<std::size_t>::max());
// Profile ids become file names: only the time-stamp form the program makes
// (digits and underscores, at most 64 of them) is one.
bool IsProfileId(const DuiLib::CDuiString& id);

}  // namespace pagenames
