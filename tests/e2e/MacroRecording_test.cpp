// The real program with zelmora-devsim's keyboard: a macro recorded from key
// presses typed into the program reaches the simulated keyboard as a macro
// image it accepts, once a profile whose key plays the macro is chosen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "../support/e2e.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Where the controls are in the main window at 96 DPI.
constexpr int kMacrosTabX = 803, kMacrosTabY = 168;
constexpr int kAddMacroX = 43, kAddMacroY = 533;
constexpr int kRecordX = 322, kRecordY = 218;
constexpr int kProfileComboX = 150, kProfileComboY = 168;
// The message box's confirm button and its title bar's stripe: the box is
// centred over the window.
constexpr int kConfirmX = 436, kConfirmY = 389;
constexpr int kStripeX = 302, kStripeY = 234;
// The record button's red mark.
constexpr int kRecordMarkX = 280, kRecordMarkY = 218;

class MacroRecordingEndToEnd : public e2e::EndToEnd {
 protected:
  fs::path Folder() { return fs::path(file("data")) / "ZELMORA" / "keyboard"; }
  // "Game", the defaults, and "Work", whose first key plays macro 0.
  void WriteProfiles() {
    fs::create_directories(Folder());
    const std::string templ = ReadText("DefaultData/keyboard.Json");
    ASSERT_FALSE(templ.empty());
    auto named = [&](const std::string& name, const std::string& id, bool macro) {
      std::string doc = templ;
      doc.insert(doc.find('{') + 1, "\"profilename\": \"" + name + "\", \"profileUUID\": \"" + id + "\",");
      if (macro) {
        const auto key = doc.find("\"Assignment\"", doc.find("\"KeyList\""));
        const auto end = doc.find_first_of(",}", key);
        doc.replace(key, end - key, "\"Assignment\" : " + std::to_string(0x70 << 16));
      }
      std::ofstream(Folder() / (id + ".Json")) << doc;
    };
    named("Game", "2024_05_01_10_00_00_001", false);
    named("Work", "2024_05_01_10_00_00_002", true);
    std::ofstream(Folder() / "ProfileList.ini") << R"({"profileselect": 0, "profilelist": [
             {"profilename": "Game", "profileUUID": "2024_05_01_10_00_00_001", "profileislink": 0, "profilelinkmame": ""},
             {"profilename": "Work", "profileUUID": "2024_05_01_10_00_00_002", "profileislink": 0, "profilelinkmame": ""}]})";
  }
  // Whether the pixel is the skin's accent (plain or hot) the message box's
  // title stripe and confirm button are drawn in.
  static bool Accent(const e2e::Image& shot, int x, int y) {
    const uint32_t p = shot.empty() ? 0 : shot.Pixel(x, y);
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > 0xE0 && g < 0x70 && b > 0x40 && b < 0xA0;
  }
  // The message box's confirm button, once the box is drawn over the window's
  // middle: its title bar's stripe and its confirm button show.
  bool Confirm() {
    const bool shown = WaitFor([&] {
      const e2e::Image shot = Screenshot("macro_confirm");
      return Accent(shot, kStripeX, kStripeY) && Accent(shot, kConfirmX, kConfirmY);
    });
    return shown && Click(kConfirmX, kConfirmY);
  }
  // The keyboard page has read the keyboard: a session begun and ended.
  bool Attached() {
    return WaitFor([&] { return DevsimLog().find(" out 04 02 00 02") != std::string::npos; });
  }
};

TEST_F(MacroRecordingEndToEnd, ARecordedMacroReachesTheKeyboard) {
  WriteProfiles();
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << DevsimLog();
  ASSERT_TRUE(Attached()) << DevsimLog();

  // The macros tab shows the macro panel with its record button.
  ASSERT_TRUE(WaitFor([&] {
    if (!Click(kMacrosTabX, kMacrosTabY)) return false;
    const e2e::Image shot = Screenshot("macro_tab");
    const uint32_t p = shot.empty() ? 0 : shot.Pixel(kRecordMarkX, kRecordMarkY);
    return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x80;
  })) << "the macros tab did not show the macro panel";
  ASSERT_TRUE(Click(kAddMacroX, kAddMacroY));
  ASSERT_TRUE(Confirm());
  ASSERT_TRUE(WaitFor([&] { return fs::exists(Folder() / "macro.config"); }));

  ASSERT_TRUE(Click(kRecordX, kRecordY));
  ASSERT_TRUE(Key("a"));
  ASSERT_TRUE(Key("b"));
  ASSERT_TRUE(Key("shift+c"));
  Screenshot("macro_recording");
  ASSERT_TRUE(Click(kRecordX, kRecordY));  // the stop button takes the record button's place
  std::string guid;
  ASSERT_TRUE(WaitFor([&] {
    const std::string config = ReadText(Folder() / "macro.config");
    const auto at = config.find("\"Guid\" : \"");
    if (at == std::string::npos) return false;
    guid = config.substr(at + 10, config.find('"', at + 10) - at - 10);
    return ReadText(Folder() / (guid + ".mac")).find("\"Events\"") != std::string::npos;
  })) << "the recorded macro was not saved";
  Screenshot("macro_recorded");
  const std::string macro = ReadText(Folder() / (guid + ".mac"));
  size_t events = 0;
  for (size_t at = macro.find("\"Action\""); at != std::string::npos; at = macro.find("\"Action\"", at + 1)) ++events;
  EXPECT_EQ(events, 8u) << macro;  // a, b, Shift and c: a press and a release each

  // The profile whose key plays the macro sends the macro image.
  // The list opens inside the window, over the macro panel: its second row is drawn.
  const int rowY = kProfileComboY + 16 + 30 + 22;
  auto row = [&](const e2e::Image& shot) {
    std::vector<uint32_t> pixels;
    for (int x = kProfileComboX - 60; x < kProfileComboX - 20 && !shot.empty(); ++x)
      pixels.push_back(shot.Pixel(x, rowY));
    return pixels;
  };
  const auto closed = row(Screenshot("profile_list_closed"));
  ASSERT_TRUE(Click(kProfileComboX, kProfileComboY));
  ASSERT_TRUE(WaitFor([&] { return row(Screenshot("profile_list_open")) != closed; }));
  ASSERT_TRUE(Click(kProfileComboX, rowY));
  ASSERT_TRUE(WaitFor([&] { return DevsimLog().find("macro-image") != std::string::npos; })) << DevsimLog();
  EXPECT_NE(DevsimLog().find("keyboard macro-image valid, 1 records, events 8"), std::string::npos) << DevsimLog();
}

}  // namespace
