// The main window's side of the music light: spectra become band levels that
// reach the keyboard page every third message while its tab is selected,
// the external colour reaches it, blocks are cut to their buffers, and the
// audio light styles are read from, seeded into and reset in the user's
// "AudioFile.json".
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/JsonFileHelper.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "panels/LightControlUI.h"
#include "platform/msg/bus.h"
#include "platform/shell/folders.h"
#include "tests/shell/ShellFixture.h"

namespace {

// Feeds the main window through WM_COPYDATA and compares what the window keeps with what it passes
// on to the keyboard page.
class MusicLinkTest : public shelltest::MainWindow {
 protected:
  // SendMessageW returns after the window has handled the block, so data may live on the caller's
  // stack and checks can follow at once. The const_cast is there because lpData is not a pointer
  // to const.
  void Send(unsigned long kind, const void* data, DWORD size) {
    COPYDATASTRUCT block{kind, size, const_cast<void*>(data)};
    ::SendMessageW(main->GetHWND(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
  }
  // A spectrum with value v in the four values of band b that count.
  void SendSpectrum(int band, std::int32_t v) {
    std::int32_t spectrum[audiorecord::kSpectrumValues] = {};
    // Bands lie five values apart and the fifth stays 0: band 2 fills indices 10 to 13 and leaves
    // 14 alone.
    for (int k = 0; k < 4; ++k) spectrum[5 * band + k] = v;
    Send(audiorecord::kSpectrumKind, spectrum, sizeof(spectrum));
  }
  CMarluneKeyboardDevice* Keyboard() { return static_cast<CMarluneKeyboardDevice*>(main->KeyboardPages().at(0)); }
};

TEST_F(MusicLinkTest, LevelsReachTheKeyboardEveryThirdSpectrum) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  ASSERT_EQ(main->GetCurrentDevice(), Keyboard());
  // Both interfaces of the keyboard are in the table: each message works the
  // levels out twice, and the first time feeds the page.
  const struct {
    std::int32_t value;
    int fed;     // the page's level of band 2 after the message
    int levels;  // the main window's level after the message
  } messages[] = {{400, 0, 500}, {400, 0, 31}, {0, 407, 501}, {0, 407, 31}, {0, 407, 1}, {400, 400, 500}};
  int n = 0;
  for (const auto& m : messages) {
    SendSpectrum(2, m.value);
    ++n;
    EXPECT_EQ(main->KeyboardBandLevels()[2], m.levels) << "message " << n;
    EXPECT_EQ(Keyboard()->Light().BandLevel(2), m.fed) << "message " << n;
  }
  // Band 3 was never given a value, so the levels of band 2 must not spill into its neighbour.
  EXPECT_EQ(Keyboard()->Light().BandLevel(3), 0);
}

TEST_F(MusicLinkTest, OnlyTheSelectedKeyboardTabIsFed) {
  // The mouse is plugged in and scanned first, so its tab is still the selected one when the
  // keyboard arrives.
  auto mouse = sim::PlugDevice(sim::Kind::Mouse);
  Scan();
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  ASSERT_EQ(main->GetCurrentDevice(), main->MousePages().at(0));
  // The keyboard's own effects stay out of its LED colours.
  Keyboard()->GetCommandChannel().SetLightSync(true);
  const std::int32_t colour[6] = {10, 20, 30, 0, 0, 0};
  // Sends 0, 1000, 0. Three messages are needed because the page is fed on every third one.
  for (int i = 0; i < 3; ++i) SendSpectrum(1, 1000 * (i % 2));
  Send(audiorecord::kExternalColorKind, colour, sizeof(colour));
  EXPECT_EQ(Keyboard()->Light().BandLevel(1), 0);
  // Paints the LEDs from the external colour the page holds; red 0 instead of 10 shows that the
  // block did not get there.
  Keyboard()->Light().LightFrameExternalColor();
  EXPECT_EQ(light::LedRed(Keyboard()->GetLedColor(0)), 0);

  main->SelectDeviceTab(kModelKeyboard, true, true);
  main->OnDeviceTabSelected();
  ASSERT_EQ(main->GetCurrentDevice(), Keyboard());
  // Three in a row include a feeding message wherever the count stood when the tab changed.
  for (int i = 0; i < 3; ++i) SendSpectrum(1, 1000 * (i % 2));
  Send(audiorecord::kExternalColorKind, colour, sizeof(colour));
  EXPECT_GT(Keyboard()->Light().BandLevel(1), 0);
  Keyboard()->Light().LightFrameExternalColor();
  const DWORD led = Keyboard()->GetLedColor(0);
  EXPECT_EQ(light::LedRed(led), 10);
  EXPECT_EQ(light::LedGreen(led), 20);
  EXPECT_EQ(light::LedBlue(led), 30);
}

TEST_F(MusicLinkTest, BlocksAreCutToTheirBuffersAndShortOnesKeepTheRest) {
  std::vector<std::int32_t> big(1000, 5);
  Send(audiorecord::kSpectrumKind, big.data(), 4000);
  const std::int32_t colour[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Send(audiorecord::kExternalColorKind, colour, sizeof(colour));
  const std::int32_t red = 99;
  // A block of four bytes replaces the first value and leaves the other five; the empty one after
  // it changes nothing.
  Send(audiorecord::kExternalColorKind, &red, sizeof(red));
  Send(audiorecord::kExternalColorKind, colour, 0);
  // 7 and 8 of the eight values sent are dropped, as the buffer holds six, and 99 has replaced the
  // 1.
  const std::int32_t expected[6] = {99, 2, 3, 4, 5, 6};
  EXPECT_TRUE(std::equal(expected, expected + 6, main->ExternalColorBuffer()));
}

TEST_F(MusicLinkTest, TheAudioRecordWindowGetsItsCommandsInOrderAndTheSliders) {
  DuiLib::CSliderUI slider;
  slider.SetName(L"G_light_slider");
  // The range comes before the value, because a DuiLib slider limits its value to the current
  // maximum and 200 is above the default of 100.
  slider.SetMaxValue(255);
  slider.SetValue(200);
  DuiLib::TNotifyUI moved;
  moved.sType = DUI_MSGTYPE_VALUECHANGED;
  moved.pSender = &slider;
  // Without the program nothing is sent, and nothing fails.
  main->StartAudioHelper();
  EXPECT_EQ(main->GetAudioRecordWindow(), nullptr);
  main->Notify(moved);

  std::vector<std::pair<WPARAM, LPARAM>> commands;
  // Stands in for the audio program: a window with its class and caption that records the commands
  // it receives.
  const HWND record = platform::msg::CreateWindowObject(audiorecord::kWindowClass, audiorecord::kWindowCaption,
                                                        [&](HWND, UINT m, WPARAM w, LPARAM l) {
                                                          if (m == ShellMessages().audioRecord)
                                                            commands.emplace_back(w, l);
                                                          return LRESULT{0};
                                                        });
  main->StartAudioHelper();
  main->Notify(moved);
  main->StopAudioHelper();
  // The slider's 200 travels as the LPARAM of command 7, between the commands of start and stop.
  // The exact comparison also shows that nothing from the attempts without the window was sent
  // later.
  const std::vector<std::pair<WPARAM, LPARAM>> expected = {{0, 0}, {3, 0}, {1, 0}, {7, 200}, {2, 0}, {4, 0}, {5, 0}};
  EXPECT_EQ(commands, expected);
  // Destroyed here because its procedure refers to the local commands.
  platform::msg::DestroyWindowObject(record);
}

// The music light's controls of the keyboard's lighting panel.
TEST_F(MusicLinkTest, TheLightingPanelsMusicControlsEditTheKeyboardsColours) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  Scan();
  Advance(700);
  ASSERT_EQ(main->GetCurrentDevice(), Keyboard());
  DuiLib::CPaintManagerUI& pm = main->GetPaintManager();
  // Looks below the keyboard page only, so a control with the same name on another page is not
  // picked up.
  auto control = [&](const wchar_t* name) { return pm.FindSubControlByName(Keyboard(), name); };
  auto audio = [&] { return Keyboard()->GetAudioLightInfo(false); };
  ASSERT_NE(control(L"audiocolor_option_2"), nullptr);
  // The second true makes the option raise its own notification, so no SendNotify is needed.
  static_cast<DuiLib::COptionUI*>(control(L"deng_7audiocolor_check"))->Selected(true, true);
  // Has to be on first, or the 0 expected after the preset would prove nothing.
  ASSERT_EQ(audio().sevenColor, 1);

  // The foreground is the colour edited: a preset, a field, the palette.
  static_cast<DuiLib::COptionUI*>(control(L"audio_FgColor_check"))->Selected(true, true);
  EXPECT_EQ(audio().colorType, 1);
  pm.SendNotify(control(L"audiocolor_option_2"), DUI_MSGTYPE_CLICK);
  const DWORD preset = control(L"audiocolor_option_2")->GetBkColor();
  EXPECT_EQ(audio().fgRed, preset >> 16 & 0xFF);
  EXPECT_EQ(audio().fgGreen, preset >> 8 & 0xFF);
  EXPECT_EQ(audio().sevenColor, 0) << "a foreground colour leaves the seven colours on";
  // A colour of -1 is not checked. Typed numbers are limited to 0..255, so 300 gives 255 and -4
  // gives 0; an empty field counts as 0, and "77x" is read up to the letter as 77.
  struct Field {
    const wchar_t* edit;
    const wchar_t* text;
    int red, green, blue;
  } fields[] = {{L"deng_audioedit_G", L"300", -1, 255, -1},
                {L"deng_audioedit_R", L"-4", 0, -1, -1},
                {L"deng_audioedit_B", L"", -1, -1, 0},
                {L"deng_audioedit_B", L"77x", -1, -1, 77}};
  for (const Field& f : fields) {
    control(f.edit)->SetText(f.text);
    pm.SendNotify(control(f.edit), DUI_MSGTYPE_KILLFOCUS);
    const AudioLightSettings s = audio();
    if (f.red >= 0) {
      EXPECT_EQ(s.fgRed, f.red) << f.text;
    }
    if (f.green >= 0) {
      EXPECT_EQ(s.fgGreen, f.green) << f.text;
    }
    if (f.blue >= 0) {
      EXPECT_EQ(s.fgBlue, f.blue) << f.text;
    }
  }
  auto* palette = static_cast<DuiLib::CColorPaletteUI*>(control(L"deng_audioColor_Pallet"));
  // Opaque blue in ARGB order: the foreground's blue goes from 77 to 255.
  palette->SetSelectColor(0xFF0000FF);
  pm.SendNotify(palette, DUI_MSGTYPE_COLORCHANGED);
  EXPECT_EQ(audio().fgBlue, 255);
  EXPECT_EQ(audio().fgRed, 0);

  // The background goes off with its button, and the profile keeps it all.
  pm.SendNotify(control(L"Close_bkColor_btn"), DUI_MSGTYPE_CLICK);
  EXPECT_EQ(audio().bkBlue, 0);
  EXPECT_EQ(audio().fgBlue, 255);
  std::ifstream in(platform::NativePath(Keyboard()->GetProfilePath().GetData()));
  std::stringstream text;
  text << in.rdbuf();
  // The search text includes the spaces around the colon, so it depends on the JSON writer's
  // layout as well as on the value.
  EXPECT_NE(text.str().find("\"BkColorB\" : 0"), std::string::npos);
  EXPECT_NE(text.str().find("\"FgColorB\" : 255"), std::string::npos);
}

// The styles of the user's file, as the main window reads them at start-up.
class AudioFileTest : public testing::Test {
 protected:
  // Creates no window: each test writes its file first and then calls Start. The directory must
  // exist by then, as std::ofstream does not create one.
  void SetUp() override {
    InitSkinResources();
    RegisterSingleInstanceMessage();
    RegisterGuidMessages();
    std::filesystem::create_directories(dir.file("data/ZELMORA"));
  }
  std::string Path() const { return dir.file("data/ZELMORA/AudioFile.json"); }
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // Start reads it.
  void Write(const std::string& text) const { std::ofstream(Path(), std::ios::binary) << text; }
  Json::Value Read() const { return CJsonFileHelper().LoadJsonFile(platform::FromUtf8(Path())); }
  void Start() {
    main = std::make_unique<CMainWnd>(MainWndOptions{false, false});
    ASSERT_NE(main->CreateHeadless(), nullptr);
    main->OnWindowInit();
  }

