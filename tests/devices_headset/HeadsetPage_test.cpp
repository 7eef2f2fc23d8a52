// The headset page against the fake audio library and the simulated headset.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text.h"
#include "tests/support/HeadsetPageFixture.h"

namespace {

using hstest::PageRig;

// A fake chip with a headset and no values yet: every first read fails.
constexpr char kHeadset[] =
    "device render 1 1 1\n"
    "device capture 2 2 1\n"
    "value 2 GetSupportFeature - 131072,0,0,0,1,0,3\n"
    "value 1 GetSupportFeature - 0,0,0,0,2,0,3\n";

// Builds the page over a scripted audio chip and a simulated headset, and lets a test read the
// property calls made since a chosen point. A logged call gives the device, the property, read or
// write, a written value, the parameter and the result: "2,2,1,1 VolumeControl write 0 -1 -> 0"
// writes 0 with parameter -1 and succeeds. Devices beginning 2,2 are the capture side, those
// beginning 1,1 the render side.
class HeadsetPage : public FakeAudioTest {
 protected:
  void SetUp() override {
    FakeAudioTest::SetUp();
    // The panels have to be known before Build, because the page makes its controls from XML by
    // class name.
    hstest::RegisterAudioPanels();
  }
  // The page with its headset plugged in and attached.
  std::unique_ptr<PageRig<CMarluneHS6533Device>> Build(const std::string& script = kHeadset) {
    // The chip is scripted before the page exists, since the page picks its audio devices and asks
    // for their features while it starts.
    Script(script);
    auto rig =
        std::make_unique<PageRig<CMarluneHS6533Device>>(L"XML\\DeviceXml\\hs6533device.xml", L"HD", 13, 3, &binding_);
    // A page that failed to build goes back as it is, so the test can report it instead of
    // crashing in the attach below.
    if (!rig->page) return rig;
    headset_ = rig->Plug(sim::Kind::Headset, 0);
    Attach(*rig);
    return rig;
  }
  // Attaches and then waits for the page to settle. Equaliser writes are handed over and may still
  // be pending when a page call returns, so the log must not be read before this.
  void Attach(PageRig<CMarluneHS6533Device>& rig) {
    rig.page->OnDeviceAttached();
    hstest::Settle(*rig.page);
  }
  // Gives null when the page has no such item. GetInterface returns an untyped pointer, so the
  // interface name asked for and the type cast to must stay the same.
  IVoice6533Panel* Voice(PageRig<CMarluneHS6533Device>& rig) {
    DuiLib::CControlUI* c = rig.Find(L"Voice6533ControlItem");
    return c ? static_cast<IVoice6533Panel*>(c->GetInterface(IVoice6533Panel::kInterface)) : nullptr;
  }
  IMagicPanel* Magic(PageRig<CMarluneHS6533Device>& rig) {
    DuiLib::CControlUI* c = rig.Find(L"MagicControlItem");
    return c ? static_cast<IMagicPanel*>(c->GetInterface(IMagicPanel::kInterface)) : nullptr;
  }
  // Property calls of the log since the last mark.
  std::vector<std::string> CallsSinceMark() {
    std::vector<std::string> all = Calls();
    // The mark is clamped to the log's length, so a log shorter than the mark gives an empty list
    // and not an iterator past the end.
    return std::vector<std::string>(all.begin() + std::min(mark_, all.size()), all.end());
  }
  // Remembers only the length of the log. Nothing is cleared, so Calls() still goes back to the
  // start.
  void Mark() { mark_ = Calls().size(); }

  // At zero, before the first Mark(), CallsSinceMark() returns the whole log.
  std::size_t mark_ = 0;
  // Belongs to the latest Build; a test that builds several rigs sees the last headset here.
  std::shared_ptr<sim::SimDevice> headset_;
};

// With no values scripted, each property read comes back as 1, and the page answers each failure
// with a write of 0 to the same property and parameter. The expected list is therefore made of
// read and write pairs, in the exact order of the pass.
TEST_F(HeadsetPage, TheStartUpPassReadsEveryPropertyAndWritesADefaultWhereAReadFails) {
  auto rig = Build();
  ASSERT_NE(rig->page, nullptr);
  const std::vector<std::string> calls = Calls();
  // Features first, then the pass, then the read-out.
  std::vector<std::string> expected = {
      "2,2,1,1 GetSupportFeature read - -> 0 \"131072,0,0,0,1,0,3\"",
      "1,1,0,1 GetSupportFeature read - -> 0 \"0,0,0,0,2,0,3\"",
      "1,1,0,1 VirtualSurroundEffectControl read 4,-1,0 -> 1",
      "1,1,0,1 VirtualSurroundEffectControl write 0 4,-1,0 -> 0",
      "2,2,1,1 Enable_ENC_LFX read 0 -> 1",
      "2,2,1,1 Enable_ENC_LFX write 0 - -> 0",
      "2,2,1,1 VolumeControl read -1 -> 1",
      "2,2,1,1 VolumeControl write 0 -1 -> 0",
      "1,1,0,1 Enable_EQ_GFX read - -> 1",
      "1,1,0,1 Enable_EQ_GFX write 0 - -> 0",
  };
  for (int b = 1; b <= 10; ++b) {
    expected.push_back("1,1,0,1 EQ_Slider" + std::to_string(b) + " read - -> 1");
    expected.push_back("1,1,0,1 EQ_Slider" + std::to_string(b) + " write 0 - -> 0");
  }
  for (const char* p : {"Enable_RFX_GFX", "RFX_ENVIRONMENT", "RFX_ROOMSIZE"}) {
    expected.push_back(std::string("1,1,0,1 ") + p + " read - -> 1");
    expected.push_back(std::string("1,1,0,1 ") + p + " write 0 - -> 0");
  }
  // Property and the parameter its calls carry, where "-" is how the log shows that there is none.
  // These are the capture side's remaining properties and come after the render side's effects.
  const char* const capture[][2] = {{"MuteControl", "-"},           {"VolumeScalarControl", "-1"},
                                    {"AAVolumeControl", "0"},       {"AAMuteControl", "-"},
                                    {"AAVolumeScalarControl", "0"}, {"Enable_MAGICVOICE", "-"},
                                    {"MagicVoice_Selection", "-"}};
  for (const auto& c : capture) {
    expected.push_back(std::string("2,2,1,1 ") + c[0] + " read " + c[1] + " -> 1");
    expected.push_back(std::string("2,2,1,1 ") + c[0] + " write 0 " + c[1] + " -> 0");
  }
  // Fatal on purpose: the next line takes expected.size() calls from the front, which would run
  // past the end of a shorter log. The calls after that prefix are the read-out and are not
  // compared.
  ASSERT_GE(calls.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + expected.size()), expected);
}

