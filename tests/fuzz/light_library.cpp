// A device's light library ("<name>.config": saved effects per device, their
// names and "Guid"s) with the ".light" file of the saved effect the profile's
// light mode names. The input holds the profile, the library and the effect
// file, split by separator lines; the effect file is stored under whatever
// name the library gives the mode's effect.
#include <json/json.h>

#include <cstdint>
#include <string>

#include "core/BasicProfiledata.h"
#include "core/ProfiledataJson.h"
#include "core/ProfiledataLightDefaults.h"
#include "platform/shell/folders.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const auto parts = fuzz::Split(input, size, 3);
  const std::string folder = fuzz::ScratchFile("light");
  fuzz::RemoveFolder(folder);
  const std::string profile = folder + "/user.Json";
  const std::string library = folder + "/drumo_light.config";
  fuzz::WriteFile(profile, parts[0]);
  fuzz::WriteFile(library, parts[1]);

  CBasicProfiledata data;
  data.SetDefaultProfilePath(platform::ProgramFolder() + L"/DefaultData/MousePad.Json");
  data.SetProfilePath(platform::FromUtf8(profile));
  data.SetLightLibraryPath(platform::FromUtf8(library));
  data.LoadSection(platform::FromUtf8(profile));
  const LightInfo light = data.GetLightInfo();
  const Json::Value doc = data.LoadLightLibrary(platform::FromUtf8(library));

  // The effect file under the name the library gives the current mode, when
  // that name may be a file name at all.
  const Json::Value* lists = profjson::Get(doc, "LightInfo");
  const Json::Value* list = lists ? profjson::At(*lists, 0) : nullptr;
  const Json::Value* entry = list ? profjson::At(*list, light.mode) : nullptr;
  const std::string guid = entry ? profjson::Text(profjson::Get(*entry, "Guid")) : std::string();
  if (IsValidEffectGuid(guid)) fuzz::WriteFile(folder + "/" + guid + ".light", parts[2]);

  const std::vector<LightEffectStep> steps = data.GetCustomEffectSteps();
  FUZZ_CHECK(steps.size() <= kMaxEffectSteps);
  for (const LightEffectStep& s : steps)
    FUZZ_CHECK(s.light.brightness <= kMaxLightBrightness && s.light.speed <= kMaxLightSpeed);

  // The name lists the light panel shows, from the library and from the
  // same text read as the built-in mode table.
  for (int index : {0, 1, 3}) {
    LightNameLists names;
    ReadSavedLightNames(doc, index, names);
    ReadDefaultLightLists(doc, index, names);
    FUZZ_CHECK(names.effectNames.size() <= 256 && names.savedLightNames.size() <= 256);
    for (int mode = -1; mode < 40; ++mode) EffectCode(names, mode);
  }
  return 0;
}
