/*
 * Both lookups read one table, by mode or by type, so the two directions cannot disagree.
 */
#include "shell/LightSyncModes.h"

#include "core/DeviceTables.h"
#include "shell/LightSync.h"

namespace {

struct KindModes {
  int kind;
  // Indexed by LightSyncType: breathing, static, blink, colour cycle, off.
  int modes[5];
};

// Mouse mode 3 is at index 1, static, which for a keyboard is mode 6. Modes must not repeat within
// a row, or the reverse lookup stops at the first.
constexpr KindModes kModes[] = {
    {kDeviceKeyboard, {5, 6, 23, 4, 28}},
    {kDeviceMouse, {2, 3, 4, 1, 10}},
    {kDeviceMousePad, {2, 3, 4, 1, 8}},
    {kDeviceHeadset, {2, 3, 4, 1, 8}},
};

const KindModes* ModesOf(int kind) {
  for (const KindModes& k : kModes) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

}  // namespace

int SyncTypeOfMode(int kind, int mode) {
  const KindModes* k = ModesOf(kind);
  if (!k) return -1;
  for (int type = kSyncBreathing; type <= kSyncOff; ++type) {
    if (k->modes[type] == mode) return type;
  }
  return -1;
}

int ModeOfSyncType(int kind, int type) {
  const KindModes* k = ModesOf(kind);
  // The range is checked before indexing, so a -1 from SyncTypeOfMode passes through as -1.
  return k && type >= kSyncBreathing && type <= kSyncOff ? k->modes[type] : -1;
}
