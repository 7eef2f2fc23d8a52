// The keyboard page's macro panel in the real program: where its controls
// are and the steps that open it with one new, empty macro selected.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "../support/e2e.h"

namespace e2e {

// Where the controls are in the main window at 96 DPI.
inline constexpr int kMacrosTabX = 803, kMacrosTabY = 168;
inline constexpr int kAddMacroX = 43, kAddMacroY = 533;
inline constexpr int kRecordX = 312, kRecordY = 218;
// The message box's confirm button and its title bar's stripe: the box is
// centred over the window.
inline constexpr int kConfirmX = 436, kConfirmY = 389;
inline constexpr int kStripeX = 302, kStripeY = 234;
// The record button's red mark.
inline constexpr int kRecordMarkX = 270, kRecordMarkY = 218;

class MacroPanelEndToEnd : public EndToEnd {
 protected:
  std::filesystem::path Folder() { return std::filesystem::path(file("data")) / "ZELMORA" / "keyboard"; }
  // Whether the pixel is the skin's accent (plain or hot) the message box's
  // title stripe and confirm button are drawn in.
  static bool Accent(const Image& shot, int x, int y) {
    const uint32_t p = shot.empty() ? 0 : shot.Pixel(x, y);
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return r > 0xE0 && g < 0x70 && b > 0x40 && b < 0xA0;
  }
  // The record button's red mark: bright while a recording can start (the
  // panel's editing look), dim while the button waits for a macro.
  bool RecordMark(bool bright) {
    const Image shot = Screenshot("record_button");
    const uint32_t p = shot.empty() ? 0 : shot.Pixel(kRecordMarkX, kRecordMarkY);
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF;
    return bright ? r > 0xC0 && g < 0x80 : r > 0x50 && r <= 0xC0 && g + 0x30 < r;
  }
  bool RecordButtonShown() { return RecordMark(true); }
  // The program against a simulated keyboard, the keyboard page read (a
  // session begun and ended), the macros tab open and one new macro added.
  void OpenMacroPanel() {
    ASSERT_TRUE(StartDevsim({"keyboard"}));
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(WaitFor([&] { return DevsimLog().find(" out 04 02 00 02") != std::string::npos; })) << DevsimLog();
    // No macro yet: nothing to record into.
    ASSERT_TRUE(WaitFor([&] { return Click(kMacrosTabX, kMacrosTabY) && RecordMark(false); }))
        << "the macros tab did not show the macro panel waiting for a macro";
    ASSERT_TRUE(Click(kAddMacroX, kAddMacroY));
    ASSERT_TRUE(WaitFor([&] {
      const Image shot = Screenshot("macro_confirm");
      return Accent(shot, kStripeX, kStripeY) && Accent(shot, kConfirmX, kConfirmY);
    }));
    ASSERT_TRUE(Click(kConfirmX, kConfirmY));
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(Folder() / "macro.config"); }));
    ASSERT_TRUE(WaitFor([&] { return RecordButtonShown(); })) << "the new macro left the record button off";
  }
  // The saved macro's file once a recording stopped; empty until it is written.
  std::string SavedMacro() {
    const std::string config = ReadText(Folder() / "macro.config");
    const auto at = config.find("\"Guid\" : \"");
    if (at == std::string::npos) return "";
    const std::string guid = config.substr(at + 10, config.find('"', at + 10) - at - 10);
    return ReadText(Folder() / (guid + ".mac"));
  }
  // The recorded actions: a press or a release each.
  static size_t Events(const std::string& macro) {
    size_t n = 0;
    for (size_t at = macro.find("\"Action\""); at != std::string::npos; at = macro.find("\"Action\"", at + 1)) ++n;
    return n;
  }
};

}  // namespace e2e
