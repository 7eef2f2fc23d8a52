/*
 * Finds a row in a key table and translates the entry of names at the same index, so names must
 * run parallel to the table for count rows.
 */
#include "devices/page/KeyCaptionRows.h"

#include "core/KeyCodeTables.h"

namespace keycaptions {

std::optional<std::wstring> RowName(const KeyAssignment* table, const wchar_t* const* names, int count,
                                    const KeyAssignment& a, bool matchType, const Translate& tr) {
  const int row = FindRowByCodes(table, count, a, matchType);
  if (row < 0) return std::nullopt;
  return tr(names[row]);
}

std::optional<std::wstring> Code1RowName(const KeyAssignment* table, const wchar_t* const* names, int count,
                                         std::uint8_t code1, bool last, const Translate& tr) {
  int found = -1;
  // With last, later matches overwrite found: rows 2 and 5 matching give 5, otherwise 2.
  for (int i = 0; i < count && (last || found < 0); ++i)
    if (table[i].code1 == code1) found = i;
  if (found < 0) return std::nullopt;
  return tr(names[found]);
}

}  // namespace keycaptions
