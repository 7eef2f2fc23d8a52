// What the keyboard's and the mouse's key captions share: the name of a key
// table's row, translated into the interface language.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/KeyAssignment.h"

namespace keycaptions {

// Turns a language key into the text of the current interface language.
using Translate = std::function<std::wstring(const wchar_t* key)>;

// Shown for the types the program has no name for ("off").
inline constexpr const wchar_t* kOffText = L"\u5173\u95ed";

// The name of the table's first row with the assignment's codes (and its
// type, with matchType); none when no row has them.
std::optional<std::wstring> RowName(const KeyAssignment* table, const wchar_t* const* names, int count,
                                    const KeyAssignment& a, bool matchType, const Translate& tr);
// The name of a row whose code1 is code1: the first such row, or with last
// the last one; none when no row has it.
std::optional<std::wstring> Code1RowName(const KeyAssignment* table, const wchar_t* const* names, int count,
                                         std::uint8_t code1, bool last, const Translate& tr);

}  // namespace keycaptions
