#include "sim/SimDefaults.h"

#include <algorithm>

#include "core/CommandReport.h"

namespace sim {
namespace {

// Keyboard: 126 hardware keys in the order of the program's logical keys.
// Keyboard keys are type 0x20 with the HID usage in code2; the entries below
// list code2, with the keys of another type as exceptions.
// clang-format off
const std::uint8_t kKeyboardUsage[126] = {
    0x29, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42,
    0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x35, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
    0x26, 0x27, 0x2D, 0x2E, 0x2A, 0x49, 0x4A, 0x4B, 0x53, 0x54,
    0x55, 0x56, 0x2B, 0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18,
    0x0C, 0x12, 0x13, 0x2F, 0x30, 0x31, 0x4C, 0x4D, 0x4E, 0x5F,
    0x60, 0x61, 0x32, 0x39, 0x04, 0x16, 0x07, 0x09, 0x0A, 0x0B,
    0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x28, 0x5C, 0x5D, 0x5E, 0x8A,
    0x8B, 0x90, 0x91, 0x88, 0x00, 0x1D, 0x1B, 0x06, 0x19, 0x05,
    0x11, 0x10, 0x36, 0x37, 0x38, 0x00, 0x52, 0x59, 0x5A, 0x5B,
    0x87, 0x89, 0x64, 0x85, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00,
    0x00, 0x65, 0x00, 0x50, 0x51, 0x4F, 0x62, 0x63, 0x58, 0x57,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

struct KeyCode {
  int key;
  std::uint8_t type, code1, code2;
};

const KeyCode kKeyboardSpecial[] = {
    {16, 0xA0, 0x1B, 0x00}, {17, 0xA0, 0x24, 0x00}, {84, 0x20, 0x02, 0x00},
    {95, 0x20, 0x20, 0x00}, {105, 0x20, 0x01, 0x00}, {106, 0x20, 0x08, 0x00},
    {107, 0x20, 0x04, 0x00}, {109, 0x20, 0x40, 0x00}, {110, 0xA0, 0x01, 0x00},
    {112, 0x20, 0x10, 0x00}, {120, 0xD0, 0xA2, 0x01}, {121, 0xD0, 0xA2, 0x02},
    {122, 0xD0, 0xA2, 0x03}, {123, 0xD0, 0xA2, 0x04}, {124, 0xD0, 0xA2, 0x05},
    {125, 0x20, 0x80, 0x00},
};

// Mouse: left, right, middle, forward, back, DPI up, DPI down, DPI cycle,
// GM, M8, fire.
const KeyCode kMouseKeys[] = {
    {0, 0x10, 0x01, 0x00}, {1, 0x10, 0x02, 0x00}, {2, 0x10, 0x04, 0x00},
    {3, 0x10, 0x10, 0x00}, {4, 0x10, 0x08, 0x00}, {5, 0x13, 0x01, 0x00},
    {6, 0x13, 0x02, 0x00}, {7, 0x13, 0x03, 0x00}, {8, 0xA0, 0x1B, 0x00},
    {9, 0x16, 0x90, 0x01}, {10, 0x14, 0x78, 0x02},
};

void Put(std::vector<std::uint8_t>& table, const KeyCode& k) {
  table[k.key * 3] = k.type;
  table[k.key * 3 + 1] = k.code1;
  table[k.key * 3 + 2] = k.code2;
}

}  // namespace

std::vector<std::uint8_t> FactoryKeyTable(Kind kind) {
  std::vector<std::uint8_t> table(512, 0);
  switch (DeviceBehind(kind)) {
    case Kind::Keyboard:
      for (int h = 0; h < 126; ++h) Put(table, {h, 0x20, 0x00, kKeyboardUsage[h]});
      for (const KeyCode& k : kKeyboardSpecial) Put(table, k);
      break;
    case Kind::Mouse:
      for (const KeyCode& k : kMouseKeys) Put(table, k);
      break;
    default:
      break;
  }
  return table;
}

std::vector<std::uint8_t> FactoryInfoBlock(Kind kind) {
  std::vector<std::uint8_t> info(zelproto::kDeviceInfoSize, 0);
  info[0] = 0x01;  // firmware version 1.00, not read by the host
  info[1] = 0x00;
  switch (DeviceBehind(kind)) {
    case Kind::Keyboard:
      info[5] = 126;
      info[6] = 32;  // 4096 bytes of macro memory
      break;
    case Kind::Mouse:
      info[5] = 11;
      info[6] = 16;  // 2048 bytes
      zelproto::WriteLe16(&info[9], 0x3325);
      info[11] = 100;
      zelproto::WriteLe16(&info[12], 153);
      zelproto::WriteLe16(&info[14], 100);
      break;
    default:
      break;
  }
  return info;
}

std::vector<std::uint8_t> FactoryProfileMemory(Kind kind) {
  std::vector<std::uint8_t> mem(1024, 0);
  switch (DeviceBehind(kind)) {
    case Kind::Mouse:
      // Five 71-byte profiles at profile x 128, each as "DefaultData/mouse.Json"
      // has it: wave (code 0), brightness 4, speed 2 (inverted 2), several
      // colours, red; report rate 3 (1000 Hz); stage 1 of five active.
      for (int p = 0; p < 5; ++p) {
        std::uint8_t* b = &mem[p * 128];
        const std::uint8_t light[] = {0, 4, 2, 0, 1, 0xFF, 0x00, 0x00};
        for (int i = 0; i < 8; ++i) b[1 + i] = light[i];
        b[11] = 3;
        b[12] = 1;
        const std::uint16_t stages[5] = {3, 7, 15, 31, 47};
        const std::uint8_t colours[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}};
        for (int s = 0; s < 5; ++s) {
          std::uint8_t* st = b + 14 + 9 * s;
          st[0] = 1;
          zelproto::WriteLe16(st + 2, stages[s]);
          zelproto::WriteLe16(st + 4, stages[s]);
          for (int c = 0; c < 3; ++c) st[6 + c] = colours[s][c];
        }
        b[59] = 1;
      }
      break;
    case Kind::Keyboard: {
      // Light block of slot s at s x 33. Slot 0 as "DefaultData/keyboard.Json"
      // has it (effect 1 at full brightness, options off), so that a first
      // attach with a fresh profile changes nothing; slots 1 to 7 hold one
      // static colour each, so a switch made on the keyboard shows, and slot
      // 8 the music light, which follows what the desktop plays.
      const std::uint8_t keyboardLight[] = {1, 13, 2, 0, 1, 0xFF, 0x00, 0x00};
      const std::uint8_t slotColors[7][3] = {{0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x00, 0xFF},
                                             {0xFF, 0xFF, 0x00}, {0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0xFF},
                                             {0xFF, 0xFF, 0xFF}};
      for (int i = 0; i < 8; ++i) mem[1 + i] = keyboardLight[i];
      for (int s = 1; s < 8; ++s) {
        std::uint8_t* b = &mem[s * 33];
        b[1] = 6;   // static
        b[2] = 13;  // full brightness
        b[3] = 2;
        for (int c = 0; c < 3; ++c) b[6 + c] = slotColors[s - 1][c];
      }
      std::uint8_t* music = &mem[8 * 33];
      music[1] = 29;
      music[2] = 13;
      music[3] = 2;
      break;
    }
    default: {
      // effect code, brightness, inverted speed, direction, colourful, r, g, b
      const std::uint8_t light[] = {1, 4, 2, 0, 1, 0xFF, 0x00, 0x00};
      // light blocks of slot s at s x 33
      for (int s = 0; s < 8; ++s)
        for (int i = 0; i < 8; ++i) mem[s * 33 + 1 + i] = light[i];
      break;
    }
  }
  mem[0] = 0;
  return mem;
}

namespace {

// The four recoil patterns of "DefaultData/ShootData_<n>.Shoot": per gun the
// delay after each bullet and per bullet the horizontal move (+ right) and the
// vertical move (+ down).
struct DefaultGun {
  int delay;
  int x[30];
  int y[30];
};

const DefaultGun kDefaultGuns[4] = {
    {100,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 1, 1, 1, 1, 1},
     {2, 3, 4, 5, 6, 6, 7, 7, 7, 7, 6, 6, 6, 5, 5, 5, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
    {70,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0},
     {1, 2, 3, 3, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
    {90,
     {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0},
     {3, 4, 5, 6, 7, 8, 8, 8, 8, 8, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}},
    {150,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {8, 8, 7, 7, 7, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}},
};

// One 4-byte event: delay, type with bit 7 for "down", button.
void PutEvent(std::vector<std::uint8_t>& m, std::size_t& at, int delay, bool down, int type, int button) {
  zelproto::WriteLe16(&m[at], static_cast<std::uint16_t>(delay));
  m[at + 2] = static_cast<std::uint8_t>(type | (down ? 0x80 : 0));
  m[at + 3] = static_cast<std::uint8_t>(button);
  at += 4;
}

}  // namespace

std::vector<std::uint8_t> FactoryShootMemory(Kind kind, std::size_t capacity) {
  std::vector<std::uint8_t> mem(capacity, 0);
  if (DeviceBehind(kind) != Kind::Mouse) return mem;
  // Each bullet: left press and release, the move, the delay, zero moves.
  const std::size_t size = 24 + 4 * (4 + 4 * 180);
  zelproto::WriteLe16(&mem[0], 0x55AA);
  zelproto::WriteLe16(&mem[2], static_cast<std::uint16_t>(size));
  zelproto::WriteLe16(&mem[4], 4);
  std::size_t at = 24;
  for (int g = 0; g < 4; ++g) {
    zelproto::WriteLe16(&mem[16 + 2 * g], static_cast<std::uint16_t>(at));
    zelproto::WriteLe16(&mem[at], 180);
    at += 4;
    const DefaultGun& gun = kDefaultGuns[g];
    for (int b = 0; b < 30; ++b) {
      const bool left = gun.x[b] < 0, up = gun.y[b] < 0;
      PutEvent(mem, at, 10, true, 1, 1);
      PutEvent(mem, at, 0, false, 1, 1);
      PutEvent(mem, at, 5, left, 4, left ? -gun.x[b] : gun.x[b]);
      PutEvent(mem, at, gun.delay, up, 5, up ? -gun.y[b] : gun.y[b]);
      PutEvent(mem, at, 0, left, 4, 0);
      PutEvent(mem, at, 0, up, 5, 0);
    }
  }
  return mem;
}

// clang-format on

std::vector<std::uint8_t> FactoryColorPages(Kind kind) {
  std::vector<std::uint8_t> pages(8 * 512, 0);
  // Custom colour slot 0 of the keyboard: every key white, as the default profile has it.
  if (DeviceBehind(kind) == Kind::Keyboard) std::fill(pages.begin(), pages.begin() + 126 * 3, 0xFF);
  return pages;
}

std::vector<std::uint8_t> FactoryPowerStatus(Kind kind) { return {85, 2, 0, 0, 4, 0}; }

}  // namespace sim
