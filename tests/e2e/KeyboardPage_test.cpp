// The real program with zelmora-devsim's keyboard: after attach the keyboard
// page shows the keyboard with its keys lit by the light preview, the page
// follows a slot switch made on the keyboard while the profile's light stays
// in its file, and every configuration session the program begins it also
// ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <cstdio>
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
std::string KeyboardSessions(const std::string& log) {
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

// The keyboard's profile files by name, with their text.
std::map<std::string, std::string> ProfileFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".Json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    files[entry.path().filename().string()] = text.str();
  }
  return files;
}

// Profile-memory reads (0x05) in the log after its first `from` characters;
// `at` counts those of them at that address.
int BlockReads(const std::string& log, std::size_t from, int* at = nullptr, int address = 0) {
  std::istringstream lines(log.substr(std::min(from, log.size())));
  std::string line;
  int n = 0;
  char want[8];
  std::snprintf(want, sizeof want, "%02x %02x", address & 0xFF, address >> 8);
  if (at) *at = 0;
  while (std::getline(lines, line)) {
    const auto pos = line.find(" out 04 ");
    if (pos == std::string::npos || line.compare(pos + 14, 2, "05") != 0) continue;
    ++n;
    if (at && line.compare(pos + 20, 5, want) == 0) ++*at;
  }
  return n;
}

using KeyboardPageEndToEnd = e2e::EndToEnd;

TEST_F(KeyboardPageEndToEnd, ThePageFollowsASlotSwitchOnTheKeyboardAndTheProfileKeepsItsLight) {
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << DevsimLog();

  // The first slot's wave: keys of many colours.
  auto manyColours = [&](const std::string& name) {
    const Hues h = KeyboardHues(Screenshot(name));
    return h.lit > 2000 && h.red > h.lit / 10 && h.green > h.lit / 10 && h.blue > h.lit / 10;
  };
  ASSERT_TRUE(WaitFor([&] { return manyColours("keyboard_attached"); }))
      << "the keyboard's keys are not lit by its effect";
  const std::string folder = file("data") + "/ZELMORA/keyboard";
  ASSERT_TRUE(WaitFor([&] { return !ProfileFiles(folder).empty(); }));
  const auto profiles = ProfileFiles(folder);
  const std::size_t before = DevsimLog().size();

  // Switches to slot 2 (static green on the keyboard), 1 and 3 (blue): the
  // page reads each slot's block and shows it; the profile's light is slot
  // 0's, and its file stays.
  for (const char* slot : {"0x1002", "0x1001", "0x1003"})
    ASSERT_EQ(Devsim(std::string("event keyboard ") + slot).rfind("ok", 0), 0u);
  int slot3 = 0;
  ASSERT_TRUE(WaitFor([&] { return BlockReads(DevsimLog(), before, &slot3, 3 * 33), slot3 > 0; })) << DevsimLog();
  EXPECT_TRUE(WaitFor([&] {
    const Hues h = KeyboardHues(Screenshot("keyboard_slot3"));
    return h.lit > 2000 && h.blue > h.lit * 8 / 10;
  })) << "the page does not show the keyboard's slot";
  EXPECT_EQ(ProfileFiles(folder), profiles) << "a slot switch rewrote the profile";
  // Back in slot 0 the page shows the profile's wave again.
  ASSERT_EQ(Devsim("event keyboard 0x1000").rfind("ok", 0), 0u);
  EXPECT_TRUE(WaitFor([&] { return manyColours("keyboard_slot0"); })) << "the page lost the profile's light";
  EXPECT_EQ(ProfileFiles(folder), profiles) << "the way back rewrote the profile";

  const std::string sessions = KeyboardSessions(DevsimLog());
  EXPECT_FALSE(sessions.empty());
  std::string paired;
  for (std::size_t i = 0; i < sessions.size() / 2; ++i) paired += "()";
  EXPECT_EQ(sessions, paired) << "a session was begun and not ended";
}

}  // namespace
