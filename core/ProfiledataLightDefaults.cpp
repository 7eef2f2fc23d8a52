/*
 * Fills the light name lists from two JSON documents, one with default effects and zones, the
 * other with saved lights. dataIndex picks one inner array under each key; if it is missing, the
 * earlier contents stay, while an empty array clears them. EffectCode then turns a position in the
 * effect list into its stored code.
 */
#include "core/ProfiledataLightDefaults.h"

#include <algorithm>

#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"

using namespace profjson;

namespace {

constexpr unsigned kMaxNames = 256;

const Json::Value* ListAt(const Json::Value& doc, const char* key, int index) {
  const Json::Value* lists = Get(doc, key);
  const Json::Value* list = lists ? At(*lists, index) : nullptr;
  return (list && list->isArray()) ? list : nullptr;
}

void ReadNames(const Json::Value& list, std::vector<DuiLib::CDuiString>& names) {
  names.clear();
  const unsigned n = std::min(list.size(), kMaxNames);
  for (unsigned i = 0; i < n; ++i) {
    const Json::Value* e = At(list, i);
    names.push_back(Utf8ToDuiString(e ? Text(Get(*e, "LightName")) : std::string()));
  }
}

}  // namespace

void ReadDefaultLightLists(const Json::Value& doc, int dataIndex, LightNameLists& lists) {
  if (const Json::Value* modes = ListAt(doc, "DefaultLightName", dataIndex)) {
    // The three effect lists are cleared and filled together, so one index means the same effect
    // in each. A null element still adds an empty name, 0 and 0 to keep them aligned.
    lists.effectNames.clear();
    lists.effectVisible.clear();
    lists.effectCodes.clear();
    const unsigned n = std::min(modes->size(), kMaxNames);
    for (unsigned i = 0; i < n; ++i) {
      const Json::Value* e = At(*modes, i);
      lists.effectNames.push_back(Utf8ToDuiString(e ? Text(Get(*e, "LightName")) : std::string()));
      lists.effectVisible.push_back(e && Flag(Get(*e, "visible")) ? 1 : 0);
      lists.effectCodes.push_back(e ? Int32(Get(*e, "value")) : 0);
    }
  }
  if (const Json::Value* zones = ListAt(doc, "AreaLightName", dataIndex)) ReadNames(*zones, lists.zoneNames);
}

void ReadSavedLightNames(const Json::Value& library, int dataIndex, LightNameLists& lists) {
  if (const Json::Value* saved = ListAt(library, "LightInfo", dataIndex)) ReadNames(*saved, lists.savedLightNames);
}

int EffectCode(const LightNameLists& lists, int mode) {
  // A mode outside the list, or any mode before the list is filled, gives -1.
  if (mode < 0 || mode >= static_cast<int>(lists.effectCodes.size())) return -1;
  return lists.effectCodes[mode];
}
