// Every device against the ways of meeting it again that the other attach
// tables leave out, section by section. The user sets each section through
// the page; then the device comes to hold other values and the program
// meets it. After the attach the device holds what the page shows; the file
// keeps the user's values where it existed and takes the device's where it
// was made at this start; met again while they agree, nothing is written;
// every session begun is ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/BasicProfiledata.h"
#include "core/Hs6533Profiledata.h"
#include "core/KeyboardProfiledata.h"
#include "core/MouseProfiledata.h"
#include "devices/headset/EqPresets.h"
#include "devices/headset/HeadsetAudio.h"
#include "devices/headset/HeadsetPanels.h"
#include "devices/headset/MarluneHS6533Device.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/mouse/MouseBlocks.h"
#include "platform/shell/writer.h"
#include "tests/faults/AttachMeet.h"

namespace faults {
namespace {

using Values = std::vector<int>;

// What a case knows beyond the rig: the LED of the key whose colour it sets.
struct Probe {
  int led = -1;
};

// One section of what a device holds, with the user's values and the ones
// the device is brought to hold instead, as the page's controls set them
// and as the device, the page and the file show them.
struct Section {
  const char* name;
  // A profile the user had gives the device these values; else (the
  // device's own light, read at every attach) the page takes the device's.
  bool usersWin;
  Values user, other;
  // The page and the device show the device's values while the file keeps
  // the user's (a profile the device chose itself).
  bool fileKeepsUsers = false;
  std::function<void(Rig&, Probe&, const Values&)> choose;
  std::function<void(sim::SimFirmware&, const Probe&, const Values&)> hold;
  std::function<Values(sim::SimFirmware&, const Probe&)> held;
  std::function<Values(Rig&, const Probe&)> shown;
  // Empty where the device alone keeps the values: the page reads them
  // from it at every attach and the file's copy is never sent.
  std::function<Values(Rig&, const Probe&)> filed;
};

Section Named(const char* name, bool usersWin, Values user, Values other) {
  Section s;
  s.name = name;
  s.usersWin = usersWin;
  s.user = std::move(user);
  s.other = std::move(other);
  return s;
}

struct Row {
  const char* name;
  sim::Kind wired, receiver;
  std::vector<Section> sections;
  // The meetings of kMeets the row is met in, beside every one of kFileMeets.
  std::vector<Meet> meets;
  // Met in kFileMeets too.
  bool fileMeets = true;
};

DuiLib::CControlUI* Control(CMarluneUSBDevice& page, const std::wstring& name) {
  return page.GetManager()->FindSubControlByName(&page, name.c_str());
}

// The index of the selected option of name0, name1 ..., or -1.
int SelectedOf(CMarluneUSBDevice& page, const std::wstring& name, int count = 4) {
  for (int i = 0; i < count; ++i) {
    auto* option = static_cast<DuiLib::COptionUI*>(Control(page, name + std::to_wstring(i))->GetInterface(L"Option"));
    if (option && option->IsSelected()) return i;
  }
  return -1;
}

std::wstring PathOf(Rig& rig) {
  EXPECT_TRUE(platform::testing::WaitForWrites());
  return rig.page()->GetProfilePath().GetData();
}

void SendLight(Rig& rig, const Values& v) {
  CMarluneUSBDevice& page = *rig.page();
  LightInfo l = page.GetLightSettings();
  l.mode = static_cast<std::uint8_t>(v[0]);
  l.brightness = static_cast<std::uint8_t>(v[1]);
  l.speed = static_cast<std::uint8_t>(v[2]);
  l.red = static_cast<std::uint8_t>(v[3]);
  l.green = static_cast<std::uint8_t>(v[4]);
  l.blue = static_cast<std::uint8_t>(v[5]);
  ChooseLight(page, l);
}

Values LightOf(const LightInfo& l) { return {l.mode, l.brightness, l.speed, l.red, l.green, l.blue}; }

// The mouse: its block's polling rate and DPI stages are the user's; its
// light and active stage are read from the mouse at every attach.
constexpr int kStage = 3;
std::uint8_t* StageDpi(sim::SimFirmware& f) { return &f.ProfileMemory()[mouse::kBlockStages + 9 * kStage + 2]; }
CMarluneMouseDevice& Mouse(Rig& rig) { return dynamic_cast<CMarluneMouseDevice&>(*rig.page()); }
DuiLib::CSliderUI& Slider(Rig& rig) {
  return *static_cast<DuiLib::CSliderUI*>(
      Control(*rig.page(), L"DPI_slider_" + std::to_wstring(kStage))->GetInterface(L"Slider"));
}

Row MouseRow() {
  Section block = Named("polling_rate_and_dpi_stages", true, {0, 23}, {2, 39});
  block.choose = [](Rig& rig, Probe&, const Values& v) {
    rig.main().OnPollingRateSelected(v[0]);
    Slider(rig).SetValue(v[1]);
    rig.main().OnDpiSliderChanged(kStage);
  };
  block.hold = [](sim::SimFirmware& f, const Probe&, const Values& v) {
    f.ProfileMemory()[11] = static_cast<std::uint8_t>(v[0]);
    zelproto::WriteLe16(StageDpi(f), static_cast<std::uint16_t>(v[1]));
  };
  block.held = [](sim::SimFirmware& f, const Probe&) -> Values {
    return {f.ProfileMemory()[11], zelproto::ReadLe16(StageDpi(f))};
  };
  block.shown = [](Rig& rig, const Probe&) -> Values {
    EXPECT_EQ(Mouse(rig).GetSystemStages().reportRate, SelectedOf(*rig.page(), L"polling_rate_option_"));
    EXPECT_EQ(Mouse(rig).GetDpiStages().at(kStage).dpiX, Slider(rig).GetValue());
    return {SelectedOf(*rig.page(), L"polling_rate_option_"), Slider(rig).GetValue()};
  };
  block.filed = [](Rig& rig, const Probe&) -> Values {
    CMouseProfiledata file;
    file.LoadSection(PathOf(rig));
    return {file.GetSystemSettings().reportRate, file.GetDpiStages().at(kStage).dpiX};
  };
  // Breathing red against static blue (the mouse's codes are the modes);
  // the speed goes to the mouse inverted. The active stage is chosen on the
  // mouse alone: the user's is the one it came with.
  Section light = Named("light_and_active_stage", false, {2, 2, 2, 10, 0, 0, 1}, {3, 3, 3, 0, 0, 0xFF, 4});
  light.choose = [](Rig& rig, Probe&, const Values& v) { SendLight(rig, v); };
  light.hold = [](sim::SimFirmware& f, const Probe&, const Values& v) {
    std::uint8_t* b = f.ProfileMemory().data();
    const int bytes[] = {v[0], v[1], 4 - v[2], 0, 0, v[3], v[4], v[5]};
    for (int i = 0; i < 8; ++i) b[1 + i] = static_cast<std::uint8_t>(bytes[i]);
    b[12] = static_cast<std::uint8_t>(v[6]);
  };
  light.held = [](sim::SimFirmware& f, const Probe&) -> Values {
    const std::uint8_t* b = f.ProfileMemory().data();
    return {b[1], b[2], 4 - b[3], b[6], b[7], b[8], b[12]};
  };
  light.shown = [](Rig& rig, const Probe&) {
    Values v = LightOf(Mouse(rig).GetLightSettings());
    v.push_back(SelectedOf(*rig.page(), L"DPI_select_check_", mouse::kBlockStageCount));
    return v;
  };
  light.filed = [](Rig& rig, const Probe&) {
    CMouseProfiledata file;
    file.LoadSection(PathOf(rig));
    Values v = LightOf(file.GetLightInfo());
    file.GetDpiStages();  // reads the active stage too
    v.push_back(file.GetActiveStage());
    return v;
  };
  return {"mouse", sim::Kind::Mouse, sim::Kind::MouseReceiver, {block, light}, {}, true};
}

// The mouse in one of its own profiles (2, which it chose itself): the page
// shows that profile's block and writes nothing over it; the file keeps
// profile 0's, the user's.
constexpr int kOwnProfile = 2 * mouse::kProfileStride;
std::uint8_t* OwnStageDpi(sim::SimFirmware& f) { return StageDpi(f) + kOwnProfile; }

Row MouseOwnProfileRow() {
  Row mouse = MouseRow();
  Section own = mouse.sections.front();
  own.name = "its_own_profiles_polling_rate_and_dpi_stages";
  own.usersWin = false;
  own.fileKeepsUsers = true;
  own.hold = [](sim::SimFirmware& f, const Probe&, const Values& v) {
    f.ProfileMemory()[kOwnProfile + 11] = static_cast<std::uint8_t>(v[0]);
    zelproto::WriteLe16(OwnStageDpi(f), static_cast<std::uint16_t>(v[1]));
  };
  own.held = [](sim::SimFirmware& f, const Probe&) -> Values {
    return {f.ProfileMemory()[kOwnProfile + 11], zelproto::ReadLe16(OwnStageDpi(f))};
  };
  return {
      "mouse_in_its_own_profile", sim::Kind::Mouse, sim::Kind::MouseReceiver, {own}, {Meet::kSlotThenRestart}, false};
}

// The keyboard: slot 0's light and switches are read from the keyboard at
// an attach on the transport it was written through; the polling rate is
// never read, so the user's goes to it.
CMarluneKeyboardDevice& Keyboard(Rig& rig) { return dynamic_cast<CMarluneKeyboardDevice&>(*rig.page()); }
std::uint8_t* Slot0(sim::SimFirmware& f) { return f.ProfileMemory().data(); }

Row KeyboardRow() {
  Section light =
      Named("light_and_switches", false, {3, 9, 1, 0x12, 0x34, 0x56, 1, 1, 1}, {6, 13, 2, 0, 0xFF, 0, 0, 0, 0});
  light.choose = [](Rig& rig, Probe&, const Values& v) {
    SendLight(rig, v);
    CMarluneKeyboardDevice& page = Keyboard(rig);
    page.SetWinLockOption(v[6] != 0);
    rig.main().OnWinLockChanged();
    page.SetSixKeyOption(v[7] != 0);
    rig.main().OnSixKeyChanged();
    page.SetWFlagOption(v[8] != 0);
    rig.main().OnWFlagChanged();
  };
  light.hold = [](sim::SimFirmware& f, const Probe&, const Values& v) {
    std::uint8_t* b = Slot0(f);
    b[kbd::kBlockEffect] = static_cast<std::uint8_t>(v[0]);
    b[kbd::kBlockBrightness] = static_cast<std::uint8_t>(v[1]);
    b[kbd::kBlockSpeed] = static_cast<std::uint8_t>(4 - v[2]);
    b[kbd::kBlockRed] = static_cast<std::uint8_t>(v[3]);
    b[kbd::kBlockGreen] = static_cast<std::uint8_t>(v[4]);
    b[kbd::kBlockBlue] = static_cast<std::uint8_t>(v[5]);
    b[kbd::kBlockWinFlag] = static_cast<std::uint8_t>(v[6]);
    b[kbd::kBlockKey6Flag] = static_cast<std::uint8_t>(v[7]);
    b[kbd::kBlockWFlag] = static_cast<std::uint8_t>(v[8]);
  };
  light.held = [](sim::SimFirmware& f, const Probe&) -> Values {
    const std::uint8_t* b = Slot0(f);
    return {b[kbd::kBlockEffect],  b[kbd::kBlockBrightness], 4 - b[kbd::kBlockSpeed],
            b[kbd::kBlockRed],     b[kbd::kBlockGreen],      b[kbd::kBlockBlue],
            b[kbd::kBlockWinFlag], b[kbd::kBlockKey6Flag],   b[kbd::kBlockWFlag]};
  };
  light.shown = [](Rig& rig, const Probe&) {
    CMarluneKeyboardDevice& page = Keyboard(rig);
    Values v = LightOf(page.GetLightSettings());
    v.insert(v.end(), {page.IsWinLockOption() ? 1 : 0, page.IsSixKeyOption() ? 1 : 0, page.IsWFlagOption() ? 1 : 0});
    return v;
  };
  light.filed = [](Rig& rig, const Probe&) {
    CKeyboardProfiledata file;
    file.LoadSection(PathOf(rig));
    Values v = LightOf(file.GetLightInfo());
    const KeyboardSystemSettings o = file.GetSystemSettings();
    v.insert(v.end(), {o.winFlag, o.key6Flag, o.wFlag});
    return v;
  };
  Section polling = Named("polling_rate", true, {2}, {3});
  polling.choose = [](Rig& rig, Probe&, const Values& v) { rig.main().OnPollingRateSelected(v[0]); };
  polling.hold = [](sim::SimFirmware& f, const Probe&, const Values& v) {
    Slot0(f)[kbd::kBlockPollingRate] = static_cast<std::uint8_t>(v[0]);
  };
  polling.held = [](sim::SimFirmware& f, const Probe&) -> Values { return {Slot0(f)[kbd::kBlockPollingRate]}; };
  polling.shown = [](Rig& rig, const Probe&) -> Values { return {SelectedOf(*rig.page(), L"polling_rate_option_")}; };
  polling.filed = [](Rig& rig, const Probe&) -> Values {
    CKeyboardProfiledata file;
    file.LoadSection(PathOf(rig));
    return {file.GetSystemSettings().pollingRate};
  };
  return {"keyboard", sim::Kind::Keyboard, sim::Kind::KeyboardReceiver, {light, polling}, {}, true};
}

// The keyboard's key colours under its custom light (effect 20, slot 0):
// the colour of key A, painted through the page, is the user's.
constexpr int kPainted = 64;
constexpr int kCustomEffect = 20;

Row KeyColourRow() {
  Section colour = Named("key_colour", true, {0x12, 0xC0, 0x34}, {0xF0, 0x08, 0x80});
  colour.choose = [](Rig& rig, Probe& probe, const Values& v) {
    CMarluneKeyboardDevice& page = Keyboard(rig);
    LightInfo custom = page.GetLightSettings();
    custom.mode = kCustomEffect;
    custom.red = static_cast<std::uint8_t>(v[0]);
    custom.green = static_cast<std::uint8_t>(v[1]);
    custom.blue = static_cast<std::uint8_t>(v[2]);
    // As the light panel's choice of the custom effect, then a click on the key.
    ChooseLight(page, custom);
    page.SetCustomLightSlot(0);
    page.SetCustomKeyColor(kPainted);
    probe.led = page.LedOfKey(kPainted);
    ASSERT_NE(probe.led, kbd::kNone) << "the key has no light";
  };
  colour.hold = [](sim::SimFirmware& f, const Probe& probe, const Values& v) {
    // The keyboard runs the custom light, as the user left it (a receiver's
    // keyboard met afresh too).
    Slot0(f)[kbd::kBlockEffect] = kCustomEffect;
    for (int i = 0; i < 3; ++i) f.ColorPages()[3 * probe.led + i] = static_cast<std::uint8_t>(v[i]);
  };
  colour.held = [](sim::SimFirmware& f, const Probe& probe) -> Values {
    const std::uint8_t* c = &f.ColorPages()[3 * probe.led];
    return {c[0], c[1], c[2]};
  };
  colour.shown = [](Rig& rig, const Probe&) -> Values {
    CMarluneKeyboardDevice& page = Keyboard(rig);
    EXPECT_EQ(page.GetLightSettings().mode, kCustomEffect);
    const CustomKeyColor c = page.ProfileData().GetCustomLightColors(page.CustomSlot(), 170).at(kPainted);
    return {c.red, c.green, c.blue};
  };
  colour.filed = [](Rig& rig, const Probe&) -> Values {
    CKeyboardProfiledata file;
    file.LoadSection(PathOf(rig));
    const CustomKeyColor c = file.GetCustomLightColors(0, 170).at(kPainted);
    return {c.red, c.green, c.blue};
  };
  return {"keyboard_key_colours",
          sim::Kind::Keyboard,
          sim::Kind::KeyboardReceiver,
          {colour},
          {Meet::kRestart, Meet::kReplug, Meet::kToReceiver, Meet::kToWired, Meet::kFreshFolder},
          true};
}

// The pad's and the headset's light record, profile 0's.
Row RecordRow(const char* name, sim::Kind kind) {
  Section record = Named("light_record", true, {3, 2, 3, 0, 0, 255}, {2, 1, 4, 0, 255, 0});
  record.choose = [](Rig& rig, Probe&, const Values& v) { SendLight(rig, v); };
  record.hold = [](sim::SimFirmware& f, const Probe&, const Values& v) {
    std::uint8_t* m = f.ProfileMemory().data();
    const int bytes[] = {v[0], v[1], 4 - v[2], m[4], 0, v[3], v[4], v[5]};
    for (int i = 0; i < 8; ++i) m[1 + i] = static_cast<std::uint8_t>(bytes[i]);
  };
  record.held = [](sim::SimFirmware& f, const Probe&) -> Values {
    const std::uint8_t* m = f.ProfileMemory().data();
    return {m[1], m[2], 4 - m[3], m[6], m[7], m[8]};
  };
  record.shown = [](Rig& rig, const Probe&) { return LightOf(rig.page()->GetLightSettings()); };
  record.filed = [](Rig& rig, const Probe&) {
    CBasicProfiledata file;
    file.LoadSection(PathOf(rig));
    return LightOf(file.GetLightInfo());
  };
  return {name, kind, kind, {record}, {}, true};
}

// The headset's audio chip, through the fake configuration library: its
// equaliser is the profile's (a profile made at this start takes the
// preset the chip plays); the microphone level and the voice changer's
// voice are the chip's, read at every attach.
CMarluneHS6533Device& Headset(Rig& rig) { return dynamic_cast<CMarluneHS6533Device&>(*rig.page()); }
constexpr int kRender = 1, kCapture = 2;

void Chip(const std::string& script) { EXPECT_EQ(FakeAudio(FakeAudioPath()).Run(script), 0) << script; }

std::wstring ChipAnswer(bool capture, const wchar_t* property, const ConfLibParam& param = ConfLibParam::None()) {
  CConfLibBinding& chip = CConfLibBinding::Process();
  std::vector<char> value(1024), params(1024);
  std::wstring answer;
  const std::int32_t r =
      chip.Read(capture ? chip.Capture() : chip.Render(), property, param, value.data(), params.data(), &answer);
  return r == 0 ? answer : L"?";
}

// The preset whose bands the chip plays (0: its equaliser off, or bands of none).
int ChipPreset() {
  if (ChipAnswer(false, L"Enable_EQ_GFX") != L"1") return 0;
  std::array<int, kEqBands> bands{};
  for (int b = 0; b < kEqBands; ++b)
    bands[b] = ParseDecimalInt(ChipAnswer(false, (L"EQ_Slider" + std::to_wstring(b + 1)).c_str()));
  for (int p = 0; p < kEqPresetCount; ++p)
    if (bands == EqPresetTable[p]) return p + 1;
  return 0;
}

// The chip's property writes since the last call: the sections' own.
std::vector<std::string> ChipWrites() {
  FakeAudio fake(FakeAudioPath());
  std::vector<std::string> writes;
  for (const std::string& call : PropertyCalls(fake.Log())) {
    if (call.find(" write ") == std::string::npos) continue;
    for (const char* p : {"EQ_", "VolumeScalarControl", "MagicVoice_Selection"})
      if (call.find(p) != std::string::npos) writes.push_back(call);
  }
  fake.Run("clearlog\n");
  return writes;
}

Row HeadsetAudioRow() {
  Section eq = Named("equaliser", true, {3}, {1});
  eq.choose = [](Rig& rig, Probe&, const Values& v) { Headset(rig).ApplyEqPreset(v[0]); };
  eq.hold = [](sim::SimFirmware&, const Probe&, const Values& v) {
    std::string script = "value " + std::to_string(kRender) + " Enable_EQ_GFX - 1\n";
    for (int b = 0; b < kEqBands; ++b)
      script += "value " + std::to_string(kRender) + " EQ_Slider" + std::to_string(b + 1) + " - " +
                std::to_string(EqPresetTable[v[0] - 1][b]) + "\n";
    Chip(script);
  };
  eq.held = [](sim::SimFirmware&, const Probe&) -> Values { return {ChipPreset()}; };
  eq.shown = [](Rig& rig, const Probe&) -> Values {
    CMarluneHS6533Device& page = Headset(rig);
    const int preset = page.GetHeadsetSettings().eqType;
    if (preset >= 1 && preset <= kEqPresetCount) {
      EXPECT_EQ(page.GetBandList(),
                std::vector<int>(EqPresetTable[preset - 1].begin(), EqPresetTable[preset - 1].end()))
          << "the sliders";
    }
    return {preset};
  };
  eq.filed = [](Rig& rig, const Probe&) -> Values {
    CHs6533Profiledata file;
    file.LoadSection(PathOf(rig));
    return {file.GetHeadsetSettings().eqType};
  };
  Section voice = Named("microphone_level_and_voice", false, {40, 2}, {70, 4});
  voice.choose = [](Rig& rig, Probe&, const Values& v) {
    CMarluneHS6533Device& page = Headset(rig);
    auto* panel = static_cast<IVoice6533Panel*>(
        Control(page, L"Voice6533ControlItem")->GetInterface(IVoice6533Panel::kInterface));
    ASSERT_NE(panel, nullptr);
    panel->SetMicInLevel(v[0]);
    page.OnMicInLevelChanged();
    page.SelectMagicVoice(v[1]);
  };
  voice.hold = [](sim::SimFirmware&, const Probe&, const Values& v) {
    const std::string capture = "value " + std::to_string(kCapture);
    Chip(capture + " VolumeScalarControl -1 " + std::to_string(v[0] / 100.0) + "\n" + capture +
         " MagicVoice_Selection - " + std::to_string(v[1] - 1) + "\n");
  };
  voice.held = [](sim::SimFirmware&, const Probe&) -> Values {
    const double level = ParseDecimalFraction(ChipAnswer(true, L"VolumeScalarControl", ConfLibParam::Channel(-1)));
    return {static_cast<int>(std::lround(level * 100)), ParseDecimalInt(ChipAnswer(true, L"MagicVoice_Selection")) + 1};
  };
  voice.shown = [](Rig& rig, const Probe&) -> Values {
    const HeadsetSettings s = Headset(rig).GetHeadsetSettings();
    return {s.micInValue, s.magicType};
  };
  return {"headset_audio_chip",
          sim::Kind::Headset,
          sim::Kind::Headset,
          {eq, voice},
          {Meet::kRestart, Meet::kReplug, Meet::kFreshFolder}};
}

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {MouseRow(),
                                        MouseOwnProfileRow(),
                                        KeyboardRow(),
                                        KeyColourRow(),
                                        RecordRow("mousepad", sim::Kind::MousePad),
                                        RecordRow("headset", sim::Kind::Headset),
                                        HeadsetAudioRow()};
  return rows;
}

struct Case {
  const Row* row;
  MeetName meet;
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const Row& row : Rows()) {
    for (Meet meet : row.meets)
      for (const MeetName& m : kMeets)
        if (m.meet == meet) cases.push_back({&row, m});
    if (row.fileMeets)
      for (const MeetName& m : kFileMeets) cases.push_back({&row, m});
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.row->name << " " << c.meet.name; }

// The command reports a device takes from the page, but for the light's
// frames, which would crowd the device's own log: its oldest entries go.
class Watch {
 public:
  ~Watch() {
    for (const std::weak_ptr<sim::SimDevice>& w : watched_)
      if (std::shared_ptr<sim::SimDevice> d = w.lock()) d->SetObserver(nullptr);
  }
  void On(sim::SimDevice& device) {
    watched_.push_back(device.shared_from_this());
    device.SetObserver([this](const sim::SimDevice&, const sim::LogEntry& e) {
      if (e.type != sim::LogEntry::kOut || e.bytes.size() != 64 || e.bytes[0] != 4) return;
      if (e.bytes[3] == zelproto::kCmdLightFrame) return;
      std::lock_guard<std::mutex> hold(mutex_);
      commands_.push_back(e.bytes[3]);
    });
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    commands_.clear();
    ChipWrites();
  }
  // The writes of any section since the last Clear: the device's by
  // command, then the audio chip's.
  std::vector<std::string> Writes() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> writes;
    for (int c : commands_) {
      switch (c) {
        case zelproto::kCmdWriteProfile:
        case zelproto::kCmdWriteKeyTable:
        case zelproto::kCmdWritePaged:
        case zelproto::kCmdMacroData:
        case zelproto::kCmdShootData:
        case zelproto::kCmdWriteAltKeyTable:
          writes.push_back("command " + std::to_string(c));
          break;
        default:
          break;
      }
    }
    for (std::string& w : ChipWrites()) writes.push_back(std::move(w));
    return writes;
  }

