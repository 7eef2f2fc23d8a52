// The lighting panel through the main window: each change lands in the
// page's light record and the profile file and reaches the device in one
// profile block; most changes take the page out of light synchronisation,
// and the same-mode choice puts every open page into it.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "devices/headset/HeadsetLedReport.h"
#include "devices/headset/MarluneHS6533Device.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "panels/LightControlUI.h"
#include "platform/shell/folders.h"
#include "shell/LightSyncModes.h"
#include "tests/core/ProfileTestFiles.h"
#include "shell/PanelsOfPage.h"
#include "tests/shell/ShellFixture.h"

namespace {

using namespace DuiLib;

class LightRoutes : public shelltest::MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    keyboard = sim::PlugDevice(sim::Kind::Keyboard);
    Scan();
    Advance(600);
    page = dynamic_cast<CMarluneKeyboardDevice*>(main->GetCurrentDevice());
    ASSERT_NE(page, nullptr);
    panel = LightPanelOf(page);
    ASSERT_NE(panel, nullptr);
  }

 public:
  // Used by the cases' actions.
  CControlUI* Find(CMarluneUSBDevice* p, const wchar_t* name) {
    return main->GetPaintManager().FindSubControlByName(p, name);
  }
  CControlUI* Find(const wchar_t* name) { return Find(page, name); }
  void Notify(const wchar_t* name, const wchar_t* type) { Notify(page, name, type); }
  void Notify(CMarluneUSBDevice* p, const wchar_t* name, const wchar_t* type) {
    CControlUI* c = Find(p, name);
    ASSERT_NE(c, nullptr) << platform::ToUtf8(name);
    main->GetPaintManager().SendNotify(c, type);
    Pump();
  }
  void Choose(const wchar_t* combo, int item) {
    auto* c = static_cast<CComboUI*>(Find(combo));
    ASSERT_NE(c, nullptr) << platform::ToUtf8(combo);
    c->SelectItem(item);
    Pump();
  }
  void Slide(const wchar_t* name, int value) {
    static_cast<CSliderUI*>(Find(name)->GetInterface(L"Slider"))->SetValue(value);
    Notify(name, L"valuechanged");
  }
  // The option is ticked (it was not) and says so.
  void Check(const wchar_t* name) {
    auto* option = static_cast<COptionUI*>(Find(name)->GetInterface(L"Option"));
    option->Selected(false, false);
    option->Selected(true);
    Pump();
  }
  void Type(const wchar_t* name, const wchar_t* text) {
    Find(name)->SetText(text);
    Notify(name, L"killfocus");
  }
  Json::Value Light(CMarluneUSBDevice* p) {
    return proftest::ReadJson(platform::NativePath(p->GetProfilePath().GetData()))["Device"][0]["LightInfo"];
  }
  // Configuration sessions the device took since its log was cleared.
  static int Sessions(const sim::SimDevice& d) {
    int n = 0;
    for (const sim::LogEntry& e : d.Log())
      n += e.type == sim::LogEntry::kOut && e.bytes.size() == 64 && e.bytes[0] == 4 && e.bytes[3] == 0x01;
    return n;
  }
  bool Synced(CMarluneUSBDevice* p) { return p->GetCommandChannel().IsLightSync(); }

 protected:
  std::shared_ptr<sim::SimDevice> keyboard;
  CMarluneKeyboardDevice* page = nullptr;
  CLightControlUI* panel = nullptr;
};

TEST_F(LightRoutes, EachChangeIsSavedAndSentOnceAndMostLeaveSynchronisation) {
  const struct {
    const char* what;
    std::function<void(LightRoutes&)> act;
    const char* field;  // in "LightInfo"
    int stored;
    bool leavesSync;
  } cases[] = {
      {"mode", [](LightRoutes& t) { t.Choose(L"light_combo_modeSelect", 6); }, "SelectItem", 6, true},
      {"brightness", [](LightRoutes& t) { t.Slide(L"deng_light_slider", 9); }, "Light", 9, true},
      {"speed", [](LightRoutes& t) { t.Slide(L"deng_speed_slider", 3); }, "Speed", 3, true},
      {"direction", [](LightRoutes& t) { t.Check(L"deng_FXL_check"); }, "Fx", 1, true},
      {"multi-colour", [](LightRoutes& t) { t.Check(L"deng_7color_check"); }, "MultiColor", 1, true},
      {"palette",
       [](LightRoutes& t) {
         static_cast<CColorPaletteUI*>(t.Find(L"deng_Color_Pallet"))->SetSelectColor(0xFF102030);
         t.Notify(L"deng_Color_Pallet", L"colorchanged");
       },
       "Green", 0x20, true},
      {"preset colour", [](LightRoutes& t) { t.Notify(L"color_option_3", L"click"); }, "Green", 0xE0, true},
      {"red field", [](LightRoutes& t) { t.Type(L"deng_edit_R", L"77"); }, "Red", 77, true},
      {"sub-mode", [](LightRoutes& t) { t.Choose(L"light_combo_ZZCCmodeSelect", 2); }, "ZZCCLedMode", 2, false},
      {"custom slot", [](LightRoutes& t) { t.Choose(L"light_combo_custommodeSelect", 1); }, "CustomGroup", 1, false},
  };
  for (const auto& c : cases) {
    page->GetCommandChannel().SetLightSync(true);
    keyboard->ClearLog();
    c.act(*this);
    EXPECT_EQ(Light(page)[c.field].asInt(), c.stored) << c.what;
    EXPECT_EQ(Sessions(*keyboard), 1) << c.what;
    EXPECT_EQ(Synced(page), !c.leavesSync) << c.what;
    EXPECT_FALSE(keyboard->SessionOpen()) << c.what;
  }
  // The light thread's copy follows the record.
  EXPECT_EQ(page->LightSetting().mode, 6);
}

