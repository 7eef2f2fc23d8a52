// The real program with zelmora-devsim's keyboard: after attach the keyboard
// page shows the keyboard with its keys lit by the light preview, a slot
// switch made on the keyboard shows that slot's light, and every
// configuration session the program begins it also ends.
#include <gtest/gtest.h>

#include <sstream>

#include "../support/e2e.h"

namespace {

using e2e::Image;

struct Hues {
  int red = 0, green = 0, blue = 0, lit = 0;
};

// Lit, saturated pixels over the keyboard picture, by their strongest channel.
Hues KeyboardHues(const Image& shot) {
  Hues h;
  if (shot.empty()) return h;
  const double scale = shot.width() / 1000.0;
  const int x0 = static_cast<int>(90 * scale), x1 = static_cast<int>(910 * scale);
  const int y0 = static_cast<int>(205 * scale), y1 = static_cast<int>(435 * scale);
  for (int y = y0; y < y1 && y < shot.height(); y += 2) {
    for (int x = x0; x < x1 && x < shot.width(); x += 2) {
      const uint32_t p = shot.Pixel(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
      if (hi < 120 || hi - lo < 90) continue;
      ++h.lit;
      if (hi == r) ++h.red;
      else if (hi == g) ++h.green;
      else ++h.blue;
    }
  }
  return h;
}

// Session commands (0x01 begin, 0x02 end) of the simulator's log, in order.
std::string Sessions(const std::string& log) {
  std::istringstream lines(log);
  std::string line, out;
  while (std::getline(lines, line)) {
    const auto at = line.find(" out 04 ");
    if (at == std::string::npos) continue;
    // out 04 <checksum low> <checksum high> <command>
    const std::string command = line.substr(at + 14, 2);
    if (command == "01" || command == "02") out += command == "01" ? "(" : ")";
  }
  return out;
}

using KeyboardPageEndToEnd = e2e::EndToEnd;

TEST_F(KeyboardPageEndToEnd, TheLitKeyboardFollowsASlotSwitchMadeOnTheKeyboard) {
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << DevsimLog();

  // The first slot's wave: keys of many colours.
  ASSERT_TRUE(WaitFor([&] {
    const Hues h = KeyboardHues(Screenshot("keyboard_attached"));
    return h.lit > 2000 && h.red > h.lit / 10 && h.green > h.lit / 10 && h.blue > h.lit / 10;
  })) << "the keyboard's keys are not lit by its effect";

  // A switch to slot 2 on the keyboard: the page shows slot 2, green.
  ASSERT_EQ(Devsim("event keyboard 0x1002").rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitFor([&] {
    const Hues h = KeyboardHues(Screenshot("keyboard_slot2"));
    return h.lit > 2000 && h.green > h.lit * 9 / 10;
  })) << "the page does not show the keyboard's new slot";

  const std::string sessions = Sessions(DevsimLog());
  EXPECT_FALSE(sessions.empty());
  std::string paired;
  for (std::size_t i = 0; i < sessions.size() / 2; ++i) paired += "()";
  EXPECT_EQ(sessions, paired) << "a session was begun and not ended";
}

}  // namespace
