// The texts the keyboard picture's tooltips show for key assignments, built
// from the key tables' language keys.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/KeyAssignment.h"
#include "devices/page/KeyCaptionRows.h"

namespace kbd {

// Turns a language key into the text of the current interface language.
using Translate = keycaptions::Translate;

// What an assignment does, in words; none where the key's tooltip is left as
// it was (a macro past the macro list, a combination without any name, the
// types the keyboard keeps to itself).
std::optional<std::wstring> AssignmentText(const KeyAssignment& a, const std::vector<std::wstring>& macroNames,
                                           const Translate& tr);

// The language key naming a key's default code ("keyboard_key_A"); empty
// when the key tables have no such row.
const wchar_t* DefaultKeyName(const KeyAssignment& defaultCode);

}  // namespace kbd
