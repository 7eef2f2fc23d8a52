// The real program with zelmora-devsim's keyboard: a macro recorded from key
// presses typed into the program reaches the simulated keyboard as a macro
// image it accepts, once a profile whose key plays the macro is chosen.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "MacroPanelFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e;

// The profile list.
constexpr int kProfileComboX = 150, kProfileComboY = 168;

class MacroRecordingEndToEnd : public e2e::MacroPanelEndToEnd {
 protected:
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
};

TEST_F(MacroRecordingEndToEnd, ARecordedMacroReachesTheKeyboard) {
  WriteProfiles();
  OpenMacroPanel();

  ASSERT_TRUE(Click(kRecordX, kRecordY));
  ASSERT_TRUE(Key("a"));
  ASSERT_TRUE(Key("b"));
  ASSERT_TRUE(Key("shift+c"));
  Screenshot("macro_recording");
  ASSERT_TRUE(Click(kRecordX, kRecordY));  // the stop button takes the record button's place
  ASSERT_TRUE(WaitFor([&] { return SavedMacro().find("\"Events\"") != std::string::npos; }))
      << "the recorded macro was not saved";
  Screenshot("macro_recorded");
  EXPECT_EQ(Events(SavedMacro()), 8u) << SavedMacro();  // a, b, Shift and c: a press and a release each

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