TEST_F(LightRoutes, AColourFieldStoresZeroTo255AndShowsWhatItStored) {
  const struct {
    const wchar_t* typed;
    int stored;
    const wchar_t* shown;
  } cases[] = {{L"300", 255, L"255"}, {L"", 0, L"0"}, {L"-5", 0, L"0"}, {L"abc", 0, L"0"}, {L"12", 12, L"12"}};
  for (const auto& c : cases) {
    panel->SetColorfulChecked(true);
    Type(L"deng_edit_G", c.typed);
    EXPECT_EQ(page->GetLightSettings().green, c.stored) << platform::ToUtf8(c.typed);
    EXPECT_EQ(Light(page)["Green"].asInt(), c.stored);
    EXPECT_EQ(Find(L"deng_edit_G")->GetText().str(), c.shown);
    EXPECT_EQ(page->GetLightSettings().multiColor, 0);
    EXPECT_FALSE(panel->IsColorfulChecked());
  }
}

TEST_F(LightRoutes, ANoChoiceInTheModeListKeepsTheStoredMode) {
  const int before = page->GetLightSettings().mode;
  keyboard->ClearLog();
  static_cast<CComboUI*>(Find(L"light_combo_modeSelect"))->SelectItem(-1, false, false);
  Notify(L"light_combo_modeSelect", L"itemselect");
  EXPECT_EQ(page->GetLightSettings().mode, before);
  EXPECT_EQ(Sessions(*keyboard), 0);
}

TEST(LightSyncModes, EachKindsModeMapsToItsTypeAndBack) {
  const struct {
    int kind;
    int modes[5];  // breathing, static, blink, colour cycle, off
  } kinds[] = {
      {kDeviceKeyboard, {5, 6, 23, 4, 28}},
      {kDeviceMouse, {2, 3, 4, 1, 10}},
      {kDeviceMousePad, {2, 3, 4, 1, 8}},
      {kDeviceHeadset, {2, 3, 4, 1, 8}},
  };
  for (const auto& k : kinds) {
    for (int type = 0; type < 5; ++type) {
      EXPECT_EQ(SyncTypeOfMode(k.kind, k.modes[type]), type) << k.kind;
      EXPECT_EQ(ModeOfSyncType(k.kind, type), k.modes[type]) << k.kind;
    }
  }
  EXPECT_EQ(SyncTypeOfMode(kDeviceKeyboard, 7), -1);
  EXPECT_EQ(SyncTypeOfMode(kDeviceMouse, 5), -1);
  EXPECT_EQ(SyncTypeOfMode(kDeviceMouseReceiver, 2), -1);
  EXPECT_EQ(ModeOfSyncType(kDeviceHeadset, 5), -1);
}

class SameMode : public LightRoutes {
 protected:
  void SetUp() override {
    LightRoutes::SetUp();
    for (sim::Kind kind : {sim::Kind::Mouse, sim::Kind::MousePad, sim::Kind::Headset})
      others.push_back(sim::PlugDevice(kind));
    Scan();
    Advance(600);
    main->SelectDeviceTab(kModelKeyboard, true, true);
    ASSERT_EQ(main->GetCurrentDevice(), page);
  }
  void SetKeyboardLight(int mode, int brightness) {
    LightInfo r = page->GetLightSettings();
    r.mode = static_cast<std::uint8_t>(mode);
    r.brightness = static_cast<std::uint8_t>(brightness);
    r.speed = 2;
    r.direction = 1;
    r.red = 10;
    r.green = 20;
    r.blue = 30;
    page->SetLightSettings(r);
  }

