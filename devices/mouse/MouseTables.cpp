/*
 * Holds the mouse's constant tables and the lookup from light mode to frame. The tables are read
 * by position, so the order of their rows is part of their meaning.
 */
#include "devices/mouse/MouseTables.h"

namespace mouse {

// clang-format off
const KeyAssignment MouseDefaultKeyCodeTable[kKeyCount] = {
    {0, 0x10, 0x01, 0x00, 0},
    {1, 0x10, 0x02, 0x00, 0},
    {2, 0x10, 0x04, 0x00, 0},
    {3, 0x10, 0x10, 0x00, 0},
    {4, 0x10, 0x08, 0x00, 0},
    {5, 0x13, 0x01, 0x00, 0},
    {6, 0x13, 0x02, 0x00, 0},
    {7, 0x13, 0x03, 0x00, 0},
    {8, 0xA0, 0x1B, 0x00, 0},
    {9, 0x16, 0x90, 0x01, 0},
    {10, 0x14, 0x78, 0x02, 0},
};

const wchar_t* const MouseKeyNameTable[kKeyCount] = {
    L"mouse_key_left",    L"mouse_key_right",   L"mouse_key_middle",   L"mouse_key_forward",
    L"mouse_key_back",    L"mouse_key_DPI_add", L"mouse_key_DPI_sub",  L"mouse_key_DPI_loop",
    L"keyboard_key_GM",   L"mouse_key_M8_key",  L"mouse_key_fire_key",
};

const int MouseLedGroupTable[kZoneCount][3] = {
    {0, -1, 13}, {1, -1, 12}, {2, -1, 11}, {3, -1, 10}, {4, -1, 9}, {5, -1, 8}, {6, 14, 7},
};

// The index is the light mode. Modes 7 and 8 share the speed rows of 2 and 4, being the cycling
// forms of the same effects; mode 9 plays the light steps, and mode 10 is off.
const LightModeEntry kModes[] = {
    {Frame::Wave, 0},           {Frame::Spectrum, 1},       {Frame::Breathing, 2},
    {Frame::Static, 3},         {Frame::Flash, 4},          {Frame::ZoneMarquee, 5},
    {Frame::ReactiveFade, 6},   {Frame::BreathingCycle, 2}, {Frame::FlashCycle, 4},
    {Frame::Sequence, 0},       {Frame::Off, 10},
};
// clang-format on

LightModeEntry LightModeFrame(int mode) {
  // Negative modes, 11 and the saved lights from 12 up all lie outside the eleven entries and play
  // the light steps.
  if (mode < 0 || mode >= static_cast<int>(sizeof kModes / sizeof kModes[0])) return {Frame::Sequence, 0};
  return kModes[mode];
}

}  // namespace mouse
