// The key layouts a device's data folder keeps ("KeyLayout.json") and one key
// table read from the device, split by a separator line. Every layout the
// file gives is one a page can use, a read learns only hardware keys the
// table has, never one twice, and what is kept reads back as it was written.
#include <json/json.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/JsonFileHelper.h"
#include "devices/page/KeyLayout.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A page's logical keys with their factory codes: unique ones and keyless
// rows that share the empty code.
std::vector<keylayout::Code> Factory(int keys) {
  std::vector<keylayout::Code> codes;
  for (int k = 0; k < keys; ++k)
    codes.push_back(k % 5 == 4 ? keylayout::Code{0x20, 0, 0}
                               : keylayout::Code{0x20, 0, static_cast<std::uint8_t>(k + 4)});
  return codes;
}

void CheckLayout(const keylayout::KeyLayout& l, std::size_t keys) {
  const int n = l.identity.keys;
  FUZZ_CHECK(n >= 0 && n <= keylayout::kMaxHardwareKeys);
  FUZZ_CHECK(l.identity.leds.empty() || l.identity.leds.size() == static_cast<std::size_t>(n));
  FUZZ_CHECK(l.hardware.size() == keys);
  std::vector<bool> taken(static_cast<std::size_t>(n), false);
  for (std::uint8_t h : l.hardware) {
    if (h == keylayout::kUnknown) continue;
    FUZZ_CHECK(h < n && !taken[h]);
    taken[h] = true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const auto parts = fuzz::Split(input, size, 2);
  const std::string file = fuzz::ScratchFile("KeyLayout.json");
  fuzz::WriteFile(file, parts[0]);
  CJsonFileHelper json;
  const Json::Value doc = json.LoadJsonFile(platform::FromUtf8(file));
  std::vector<std::uint8_t> table(3 * keylayout::kMaxHardwareKeys, 0);
  std::copy_n(parts[1].begin(), std::min(parts[1].size(), table.size()), table.begin());

  for (int keys : {11, 170}) {
    const std::vector<keylayout::KeyLayout> kept = keylayout::FromJson(doc, keys);
    FUZZ_CHECK(kept.size() <= keylayout::kMaxKept);
    for (const keylayout::KeyLayout& l : kept) CheckLayout(l, static_cast<std::size_t>(keys));
    FUZZ_CHECK(keylayout::FromJson(keylayout::ToJson(kept), keys) == kept);

    const std::vector<keylayout::Code> factory = Factory(keys);
    std::vector<keylayout::Code> written = factory;
    for (std::size_t k = 0; k < written.size() && k < parts[1].size(); ++k) written[k].code2 = parts[1][k];
    for (const keylayout::KeyLayout& l : kept) {
      const keylayout::KeyLayout learnt = keylayout::Learn(&l, l.identity, table.data(), {factory, written});
      CheckLayout(learnt, factory.size());
      const std::vector<std::uint8_t> placed = keylayout::Place(learnt, table.data(), factory);
      for (std::uint8_t h : placed) FUZZ_CHECK(h == keylayout::kUnknown || h < learnt.identity.keys);
      for (std::uint8_t led : keylayout::LedsOf(placed, learnt.identity))
        FUZZ_CHECK(led == keylayout::kUnknown || !learnt.identity.leds.empty());
    }
  }
  return 0;
}