// The audio devices are chosen once, at start-up: an attach follows no
// device change (a chip that came later is not chosen) and asks nothing
// of a chip's features again.
TEST_F(HeadsetPage, TheAudioDevicesAreChosenOnceAndAnAttachChoosesNothingAgain) {
  auto rig = Build("");  // no audio device at start-up
  ASSERT_NE(rig->page, nullptr);
  EXPECT_TRUE(Calls().empty());
  // The chip appears only now, with the page already running. Two attaches follow, so neither the
  // first nor a repeated one may pick it up.
  ASSERT_EQ(fake_.Run(kHeadset), 0);
  rig->page->OnDeviceAttached();
  hstest::Settle(*rig->page);
  rig->page->OnDeviceAttached();
  hstest::Settle(*rig->page);
  // Names a repeated feature question if there is one; the check after it is wider and rules out
  // property calls of any kind.
  for (const std::string& call : Calls()) EXPECT_EQ(call.find("GetSupportFeature"), std::string::npos) << call;
  EXPECT_TRUE(Calls().empty());
}

// A chip whose feature answer is short is told once, at start-up, and not
// again at each attach.
TEST_F(HeadsetPage, AShortFeatureAnswerIsToldOncePerStart) {
  // The render chip answers with five numbers where kHeadset gives seven. The capture chip's
  // answer is whole, so one message is expected and not two.
  auto rig = Build(
      "device render 1 1 1\ndevice capture 2 2 1\n"
      "value 2 GetSupportFeature - 131072,0,0,0,1,0,3\n"
      "value 1 GetSupportFeature - 0,0,0,0,2\n");
  ASSERT_NE(rig->page, nullptr);
  EXPECT_EQ(messages_, (std::vector<std::wstring>{L"UpdateAPOAvailable failed!"}));
  // Build has already attached once, so these are the second to fourth attaches.
  for (int i = 0; i < 3; ++i) Attach(*rig);
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(HeadsetPage, WithoutTheLibraryThePageBuildsAndSavesNothing) {
  // This binding points at a path without a library, while the chip is scripted into the fake as
  // usual. An empty fake log at the end then shows that the page went through its own binding.
  CConfLibBinding missing(platform::NativePath(platform::ProgramFolder()) + "/SDK/none/libosConfLib.so");
  Script(kHeadset);
  PageRig<CMarluneHS6533Device> rig(L"XML\\DeviceXml\\hs6533device.xml", L"HD", 13, 3, &missing);
  ASSERT_NE(rig.page, nullptr);
  rig.page->LoadProfileData();
  IVoice6533Panel* voice = Voice(rig);
  ASSERT_NE(voice, nullptr);
  ASSERT_NE(Magic(rig), nullptr);
  // Taken before any control is moved, so that a change saved in spite of the failing call would
  // show as a difference.
  const std::string before = rig.ProfileText();
  voice->SetMicInEnabled(true);
  rig.page->ToggleMicIn();
  // The panel is moved first because the page's handler takes no level and reads it from the
  // panel. The 40 must not reach the settings, which stay at 80.
  voice->SetMicInLevel(40);
  rig.page->OnMicInLevelChanged();
  rig.page->ToggleMicMonitor();
  rig.page->OnMicMonitorLevelChanged();
  EXPECT_EQ(rig.ProfileText(), before);
  EXPECT_EQ(rig.page->GetHeadsetSettings().micInValue, 80);  // as the default profile has it
  EXPECT_TRUE(fake_.Log().empty());
}

TEST_F(HeadsetPage, LevelsGoAsFractionsAndComeBackToTheNearestStep) {
  // The chip's fractions become whole percent, rounded to the nearest: 0.53 is 53, and 0.289 is
  // 28.9, which gives 29 where cutting off would give 28.
  auto rig = Build(std::string(kHeadset) + "value 2 VolumeScalarControl -1 0.53\nvalue 2 GetAAMaxVol - 6\n" +
                   "value 2 AAVolumeScalarControl 0 0.289\n");
  EXPECT_EQ(rig->page->GetHeadsetSettings().micInValue, 53);
  EXPECT_EQ(rig->page->GetHeadsetSettings().micMonitorValue, 29);
  IVoice6533Panel* voice = Voice(*rig);
  voice->SetMicInLevel(37);
  Mark();
  rig->page->OnMicInLevelChanged();
  // The same scale the other way: level 37 is written as 0.37. One write and no read back is
  // expected.
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"2,2,1,1 VolumeScalarControl write 0.37 -1 -> 0"}));
  EXPECT_EQ(rig->page->GetHeadsetSettings().micInValue, 37);
  EXPECT_NE(rig->ProfileText().find("\"MicInValue\" : 37"), std::string::npos);
  voice->SetMicMonitorLevel(64);
  Mark();
  rig->page->OnMicMonitorLevelChanged();
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"2,2,1,1 AAVolumeScalarControl write 0.64 0 -> 0"}));
  // A failed write keeps the stored level.
  ASSERT_EQ(fake_.Run("fail write VolumeScalarControl 2\n"), 0);
  voice->SetMicInLevel(90);
  rig->page->OnMicInLevelChanged();
  // The write of 0.90 was refused with 2, so settings and file both stay at the last level the
  // chip took, although the panel was moved to 90.
  EXPECT_EQ(rig->page->GetHeadsetSettings().micInValue, 37);
  EXPECT_NE(rig->ProfileText().find("\"MicInValue\" : 37"), std::string::npos);
}

