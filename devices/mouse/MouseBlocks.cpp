/*
 * Translates between the settings the page holds and the bytes the mouse keeps: the profile block,
 * the key table and the recoil image, and also between DPI values and step numbers. The functions
 * keep no state; everything comes in through arguments. BuildProfileBlock and the two ReadBlock
 * functions share one set of offsets and must change together. MacroListOf and BuildKeyTable both
 * walk the keys through ForMappedKeys, and the macro numbers in the key table fit the macro image
 * only while both meet the macros in the same order.
 */
#include "devices/mouse/MouseBlocks.h"

#include <algorithm>
#include <array>
#include <climits>

#include "core/BasicProfiledata.h"
#include "devices/page/MacroImage.h"
#include "devices/page/PageSections.h"
#include "devices/mouse/MouseTables.h"

namespace mouse {

using zelproto::ReadLe16;
using zelproto::WriteLe16;

// Modes from kFirstSavedLightMode up all use the code of mode 0. A mode with no entry gives -1,
// which BuildProfileBlock turns into a refusal.
int EffectCodeOf(int mode, const std::vector<int>& codes) {
  const int m = mode >= kFirstSavedLightMode ? 0 : mode;
  return m >= 0 && static_cast<std::size_t>(m) < codes.size() ? codes[static_cast<std::size_t>(m)] : -1;
}

// On failure out is left untouched. The block starts as zeros, so bytes not set here go out as 0.
bool BuildProfileBlock(const ProfileBlockSource& s, ProfileBlock& out) {
  // ReadBlockLight keeps a code missing from the list as the mode itself; this lets such a code go
  // back unchanged instead of being looked up as a mode.
  const int code = s.light.mode == s.mouseOnlyCode ? s.mouseOnlyCode : EffectCodeOf(s.light.mode, s.effectCodes);
  if (code < 0) return false;
  ProfileBlock b{};
  b[0] = static_cast<std::uint8_t>(s.byte0);
  b[1] = static_cast<std::uint8_t>(code);
  b[2] = s.light.brightness;
  // Speed is stored reversed: 0 becomes kMaxLightSpeed and the maximum becomes 0. The inner limit
  // keeps the difference from going negative and wrapping in the byte.
  b[3] = static_cast<std::uint8_t>(kMaxLightSpeed - std::min(s.light.speed, kMaxLightSpeed));
  b[4] = s.light.direction;
  b[5] = s.light.multiColor;
  b[6] = s.light.red;
  b[7] = s.light.green;
  b[8] = s.light.blue;
  b[11] = static_cast<std::uint8_t>(s.reportRate & 0xFF);
  b[12] = static_cast<std::uint8_t>(s.activeStage);
  // Stages beyond the block's room are dropped; absent ones stay zero, which also leaves them not
  // enabled.
  const std::size_t stages = std::min<std::size_t>(s.stages.size(), kBlockStageCount);
  for (std::size_t i = 0; i < stages; ++i) {
    const DpiStage& st = s.stages[i];
    std::uint8_t* p = b.data() + kBlockStages + 9 * i;
    p[0] = st.enabled;
    p[1] = st.xy;
    WriteLe16(p + 2, st.dpiX);
    WriteLe16(p + 4, st.dpiY);
    p[6] = st.red;
    p[7] = st.green;
    p[8] = st.blue;
  }
  b[59] = static_cast<std::uint8_t>(s.flag);
  WriteLe16(b.data() + 60, static_cast<std::uint16_t>(s.width));
  WriteLe16(b.data() + 62, static_cast<std::uint16_t>(s.height));
  // Only the first selected correction is used; with none selected both bytes stay 0.
  for (const CorrectInfo& c : s.corrections) {
    if (!c.select) continue;
    b[64] = c.minSq;
    b[65] = c.pixThresh;
    break;
  }
  out = b;
  return true;
}

std::vector<std::uint8_t> WrittenContent(const ProfileBlock& block) {
  return pagesections::Counted(block.data(), block.size(), kBlockIgnored);
}

// Returns all stages, enabled or not, so an index here matches the block's active stage number.
std::vector<DpiStage> ReadBlockStages(const ProfileBlock& block) {
  std::vector<DpiStage> stages(kBlockStageCount);
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const std::uint8_t* p = block.data() + kBlockStages + 9 * i;
    DpiStage& st = stages[i];
    st.enabled = p[0];
    st.xy = p[1];
    st.dpiX = ReadLe16(p + 2);
    st.dpiY = ReadLe16(p + 4);
    st.red = p[6];
    st.green = p[7];
    st.blue = p[8];
  }
  return stages;
}

