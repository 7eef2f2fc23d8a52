// What this program last knew a device to hold of the images no read brings
// back (the macro image, the recoil image), beside the key table the device
// held then: an attach that reads another key table meets a device set up
// elsewhere, whose images may be anything. Kept outside the data folder, so
// an older copy of that folder put back cannot claim the old images.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace heldimages {

using Content = std::vector<std::uint8_t>;

struct HeldImages {
  std::optional<Content> keys;
  std::optional<Content> macros;
  std::optional<Content> recoil;
  friend bool operator==(const HeldImages&, const HeldImages&) = default;
};

// The record's form on disk: an object of lower-case hex strings, "keys",
// "macros" and "recoil", each left out while not known. A member that is not
// such a string is not known; problem (may be null) says what was left out
// (empty when all of it was read).
HeldImages FromJson(const Json::Value& doc, std::string* problem = nullptr);
Json::Value ToJson(const HeldImages& held);

}  // namespace heldimages