// The chip stores a mute and the page an "on" switch, so the two are opposites: mute 0 reads as
// select 1, and switching off writes 1. Microphone and monitor run through the same steps, with
// working and with failing writes.
TEST_F(HeadsetPage, MicrophoneAndMonitorToggles) {
  struct Case {
    const char* what;
    bool monitor;
    const char* failure;  // null: writes work
  };
  for (const Case& c : {Case{"microphone", false, nullptr}, Case{"monitor", true, nullptr},
                        Case{"failing microphone", false, "fail write MuteControl 3\n"},
                        Case{"failing monitor", true, "fail write AAMuteControl 3\n"}}) {
    // Both mutes start at 0, so both switches start on. The failure line comes last and touches
    // writes only, so the start-up reads still work.
    auto rig = Build(std::string(kHeadset) + "value 2 MuteControl - 0\nvalue 2 GetAAMaxVol - 6\n" +
                     "value 2 AAMuteControl - 0\n" + (c.failure ? c.failure : ""));
    IVoice6533Panel* voice = Voice(*rig);
    ASSERT_NE(voice, nullptr);
    const HeadsetSettings start = rig->page->GetHeadsetSettings();
    const std::string property = c.monitor ? "AAMuteControl" : "MuteControl";
    auto toggle = [&] { c.monitor ? rig->page->ToggleMicMonitor() : rig->page->ToggleMicIn(); };
    auto select = [&] {
      return c.monitor ? rig->page->GetHeadsetSettings().micMonitorSelect : rig->page->GetHeadsetSettings().micInSelect;
    };
    // Looks at the option control on the page and not at the settings, so a switch that drifts
    // away from the stored state is noticed.
    auto shown = [&] {
      auto* option =
          static_cast<DuiLib::COptionUI*>(rig->Find(c.monitor ? L"6533_MicMoniter_option" : L"6533_MicIn_option"));
      return option->IsSelected();
    };
    rig->page->RefreshPage();
    EXPECT_EQ(select(), 1) << c.what;
    Mark();
    toggle();
    if (c.failure) {
      EXPECT_EQ(select(), 1) << c.what;
      EXPECT_TRUE(shown()) << c.what << ": the switch shows what the chip kept";
      // The refused write appears once, with its result 3, so the page does not try again by
      // itself.
      EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"2,2,1,1 " + property + " write 1 - -> 3"})) << c.what;
      EXPECT_EQ(rig->page->GetHeadsetSettings().micInSelect, start.micInSelect);
      continue;
    }
    EXPECT_EQ(select(), 0) << c.what;
    EXPECT_FALSE(shown()) << c.what;
    // Back on again: the two toggles together must write mute 1 and then mute 0, and nothing else.
    toggle();
    EXPECT_EQ(select(), 1) << c.what;
    EXPECT_TRUE(shown()) << c.what;
    EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"2,2,1,1 " + property + " write 1 - -> 0",
                                                          "2,2,1,1 " + property + " write 0 - -> 0"}))
        << c.what;
  }
}

TEST_F(HeadsetPage, VoiceChangerOnAndOff) {
  auto rig = Build();
  IMagicPanel* magic = Magic(*rig);
  ASSERT_NE(magic, nullptr);
  auto* option = static_cast<DuiLib::COptionUI*>(rig->Find(L"magic_enable_option"));
  // SetMagicVoiceEnabled takes no argument and reads the wanted state from this option, so the
  // option has to be set before each call.
  option->Selected(true, false);
  Mark();
  rig->page->SetMagicVoiceEnabled();
  option->Selected(false, false);
  rig->page->SetMagicVoiceEnabled();
  // Switching on also writes the microphone echo off, after the voice changer itself. Switching
  // off writes one property only.
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"2,2,1,1 Enable_MAGICVOICE write 1 - -> 0",
                                                        "2,2,1,1 Enable_MICECHO write 0 - -> 0",
                                                        "2,2,1,1 Enable_MAGICVOICE write 0 - -> 0"}));
  EXPECT_EQ(rig->page->GetHeadsetSettings().magicEnable, 0);
  // Voice 3 is taken. The calls with 0 and 5 lie outside the range of voices and leave both the
  // setting and the panel at 3.
  rig->page->SelectMagicVoice(3);
  rig->page->SelectMagicVoice(0);
  rig->page->SelectMagicVoice(5);
  EXPECT_EQ(rig->page->GetHeadsetSettings().magicType, 3);
  EXPECT_EQ(magic->GetVoice(), 3);
  // A chip that refuses (an audio library without a voice changer): the
  // switch and the voice are the user's all the same, stored and saved.
  ASSERT_EQ(fake_.Run("fail write Enable_MAGICVOICE 9\nfail write MagicVoice_Selection 9\n"), 0);
  // Unlike the microphone level, where a refused write keeps the old value, the choice here is
  // kept even though the chip answers 9 to both writes.
  option->Selected(true, false);
  rig->page->SetMagicVoiceEnabled();
  EXPECT_TRUE(magic->IsMagicEnabled());
  EXPECT_TRUE(rig->Find(L"magic_option_1")->IsEnabled());
  EXPECT_EQ(rig->page->GetHeadsetSettings().magicEnable, 1);
  static_cast<DuiLib::COptionUI*>(rig->Find(L"magic_option_1"))->Selected(true, false);
  rig->page->SelectMagicVoice(1);
  EXPECT_EQ(magic->GetVoice(), 1);
  EXPECT_EQ(rig->page->GetHeadsetSettings().magicType, 1);
  EXPECT_NE(rig->ProfileText().find("\"MagicType\" : 1"), std::string::npos);
  EXPECT_NE(rig->ProfileText().find("\"MagicEnable\" : 1"), std::string::npos);
}

