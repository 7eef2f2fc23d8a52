// The real program with zelmora-devsim's headset and the fake audio chip:
// the headset page shows the headset with its LEDs lit by the preview, and
// its equaliser and microphone controls reach the chip and the profile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../support/e2e.h"

namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lit, saturated pixels over the headset picture.
int LitLeds(const e2e::Image& shot) {
  if (shot.empty()) return 0;
  const double scale = shot.width() / 1000.0;
  int lit = 0;
  for (int y = static_cast<int>(230 * scale); y < static_cast<int>(600 * scale) && y < shot.height(); y += 2) {
    for (int x = static_cast<int>(20 * scale); x < static_cast<int>(390 * scale); x += 2) {
      const uint32_t p = shot.Pixel(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (std::max({r, g, b}) - std::min({r, g, b}) > 40) ++lit;
    }
  }
  return lit;
}

class HeadsetPageEndToEnd : public e2e::EndToEnd {
 protected:
  // A point of the main window's 1000 x 640 layout.
  bool ClickAt(int x, int y) { return Click(static_cast<int>(x * scale_), static_cast<int>(y * scale_)); }
  std::string AudioLog() const { return Read(file("audio.log")); }
  std::string Profile() const {
    const std::filesystem::path folder = file("data") + "/ZELMORA/HD";
    std::string text;
    std::error_code ec;
    for (const auto& f : std::filesystem::directory_iterator(folder, ec))
      if (f.path().string().ends_with(".Json")) text += Read(f.path().string());
    return text;
  }
  double scale_ = 1.0;
};

TEST_F(HeadsetPageEndToEnd, EqualiserAndMicrophoneReachTheChipAndTheProfile) {
  ASSERT_TRUE(StartDevsim({"headset"}));
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << DevsimLog();
  scale_ = Screenshot("start").width() / 1000.0;
  ASSERT_TRUE(WaitFor([&] { return LitLeds(Screenshot("headset_attached")) > 200; }))
      << "the headset's LEDs are not lit by the preview";
  // The start-up pass has read the chip.
  ASSERT_TRUE(WaitFor([&] { return AudioLog().find("MagicVoice_Selection read") != std::string::npos; })) << AudioLog();

  ASSERT_TRUE(ClickAt(804, 168));  // the "Sound" tab
  ASSERT_TRUE(ClickAt(535, 251));  // preset 2
  ASSERT_TRUE(WaitFor([&] { return AudioLog().find("EQ_Slider5 write -11") != std::string::npos; })) << AudioLog();
  EXPECT_TRUE(WaitFor([&] { return Profile().find("\"EqType\" : 2") != std::string::npos; })) << Profile();
  ASSERT_TRUE(ClickAt(444, 550));  // the microphone switch
  ASSERT_TRUE(WaitFor([&] { return AudioLog().find("MuteControl write 1 - -> 0") != std::string::npos; }))
      << AudioLog();
  EXPECT_TRUE(WaitFor([&] { return Profile().find("\"MicInSelect\" : 0") != std::string::npos; })) << Profile();
  Screenshot("headset_sound");

  // The LED reports reach the headset, and nothing else is left open.
  const std::string log = DevsimLog();
  EXPECT_NE(log.find("headset out ff 22 aa"), std::string::npos);
  EXPECT_NE(log.find("headset out ff 44 af"), std::string::npos);
  EXPECT_EQ(log.find("out 04 01 00 01"), std::string::npos) << "no session without a write";
}

}  // namespace
