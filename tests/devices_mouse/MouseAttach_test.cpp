// The mouse page attaching to the simulated mouse, wired and through the
// receiver: what it reads, what it shows, and how reads that fail leave it.
#include <gtest/gtest.h>

#include <fstream>

#include "MousePage.h"
#include "controls/DeviceKeyButtonUI.h"
#include "devices/mouse/MouseTables.h"
#include "tests/core/ProfileTestFiles.h"

namespace {

using namespace mousetest;
using sim::Kind;

constexpr std::uint8_t kBegin = 0x01, kEnd = 0x02, kInfo = 0x03, kReadBlock = 0x05, kWriteBlock = 0x06,
                       kReadKeys = 0x07, kLink = 0xAA;

std::wstring Text(MousePage& m, const wchar_t* name) {
  DuiLib::CControlUI* c = m.Find(name);
  return c ? c->GetText().GetData() : L"<missing>";
}

bool Selected(MousePage& m, const wchar_t* name) {
  auto* o = m.Get<DuiLib::COptionUI>(name);
  return o && o->IsSelected();
}

TEST(MouseAttach, ReadsTheMouseAndShowsItsStages) {
  struct Case {
    Kind kind;
    std::vector<Sent> sent;
  };
  // Wired: one session for the information block and key table, then the
  // active profile's block outside a session; the session's begin is the
  // read's first exchange, so a probe (the information block's first chunk)
  // goes before it. Through the receiver each read is preceded by a link
  // check, and chunks are 24 bytes.
  const Case cases[] = {
      {Kind::Mouse,
       {{kInfo, 34, 0},
        {kBegin, 0, 0},
        {kInfo, 34, 0},
        {kReadKeys, 33, 0},
        {kEnd, 0, 0},
        {kReadBlock, 1, 0},
        {kReadBlock, 56, 0},
        {kReadBlock, 15, 56}}},
      {Kind::MouseReceiver,
       {{kLink, 0, 0},
        {kBegin, 0, 0},
        {kInfo, 24, 0},
        {kInfo, 10, 24},
        {kReadKeys, 24, 0},
        {kReadKeys, 9, 24},
        {kEnd, 0, 0},
        {kLink, 0, 0},
        {kReadBlock, 1, 0},
        {kReadBlock, 24, 0},
        {kReadBlock, 24, 24},
        {kReadBlock, 23, 48}}},
  };
  for (const Case& c : cases) {
    MousePage m;
    m.Plug(c.kind);
    m.page().OnDeviceAttached();
    pagetest::Settle(m.page());
    std::vector<Sent> sent = m.Requests();
    // Link checks between the reads through the receiver are the channel's own.
    EXPECT_EQ(sent, c.sent) << sim::KindName(c.kind);
    m.ExpectSessionsEnded();
    EXPECT_EQ(m.page().DeviceInfo().SensorId(), 0x3325);
    // The mouse as "DefaultData/mouse.Json" has it: stage 2 of five active.
    EXPECT_EQ(Text(m, L"DPI_edit_0"), L"400");
    EXPECT_EQ(Text(m, L"DPI_edit_4"), L"4800");
    EXPECT_TRUE(Selected(m, L"DPI_select_check_1"));
    EXPECT_FALSE(Selected(m, L"DPI_select_check_0"));
    EXPECT_TRUE(Selected(m, L"polling_rate_option_3"));
    EXPECT_EQ(m.Get<DuiLib::CSliderUI>(L"DPI_slider_2")->GetMaxValue(), 153);
    EXPECT_EQ(m.page().KeyToHardware().at(10), 10);
    EXPECT_TRUE(m.page().IsLightThreadRunning());
  }
}

// A power widget that keeps what it was shown.
class PowerWidget : public IPowerPanel {
 public:
  void ShowLayout(bool) override {}
  void ShowPowerReport(const BYTE* bytes, unsigned length) override { shown.assign(bytes, bytes + length); }
  std::vector<BYTE> shown;
};

// A start shows the page with what the mouse's reads gave last time (its
// DPI numbers, its battery) until the mouse's own reads come in; the first
// start has nothing to show, and a kept file that cannot be the mouse's is
// left out.
TEST(MouseAttach, TheFirstFrameShowsTheDpiAndPowerTheMouseGaveLastTime) {
  std::string kept;
  {
    MousePage m;
    PowerWidget power;
    m.page().SetPowerDisplay(1);
    m.page().SetPowerWidget(&power);
    m.Plug(Kind::Mouse);
    m.page().OnChannelOpened();
    EXPECT_EQ(Text(m, L"DPI_edit_0"), L"") << "no number before the mouse has told its DPI steps";
    EXPECT_TRUE(power.shown.empty());
    m.page().OnDeviceAttached();
    pagetest::Settle(m.page());
    m.page().UpdatePowerStatus();
    pagetest::Settle(m.page());
    ASSERT_EQ(power.shown.size(), 6u);
    kept = proftest::ReadText(m.UserFile("LastRead.json"));
    ASSERT_FALSE(kept.empty());
    m.page().StopLightThread();
  }
  const struct {
    const char* what;
    std::string file;
    const wchar_t* dpi;  // stage 1's number in the first frame
    bool power;
  } cases[] = {
      {"kept from the last start", kept, L"400", true},
      {"nothing kept", "", L"", false},
      {"a step of 0", R"({"SensorId": 13093, "DpiStep": 0, "DpiStepCount": 153, "MinimumDpi": 100})", L"", false},
      {"a level past 100 %", R"({"PowerStatus": [180, 0, 0, 0, 0, 0]})", L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MousePage m;
    PowerWidget power;
    m.page().SetPowerDisplay(1);
    m.page().SetPowerWidget(&power);
    if (!c.file.empty()) proftest::WriteText(m.UserFile("LastRead.json"), c.file);
    m.Plug(Kind::Mouse);
    m.page().OnChannelOpened();
    EXPECT_EQ(Text(m, L"DPI_edit_0"), c.dpi);
    EXPECT_EQ(Text(m, L"DPI_edit_4"), c.power ? L"4800" : c.dpi);
    EXPECT_EQ(power.shown.size(), c.power ? 6u : 0u);
    if (c.power) {
      EXPECT_EQ(m.Get<DuiLib::CSliderUI>(L"DPI_slider_2")->GetMaxValue(), 153);
    }
    // The mouse's own reads stand once they are in.
    m.page().OnDeviceAttached();
    pagetest::Settle(m.page());
    EXPECT_EQ(Text(m, L"DPI_edit_0"), L"400");
    m.page().StopLightThread();
  }
}

TEST(MouseAttach, AKeyTableTooLargeForOneTransferIsRefused) {
  MousePage m;
  auto mouse = m.Plug(Kind::Mouse);
  m.page().ReadDeviceConfig(0);
  pagetest::Settle(m.page());
  const auto image = m.page().ConfigImage();
  const auto map = m.page().KeyToHardware();
  {
    auto lock = mouse->Lock();
    mouse->Firmware().InfoBlock()[5] = 171;
    zelproto::WriteLe16(&mouse->Firmware().InfoBlock()[12], 40);
    mouse->Firmware().KeyTable()[0] = 0x55;
  }
  mouse->ClearLog();
  m.page().ReadDeviceConfig(0);
  pagetest::Settle(m.page());
  EXPECT_EQ(m.page().ConfigImage(), image);
  EXPECT_EQ(m.page().KeyToHardware(), map);
  EXPECT_EQ(m.page().DeviceInfo().KeyCount(), 11);
  EXPECT_EQ(m.Get<DuiLib::CSliderUI>(L"DPI_slider_0")->GetMaxValue(), 153);
  // The session begun for the read is ended all the same.
  EXPECT_EQ(m.Requests(), (std::vector<Sent>{{kInfo, 34, 0}, {kBegin, 0, 0}, {kInfo, 34, 0}, {kEnd, 0, 0}}));
  m.ExpectSessionsEnded();
}

// The information block read before a refused key table is still the
// mouse's: its DPI steps let the stages show their numbers.
TEST(MouseAttach, FailedReadsApplyNothingAndEndTheirSession) {
  struct Case {
    const char* name;
    sim::Fault fault;
    int keyCount;  // taken from the information block
  };
  sim::Fault noKeys;
  noKeys.type = sim::Fault::kStatus;
  noKeys.command = kReadKeys;
  sim::Fault noInfo;
  noInfo.type = sim::Fault::kStatus;
  noInfo.status = 0xFE;
  noInfo.command = kInfo;
  for (const Case& c : {Case{"key table refused", noKeys, 11}, Case{"information block refused", noInfo, 0}}) {
    MousePage m;
    auto mouse = m.Plug(Kind::Mouse);
    mouse->AddFault(c.fault);
    m.page().ReadDeviceConfig(0);
    pagetest::Settle(m.page());
    EXPECT_TRUE(m.page().KeyToHardware().empty()) << c.name;
    EXPECT_EQ(m.page().DeviceInfo().KeyCount(), c.keyCount) << c.name;
    EXPECT_EQ(m.Requests().back(), (Sent{kEnd, 0, 0})) << c.name;
    m.ExpectSessionsEnded();
  }
}

TEST(MouseAttach, TheActiveProfileIsReadAtItsSlot) {
  MousePage m;
  auto mouse = m.Plug(Kind::Mouse);
  m.page().LoadProfileData();
  const int fileStage = m.page().ProfileData().GetActiveStage();
  ASSERT_NE(fileStage, 3);
  {
    auto lock = mouse->Lock();
    auto& mem = mouse->Firmware().ProfileMemory();
    mouse->Firmware().SetActiveProfile(2);
    mem[256] = 9;       // the slot's own byte 0 is replaced by the slot number
    mem[256 + 1] = 3;   // static
    mem[256 + 3] = 0;   // inverted speed: 4
    mem[256 + 4] = 1;   // direction: never taken
    mem[256 + 9] = 7;   // cleared in the stored block
    mem[256 + 12] = 3;  // active DPI stage
  }
  EXPECT_EQ(pagetest::Await(m.page(), [&](auto done) { m.page().ReadActiveProfile(done); }), 1);
  EXPECT_EQ(m.page().DeviceLightState().profile, 2);
  EXPECT_EQ(m.Requests(), (std::vector<Sent>{{kReadBlock, 1, 0}, {kReadBlock, 56, 256}, {kReadBlock, 15, 312}}));
  const mouse::ProfileBlock block = m.page().LastProfileBlock();
  EXPECT_EQ(block[0], 2);
  EXPECT_EQ(block[9], 0);
  EXPECT_EQ(m.page().DeviceLightState().effect, 3);
  EXPECT_EQ(m.page().GetLightSettings().speed, 4);
  EXPECT_EQ(m.page().GetLightSettings().direction, 0);
  EXPECT_EQ(block[12], 3);
  // Another profile's block is the mouse's: the profile file keeps its own.
  EXPECT_EQ(m.page().ProfileData().GetActiveStage(), fileStage);
}

// A mouse at another polling rate than the user's profile gets the profile's
// block once the attach has read it, and only in the profile the page
// writes: a block for profile 0 would make the mouse leave the one it is in.
TEST(MouseAttach, AMouseHoldingAnotherRateGetsTheBlockAfterTheReads) {
  struct Case {
    const char* name;
    std::uint8_t profile;
    bool written;
  };
  const Case cases[] = {{"in profile 0", 0, true}, {"in profile 2", 2, false}};
  for (const Case& c : cases) {
    MousePage m;
    m.KeepUsersProfile();
    auto mouse = m.Plug(Kind::Mouse);
    {
      auto lock = mouse->Lock();
      mouse->Firmware().SetActiveProfile(c.profile);
      mouse->Firmware().ProfileMemory()[c.profile * 128 + 11] = 0;  // 125 Hz, the profile's is 1000 Hz
    }
    m.page().OnDeviceAttached();
    pagetest::Settle(m.page());
    const std::vector<Sent> sent = m.Requests();
    std::vector<std::size_t> reads, writes;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (sent[i].command == kReadBlock) reads.push_back(i);
      if (sent[i].command == kWriteBlock) writes.push_back(i);
    }
    ASSERT_FALSE(reads.empty()) << c.name;
    if (c.written) {
      ASSERT_EQ(writes.size(), 2U) << c.name;
      EXPECT_GT(writes.front(), reads.back()) << c.name;
      EXPECT_EQ(sent[writes.front()], (Sent{kWriteBlock, 56, 0}));
    } else {
      EXPECT_TRUE(writes.empty()) << c.name;
    }
    m.ExpectSessionsEnded();
    auto lock = mouse->Lock();
    EXPECT_EQ(mouse->Firmware().ActiveProfile(), c.profile) << c.name;
    EXPECT_EQ(mouse->Firmware().ProfileMemory()[c.profile * 128 + 11], c.written ? 3 : 0) << c.name;
  }
}

// A mouse in one of its own profiles: the page shows that profile's stages,
// and a change goes there without moving the mouse or touching the file's.
TEST(MouseAttach, AMouseInAnotherProfileShowsItAndAChangeGoesThere) {
  MousePage m;
  m.KeepUsersProfile();
  auto mouse = m.Plug(Kind::Mouse);
  constexpr int kBlock = 2 * mouse::kProfileStride;
  std::vector<std::uint8_t> before;
  {
    auto lock = mouse->Lock();
    mouse->Firmware().SetActiveProfile(2);
    auto& mem = mouse->Firmware().ProfileMemory();
    mem[kBlock + mouse::kBlockStages + 2] = 7;  // the first stage's DPI, the file's is another
    mem[kBlock + mouse::kBlockStages + 3] = 0;
    before = mem;
  }
  m.page().OnDeviceAttached();
  pagetest::Settle(m.page());
  const std::vector<DpiStage> fileStages = m.page().ProfileData().GetDpiStages();
  std::vector<DpiStage> stages = m.page().GetDpiStages();
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(+stages[0].dpiX, 7);
  ASSERT_NE(+fileStages[0].dpiX, 7);
  for (const Sent& s : m.Requests()) EXPECT_NE(s.command, kWriteBlock) << "written at the attach";

  stages[0].dpiX = 9;
  m.page().SetDpiStages(stages);
  m.page().SaveProfileData();
  EXPECT_EQ(
      pagetest::Await(m.page(), [&](auto done) { return m.page().SendProfileSettings(0, 0, 1, 1920, 1080, done); }), 1);
  m.ExpectSessionsEnded();
  EXPECT_EQ(+m.page().ProfileData().GetDpiStages()[0].dpiX, +fileStages[0].dpiX);
  auto lock = mouse->Lock();
  const auto& mem = mouse->Firmware().ProfileMemory();
  EXPECT_EQ(mouse->Firmware().ActiveProfile(), 2);
  EXPECT_EQ(mem[kBlock + mouse::kBlockStages + 2], 9);
  EXPECT_EQ(mem[kBlock], before[kBlock]) << "the profile's byte 0 went back otherwise";
  EXPECT_TRUE(std::equal(mem.begin(), mem.begin() + mouse::kProfileStride, before.begin())) << "profile 0 was written";
}

TEST(MouseAttach, EffectCodesBecomeLightModesAndSavedLightsStay) {
  struct Case {
    const char* name;
    int profileMode;  // the light mode the profile holds
    std::uint8_t code;
    int want;
  };
  const Case cases[] = {
      {"known code", 0, 4, 4},
      {"unknown code stays", 0, 77, 77},
      {"saved light on mode 0's code", 13, 0, 13},
      {"saved light left when the mouse changed", 13, 5, 5},
  };
  for (const Case& c : cases) {
    MousePage m;
    auto mouse = m.Plug(Kind::Mouse);
    m.page().LoadProfileData();
    m.page().InitProfileData();
    LightInfo light = m.page().GetLightSettings();
    light.mode = static_cast<std::uint8_t>(c.profileMode);
    m.page().SetLightSettings(light);
    {
      auto lock = mouse->Lock();
      mouse->Firmware().ProfileMemory()[1] = c.code;
    }
    ASSERT_EQ(pagetest::Await(m.page(), [&](auto done) { m.page().ReadActiveProfile(done); }), 1) << c.name;
    EXPECT_EQ(m.page().GetLightSettings().mode, c.want) << c.name;
    EXPECT_EQ(m.page().ProfileData().GetLightInfo().mode, c.want) << c.name;
  }
}

// The effect code is part of what the mouse holds of the block. A code the
// page reads as a light of its own (here its first saved light) is another
// light than the mouse plays: the page's goes to the mouse. One past the
// page's lights is the mouse's own effect, which the page shows as it came:
// nothing is written for it, and a block written for another value carries
// it back instead of another light's code.
TEST(MouseAttach, TheMousesEffectCodeIsWrittenOverOnlyWhereThePageShowsAnotherLight) {
  struct Case {
    const char* name;
    std::uint8_t code;
    bool otherRate;  // the mouse at 125 Hz, the profile's is 1000 Hz
    bool written;
    std::uint8_t held;  // byte 1 on the mouse after the attach
    int mode;           // the page's light mode
  };
  const Case cases[] = {
      {"a light the page has", 3, false, false, 3, 3},
      {"the mouse's own effect", 77, false, false, 77, 77},
      {"the mouse's own effect, another polling rate", 77, true, true, 77, 77},
      {"a code the page reads as its saved light", 12, false, true, 0, 12},
  };
  for (const Case& c : cases) {
    MousePage m;
    m.KeepUsersProfile();
    std::ofstream(m.UserFile("drumo_light.config")) << R"({"LightInfo": [[], [{"LightName": "Mine"}]]})";
    m.page().InitProfileData();
    auto mouse = m.Plug(Kind::Mouse);
    m.page().OnDeviceAttached();
    pagetest::Settle(m.page());
    {
      auto lock = mouse->Lock();
      auto& mem = mouse->Firmware().ProfileMemory();
      mem[1] = c.code;
      if (c.otherRate) mem[11] = 0;
    }
    mouse->ClearLog();
    m.page().OnDeviceAttached();
    pagetest::Settle(m.page());
    std::size_t writes = 0;
    for (const Sent& s : m.Requests()) writes += s.command == kWriteBlock ? 1 : 0;
    EXPECT_EQ(writes, c.written ? 2U : 0U) << c.name;
    EXPECT_EQ(m.page().GetLightSettings().mode, c.mode) << c.name;
    m.ExpectSessionsEnded();
    auto lock = mouse->Lock();
    EXPECT_EQ(+mouse->Firmware().ProfileMemory()[1], +c.held) << c.name;
    if (c.otherRate) {
      EXPECT_EQ(mouse->Firmware().ProfileMemory()[11], 3) << c.name;
    }
  }
}

TEST(MouseAttach, NoReadWithoutTheDevice) {
  MousePage m;
  auto mouse = m.Plug(Kind::MouseReceiver);
  mouse->SetLinked(false);
  EXPECT_EQ(pagetest::Await(m.page(), [&](auto done) { m.page().ReadActiveProfile(done); }), 0);
  EXPECT_EQ(m.page().DeviceLightState().profile, 0);
  m.page().ReadDeviceConfig(0);
  pagetest::Settle(m.page());
  EXPECT_TRUE(m.page().KeyToHardware().empty());
  EXPECT_EQ(m.Requests(), (std::vector<Sent>{{kLink, 0, 0}, {kLink, 0, 0}}));
  m.Unplug();
  EXPECT_EQ(pagetest::Await(m.page(), [&](auto done) { m.page().ReadActiveProfile(done); }), 0);
}

TEST(MouseAttach, AShortKeyListIsCompletedFromTheFactoryCodes) {
  MousePage m;
  proftest::WriteText(m.UserFile("profile.Json"),
                      R"({"Device": [{"KeyList": [{"Assignment": 2097156, "DefaultAssignment": 1048832}]}]})");
  m.page().LoadProfileData();
  const std::vector<KeyAssignPair> keys = m.page().GetKeyAssignments();
  ASSERT_EQ(keys.size(), 11u);
  EXPECT_EQ(keys[0].assignment.type, 0x20);
  EXPECT_EQ(keys[0].assignment.code2, 0x04);
  for (int i = 1; i < 11; ++i) EXPECT_TRUE(KeyAssignmentEquals(keys[i].assignment, mouse::MouseDefaultKeyCodeTable[i]));
  // Key 0 differs from its default: its mark shows.
  EXPECT_EQ(m.page().GetKeyButton(0)->GetKeySetImageHidden(), 0);
  EXPECT_EQ(m.page().GetKeyButton(1)->GetKeySetImageHidden(), 1);
}

}  // namespace