 private:
  std::mutex mutex_;
  std::vector<int> commands_;
  std::vector<std::weak_ptr<sim::SimDevice>> watched_;
};

Values Held(sim::SimDevice& device, const Section& s, const Probe& probe) {
  auto hold = device.Lock();
  return s.held(device.Firmware(), probe);
}

void Choose(Rig& rig, Probe& probe, const Row& row, bool other, bool usersOnly) {
  rig.Bounded([&] {
    for (const Section& s : row.sections)
      if (!usersOnly || s.usersWin) s.choose(rig, probe, other ? s.other : s.user);
    rig.RunCommands();
  });
  // A section of the device's own profile is chosen in the user's, which
  // the device is not in yet.
  for (const Section& s : row.sections)
    if ((!usersOnly || s.usersWin) && !s.fileKeepsUsers) {
      EXPECT_EQ(Held(rig.device(), s, probe), other ? s.other : s.user)
          << s.name << ": the choice did not reach the device";
    }
}

void ExpectSessionsEnded(sim::SimDevice& device, const char* which) {
  EXPECT_FALSE(device.SessionOpen()) << which << ": a session begun was not ended";
  EXPECT_EQ(device.Problems(), std::vector<std::string>{}) << which;
}

// Every section the page's table declares, whatever it is: the device is
// known to hold the bytes the page builds of it from what it shows.
void ExpectDeclaredSectionsHeld(Rig& rig, const char* when) {
  CMarluneUSBDevice& page = *rig.page();
  rig.Bounded([&] {
    for (const pagesections::Bound& s : page.DeclaredSections()) {
      SCOPED_TRACE(pagesections::NameOf(s.where));
      const std::optional<CDeviceLink::Content> built = s.built();
      if (!built) continue;
      const std::optional<CDeviceLink::Content> known = page.GetLink().Known(s.section);
      EXPECT_TRUE(known.has_value()) << when << ": nothing is known of a section the page builds";
      if (known) {
        EXPECT_EQ(*known, *built) << when << ": the device holds other bytes than the page builds";
      }
    }
  });
}

