/*
 * Tests control classes, numbered names and profile ids before the pages rely on them.
 */
#include "devices/page/PageNames.h"

#include <cwchar>

#include "core/TextHelpers.h"
#include "dui/UIControl.h"

namespace pagenames {

bool IsClass(DuiLib::CControlUI* control, const wchar_t* name) {
  return control && std::wcscmp(control->GetClass(), name) == 0;
}

int IndexedName(const DuiLib::CDuiString& text, const wchar_t* prefix, std::size_t size) {
  DuiLib::CDuiString head;
  int n = -1;
  if (!SplitNameNumber(text, head, n) || head.CompareNoCase(prefix) != 0) return -1;
  // With a size of 10, the number 9 is returned and 10 gives -1.
  return n >= 0 && static_cast<std::size_t>(n) < size ? n : -1;
}

bool IsProfileId(const DuiLib::CDuiString& id) {
  if (id.IsEmpty() || id.GetLength() > 64) return false;
  for (int i = 0; i < id.GetLength(); ++i) {
    const wchar_t c = id.GetAt(i);
    // Dots and slashes fail here, so an id cannot lead to another folder.
    if (!(c >= L'0' && c <= L'9') && c != L'_') return false;
  }
  return true;
}

}  // namespace pagenames
