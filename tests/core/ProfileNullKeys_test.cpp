// A getter that looks up a key the section does not hold leaves it there as
// null, and the next save writes it so: the stored files keep that shape.
#include <gtest/gtest.h>

#include <functional>

#include "ProfileTestFiles.h"
#include "core/Hs6533Profiledata.h"
#include "core/KeyboardProfiledata.h"
#include "core/MouseProfiledata.h"

using namespace proftest;

namespace {

// One read and its effect on the stored data. Both JSON texts hold the value of Device[0] alone;
// the test wraps the first in the rest of the file.
struct Case {
  const char* what;
  const char* section;  // the stored "Device"[0]
  // Gets all three objects, each loaded from its own copy of the section, and calls getters on
  // just one of them.
  std::function<void(CHs6533Profiledata&, CKeyboardProfiledata&, CMouseProfiledata&)> read;
  const char* saved;  // "Device"[0] after the read and a save
};

// An absent group becomes null itself and gets no inner keys. A group that is present gains a null
// for each key the getter looks up and misses, while a stored value such as SelectItem 3 stays. A
// group that is not an object, such as 5, is left alone.
const Case kCases[] = {
    {"an absent group", R"({"x": 1})", [](auto& h, auto&, auto&) { h.GetLightInfo(); },
     R"({"x": 1, "LightInfo": null})"},
    {"the keys of a group", R"({"LightInfo": {"SelectItem": 3}})", [](auto& h, auto&, auto&) { h.GetLightInfo(); },
     R"({"LightInfo": {"SelectItem": 3, "Light": null, "Speed": null, "Fx": null, "MultiColor": null, "Red": null,
         "Green": null, "Blue": null, "ZZCCLedMode": null, "CustomGroup": null, "OldLedmode": null}})"},
    {"a group of another type is left", R"({"AudioLightInfo": 5})",
     [](auto& h, auto&, auto&) { h.GetAudioLightInfo(); }, R"({"AudioLightInfo": 5})"},
    {"the keys of list elements", R"({"KeyList": [{"Assignment": 1}, 7], "LightList": [null, {"red": 2}]})",
     [](auto& h, auto&, auto&) {
       // Elements that are not objects, here 7 and null, gain no keys. Both getters run before the
       // one save, so their effects are compared together.
       h.GetKeyList();
       h.GetLightList();
     },
     R"({"KeyList": [{"Assignment": 1, "DefaultAssignment": null}, 7],
         "LightList": [null, {"red": 2, "LEDREGMode": null, "LEDBrightness": null, "LEDSpeed": null,
                              "LEDDirection": null, "LEDMultiColor": null, "green": null, "blue": null}]})"},
    {"headset settings", R"({"SystemSetStages": {"EqType": 2}})", [](auto& h, auto&, auto&) { h.GetHeadsetSettings(); },
     R"({"SystemSetStages": {"EqType": 2, "MagicEnable": null, "MagicType": null, "CustomEqSeletIndex": null,
         "MicInSelect": null, "MicInValue": null, "MicMoniterSelect": null, "MicMoniterValue": null}})"},
    {"keyboard group index", R"({})", [](auto&, auto& k, auto&) { k.GetCustomLightGroupIndex(); },
     R"({"CustomLightMode": null})"},
    {"mouse settings stop at the first absent group", R"({"ReportStages": {}})",
     [](auto&, auto&, auto& m) { m.GetSystemSettings(); }, R"({"ReportStages": {}, "SystemStages": null})"},
    {"mouse stages", R"({"DPIStages": {"StageDPIs": [{"StageDPIX": 4}]}})",
     [](auto&, auto&, auto& m) { m.GetDpiStages(); },
     R"({"DPIStages": {"StageActive": null, "StageDPIs": [{"StageDPIX": 4, "StageActive": null, "StageXY": null,
         "StageDPIY": null, "StageColorR": null, "StageColorG": null, "StageColorB": null}]}})"},
};

// Runs each case through the whole path: write the files, load, read, save, then parse what was
// saved and compare.
TEST(ProfileNullKeys, KeysLookedUpAndNotFoundAreSavedAsNull) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string file = R"({"Device": [)" + std::string(c.section) + "]}";
    // One file for each class, all with the same text, so that the three saves do not overwrite
    // one another.
    for (const char* name : {"h.Json", "k.Json", "m.Json"}) WriteText(dir.Native(name), file);
    CHs6533Profiledata h;
    CKeyboardProfiledata k;
    CMouseProfiledata m;
    h.SetProfilePath(dir.File("h.Json"));
    k.SetProfilePath(dir.File("k.Json"));
    m.SetProfilePath(dir.File("m.Json"));
    h.LoadSection(dir.File("h.Json"));
    k.LoadSection(dir.File("k.Json"));
    m.LoadSection(dir.File("m.Json"));
    c.read(h, k, m);
    ASSERT_TRUE(h.Save() && k.Save() && m.Save());
    const Json::Value want = Parse(c.saved);
    // Parse returns null for malformed text, so a slip in the table's JSON stops the test here and
    // is not taken for an expected value.
    ASSERT_FALSE(want.isNull());
    // Only the object that was read changed; the others were saved as loaded.
    int changed = 0;
    for (const char* name : {"h.Json", "k.Json", "m.Json"}) {
      const Json::Value got = ReadJson(dir.Native(name))["Device"][0];
      // A null member and an absent one compare as different, so a key that is missing or added by
      // mistake shows up.
      if (got == want) ++changed;
      else EXPECT_EQ(got, Parse(c.section)) << name;
    }
    // At least one, not exactly one: where the read changes nothing, as with AudioLightInfo 5, the
    // two texts are equal and all three files match.
    EXPECT_GE(changed, 1);
  }
}

}  // namespace