class AttachTable : public testing::TestWithParam<Case> {};

TEST_P(AttachTable, TheDeviceHoldsWhatThePageShowsAndTheFileKeepsWhatItShould) {
  const Row& row = *GetParam().row;
  const Meet meet = GetParam().meet.meet;
  Watch watch;
  Rig rig(StartKind(meet, row.wired, row.receiver));
  rig.Attach();
  ASSERT_TRUE(rig.page()->GetCommandChannel().IsOpen());
  Probe probe;
  // An older data folder holds the user's values; the newer ones the page
  // then sent are lost with the folder, and the device still holds them.
  Choose(rig, probe, row, false, false);
  if (meet == Meet::kOlderFolder) {
    KeepFolder(rig);
    Choose(rig, probe, row, true, true);
  }
  if (HasFailure()) return;

  watch.Clear();
  std::shared_ptr<sim::SimDevice> device = MeetAgain(
      rig, meet, row.wired, row.receiver,
      [&](sim::SimFirmware& f) {
        for (const Section& s : row.sections) s.hold(f, probe, s.other);
      },
      [&](sim::SimDevice& met) { watch.On(met); });
  ASSERT_NE(rig.page(), nullptr);
  ASSERT_TRUE(rig.page()->GetCommandChannel().IsOpen());

  const bool made = MakesProfile(meet);
  for (const Section& s : row.sections) {
    SCOPED_TRACE(s.name);
    const Values want = made || !s.usersWin ? s.other : s.user;
    EXPECT_EQ(Held(*device, s, probe), want) << "the device";
    EXPECT_EQ(s.shown(rig, probe), want) << "the page";
    if (s.filed) {
      EXPECT_EQ(s.filed(rig, probe), s.fileKeepsUsers ? s.user : want) << "the profile file";
    }
  }
  // A profile made at this start takes what the device holds, and so does
  // a section the device keeps: nothing is written over it.
  if (!made && std::any_of(row.sections.begin(), row.sections.end(), [](const Section& s) { return s.usersWin; })) {
    EXPECT_NE(watch.Writes(), std::vector<std::string>{}) << "nothing went to a device that held other values";
  } else {
    EXPECT_EQ(watch.Writes(), std::vector<std::string>{}) << "the attach wrote over the device";
  }
  ExpectSessionsEnded(*device, "the device met");
  if (device != rig.device_ptr()) ExpectSessionsEnded(rig.device(), "the device the program met first");
  ExpectDeclaredSectionsHeld(rig, "met");

  // Met again while they agree: nothing is written, and all still agree.
  watch.Clear();
  rig.End();
  rig.Start();
  rig.Find();
  ASSERT_TRUE(rig.AwaitReads());
  EXPECT_EQ(watch.Writes(), std::vector<std::string>{}) << "written again where the device held it";
  for (const Section& s : row.sections) {
    const Values want = made || !s.usersWin ? s.other : s.user;
    EXPECT_EQ(Held(*device, s, probe), want) << s.name << ": the device, met again";
    EXPECT_EQ(s.shown(rig, probe), want) << s.name << ": the page, met again";
  }
  ExpectSessionsEnded(*device, "the device met again");
  ExpectDeclaredSectionsHeld(rig, "met again");
}