  // The order of these members matters. Both variables take their paths from dir, so it is
  // declared first, and on destruction the window goes before the environment and the directory it
  // uses.
  TempDir dir;
  ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
  ScopedEnv data{"XDG_DATA_HOME", dir.file("data")};
  std::unique_ptr<CMainWnd> main;
};

TEST_F(AudioFileTest, AFileWithoutStylesIsSeededFromTheDefaultAndKeepsTheRest) {
  struct Case {
    const char* what;
    const char* file;  // null: no file
    bool backup;
    const char* kept;  // a member that must survive
  } cases[] = {
      {"no file", nullptr, false, nullptr},
      {"no Device", R"({"Other": 7})", false, "Other"},
      {"Device not an object", R"({"Device": [1], "Other": 7})", false, "Other"},
      {"unparsable", "{ broken", true, nullptr},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Path());
    // A backup left by an earlier case would spoil the check at the end of the loop. Removing a
    // file that is not there is no error.
    std::filesystem::remove(Path() + ".bak");
    if (c.file) Write(c.file);
    Start();
    EXPECT_EQ(main->CurrentAudioLightInfo().names[0].str(), L"第一组") << c.what;
    // Colours are numbered from 0 in the file and names from 1: colors[1][1] is "nStyleG1", while
    // names[0] is "nStyleName1".
    EXPECT_EQ(main->CurrentAudioLightInfo().colors[1][1], 9) << c.what;
    const Json::Value file = Read();
    EXPECT_EQ(file["Device"]["AudioLightInfo"]["nStyleG1"].asInt(), 9) << c.what;
    if (c.kept) {
      EXPECT_EQ(file[c.kept].asInt(), 7) << c.what;
    }
    // Only the file that cannot be parsed is kept as a backup; the others are valid JSON and keep
    // their other members in place.
    EXPECT_EQ(std::filesystem::exists(Path() + ".bak"), c.backup) << c.what;
    // Closes this window before the next case removes the file and starts another.
    main.reset();
  }
}

TEST_F(AudioFileTest, TheUsersOwnStylesAreReadAsTheyAreAndResetBringsTheDefault) {
  const std::string mine =
      R"({"Device": {"AudioLightInfo": {"nAudioStyle": 9, "nStyleName1": "Mine", "nStyleR0": 4}, "Keep": 1}})";
  Write(mine);
  Start();
  EXPECT_EQ(main->CurrentAudioLightInfo().style, 0) << "a style outside 0..3 was taken";
  EXPECT_EQ(main->CurrentAudioLightInfo().names[0].str(), L"Mine");
  EXPECT_EQ(main->CurrentAudioLightInfo().colors[0][0], 4);
  EXPECT_EQ(Read()["Device"]["Keep"].asInt(), 1);
  // The 9 is replaced by 0 in memory only.
  EXPECT_EQ(Read()["Device"]["AudioLightInfo"]["nAudioStyle"].asInt(), 9) << "the file was rewritten at start";

  main->ResetAudioFile();
  EXPECT_EQ(main->CurrentAudioLightInfo().names[0].str(), L"第一组");
  // Reset writes the default to the file as well as loading it, so "Mine" is gone from both.
  EXPECT_EQ(Read()["Device"]["AudioLightInfo"]["nStyleName1"].asString(), "第一组");
}

}  // namespace
