// The real program with zelmora-devsim's keyboard, mouse and headset, driven
// by clicks on its window: a light mode and a key of the keyboard, a DPI
// stage of the mouse and an equaliser preset of the headset each reach the
// profile file and the device, and after a restart the pages show them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "../support/e2e.h"

namespace {

namespace fs = std::filesystem;
using e2e::Image;
using e2e::ReadText;
using e2e::Rect;

// Every pixel of the rectangle is the same in both pictures.
bool Same(const Image& a, const Image& b, const Rect& r) {
  if (a.empty() || b.empty()) return false;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
    }
  }
  return true;
}

// Lit, saturated pixels of the rectangle, every second one in each direction.
int LitIn(const Image& shot, const Rect& r) {
  int lit = 0;
  for (int y = r.y; y < r.y + r.height && y < shot.height(); y += 2) {
    for (int x = r.x; x < r.x + r.width && x < shot.width(); x += 2) {
      const std::uint32_t p = shot.Pixel(x, y);
      const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
      if (std::max({red, green, blue}) >= 120 && std::max({red, green, blue}) - std::min({red, green, blue}) >= 90)
        ++lit;
    }
  }
  return lit;
}

// Lit, saturated pixels over the keyboard picture.
int LitKeys(const Image& shot) {
  if (shot.empty()) return 0;
  const double scale = shot.width() / 1000.0;
  return LitIn(shot, {static_cast<int>(90 * scale), static_cast<int>(205 * scale), static_cast<int>(820 * scale),
                      static_cast<int>(230 * scale)});
}

// The command bytes a device took, from the simulator's log lines
// "... <device> out 04 <checksum low> <checksum high> <command> ...".
std::string Commands(const std::string& log, const std::string& device) {
  std::string out;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(" " + device + " out 04 ");
    if (at == std::string::npos) continue;
    const auto command = at + device.size() + 15;
    if (line.size() >= command + 2) out += line.substr(command, 2) + " ";
  }
  return out;
}

class SettingRoadEndToEnd : public e2e::EndToEnd {
 protected:
  // The skin's border colour of a combo's drop list.
  static constexpr std::uint32_t kListBorder = 0x3E4552;

  // The main window's 1000 x 640 layout, scaled to the window.
  Rect At(int x, int y, int w, int h) const {
    return {static_cast<int>(x * scale_), static_cast<int>(y * scale_), static_cast<int>(w * scale_),
            static_cast<int>(h * scale_)};
  }
  bool ClickAt(int x, int y) { return Click(static_cast<int>(x * scale_), static_cast<int>(y * scale_)); }
  // A picture without the pointer over a control (no hover, no tooltip),
  // once the region looks the same in two pictures in a row.
  Image Still(const std::string& name, const Rect& region) {
    MoveTo(static_cast<int>(500 * scale_), static_cast<int>(625 * scale_));
    Image shot;
    Image previous = Screenshot(name);
    WaitFor([&] {
      shot = Screenshot(name);
      const bool settled = Same(shot, previous, region);
      previous = shot;
      return settled;
    });
    return shot;
  }
  // The drop list of a combo whose left edge is at x is open and reaches
  // the item at y: its border runs down beside the item.
  bool ListShown(const Image& shot, int x, int y) const {
    for (int bx = static_cast<int>((x - 3) * scale_); bx <= static_cast<int>((x + 3) * scale_); ++bx) {
      bool border = true;
      for (int dy = -10; dy <= 10 && border; dy += 5)
        border = shot.Pixel(bx, static_cast<int>((y + dy) * scale_)) == kListBorder;
      if (border) return true;
    }
    return false;
  }
  // Opens the combo at (x, y), whose left edge is at left, and picks the
  // item at (ix, iy) once the list is drawn.
  void Pick(int x, int y, int left, int ix, int iy) {
    ASSERT_TRUE(ClickAt(x, y));
    ASSERT_TRUE(WaitFor([&] { return ListShown(Screenshot("list_open"), left, iy); })) << "the list did not open";
    ASSERT_TRUE(ClickAt(ix, iy));
  }
  std::string Profile(const std::string& folder) const {
    std::string text;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(fs::path(file("data")) / "ZELMORA" / folder, ec))
      if (f.path().extension() == ".Json") text += ReadText(f.path());
    return text;
  }
  std::vector<int> Stages() const {
    std::vector<int> dpi;
    const std::string text = Profile("mouse");
    const std::regex number("\"StageDPIX\" : ([0-9]+)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
      dpi.push_back(std::stoi((*it)[1]));
    return dpi;
  }
  // What a device took after the log had `from` characters.
  std::string NewCommands(std::size_t from, const std::string& device) const {
    const std::string log = DevsimLog();
    return Commands(from < log.size() ? log.substr(from) : "", device);
  }
  // The pages a restart must show again, as they looked after the changes.
  void ShowsAgain(const Image& keyboardLight, const Image& keyboardKeys, const Image& mouse, const Image& headset);

  double scale_ = 1.0;
  // Regions of the layout: the keyboard's effect list, its F1 key, the
  // mouse's fourth DPI stage, the headset's preset buttons.
  Rect effect_, f1_, stage_, presets_;
};