INSTANTIATE_TEST_SUITE_P(Meetings, AttachTable, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.row->name) + "_" + info.param.meet.name;
                         });

// A byte of the mouse's block no test row sets (the correction's first
// byte) that the mouse holds otherwise than the page builds is a reason to
// write the block: every byte of it counts but those the table names as
// ignored.
TEST(AttachTableBytes, AByteOfTheBlockTheMouseHoldsOtherwiseIsWritten) {
  constexpr std::size_t kByte = 64;
  Rig rig(sim::Kind::Mouse);
  rig.Attach();
  ASSERT_TRUE(rig.AwaitReads());
  std::uint8_t built = 0;
  {
    auto hold = rig.device().Lock();
    built = rig.device().Firmware().ProfileMemory()[kByte];
  }
  ASSERT_TRUE(std::find(std::begin(mouse::kBlockIgnored), std::end(mouse::kBlockIgnored), int{kByte}) ==
              std::end(mouse::kBlockIgnored));
  rig.End();
  {
    auto hold = rig.device().Lock();
    rig.device().Firmware().ProfileMemory()[kByte] = static_cast<std::uint8_t>(built ^ 0x5A);
  }
  rig.Start();
  rig.Find();
  ASSERT_TRUE(rig.AwaitReads());
  {
    auto hold = rig.device().Lock();
    EXPECT_EQ(rig.device().Firmware().ProfileMemory()[kByte], built)
        << "the mouse keeps a byte the page builds otherwise";
  }
  ExpectDeclaredSectionsHeld(rig, "restarted");
  ExpectSessionsEnded(rig.device(), "the mouse");
}

// A write the keyboard did not take before the attach's reads (its key
// colours, sent as the channel opens) is made again after those reads: the
// attach comes at the link check's first look, as any other, and is not put
// off to the refused write's retry.
TEST(AttachTiming, AWriteNotTakenBeforeTheReadsDoesNotPutTheAttachOff) {
  Rig rig(sim::Kind::Keyboard);
  rig.Attach();
  Probe probe;
  const Row row = KeyColourRow();
  Choose(rig, probe, row, false, false);
  ASSERT_FALSE(HasFailure());
  rig.End();
  rig.Start();
  rig.Find();
  EXPECT_TRUE(rig.page()->GetLink().HasRead()) << "the attach came later than the link check's first look";
  ASSERT_TRUE(rig.AwaitReads());
  const Section& colour = row.sections.front();
  EXPECT_EQ(Held(rig.device(), colour, probe), colour.user);
  EXPECT_EQ(colour.shown(rig, probe), colour.user);
  ExpectSessionsEnded(rig.device(), "the keyboard");
}

}  // namespace
}  // namespace faults