DeviceLight ReadBlockLight(const ProfileBlock& block, const std::vector<int>& codes, int currentMode) {
  DeviceLight d;
  d.profile = block[0];
  const int code = block[1];
  int mode = code;
  // Saved modes share one code, so the code alone can't tell them apart. If it fits the saved mode
  // now in use, that mode is kept rather than falling back to mode 0.
  if (currentMode >= kFirstSavedLightMode && code == EffectCodeOf(currentMode, codes)) {
    mode = currentMode;
  } else {
    const auto at = std::find(codes.begin(), codes.end(), code);
    if (at != codes.end()) mode = static_cast<int>(at - codes.begin());
  }
  d.effect = static_cast<std::uint8_t>(mode);
  d.brightness = std::min(block[2], kMaxLightBrightness);
  d.speed = static_cast<std::uint8_t>(kMaxLightSpeed - std::min(block[3], kMaxLightSpeed));
  d.colourful = block[5];
  d.red = block[6];
  d.green = block[7];
  d.blue = block[8];
  return d;
}

std::vector<MacroStep> ReadShootPattern(const Json::Value& document) {
  std::vector<MacroStep> out;
  if (!document.isObject()) return out;
  static constexpr char kEvents[] = "Events";
  // The length leaves out the terminating zero. This lookup gives null for a missing member and
  // needs the object check above.
  const Json::Value* events = document.find(kEvents, kEvents + sizeof kEvents - 1);
  if (!events || !events->isArray()) return out;
  for (const Json::Value& e : *events) {
    MacroStep step{};
    // An event that is not an object still adds a zeroed step, so steps keep their position in the
    // array.
    if (e.isObject()) ParseMacroStep(e, step);
    out.push_back(step);
  }
  return out;
}

std::vector<std::uint8_t> BuildShootImage(const ShootPatterns& patterns) {
  return macro::BuildImage(std::vector<macro::Record>(patterns.begin(), patterns.end()));
}

namespace {

std::vector<keylayout::Code> FactoryCodes() {
  std::vector<keylayout::Code> codes;
  for (const KeyAssignment& k : MouseDefaultKeyCodeTable) codes.push_back({k.type, k.code1, k.code2});
  return codes;
}

bool IsMacro(const KeyAssignment& k) { return k.type == kKeyTypeMacro || k.type == kKeyTypeMacroRepeat; }

// Calls f(hardware key, pair) for each logical key with a hardware key.
template <typename F>
void ForMappedKeys(const std::map<int, int>& keyMap, const std::vector<KeyAssignPair>& keys, int hardwareKeys, F f) {
  // The map runs in ascending logical key order, which fixes the order in which macros are
  // numbered.
  for (const auto& [logical, hardware] : keyMap) {
    if (hardware == kNoHardwareKey || hardware < 0 || hardware >= hardwareKeys) continue;
    if (logical < 0 || static_cast<std::size_t>(logical) >= keys.size()) continue;
    f(hardware, keys[static_cast<std::size_t>(logical)]);
  }
}

}  // namespace

// Lists each macro once, in order of first use. INT_MAX sets no key limit, while BuildKeyTable
// stops at the mouse's key count, so the two agree only if no mapped macro key lies past that
// count.
std::vector<int> MacroListOf(const std::map<int, int>& keyMap, const std::vector<KeyAssignPair>& keys, int macroCount) {
  std::vector<int> list;
  ForMappedKeys(keyMap, keys, INT_MAX, [&](int, const KeyAssignPair& pair) {
    const KeyAssignment& k = pair.assignment;
    if (IsMacro(k) && k.code1 < macroCount && std::find(list.begin(), list.end(), k.code1) == list.end())
      list.push_back(k.code1);
  });
  return list;
}

