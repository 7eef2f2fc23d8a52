// The real program, zelmora-devsim's keyboard and zelmora-audiorecord playing
// a 1 kHz tone: with the music light on the keyboard (its slot 8), the keys of
// the tone's column light in the page's picture and move with the tone's
// swell, the frames streamed to the keyboard change with them, and without
// the tone only the background colour is left. The frames go on with the
// window in the tray.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

#include "../support/e2e.h"

namespace {

using e2e::Image;

struct MusicPicture {
  int background = 0;  // keys in the background colour (pure blue)
  int lit = 0;         // keys lit by the music (any other bright colour)
  double litX = 0;     // where the lit keys are, 0 (left) to 1000 (right)
};

// Bright, saturated pixels over the keyboard picture, by colour.
MusicPicture Picture(const Image& shot) {
  MusicPicture m;
  if (shot.empty()) return m;
  const double scale = shot.width() / 1000.0;
  const int x0 = static_cast<int>(90 * scale), x1 = static_cast<int>(910 * scale);
  const int y0 = static_cast<int>(205 * scale), y1 = static_cast<int>(435 * scale);
  double sumX = 0;
  for (int y = y0; y < y1 && y < shot.height(); y += 2) {
    for (int x = x0; x < x1 && x < shot.width(); x += 2) {
      const uint32_t p = shot.Pixel(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
      if (hi < 120 || hi - lo < 90) continue;
      // The background is pure blue; the wheel's colours are strong in red
      // or green (what lies between, as the edges of blue keys, counts for neither).
      if (b == hi && r < 60 && g < 60) {
        ++m.background;
      } else if (std::max(r, g) >= 150) {
        ++m.lit;
        sumX += x / scale;
      }
    }
  }
  if (m.lit) m.litX = sumX / m.lit;
  return m;
}

// The colour bytes of the live frames (command 0x12) the keyboard was sent.
std::set<std::string> LiveFrames(const std::string& log) {
  std::set<std::string> frames;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const auto at = line.find(" out 04 ");
    if (at != std::string::npos && line.compare(at + 14, 2, "12") == 0) frames.insert(line.substr(at + 16));
  }
  return frames;
}

// Live frames begun (their first chunk, at address 0) in the simulator's log.
int FrameStarts(const std::string& log) {
  int n = 0;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const auto at = line.find(" out 04 ");
    if (at != std::string::npos && line.compare(at + 14, 2, "12") == 0 && line.compare(at + 20, 5, "00 00") == 0) ++n;
  }
  return n;
}

using MusicLightEndToEnd = e2e::EndToEnd;

TEST_F(MusicLightEndToEnd, TheKeyPictureMovesWithATone) {
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  // The program looks for it once, at its start: it runs first.
  e2e::Process& record = LaunchBinary("zelmora-audiorecord", {"--tone", "1000"}, "audiorecord");
  ASSERT_TRUE(WaitFor([&] { return Output("audiorecord").find("ready") != std::string::npos || Exited(record); }));
  ASSERT_FALSE(Exited(record)) << Output("audiorecord");
  // A tray to close the window to (without one, closing ends the program).
  ASSERT_NE(StartTray(), nullptr);
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << DevsimLog();

  // Slot 8 of the keyboard holds the music light: its background first. A
  // slot switch moves only the slot; the reload after it reads the slot's light.
  ASSERT_EQ(Devsim("event keyboard 0x1008").rfind("ok", 0), 0u);
  ASSERT_EQ(Devsim("event keyboard 0x401").rfind("ok", 0), 0u);
  ASSERT_TRUE(WaitFor([&] { return Picture(Screenshot("music_start")).background > 2000; }))
      << "the music light did not come on";
  // The tone's column lights and falls with its swell; the 1 kHz column is the
  // fifth from the left (keys 3, E, D, X).
  int least = 1 << 30, most = 0;
  double where = 0;
  ASSERT_TRUE(WaitFor([&] {
    const MusicPicture m = Picture(Screenshot("music_tone"));
    least = std::min(least, m.lit);
    if (m.lit > most) {
      most = m.lit;
      where = m.litX;
    }
    return most > 100 && least < most / 2;
  })) << "the keys did not move with the tone: "
      << least << " to " << most << " lit";
  EXPECT_GT(where, 200);
  EXPECT_LT(where, 320) << "the tone lit another column";
  EXPECT_TRUE(WaitFor([&] { return LiveFrames(DevsimLog()).size() > 3; })) << "the keyboard got no changing frames";

  // Without the tone only the background is left.
  Stop(record);
  EXPECT_TRUE(WaitFor([&] {
    const MusicPicture m = Picture(Screenshot("music_silence"));
    return m.lit == 0 && m.background > 2000;
  }));

  // Closed to the tray, the window no longer shows the keys; the keyboard
  // still takes its frames.
  const unsigned long window = MainWindow();
  e2e::Rect r;
  ASSERT_TRUE(Geometry(window, &r));
  const double scale = r.width / 1000.0;
  ASSERT_TRUE(Click(static_cast<int>(r.width - 26 * scale), static_cast<int>(24 * scale)));
  ASSERT_TRUE(WaitFor([&] { return MainWindow() == 0; })) << "the window did not close to the tray";
  const int hidden = FrameStarts(DevsimLog());
  EXPECT_TRUE(WaitFor([&] { return FrameStarts(DevsimLog()) > hidden + 50; }))
      << "the keyboard's music frames stopped with the window in the tray";
}

}  // namespace
