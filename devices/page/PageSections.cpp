/*
 * Puts the sections of a device into words and reduces a section's bytes to the ones that count,
 * leaving out the positions the device ignores.
 */
#include "devices/page/PageSections.h"

#include <algorithm>

namespace pagesections {

const wchar_t* NameOf(Where where) {
  switch (where) {
    case Where::kProfileBlock:
      return L"profile block";
    case Where::kKeyTable:
      return L"key table";
    case Where::kAltKeyTable:
      return L"alternate key table";
    case Where::kMacroImage:
      return L"macro image";
    case Where::kRecoilImage:
      return L"recoil image";
    case Where::kKeyColors:
      return L"key colours";
    case Where::kLightRecord:
      return L"light record";
    case Where::kEqualiser:
      return L"equaliser";
  }
  return L"?";
}

CDeviceLink::Content Counted(const std::uint8_t* bytes, std::size_t size, std::span<const int> ignored) {
  CDeviceLink::Content out;
  out.reserve(size);
  // With bytes 10, 20, 30 and position 1 ignored, the result is 10, 30; with nothing ignored it is
  // a full copy.
  for (std::size_t i = 0; i < size; ++i)
    if (std::find(ignored.begin(), ignored.end(), static_cast<int>(i)) == ignored.end()) out.push_back(bytes[i]);
  return out;
}

}  // namespace pagesections