void SettingRoadEndToEnd::ShowsAgain(const Image& keyboardLight, const Image& keyboardKeys, const Image& mouse,
                                     const Image& headset) {
  EXPECT_TRUE(ClickAt(191, 90));
  EXPECT_TRUE(WaitFor([&] { return Same(Still("again_light", effect_), keyboardLight, effect_); }))
      << "the keyboard's light mode is not shown again";
  EXPECT_TRUE(ClickAt(684, 168));
  EXPECT_TRUE(WaitFor([&] { return Same(Still("again_keys", f1_), keyboardKeys, f1_); }))
      << "the keyboard's changed key is not shown again";
  EXPECT_TRUE(ClickAt(90, 90));
  EXPECT_TRUE(WaitFor([&] { return Same(Still("again_mouse", stage_), mouse, stage_); }))
      << "the mouse's DPI stage is not shown again";
  EXPECT_TRUE(ClickAt(294, 90));
  EXPECT_TRUE(ClickAt(804, 168));
  EXPECT_TRUE(WaitFor([&] { return Same(Still("again_headset", presets_), headset, presets_); }))
      << "the headset's equaliser preset is not shown again";
}

TEST_F(SettingRoadEndToEnd, ChangesReachTheProfileAndTheDeviceAndAreShownAfterARestart) {
  ASSERT_TRUE(StartDevsim({"keyboard", "mouse", "headset"}));
  ASSERT_TRUE(StartProgram());
  scale_ = Screenshot("start").width() / 1000.0;
  effect_ = At(118, 469, 120, 16);
  f1_ = At(209, 218, 30, 28);
  stage_ = At(535, 360, 62, 24);
  presets_ = At(424, 238, 528, 28);
  ASSERT_TRUE(WaitFor([&] {
    return Profile("keyboard").find("\"SelectItem\"") != std::string::npos &&
           Profile("mouse").find("\"StageDPIX\"") != std::string::npos &&
           Profile("HD").find("\"EqType\"") != std::string::npos;
  })) << DevsimLog();

  // The keyboard's light mode: "Static", the sixth of its list, once the
  // page has read the keyboard and its preview lights the keys.
  ASSERT_TRUE(ClickAt(191, 90));
  ASSERT_TRUE(WaitFor([&] { return LitKeys(Screenshot("keyboard_attached")) > 2000; }))
      << "the keyboard's keys are not lit by its effect";
  const Image lightBefore = Still("keyboard_before", effect_);
  std::size_t mark = DevsimLog().size();
  Pick(190, 477, 113, 150, 327);
  ASSERT_TRUE(WaitFor([&] { return Profile("keyboard").find("\"SelectItem\" : 6") != std::string::npos; }));
  ASSERT_TRUE(WaitFor([&] { return NewCommands(mark, "keyboard").find("06") != std::string::npos; }))
      << "the light block did not reach the keyboard";
  const Image lightAfter = Still("keyboard_static", effect_);
  EXPECT_FALSE(Same(lightBefore, lightAfter, effect_)) << "the page does not show the new mode";

  // Its F1 key: the media function "Volume up", saved to the keyboard.
  ASSERT_TRUE(ClickAt(739, 168));
  const Image keysBefore = Still("keys_before", f1_);
  ASSERT_TRUE(ClickAt(223, 232));
  Pick(227, 477, 103, 134, 357);
  Pick(510, 507, 390, 430, 447);
  mark = DevsimLog().size();
  ASSERT_TRUE(ClickAt(190, 557));
  const std::string volumeUp = "\"Assignment\" : " + std::to_string(0x30 << 16 | 0xE9 << 8);
  ASSERT_TRUE(WaitFor([&] { return Profile("keyboard").find(volumeUp) != std::string::npos; }));
  ASSERT_TRUE(WaitFor([&] { return NewCommands(mark, "keyboard").find("09") != std::string::npos; }))
      << "the key table did not reach the keyboard";
  const Image keysAfter = Still("keys_saved", f1_);
  EXPECT_FALSE(Same(keysBefore, keysAfter, f1_)) << "the changed key is not marked";

  // The mouse's fourth DPI stage, moved on its slider.
  ASSERT_TRUE(ClickAt(90, 90));
  const Rect dpiPanel = At(290, 196, 320, 240);
  ASSERT_TRUE(WaitFor([&] { return !Same(Still("mouse_page", dpiPanel), keysAfter, dpiPanel); }));
  // The stage's DPI is written once the mouse is read.
  ASSERT_TRUE(WaitFor([&] { return Still("mouse_before", stage_).Ink(stage_, 0.6) > 0.03; }));
  const Image mouseBefore = Still("mouse_before", stage_);
  const std::vector<int> stagesBefore = Stages();
  mark = DevsimLog().size();
  ASSERT_TRUE(ClickAt(500, 372));
  ASSERT_TRUE(WaitFor([&] { return Stages().size() == stagesBefore.size() && Stages() != stagesBefore; }));
  EXPECT_EQ(Stages()[0], stagesBefore[0]) << "another stage changed";
  ASSERT_TRUE(WaitFor([&] { return NewCommands(mark, "mouse").find("06") != std::string::npos; }))
      << "the profile block did not reach the mouse";
  const Image mouseAfter = Still("mouse_stage", stage_);
  EXPECT_FALSE(Same(mouseBefore, mouseAfter, stage_));

  // The headset's "Treble" preset on its sound tab.
  ASSERT_TRUE(ClickAt(294, 90));
  ASSERT_TRUE(ClickAt(804, 168));
  const Image headsetBefore = Still("headset_before", presets_);
  const std::size_t heard = ReadText(file("audio.log")).size();
  ASSERT_TRUE(ClickAt(687, 251));
  ASSERT_TRUE(WaitFor([&] { return Profile("HD").find("\"EqType\" : 4") != std::string::npos; }));
  ASSERT_TRUE(WaitFor([&] {
    return ReadText(file("audio.log")).find("EQ_Slider10 write", heard) != std::string::npos;
  })) << "the preset did not reach the headset's chip";
  const Image headsetAfter = Still("headset_treble", presets_);
  EXPECT_FALSE(Same(headsetBefore, headsetAfter, presets_));

  // Every configuration session begun was ended.
  for (const std::string device : {"keyboard", "mouse"}) {
    const std::string commands = Commands(DevsimLog(), device);
    int open = 0;
    std::istringstream words(commands);
    for (std::string c; words >> c;) {
      if (c == "01") ++open;
      if (c == "02") --open;
      EXPECT_TRUE(open == 0 || open == 1) << device;
    }
    EXPECT_EQ(open, 0) << device << ": a session was begun and not ended";
  }

  Stop(program());
  ASSERT_TRUE(StartProgram({}, "zelmora-again"));
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); }));
  ShowsAgain(lightAfter, keysAfter, mouseAfter, headsetAfter);
}

}  // namespace
