// What the mouse page's key list and key tooltips say a key assignment does,
// from the key tables' language keys.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/KeyAssignment.h"
#include "devices/page/KeyCaptionRows.h"

namespace mouse {

// Turns a language key into the text of the current interface language.
using Translate = keycaptions::Translate;

// The caption of an assignment; none where the key keeps the tooltip it had
// (a macro or gun past its list, a combination without any name, the types
// the mouse keeps to itself). A keyboard combination names each modifier bit
// that is set, then the key, joined with "+".
std::optional<std::wstring> KeyCaption(const KeyAssignment& a, const std::vector<std::wstring>& macroNames,
                                       const Translate& tr);

}  // namespace mouse