 public:
  // A click on "deng_same_mode" of the current page as the option takes it:
  // the click, then the tick flips.
  void ClickSameMode() {
    CControlUI* c = Find(main->GetCurrentDevice(), L"deng_same_mode");
    ASSERT_NE(c, nullptr);
    auto* option = static_cast<COptionUI*>(c->GetInterface(L"Option"));
    main->GetPaintManager().SendNotify(c, L"click");
    option->Selected(!option->IsSelected(), false);
    Pump();
  }
  void Settle() { Pump(); }
  std::vector<std::shared_ptr<sim::SimDevice>> others;
};

TEST_F(SameMode, BlinkOnTheKeyboardMakesEveryOpenPageBlinkWithItsSettings) {
  SetKeyboardLight(23, 200);
  Notify(L"deng_same_mode", L"click");
  const LightSyncSettings s = main->GetLightSyncSettings();
  EXPECT_EQ(s.type, kSyncBlink);
  EXPECT_EQ(s.brightness, 13) << "the synchronised brightness is kept in its table";
  EXPECT_EQ(s.speed, 2);
  EXPECT_EQ(s.green, 20);
  const struct {
    int tab;
    int mode;
  } pages[] = {{kModelKeyboard, 23}, {kModelMouse, 4}, {kModelMousePad, 4}, {kModelHeadset, 4}};
  for (const auto& p : pages) {
    CMarluneUSBDevice* other = Page(p.tab);
    EXPECT_TRUE(Synced(other)) << p.tab;
    EXPECT_EQ(other->GetLightSettings().mode, p.mode) << p.tab;
    EXPECT_EQ(other->GetLightSettings().blue, 30) << p.tab;
    EXPECT_EQ(other->GetLightSettings().direction, 1) << p.tab;
    EXPECT_EQ(Light(other)["SelectItem"].asInt(), p.mode) << p.tab;
    // The page's lighting panel shows it.
    EXPECT_EQ(LightPanelOf(other)->GetSelectedMode(), p.mode) << p.tab;
  }
  // Picking a mode takes that page out again; the others stay.
  Choose(L"light_combo_modeSelect", 6);
  EXPECT_FALSE(Synced(page));
  EXPECT_TRUE(Synced(Page(kModelMouse)));
}

TEST_F(SameMode, AModeWithoutASynchronisedFormChangesNothing) {
  SetKeyboardLight(7, 5);
  const LightSyncSettings before = main->GetLightSyncSettings();
  const int mouseMode = Page(kModelMouse)->GetLightSettings().mode;
  Notify(L"deng_same_mode", L"click");
  EXPECT_EQ(main->GetLightSyncSettings(), before);
  EXPECT_FALSE(Synced(Page(kModelMouse)));
  EXPECT_EQ(Page(kModelMouse)->GetLightSettings().mode, mouseMode);
}

