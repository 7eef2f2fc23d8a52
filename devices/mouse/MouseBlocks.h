// The byte layouts the mouse page exchanges with the mouse, built and read
// by pure functions: the 71-byte profile block, the recoil image, the key
// table with its macro numbering, the key map (through the mouse's key
// layout) and the DPI conversions.
#pragma once

#include <json/json.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/CommandReport.h"
#include "core/ProfiledataRecords.h"
#include "devices/page/KeyLayout.h"

namespace mouse {

// One profile slot of the mouse, at address profile x 128.
constexpr std::size_t kProfileBlockSize = 71;
constexpr int kProfileStride = 128;
using ProfileBlock = std::array<std::uint8_t, kProfileBlockSize>;
constexpr std::size_t kBlockStages = 14;  // first DPI stage, 9 bytes each
constexpr int kBlockStageCount = 5;

struct ProfileBlockSource {
  LightInfo light;
  std::vector<int> effectCodes;  // "value" of each built-in light mode
  std::uint16_t reportRate = 0;
  int activeStage = 0;
  std::vector<DpiStage> stages;
  std::vector<CorrectInfo> corrections;
  // The code the mouse was read holding for a light the page has none of
  // its own for (no mode, no saved light): while the page shows that light
  // it goes back as read. -1: none.
  int mouseOnlyCode = -1;
  int byte0 = 0;
  int flag = 1;
  int width = 0;
  int height = 0;
};

// The code the mouse gets for a light mode: a saved light (mode 12 and up)
// is sent as mode 0's code. -1 when the effect list has no code for it.
int EffectCodeOf(int mode, const std::vector<int>& codes);
// False, with out untouched, when the light mode has no effect code.
bool BuildProfileBlock(const ProfileBlockSource& source, ProfileBlock& out);
// The DPI stages a block holds, as the page keeps them.
std::vector<DpiStage> ReadBlockStages(const ProfileBlock& block);
// The polling rates the page offers (125, 250, 500 and 1000 Hz).
constexpr int kReportRateCount = 4;
// The bytes of a block the mouse ignores: the active profile number
// (address 0's own) and the spare bytes it keeps at 0.
inline constexpr int kBlockIgnored[] = {0, 9, 10, 13, 66, 67, 68, 69, 70};
// Every byte of a block a write of it lays, in their order, but those: what
// the mouse is known to hold of the block, and what a write of it carries.
std::vector<std::uint8_t> WrittenContent(const ProfileBlock& block);

// What the page keeps of the mouse's own light fields.
struct DeviceLight {
  std::uint8_t profile = 0;
  std::uint8_t effect = 0;  // light mode
  std::uint8_t brightness = 0;
  std::uint8_t speed = 0;
  std::uint8_t colourful = 0;
  std::uint8_t red = 0, green = 0, blue = 0;
};
// The light fields of a block read back. The effect code becomes the first
// mode with that code (a code no mode has stays as it is); while a saved
// light is current and the mouse returns the code sent for it, the saved
// light stays. Speed and brightness are clamped into the engine's tables.
DeviceLight ReadBlockLight(const ProfileBlock& block, const std::vector<int>& codes, int currentMode);

// Recoil image: four patterns (the editor makes 30 bullets of six events).
constexpr int kShootPatternCount = 4;
using ShootPatterns = std::array<std::vector<MacroStep>, kShootPatternCount>;
// Every element of a recoil file's "Events", in order; an element that is not
// an event object (the editor leaves nulls for empty steps) packs as a zero
// step. A document without an array gives none.
std::vector<MacroStep> ReadShootPattern(const Json::Value& document);
// The whole image; empty when it does not fit its 16-bit size field.
std::vector<std::uint8_t> BuildShootImage(const ShootPatterns& patterns);

// Per logical key, its code on a mouse as it comes and the code BuildKeyTable
// puts at its hardware key for keys (each key mapped).
keylayout::Expected ExpectedOf(const std::vector<KeyAssignPair>& keys, int macroCount);
// Logical key -> hardware key, for all eleven keys, from the mouse's layout:
// kNoHardwareKey where it is not known.
std::map<int, int> KeyMapOf(const keylayout::KeyLayout& layout, const std::uint8_t* config);
// Macro indices bound to mapped keys, below macroCount, in order of first use.
std::vector<int> MacroListOf(const std::map<int, int>& keyMap, const std::vector<KeyAssignPair>& keys, int macroCount);
// The N x 3 key table: the configuration image with every mapped key's
// current code; macro keys carry their position in MacroListOf, and a key
// bound to a macro the list does not have takes its default code.
std::vector<std::uint8_t> BuildKeyTable(const std::uint8_t* config, int hardwareKeys, const std::map<int, int>& keyMap,
                                        const std::vector<KeyAssignPair>& keys, int macroCount);

// DPI stage values (the slider's step numbers) and the DPI they show.
constexpr std::uint16_t kSensor3325 = 0x3325;
constexpr int kSensor3325FineSteps = 48;  // steps of the DPI step below the coarse range
constexpr int kSensor3325CoarseStep = 200;
struct DpiParams {
  std::uint16_t sensor = 0;
  int step = 0;
  int stepCount = 0;
  int minimum = 0;
};
DpiParams DpiParamsOf(const DeviceInfoBlock& info);
int DpiOfValue(const DpiParams& p, int value);
// The stage value whose shown DPI is the typed one, rounded down: empty or
// non-numeric text reads as 0, anything below the minimum as the minimum, and
// the result stays within 0..stepCount. 0 with a DPI step of 0.
int ValueOfTypedDpi(const DpiParams& p, const std::wstring& text);

}  // namespace mouse
