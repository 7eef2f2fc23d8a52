// The name lists every device page reads for its light panel: the built-in
// modes of "default_light.json" (name key, shown flag, device code), the
// light zones, and the saved light names of the light library.
#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "dui/UIString.h"

struct LightNameLists {
  std::vector<DuiLib::CDuiString> effectNames;  // language keys
  std::vector<int> effectVisible;               // 0 or 1
  std::vector<int> effectCodes;                 // the device's code per mode
  std::vector<DuiLib::CDuiString> zoneNames;
  std::vector<DuiLib::CDuiString> savedLightNames;
};

// Modes and zones at the page's default-data index; a list whose entry is
// absent keeps what it held.
void ReadDefaultLightLists(const Json::Value& defaultLight, int dataIndex, LightNameLists& lists);
// The "LightName" texts of the light library's list at the index; kept when absent.
void ReadSavedLightNames(const Json::Value& lightLibrary, int dataIndex, LightNameLists& lists);
// The code of mode i, or -1 when the list has none for it.
int EffectCode(const LightNameLists& lists, int mode);
