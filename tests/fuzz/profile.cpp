// A profile file of one device kind (chosen when the target is built), read
// and written back as the device pages do: every getter and setter runs on
// what the file holds, then the section is saved. Nothing may be lost: a file
// the program cannot keep survives byte for byte as "<name>.bak", and a save
// keeps every other section and top-level member of the file as it was.
#include <json/json.h>

#include <cstdint>
#include <functional>
#include <string>

#include "core/Hs6533Profiledata.h"
#include "core/KeyboardProfiledata.h"
#include "core/MouseProfiledata.h"
#include "platform/shell/folders.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

#if ZEL_FUZZ_PROFILE == 1
using Data = CKeyboardProfiledata;
constexpr const char* kDefaults = "keyboard.Json";
#elif ZEL_FUZZ_PROFILE == 2
using Data = CMouseProfiledata;
constexpr const char* kDefaults = "mouse.Json";
#elif ZEL_FUZZ_PROFILE == 3
using Data = CHs6533Profiledata;
constexpr const char* kDefaults = "HD.Json";
#else
using Data = CBasicProfiledata;
constexpr const char* kDefaults = "MousePad.Json";
#endif

void ExerciseBase(CBasicProfiledata& d) {
  LightInfo li = d.GetLightInfo();
  FUZZ_CHECK(li.brightness <= kMaxLightBrightness && li.speed <= kMaxLightSpeed);
  d.SetLightInfo(li);
  d.SetAudioLightInfo(d.GetAudioLightInfo());
  FUZZ_CHECK(d.GetLightList().size() <= kMaxProfileLeds);
  const std::vector<KeyAssignPair> keys = d.GetKeyList();
  FUZZ_CHECK(keys.size() <= kMaxProfileKeys);
  d.SetKeyList(keys);
  FUZZ_CHECK(d.GetCustomEffectSteps().size() <= kMaxEffectSteps);
}

[[maybe_unused]] void Exercise(CBasicProfiledata& d) { ExerciseBase(d); }

[[maybe_unused]] void Exercise(CKeyboardProfiledata& d) {
  ExerciseBase(d);
  d.SetSystemSettings(d.GetSystemSettings());
  const int group = d.GetCustomLightGroupIndex();
  FUZZ_CHECK(group >= 0 && group < kMaxCustomColorGroups);
  d.SetCustomLightColors(d.GetCustomLightColors(group, kMaxCustomColorsPerGroup), group);
  d.SetCustomLightGroupIndex(group);
}

[[maybe_unused]] void Exercise(CMouseProfiledata& d) {
  ExerciseBase(d);
  const std::vector<DpiStage> stages = d.GetDpiStages();
  FUZZ_CHECK(stages.size() <= kMaxDpiStages);
  d.SetActiveStage(d.GetActiveStage());
  d.SetDpiStages(stages);
  d.SetSystemSettings(d.GetSystemSettings());
  FUZZ_CHECK(d.GetCorrectInfoList().size() <= kMaxCorrectInfo);
}

[[maybe_unused]] void Exercise(CHs6533Profiledata& d) {
  ExerciseBase(d);
  d.SetHeadsetSettings(d.GetHeadsetSettings());
  for (int type = 0; type <= kEqTypeCustom; ++type) {
    const std::vector<int> values = d.GetEqBandValues(type);
    d.SetEqBandValues(type, values);
  }
  d.SetCustomEqNames(d.GetCustomEqNames());
  for (int i = 0; i < 3; ++i) d.SetCustomEqBandValues(i, d.GetCustomEqBandValues(i));
}

// What the program makes of the file's bytes: the text up to the first zero byte.
Json::Value Parsed(const std::string& path) {
  CJsonFileHelper json;
  return json.LoadJsonFile(platform::FromUtf8(path));
}

// The kind's default profile with every list cut short: seeding takes the
// same path as with the shipped file, at a fraction of its size.
std::wstring SmallDefaults() {
  CJsonFileHelper json;
  std::function<void(Json::Value&)> cut = [&](Json::Value& v) {
    if (v.isArray() && v.size() > 4) v.resize(4);
    if (v.isArray() || v.isObject())
      for (Json::Value& child : v) cut(child);
  };
  Json::Value doc = json.LoadJsonFile(platform::ProgramFolder() + L"/DefaultData/" + platform::FromUtf8(kDefaults));
  if (!doc.isObject()) std::abort();
  cut(doc);
  const std::wstring path = platform::FromUtf8(fuzz::ScratchFile(kDefaults));
  if (json.WriteJsonFile(path, doc) != 1) std::abort();
  return path;
}

std::wstring g_defaults;

bool Damaged(const std::string& bytes, const Json::Value& doc) {
  if (!fuzz::HoldsData(bytes)) return false;
  return !doc.isObject() || (doc.isMember("Device") && !doc["Device"].isNull() && !doc["Device"].isArray());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_defaults = SmallDefaults();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const std::string folder = fuzz::ScratchFile("profile");
  fuzz::RemoveFolder(folder);
  const std::string file = folder + "/user.Json";
  const std::string bytes(reinterpret_cast<const char*>(input), size);
  fuzz::WriteFile(file, bytes);
  const Json::Value before = Parsed(file);

  Data data;
  data.SetDefaultProfilePath(g_defaults);
  data.SetProfilePath(platform::FromUtf8(file));
  data.SetLightLibraryPath(platform::FromUtf8(folder + "/light.config"));
  data.LoadSection(platform::FromUtf8(file));
  Exercise(data);
  FUZZ_CHECK(data.Save());
  data.LoadSecondSection(platform::FromUtf8(file));
  data.SetSecondKeyList(data.GetSecondKeyList());
  FUZZ_CHECK(data.SaveSecondTo(platform::FromUtf8(file)));

  const Json::Value after = Parsed(file);
  FUZZ_CHECK(after.isObject() && after["Device"].isArray() && after["Device"][0].isObject());
  if (Damaged(bytes, before)) {
    FUZZ_CHECK(fuzz::ReadFile(file + ".bak") == bytes);
    return 0;
  }
  // A usable file keeps everything but the section the page owns.
  for (const std::string& name : before.getMemberNames()) {
    if (name != "Device") FUZZ_CHECK(after[name] == before[name]);
  }
  const Json::Value& devices = before["Device"];
  for (Json::ArrayIndex i = 1; devices.isArray() && i < devices.size(); ++i)
    FUZZ_CHECK(after["Device"][i] == devices[i]);
  return 0;
}