std::vector<std::uint8_t> BuildKeyTable(const std::uint8_t* config, int hardwareKeys, const std::map<int, int>& keyMap,
                                        const std::vector<KeyAssignPair>& keys, int macroCount) {
  hardwareKeys = std::clamp(hardwareKeys, 0, static_cast<int>(zelproto::kMaxKeyCount));
  // Starting from the mouse's own table keeps the codes of hardware keys that no logical key maps
  // to. The config must hold three bytes for each hardware key.
  std::vector<std::uint8_t> table(config, config + 3 * hardwareKeys);
  std::vector<int> order;
  ForMappedKeys(keyMap, keys, hardwareKeys, [&](int h, const KeyAssignPair& pair) {
    KeyAssignment k = pair.assignment;
    if (IsMacro(k)) {
      if (k.code1 < macroCount) {
        // A key stores the macro's position in the image, not its number on the page: keys using
        // macros 5, 2 and 5 get 0, 1 and 0.
        auto at = std::find(order.begin(), order.end(), k.code1);
        if (at == order.end()) at = order.insert(order.end(), k.code1);
        k.code1 = static_cast<std::uint8_t>(at - order.begin());
      } else {
        // A macro that no longer exists would point past the image, so the key gets its default.
        k = pair.defaultAssignment;
      }
    }
    table[3 * h] = k.type;
    table[3 * h + 1] = k.code1;
    table[3 * h + 2] = k.code2;
  });
  return table;
}

keylayout::Expected ExpectedOf(const std::vector<KeyAssignPair>& keys, int macroCount) {
  std::map<int, int> each;
  // Mapping each key to itself makes the table come out in logical order, ready to compare with
  // the factory codes row by row.
  for (int j = 0; j < kKeyCount; ++j) each[j] = j;
  const std::vector<std::uint8_t> none(3 * kKeyCount, 0);
  const std::vector<std::uint8_t> table = BuildKeyTable(none.data(), kKeyCount, each, keys, macroCount);
  keylayout::Expected out{FactoryCodes(), {}};
  for (std::size_t j = 0; j < out.factory.size(); ++j)
    out.written.push_back(j < keys.size() ? keylayout::Code{table[3 * j], table[3 * j + 1], table[3 * j + 2]}
                                          : out.factory[j]);
  return out;
}

std::map<int, int> KeyMapOf(const keylayout::KeyLayout& layout, const std::uint8_t* config) {
  const std::vector<std::uint8_t> placed = keylayout::Place(layout, config, FactoryCodes());
  std::map<int, int> map;
  for (int j = 0; j < kKeyCount; ++j) {
    const std::uint8_t h = placed[static_cast<std::size_t>(j)];
    // ForMappedKeys skips kNoHardwareKey, so a key that could not be placed is never written to a
    // guessed position.
    map[j] = h == keylayout::kUnknown ? kNoHardwareKey : h;
  }
  return map;
}

DpiParams DpiParamsOf(const DeviceInfoBlock& info) {
  return {info.SensorId(), info.DpiStep(), info.DpiStepCount(), info.MinimumDpi()};
}

// On the 3325 sensor, values past kSensor3325FineSteps advance by the coarse step; elsewhere the
// scale is even. With minimum 100 and step 50, value 3 is 250.
int DpiOfValue(const DpiParams& p, int value) {
  if (p.sensor == kSensor3325 && value > kSensor3325FineSteps)
    return p.minimum + p.step * kSensor3325FineSteps + (value - kSensor3325FineSteps) * kSensor3325CoarseStep;
  return p.minimum + p.step * value;
}

// The inverse of DpiOfValue, rounding down to a step. With minimum 100, step 50 and an even scale,
// "1630" gives 30, which reads back as 1600. Text without a leading number counts as 0 and so
// gives the minimum.
int ValueOfTypedDpi(const DpiParams& p, const std::wstring& text) {
  if (p.step <= 0) return 0;
  // The leading number as an integer, saturating.
  long long dpi = 0;
  std::size_t i = text.find_first_not_of(L" \t");
  if (i == std::wstring::npos) i = text.size();
  const bool negative = i < text.size() && text[i] == L'-';
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) ++i;
  // Stops at the first character that is not a digit, and the cap keeps a long number from
  // overflowing.
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
    dpi = std::min(dpi * 10 + (text[i] - L'0'), 1LL << 40);
  if (negative) dpi = -dpi;
  if (dpi < p.minimum) dpi = p.minimum;
  long long value = 0;
  const long long fineTop = p.minimum + static_cast<long long>(p.step) * kSensor3325FineSteps;
  if (p.sensor == kSensor3325 && dpi > fineTop) value = kSensor3325FineSteps + (dpi - fineTop) / kSensor3325CoarseStep;
  else value = (dpi - p.minimum) / p.step;
  // A negative step count is taken as 0, since clamp needs its upper bound not below the lower.
  return static_cast<int>(std::clamp<long long>(value, 0, std::max(p.stepCount, 0)));
}

}  // namespace mouse