// The lighting forwarders against pages in sync. Each case starts with every
// open page in a static cyan, synchronised or not, acts on one page and
// checks every page: its sync flag, its profile file, whether its device was
// written, and for the headset the LEDs it shows after the effect's next
// step and the page's next frame.
TEST_F(SameMode, EachForwarderLeavesEveryPageInSyncOrOutAsTheUserAsked) {
  constexpr DWORD kPink = 0xFFFF1493;
  enum Acted { kKeyboardPage, kHeadsetPage };
  const struct {
    const char* what;
    bool synced;  // the pages are in sync before
    Acted on;
    std::function<void(SameMode&, CMarluneUSBDevice*)> act;
    bool all;       // every page is in sync afterwards (else: all but the acted one, or none)
    bool none;      // no page is in sync afterwards
    bool written;   // the acted page's device was written (all of them when ticked)
    bool coloured;  // the acted page now has the colour `colour` gives
    std::function<DWORD(CMarluneUSBDevice*)> colour;
  } cases[] = {
      {"palette on the headset", true, kHeadsetPage,
       [](SameMode& t, CMarluneUSBDevice* p) {
         static_cast<CColorPaletteUI*>(t.Find(p, L"deng_Color_Pallet"))->SetSelectColor(kPink);
         t.Notify(p, L"deng_Color_Pallet", L"colorchanged");
       },
       false, false, true, true, [](CMarluneUSBDevice*) { return kPink; }},
      {"preset on the headset", true, kHeadsetPage,
       [](SameMode& t, CMarluneUSBDevice* p) { t.Notify(p, L"color_option_2", L"click"); }, false, false, true, true,
       [](CMarluneUSBDevice* p) { return LightPanelOf(p)->GetPresetColor(2); }},
      {"preset on the keyboard", true, kKeyboardPage,
       [](SameMode& t, CMarluneUSBDevice* p) { t.Notify(p, L"color_option_4", L"click"); }, false, false, true, true,
       [](CMarluneUSBDevice* p) { return LightPanelOf(p)->GetPresetColor(4); }},
      {"effect on the headset",
       true,
       kHeadsetPage,
       [](SameMode& t, CMarluneUSBDevice* p) {
         static_cast<CComboUI*>(t.Find(p, L"light_combo_modeSelect"))->SelectItem(1);
         t.Settle();
       },
       false,
       false,
       true,
       false,
       {}},
      {"box unticked",
       true,
       kKeyboardPage,
       [](SameMode& t, CMarluneUSBDevice*) { t.ClickSameMode(); },
       false,
       true,
       false,
       false,
       {}},
      {"box ticked",
       false,
       kKeyboardPage,
       [](SameMode& t, CMarluneUSBDevice*) { t.ClickSameMode(); },
       true,
       false,
       true,
       false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    main->SelectDeviceTab(kModelKeyboard, true, true);
    SetKeyboardLight(6, 13);
    LightInfo cyan = page->GetLightSettings();
    cyan.red = 0;
    cyan.green = 255;
    cyan.blue = 255;
    page->SetLightSettings(cyan);
    // Ticked from an unticked box, then untick it again where the case starts out of sync.
    ClickSameMode();
    if (!c.synced) ClickSameMode();
    for (int tab : {kModelKeyboard, kModelMouse, kModelMousePad, kModelHeadset}) {
      ASSERT_EQ(Synced(Page(tab)), c.synced) << tab;
      ASSERT_EQ(LightPanelOf(Page(tab))->IsSameModeChecked(), c.synced) << tab;
    }
    const int actedTab = c.on == kHeadsetPage ? kModelHeadset : kModelKeyboard;
    CMarluneUSBDevice* acted = Page(actedTab);
    main->SelectDeviceTab(actedTab, true, true);
    ASSERT_EQ(main->GetCurrentDevice(), acted);
    std::map<int, Json::Value> filesBefore;
    for (int tab : {kModelKeyboard, kModelMouse, kModelMousePad, kModelHeadset}) filesBefore[tab] = Light(Page(tab));
    keyboard->ClearLog();
    for (auto& d : others) d->ClearLog();

    c.act(*this, acted);

    const std::map<int, sim::SimDevice*> devices = {{kModelKeyboard, keyboard.get()},
                                                    {kModelMouse, others[0].get()},
                                                    {kModelMousePad, others[1].get()},
                                                    {kModelHeadset, others[2].get()}};
    for (const auto& [tab, device] : devices) {
      SCOPED_TRACE(tab);
      CMarluneUSBDevice* p = Page(tab);
      const bool isActed = p == acted;
      const bool synced = c.all || (!c.none && !isActed);
      EXPECT_EQ(Synced(p), synced);
      EXPECT_EQ(LightPanelOf(p)->IsSameModeChecked(), synced) << "the box says otherwise";
      const bool written = c.all || (c.written && isActed);
      EXPECT_EQ(Sessions(*device) > 0, written);
      if (!written) {
        EXPECT_EQ(Light(p), filesBefore[tab]) << "the profile file changed";
      } else if (c.coloured) {
        const DWORD want = c.colour(p);
        EXPECT_EQ(Light(p)["Red"].asInt(), static_cast<int>((want >> 16) & 0xFF));
        EXPECT_EQ(Light(p)["Green"].asInt(), static_cast<int>((want >> 8) & 0xFF));
        EXPECT_EQ(Light(p)["Blue"].asInt(), static_cast<int>(want & 0xFF));
      }
    }
    // The headset shows the effect's colour while in sync, else its own
    // (a static cyan, unless the case gave it another colour or effect).
    auto* headset = dynamic_cast<CMarluneHS6533Device*>(Page(kModelHeadset));
    ASSERT_NE(headset, nullptr);
    const bool ownColour = c.on == kHeadsetPage && c.coloured;
    if (Synced(headset) || ownColour || c.none) {
      main->SyncLightStatic();
      HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      // Enough passes for the slowest speed's step.
      int tick = 0;
      for (int pass = 0; pass < 16; ++pass) headset->LightThreadPass(stop, tick);
      CloseHandle(stop);
      headset->PaintLightFrame();
      ASSERT_TRUE(headset->GetLightOutput().WaitIdle(5000));
      const DWORD want = ownColour ? c.colour(headset) : 0xFF00FFFF;
      const auto led = others[2]->HeadsetLeds()[0][0];
      EXPECT_EQ(led[0], HeadsetLedValue(static_cast<std::uint8_t>(want >> 16), 255));
      EXPECT_EQ(led[1], HeadsetLedValue(static_cast<std::uint8_t>(want >> 8), 255));
      EXPECT_EQ(led[2], HeadsetLedValue(static_cast<std::uint8_t>(want), 255));
    }
    // Out of sync for the next case.
    main->StopLightSync();
    LightPanelOf(page)->SetSameModeChecked(false);
  }
}

}  // namespace
