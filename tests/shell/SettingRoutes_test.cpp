// The keyboard's system options through the main window, and the setting
// handlers on pages of the other kinds: each keyboard change is in the
// profile file, and only what the keyboard holds is sent to it.
#include <gtest/gtest.h>

#include <functional>

#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "platform/shell/folders.h"
#include "tests/core/ProfileTestFiles.h"
#include "tests/shell/RenderWindow.h"
#include "tests/shell/ShellFixture.h"

namespace {

using namespace DuiLib;

class SettingRoutes : public shelltest::MainWindow {
 public:
  void Attach(sim::Kind kind) {
    device = sim::PlugDevice(kind);
    Scan();
    Advance(600);
    page = main->GetCurrentDevice();
    ASSERT_NE(page, nullptr);
    device->ClearLog();
  }
  COptionUI* Option(const wchar_t* name) {
    CControlUI* c = main->GetPaintManager().FindSubControlByName(page, name);
    return c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
  }
  // The option chosen (or a switch turned on) as a click does it.
  void Choose(const wchar_t* name) {
    COptionUI* option = Option(name);
    ASSERT_NE(option, nullptr) << platform::ToUtf8(name);
    option->Selected(false, false);
    option->Selected(true);
    Pump();
  }
  void Slide(const wchar_t* name, int value) {
    CControlUI* c = main->GetPaintManager().FindSubControlByName(page, name);
    ASSERT_NE(c, nullptr) << platform::ToUtf8(name);
    static_cast<CSliderUI*>(c->GetInterface(L"Slider"))->SetValue(value);
    main->GetPaintManager().SendNotify(c, L"valuechanged");
    Pump();
  }
  Json::Value Section() {
    return proftest::ReadJson(platform::NativePath(page->GetProfilePath().GetData()))["Device"][0];
  }
  // Profile blocks (first chunks of 0x06 transfers) the device took.
  int Blocks() const {
    int n = 0;
    for (const sim::LogEntry& e : device->Log())
      n += e.type == sim::LogEntry::kOut && e.bytes.size() == 64 && e.bytes[0] == 4 && e.bytes[3] == 0x06 &&
           e.bytes[5] == 0 && e.bytes[6] == 0;
    return n;
  }
  int Writes() const {
    int n = 0;
    for (const sim::LogEntry& e : device->Log()) n += e.type == sim::LogEntry::kOut;
    return n;
  }

 protected:
  std::shared_ptr<sim::SimDevice> device;
  CMarluneUSBDevice* page = nullptr;
};

TEST_F(SettingRoutes, KeyboardOptionsAreSavedAndOnlyTheKeyboardsOwnAreSent) {
  Attach(sim::Kind::Keyboard);
  const struct {
    const char* what;
    std::function<void(SettingRoutes&)> act;
    const char* field;  // of "SystemStages"
    int stored;
    bool sent;
  } cases[] = {
      {"polling rate", [](SettingRoutes& t) { t.Choose(L"polling_rate_option_2"); }, "PollingRate", 2, true},
      {"win lock", [](SettingRoutes& t) { t.Choose(L"winlockflag_option"); }, "WinFlag", 1, true},
      {"W flag", [](SettingRoutes& t) { t.Choose(L"wflag_option"); }, "WFlag", 1, true},
      {"six keys", [](SettingRoutes& t) { t.Choose(L"6flag_option"); }, "Key6Flag", 1, true},
      {"repeat delay", [](SettingRoutes& t) { t.Choose(L"repeat_delay_check_3"); }, "RepeatDelay", 3, false},
      {"repeat rate", [](SettingRoutes& t) { t.Slide(L"repeat_rate_slider", 9); }, "Repeat", 9, false},
  };
  for (const auto& c : cases) {
    device->ClearLog();
    c.act(*this);
    EXPECT_EQ(Section()["SystemStages"][c.field].asInt(), c.stored) << c.what;
    EXPECT_EQ(Blocks(), c.sent ? 1 : 0) << c.what;
    EXPECT_FALSE(device->SessionOpen()) << c.what;
  }
  EXPECT_EQ(static_cast<CMarluneKeyboardDevice*>(page)->GetKeyOptions().repeatDelay, 3);
}

// The field that tries the repeat is drawn on the card: its rounded corners
// show the card through them, not the white of an edit's own background.
TEST_F(SettingRoutes, TheRepeatFieldHasNoWhiteCorners) {
  Attach(sim::Kind::Keyboard);
  main->SelectFeatureTab(4);
  // The window at its own size, which grows with the desktop's text resolution.
  const int dpi = main->GetPaintManager().GetDPIObj()->GetDPI();
  shelltest::RenderedWindow shot(main->GetPaintManager(), 1000 * dpi / 96, 640 * dpi / 96);
  CControlUI* field = main->GetPaintManager().FindSubControlByName(page, L"repeat_input_richedit");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->IsVisible());
  const RECT r = field->GetPos();
  for (const POINT& p : {POINT{r.left, r.top}, POINT{r.right - 1, r.top}, POINT{r.left, r.bottom - 1},
                         POINT{r.right - 1, r.bottom - 1}}) {
    const std::uint32_t c = shot.Pixel(p.x, p.y);
    EXPECT_LT(std::min({(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}), 0x80u)
        << std::hex << "corner " << std::dec << p.x << "," << p.y << " is 0x" << std::hex << c;
  }
}

TEST_F(SettingRoutes, MouseAndKeyboardSettingsOnAMousePadDoNothing) {
  Attach(sim::Kind::MousePad);
  const std::string before = proftest::ReadText(platform::NativePath(page->GetProfilePath().GetData()));
  // The pad's page has no such controls: the notifications come from elsewhere.
  for (const wchar_t* name : {L"polling_rate_option_1", L"repeat_delay_check_2", L"winlockflag_option",
                              L"DPI_enable_check_1", L"DPI_select_check_2", L"pointer_precision_check"}) {
    CButtonUI sender;
    sender.SetName(name);
    TNotifyUI msg;
    msg.sType = L"selectchanged";
    msg.pSender = &sender;
    main->Notify(msg);
  }
  EXPECT_EQ(Writes(), 0);
  EXPECT_EQ(proftest::ReadText(platform::NativePath(page->GetProfilePath().GetData())), before);
}

TEST_F(SettingRoutes, TurningADpiStageOffSavesAndSendsOnce) {
  Attach(sim::Kind::Mouse);
  COptionUI* enable = Option(L"DPI_enable_check_3");
  ASSERT_NE(enable, nullptr);
  ASSERT_TRUE(enable->IsSelected());
  enable->Selected(false);
  Pump();
  EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][3]["StageActive"].asInt(), 0);
  EXPECT_EQ(Blocks(), 1);
  EXPECT_FALSE(device->SessionOpen());
}

}  // namespace