// The defaults replace the light settings only: the audio settings stay as
// they are and the chip hears nothing.
TEST_F(HeadsetPage, RestoringTheDefaultsBringsBackTheDefaultLightAndLeavesTheAudioAlone) {
  auto rig = Build();
  ASSERT_NE(rig->page, nullptr);
  sim::SimDevice& headset = *headset_;
  // The start-up pass leaves the first voice chosen, so voice 2 is a value that a reset or a fresh
  // read-out would visibly change.
  rig->page->SelectMagicVoice(2);
  const HeadsetSettings audio = rig->page->GetHeadsetSettings();
  ASSERT_EQ(audio.magicType, 2);
  Mark();
  hstest::ExpectDefaultsRestored(*rig, headset, [&] {
    EXPECT_EQ(rig->page->GetHeadsetSettings().magicType, 2) << "the audio settings were read again";
  });
  // Compared with an empty list and not with empty(), so a failure prints the calls that were
  // made.
  EXPECT_EQ(CallsSinceMark(), std::vector<std::string>{}) << "restoring the defaults wrote to the chip";
}

// The chip counts voices from 0 and the page from 1, so the chip's 2 is read as voice 3. The
// chip's 4 would be voice 5, which does not exist, and the type stays at 0.
TEST_F(HeadsetPage, ReadOutOfTheVoiceChanger) {
  struct Case {
    const char* values;
    int magicEnable, magicType;
  };
  const Case cases[] = {
      {"value 2 Enable_MAGICVOICE - 1\nvalue 2 MagicVoice_Selection - 2\n", 1, 3},
      {"value 2 Enable_MAGICVOICE - 1\nvalue 2 MagicVoice_Selection - 4\n", 1, 0},  // type kept
      // No voice changer: its switch stays as the profile has it (the voice is
      // the chip's, which the start-up pass set to its first).
      {"value 2 GetSupportFeature - 0,0,0,0,1,0,3\nvalue 2 Enable_MAGICVOICE - 1\n", 0, 1},
  };
  for (const Case& c : cases) {
    auto rig = Build(std::string(kHeadset) + c.values);
    EXPECT_EQ(rig->page->GetHeadsetSettings().magicEnable, c.magicEnable) << c.values;
    EXPECT_EQ(rig->page->GetHeadsetSettings().magicType, c.magicType) << c.values;
  }
}

std::vector<std::string> PresetWrites(int preset) {
  static const int rows[12][10] = {{7, 11, 2, -3, -1, 4, 9, 12, 9, 5},   {7, 11, 6, -3, -11, -1, 6, 13, 6, 13},
                                   {10, 4, 0, -3, -4, -3, -2, -1, 0, 0}, {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},
                                   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},       {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
                                   {14, 10, 4, 0, -4, -3, -1, 1, 2, 3},  {2, 1, -2, -3, -5, -1, 7, 11, 15, 13},
                                   {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},  {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0},
                                   {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},  {2, 1, -2, -4, -8, 4, 12, 16, 18, 15}};
  std::vector<std::string> out = {"1,1,0,1 Enable_EQ_GFX write 1 - -> 0"};
  for (int b = 0; b < 10; ++b)
    out.push_back("1,1,0,1 EQ_Slider" + std::to_string(b + 1) + " write " + std::to_string(rows[preset - 1][b]) +
                  " - -> 0");
  return out;
}

