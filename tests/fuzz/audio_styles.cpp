// "AudioFile.json": the music light's four named colour styles with the one
// selected. What is read from the file is written back and read again
// unchanged, and the selected style always names one of the four.
#include <json/json.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "core/JsonFileHelper.h"
#include "platform/text.h"
#include "shell/AudioLight.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const std::string file = fuzz::ScratchFile("AudioFile.json");
  fuzz::WriteFile(file, std::string_view(reinterpret_cast<const char*>(input), size));
  CJsonFileHelper json;
  const Json::Value doc = json.LoadJsonFile(platform::FromUtf8(file));
  Json::Value device = doc.isObject() && doc["Device"].isObject() ? doc["Device"] : Json::Value();

  const AudioLightInfo info = ReadAudioLightInfo(device);
  FUZZ_CHECK(info.style < kAudioStyles);
  audiolink::StyleColorBlock(info);
  WriteAudioLightInfo(device, info);
  const AudioLightInfo again = ReadAudioLightInfo(device);
  FUZZ_CHECK(again.style == info.style);
  for (int i = 0; i < kAudioStyles; ++i) {
    // Names are shown as C strings: they end at their first zero.
    FUZZ_CHECK(std::wcscmp(again.names[i].GetData(), info.names[i].GetData()) == 0);
    for (int c = 0; c < 3; ++c) FUZZ_CHECK(again.colors[i][c] == info.colors[i][c]);
  }
  return 0;
}
