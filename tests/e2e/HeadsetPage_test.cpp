// The real program with zelmora-devsim's headset and the fake audio chip:
// the headset page shows the headset with its LEDs lit by the preview, and
// its equaliser and microphone controls reach the chip and the profile.
#include <gtest/gtest.h>

#include <signal.h>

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

// A headset that stops answering (its simulator stopped) while its page
// shows costs LED frames, never the window's time; its light comes back
// when it answers again. Closed to the tray, the window keeps the headset lit.
TEST_F(HeadsetPageEndToEnd, ASilentHeadsetNeverFreezesTheWindowAndItsLightGoesOnInTheTray) {
  ASSERT_TRUE(StartDevsim({"headset"}));
  ASSERT_NE(StartTray(), nullptr);
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << DevsimLog();
  const unsigned long window = MainWindow();
  ASSERT_NE(window, 0u);
  ASSERT_GE(PingMs(window, 2000), 0) << "the window does not answer pings at all";
  auto ledReports = [&] {
    const std::string log = DevsimLog();
    int n = 0;
    for (std::size_t at = 0; (at = log.find("headset out ff ", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  ASSERT_TRUE(WaitFor([&] { return ledReports() > 100; })) << "no LED reports reach the headset";

  ASSERT_TRUE(SignalDevsim(SIGSTOP));
  int worst = 0;
  for (int i = 0; i < 10; ++i) {
    const int ms = PingMs(window, 3000);
    if (ms < 0 || ms > worst) worst = ms < 0 ? 3000 : ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  ASSERT_TRUE(SignalDevsim(SIGCONT));
  EXPECT_LT(worst, 500) << "the window froze while the headset was silent";
  const int afterResume = ledReports();
  EXPECT_TRUE(WaitFor([&] { return ledReports() > afterResume + 120; })) << "the headset's light did not come back";
  EXPECT_GE(PingMs(window, 2000), 0);

  // The close button hides the window; the headset still takes its frames.
  e2e::Rect r;
  ASSERT_TRUE(Geometry(window, &r));
  const double scale = r.width / 1000.0;
  ASSERT_TRUE(Click(static_cast<int>(r.width - 26 * scale), static_cast<int>(24 * scale)));
  ASSERT_TRUE(WaitFor([&] { return MainWindow() == 0; })) << "the window did not close to the tray";
  // Only that the frames keep coming: their rate is bench_headset's figure.
  const int hidden = ledReports();
  EXPECT_TRUE(WaitFor([&] { return ledReports() > hidden + 120; })) << "the headset's light stopped in the tray";
}

}  // namespace