TEST_F(HeadsetPage, PresetsWriteTheirBandsAndTheOthersNothing) {
  auto rig = Build();
  IVoice6533Panel* voice = Voice(*rig);
  ASSERT_NE(voice, nullptr);
  for (int preset = 1; preset <= 12; ++preset) {
    Mark();
    rig->page->ApplyEqPreset(preset);
    // The writes are complete only after this; comparing the log straight after ApplyEqPreset
    // could see just a part of them.
    hstest::Settle(*rig->page);
    EXPECT_EQ(CallsSinceMark(), PresetWrites(preset)) << preset;
    EXPECT_EQ(voice->GetEqPreset(), preset);
    EXPECT_FALSE(rig->Find(L"custom_eq_option_layout")->IsEnabled());
    EXPECT_EQ(rig->page->GetHeadsetSettings().eqType, preset);
    // Panel, page and profile each hold the bands; this check and the next tie all three together.
    EXPECT_EQ(voice->GetBandValue(9), rig->page->GetBandList()[9]);
    EXPECT_EQ(rig->page->GetProfileData().GetEqBandValues(preset), rig->page->GetBandList());
  }
  // None of these is a preset, so nothing is written and the stored type remains 12, the last one
  // applied by the loop above.
  for (int preset : {0, 14, -1}) {
    Mark();
    rig->page->ApplyEqPreset(preset);
    hstest::Settle(*rig->page);
    EXPECT_TRUE(CallsSinceMark().empty()) << preset;
    EXPECT_EQ(rig->page->GetHeadsetSettings().eqType, 12) << preset;
  }
  // The custom preset: its layout opens and the chosen set goes to the chip.
  rig->page->GetProfileData().SetCustomEqNames({L"Mine"});
  // Set 0 belongs to name 0: names and bands are kept in two lists joined by their index, so both
  // have to be filled. The panel has its own list of names and is given the same one below.
  rig->page->GetProfileData().SetCustomEqBandValues(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  voice->AddCustomEqName(L"Mine");
  voice->SelectCustomEq(0);
  Mark();
  rig->page->ApplyEqPreset(13);
  hstest::Settle(*rig->page);
  EXPECT_TRUE(rig->Find(L"custom_eq_option_layout")->IsEnabled());
  EXPECT_EQ(voice->GetEqPreset(), 13);
  const std::vector<std::string> calls = CallsSinceMark();
  // One switch and ten bands. Fatal, because calls[10] is read next; that is slider 10 with the
  // set's tenth value, which is 10.
  ASSERT_EQ(calls.size(), 11u);
  EXPECT_EQ(calls[10], "1,1,0,1 EQ_Slider10 write 10 - -> 0");
  EXPECT_NE(rig->ProfileText().find("\"EqType\" : 13"), std::string::npos);
}

// An attach gives the chip the equaliser the page shows, whole, where the
// chip answers with another (it was set up elsewhere, or came back flat) or
// could not tell what it plays, and writes nothing where it plays it already.
TEST_F(HeadsetPage, AnAttachGivesTheChipTheEqualiserThePageShows) {
  // The same bands as row 3 of PresetWrites with the equaliser on, so a chip with this script
  // already plays preset 3.
  const std::string preset3 =
      "value 1 Enable_EQ_GFX - 1\nvalue 1 EQ_Slider1 - 10\nvalue 1 EQ_Slider2 - 4\nvalue 1 EQ_Slider3 - 0\n"
      "value 1 EQ_Slider4 - -3\nvalue 1 EQ_Slider5 - -4\nvalue 1 EQ_Slider6 - -3\nvalue 1 EQ_Slider7 - -2\n"
      "value 1 EQ_Slider8 - -1\nvalue 1 EQ_Slider9 - 0\nvalue 1 EQ_Slider10 - 0\n";
  std::string silent;
  for (const char* p : {"Enable_EQ_GFX", "EQ_Slider1", "EQ_Slider2", "EQ_Slider3", "EQ_Slider4", "EQ_Slider5",
                        "EQ_Slider6", "EQ_Slider7", "EQ_Slider8", "EQ_Slider9", "EQ_Slider10"})
    silent += std::string("fail read ") + p + " 1\n";
  struct Case {
    const char* what;
    int eqType;
    std::string chip;  // what the chip answers, over the flat bands the start left it
    std::vector<std::string> writes;
  };
  // What counts is the page's choice against the chip's answer. With type 0 the page has no
  // equaliser to claim, so even a differing chip is left alone; a chip that fails its reads is
  // treated as different and gets all eleven writes.
  const Case cases[] = {
      {"preset 3, the chip flat", 3, "", PresetWrites(3)},
      {"preset 3, the chip playing it", 3, preset3, {}},
      {"preset 1, the chip playing preset 3", 1, preset3, PresetWrites(1)},
      {"none, the chip playing preset 3", 0, preset3, {}},
      {"preset 3, the chip not answering", 3, silent, PresetWrites(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rig = Build();
    HeadsetSettings s = rig->page->GetHeadsetSettings();
    s.eqType = c.eqType;
    // The type goes straight into the profile. Choosing it with ApplyEqPreset would write to the
    // chip at once and leave the attach nothing to do.
    rig->page->GetProfileData().SetHeadsetSettings(s);
    rig->page->GetProfileData().Save();
    // Run after Build, so the chip differs from what the start left on it. An empty script changes
    // nothing and leaves the bands at the zeros written at start-up.
    ASSERT_EQ(fake_.Run(c.chip), 0);
    Mark();
    Attach(*rig);
    std::vector<std::string> writes = CallsSinceMark();
    // An attach also reads properties. Dropping those lines keeps the comparison to what the chip
    // was told.
    std::erase_if(writes, [](const std::string& call) { return call.find(" write ") == std::string::npos; });
    EXPECT_EQ(writes, c.writes);
  }
}

// A profile made at this start (no file before it) has no equaliser of the
// user's yet: it takes the one the chip plays into the page and the file,
// and nothing is written to the chip.
TEST_F(HeadsetPage, AMadeProfileTakesTheEqualiserTheChipPlays) {
  const std::vector<int> preset3 = {10, 4, 0, -3, -4, -3, -2, -1, 0, 0};
  const std::vector<int> elsewhere = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Scripts an equaliser switched on or off with ten band values; band index 0 goes to EQ_Slider1.
  auto chip = [](int on, const std::vector<int>& bands) {
    std::string script = "value 1 Enable_EQ_GFX - " + std::to_string(on) + "\n";
    for (int b = 0; b < 10; ++b)
      script += "value 1 EQ_Slider" + std::to_string(b + 1) + " - " + std::to_string(bands[b]) + "\n";
    return script;
  };
  struct Case {
    const char* what;
    std::string chip;
    int eqType;                // the page's and the file's
    std::vector<int> sliders;  // empty: not looked at
  };
  // The page looks for a preset with exactly the chip's bands. A match gives its number, here 3;
  // bands without a match give type 0 but still appear on the sliders. A switched-off equaliser
  // gives 0 even though its bands are those of preset 3.
  const Case cases[] = {
      {"the chip playing preset 3", chip(1, preset3), 3, preset3},
      // No preset holds them: shown, and the file claims nothing over them.
      {"the chip playing bands of no preset", chip(1, elsewhere), 0, elsewhere},
      {"the chip's equaliser off", chip(0, preset3), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The chip has its values before the page starts, unlike in the attach test, so the reads
    // succeed and no defaults are written over them.
    auto rig = Build(std::string(kHeadset) + c.chip);
    ASSERT_NE(rig->page, nullptr);
    // The whole log from the start is used. The start-up pass still writes defaults for other
    // properties, so the filter keeps only writes with EQ in the name.
    std::vector<std::string> eqWrites = Calls();
    std::erase_if(eqWrites, [](const std::string& call) {
      return call.find(" write ") == std::string::npos || call.find("EQ") == std::string::npos;
    });
    // front() would be invalid on an empty list, but gtest evaluates the message only when the
    // check fails, and then there is at least one entry.
    EXPECT_TRUE(eqWrites.empty()) << eqWrites.front();
    EXPECT_EQ(rig->page->GetHeadsetSettings().eqType, c.eqType);
    EXPECT_EQ(Voice(*rig)->GetEqPreset(), c.eqType);
    if (!c.sliders.empty()) {
      EXPECT_EQ(rig->page->GetBandList(), c.sliders);
      for (int b = 0; b < 10; ++b) EXPECT_EQ(Voice(*rig)->GetBandValue(b), c.sliders[b]) << b;
    }
    EXPECT_NE(rig->ProfileText().find("\"EqType\" : " + std::to_string(c.eqType)), std::string::npos);
    // The next start reads the chip's preset from the file.
    if (c.eqType != 0) {
      // Reloading has to give the same ten bands from the stored preset number.
      rig->page->LoadProfileData();
      EXPECT_EQ(rig->page->GetBandList(), c.sliders);
    }
  }
}

// An equaliser the chip did not take is not applied until it does: the tab
// says so, the link checks write it again whole, and once the chip took it
// the next attach writes nothing.
TEST_F(HeadsetPage, AnEqualiserTheChipFailedIsNotAppliedAndWrittenAgainUntilItIsTaken) {
  auto rig = Build();
  ASSERT_NE(rig->page, nullptr);
  // EQ_Slider4 refuses two writes with result 5. That covers the first apply and the first retry,
  // so the second retry is the one that succeeds.
  ASSERT_EQ(fake_.Run("fail write EQ_Slider4 5 2\n"), 0);
  std::vector<std::string> failed = PresetWrites(3);
  failed[4] = "1,1,0,1 EQ_Slider4 write -3 - -> 5";
  Mark();
  rig->page->ApplyEqPreset(3);
  hstest::Settle(*rig->page);
  EXPECT_EQ(CallsSinceMark(), failed);
  EXPECT_FALSE(rig->page->AreChangesTaken()) << "a failed write was told as taken";
  EXPECT_EQ(rig->page->GetHeadsetSettings().eqType, 3) << "the user's choice stands";
  // Two retries, the first still refused and the second taken. Each writes all eleven lines again
  // and not just the refused band.
  for (const std::vector<std::string>& expected : {failed, PresetWrites(3)}) {
    Mark();
    // As the tab's link check does.
    EXPECT_TRUE(rig->page->RetryRefusedWrites());
    hstest::Settle(*rig->page);
    EXPECT_EQ(CallsSinceMark(), expected);
  }
  EXPECT_TRUE(rig->page->AreChangesTaken());
  Mark();
  Attach(*rig);
  std::vector<std::string> writes = CallsSinceMark();
  std::erase_if(writes, [](const std::string& call) { return call.find(" write ") == std::string::npos; });
  // The chip now holds every band of preset 3, so the attach reads it, finds it equal and has
  // nothing to write.
  EXPECT_EQ(writes, std::vector<std::string>{});
}

TEST_F(HeadsetPage, ABandMoveOnAPresetSwitchesToCustomAndGivesTheChipTheMovedBands) {
  auto rig = Build();
  IVoice6533Panel* voice = Voice(*rig);
  rig->page->ApplyEqPreset(3);
  hstest::Settle(*rig->page);
  // A chosen set and a half-typed name are put in place so that the move can be seen to clear
  // both.
  voice->AddCustomEqName(L"Mine");
  voice->SelectCustomEq(0);
  voice->SetCustomEqNameText(L"typing");
  const std::string saved = rig->ProfileText();
  // The slider is moved before the page is told, as the handler gets only the band's index and
  // reads the value from the panel. Index 4 is EQ_Slider5, which preset 3 has at -4.
  voice->SetBandValue(4, -9);
  Mark();
  EXPECT_EQ(rig->page->OnEqBandChanged(4), kCommandHandedOver);
  hstest::Settle(*rig->page);
  voice->SetBandValue(5, 2);
  rig->page->OnEqBandChanged(5);
  hstest::Settle(*rig->page);
  // The chip gets the equaliser whole, with the moved bands.
  std::vector<std::string> played = PresetWrites(3);
  played[5] = "1,1,0,1 EQ_Slider5 write -9 - -> 0";
  // Copied before the second move is entered, so the first eleven lines have band 5 moved and the
  // next eleven have bands 5 and 6 moved.
  std::vector<std::string> both = played;
  played[6] = "1,1,0,1 EQ_Slider6 write 2 - -> 0";
  both.insert(both.end(), played.begin(), played.end());
  EXPECT_EQ(CallsSinceMark(), both);
  EXPECT_EQ(voice->GetEqPreset(), 13);
  // The moved bands belong to no saved set, so neither a selection nor a name may suggest that
  // they do.
  EXPECT_EQ(voice->GetCustomEqSelection(), -1);
  EXPECT_EQ(voice->GetCustomEqNameText(), L"");
  EXPECT_TRUE(rig->Find(L"custom_eq_option_layout")->IsEnabled());
  EXPECT_EQ(rig->page->GetBandList()[4], -9);
  EXPECT_EQ(rig->ProfileText(), saved) << "the profile keeps its sets until one is saved";
  // Bands run from 0 to 9; index 10 is turned down with -1.
  EXPECT_EQ(rig->page->OnEqBandChanged(10), -1);
}

TEST_F(HeadsetPage, SavingCustomSets) {
  auto rig = Build();
  IVoice6533Panel* voice = Voice(*rig);
  // Types a name and saves the panel's bands. The results seen here are 1 for saved, 0 for a name
  // already in use and -1 where there is nothing to save under or no room.
  auto save = [&](const wchar_t* name) {
    voice->SetCustomEqNameText(name);
    return rig->page->SaveCustomEq();
  };
  EXPECT_EQ(save(L""), -1);  // no name, nothing chosen
  voice->SetBandValue(0, 5);
  EXPECT_EQ(save(L"Deep"), 1);
  EXPECT_EQ(voice->GetCustomEqSelection(), 0);
  EXPECT_EQ(voice->GetCustomEqNameText(), L"");
  // Names are compared without regard to case, so this clashes with "Deep".
  EXPECT_EQ(save(L"dEEP"), 0);
  voice->SetBandValue(0, -7);
  EXPECT_EQ(save(L""), 1);  // overwrites the chosen set
  EXPECT_EQ(rig->page->GetProfileData().GetCustomEqBandValues(0)[0], -7);
  // Nineteen more sets beside "Deep" make twenty, which is the limit; a further new name is
  // refused and both lists stay at twenty.
  for (int i = 1; i < 20; ++i) EXPECT_EQ(save((L"Set " + std::to_wstring(i)).c_str()), 1) << i;
  EXPECT_EQ(save(L"Twenty-first"), -1);
  EXPECT_EQ(voice->GetCustomEqCount(), 20);
  EXPECT_EQ(rig->page->GetProfileData().GetCustomEqNames().size(), 20u);
  EXPECT_NE(rig->ProfileText().find("Set 19"), std::string::npos);
}

// Names and bands sit in separate lists joined by index, so a delete has to take the same entry
// out of both. If only the names moved up, a set would play its neighbour's bands.
TEST_F(HeadsetPage, DeletingKeepsEveryNameWithItsOwnBands) {
  struct Case {
    int sets, deleted;
    std::vector<std::wstring> left;
  };
  const Case cases[] = {{1, 0, {}}, {3, 1, {L"A", L"C"}}, {3, 2, {L"A", L"B"}}};
  for (const Case& c : cases) {
    auto rig = Build();
    IVoice6533Panel* voice = Voice(*rig);
    for (int i = 0; i < c.sets; ++i) {
      // Gives each set its own values: band 3 is -7 in A, -2 in B and 3 in C, so one band is
      // enough to tell the sets apart.
      for (int b = 0; b < 10; ++b) voice->SetBandValue(b, 5 * i + b - 10);
      voice->SetCustomEqNameText(std::wstring(1, wchar_t(L'A' + i)).c_str());
      ASSERT_EQ(rig->page->SaveCustomEq(), 1);
    }
    voice->SelectCustomEq(c.deleted);
    Mark();
    rig->page->DeleteCustomEq();
    std::vector<std::wstring> names;
    for (const CDuiString& n : rig->page->GetProfileData().GetCustomEqNames()) names.push_back(n.GetData());
    EXPECT_EQ(names, c.left) << c.deleted;
    for (std::size_t k = 0; k < c.left.size(); ++k) {
      // The letter gives the set's first position. After deleting B from A, B, C, entry 1 is C, so
      // 2 and 5 * 2 + 3 - 10 = 3 are expected; B's bands would give -2.
      const int original = c.left[k][0] - L'A';
      EXPECT_EQ(rig->page->GetProfileData().GetCustomEqBandValues(static_cast<int>(k))[3], 5 * original + 3 - 10)
          << "set " << k << " after deleting " << c.deleted;
    }
    EXPECT_EQ(CallsSinceMark(), std::vector<std::string>{}) << "deleting a set wrote to the chip";
    // With the last set gone there is nothing custom left to show, so the page falls back to
    // preset 1 and closes the custom layout. Otherwise the first remaining set becomes the chosen
    // one.
    if (c.left.empty()) {
      EXPECT_EQ(voice->GetEqPreset(), 1);
      EXPECT_EQ(rig->page->GetHeadsetSettings().eqType, 1);
      EXPECT_FALSE(rig->Find(L"custom_eq_option_layout")->IsEnabled());
      EXPECT_EQ(rig->ProfileText().find("\"CustomEQNameInfo\" : ["), std::string::npos);
    } else {
      EXPECT_EQ(voice->GetCustomEqSelection(), 0);
    }
  }
}

// A voice panel that records, in order, what the page shows on it.
std::vector<std::wstring>* g_calls = nullptr;
// Each override notes the call and then passes it to the real panel, so the page behaves as usual
// while it is watched.
class RecordingVoicePanel : public CVoice6533ControlUI {
 public:
  void SelectEqPreset(int p) override {
    Note(L"SelectEqPreset " + std::to_wstring(p));
    CVoice6533ControlUI::SelectEqPreset(p);
  }
  void SetCustomEqLayoutEnabled(bool on) override {
    // to_wstring turns the bool into 1 or 0, which is what the expected list compares with.
    Note(L"SetCustomEqLayoutEnabled " + std::to_wstring(on));
    CVoice6533ControlUI::SetCustomEqLayoutEnabled(on);
  }
  void SetBandValue(int b, int v) override {
    // Records the band but not its value; the test looks at the order of the calls, not at the
    // levels.
    Note(L"SetBandValue " + std::to_wstring(b));
    CVoice6533ControlUI::SetBandValue(b, v);
  }
  void SetMicInEnabled(bool on) override {
    Note(L"SetMicInEnabled");
    CVoice6533ControlUI::SetMicInEnabled(on);
  }
  void SetMicInLevel(int v) override {
    Note(L"SetMicInLevel");
    CVoice6533ControlUI::SetMicInLevel(v);
  }
  void SetMicMonitorEnabled(bool on) override {
    Note(L"SetMicMonitorEnabled");
    CVoice6533ControlUI::SetMicMonitorEnabled(on);
  }
  void SetMicMonitorLevel(int v) override {
    Note(L"SetMicMonitorLevel");
    CVoice6533ControlUI::SetMicMonitorLevel(v);
  }
  void RemoveAllCustomEq() override {
    Note(L"RemoveAllCustomEq");
    CVoice6533ControlUI::RemoveAllCustomEq();
  }
  void AddCustomEqName(const CDuiString& n) override {
    Note(L"AddCustomEqName " + std::wstring(n.GetData()));
    CVoice6533ControlUI::AddCustomEqName(n);
  }
  void SelectCustomEq(int i) override {
    Note(L"SelectCustomEq " + std::to_wstring(i));
    CVoice6533ControlUI::SelectCustomEq(i);
  }

 private:
  static void Note(const std::wstring& s) {
    // Null means not recording, so calls made while the page is built or loaded are left out.
    if (g_calls) g_calls->push_back(s);
  }
};
// Writes into the same list as the voice panel, which is what makes the order between the two
// panels visible.
class RecordingMagicPanel : public CMagicControlUI {
 public:
  void SetMagicEnabled(bool on) override {
    Note(L"SetMagicEnabled");
    CMagicControlUI::SetMagicEnabled(on);
  }
  void SelectVoice(int v) override {
    Note(L"SelectVoice " + std::to_wstring(v));
    CMagicControlUI::SelectVoice(v);
  }

 private:
  static void Note(const std::wstring& s) {
    if (g_calls) g_calls->push_back(s);
  }
};

TEST_F(HeadsetPage, RefreshFillsThePanelsInOrderWithTheCustomLayoutOnlyForPreset13) {
  // Registered after SetUp has put the usual creators in place and before Build makes the
  // controls. The class names must match those the usual panels use, or the page would be built
  // with the plain ones.
  DuiLib::CControlFactory::GetInstance()->RegistControl(
      L"CVoice6533ControlUI", [] { return static_cast<DuiLib::CControlUI*>(new RecordingVoicePanel); });
  DuiLib::CControlFactory::GetInstance()->RegistControl(
      L"CMagicControlUI", [] { return static_cast<DuiLib::CControlUI*>(new RecordingMagicPanel); });
  auto rig = Build();
  // The factory is shared by the whole process. The usual creators go back as soon as the page is
  // built and before the first fatal check, so an early return cannot leave recording panels for
  // later tests.
  DuiLib::CControlFactory::GetInstance()->RegistControl(L"CVoice6533ControlUI", &CreateVoice6533ControlUI);
  DuiLib::CControlFactory::GetInstance()->RegistControl(L"CMagicControlUI", &CreateMagicControlUI);
  // Confirms that the page really got a recording panel before its calls are compared.
  ASSERT_NE(dynamic_cast<RecordingVoicePanel*>(Voice(*rig)), nullptr);
  rig->page->GetProfileData().SetCustomEqNames({L"A", L"B"});
  // One custom and one preset type: the calls are the same for both except for the preset number
  // and the layout flag.
  for (int eqType : {13, 4}) {
    HeadsetSettings s = rig->page->GetHeadsetSettings();
    s.eqType = eqType;
    s.customEqSelectIndex = 1;
    s.magicType = 2;
    rig->page->GetProfileData().SetHeadsetSettings(s);
    rig->page->GetProfileData().Save();
    // Read back from the file just saved, so the refresh shows stored settings and the bands that
    // go with the type.
    rig->page->LoadProfileData();
    std::vector<std::wstring> calls;
    g_calls = &calls;
    rig->page->RefreshPage();
    // The list is local to this pass of the loop, so the pointer has to be cleared before the list
    // goes away and before the next load touches the panels.
    g_calls = nullptr;
    // The saved names are filled in before one is selected, as index 1 needs "B" in the list. This
    // happens for type 4 too, where the layout then stays closed.
    std::vector<std::wstring> expected = {L"SetMagicEnabled",
                                          L"SelectVoice 2",
                                          L"SetMicInEnabled",
                                          L"SetMicInLevel",
                                          L"SetMicMonitorEnabled",
                                          L"SetMicMonitorLevel",
                                          L"SelectEqPreset " + std::to_wstring(eqType),
                                          L"RemoveAllCustomEq",
                                          L"AddCustomEqName A",
                                          L"AddCustomEqName B",
                                          L"SelectCustomEq 1",
                                          L"SetCustomEqLayoutEnabled " + std::to_wstring(eqType == 13)};
    // The bands come last, after the preset and the custom selection, in order from 0 to 9.
    for (int b = 0; b < 10; ++b) expected.push_back(L"SetBandValue " + std::to_wstring(b));
    EXPECT_EQ(calls, expected) << eqType;
  }
}

}  // namespace
