// The mouse page after each way the program meets the mouse again, with the
// mouse brought meanwhile to other values than the profile's: the page shows
// what the mouse holds. The light and the active stage are the mouse's (the
// page and the profile take them); the polling rate and the DPI stages are
// the profile's, and the mouse gets them after the attach's reads, unless
// the profile was made at this start: it takes the mouse's.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/MouseProfiledata.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "tests/faults/AttachMeet.h"

namespace faults {
namespace {

constexpr int kStage = 3;
constexpr std::uint8_t kUserRate = 0;  // 125 Hz
constexpr std::uint16_t kUserDpi = 23;
constexpr std::uint8_t kOtherRate = 2;  // 500 Hz
constexpr std::uint16_t kOtherDpi = 39;
constexpr std::uint8_t kOtherStage = 4;
// Static (the mouse's code 3), brightness 3, speed 3 (sent inverted), one colour, blue.
constexpr std::uint8_t kOtherLight[8] = {3, 3, 1, 0, 0, 0x00, 0x00, 0xFF};
constexpr std::size_t kStages = mouse::kBlockStages;
constexpr std::size_t kStageCount = mouse::kBlockStageCount;
constexpr std::size_t kStageBytes = 9 * kStageCount;

std::vector<Meet> Meets() {
  std::vector<Meet> meets;
  for (const MeetName& m : kMeets)
    if (m.meet != Meet::kSlotThenRestart) meets.push_back(m.meet);
  return meets;
}

std::string MeetLabel(const testing::TestParamInfo<Meet>& info) {
  for (const MeetName& m : kMeets)
    if (m.meet == info.param) return m.name;
  return "unknown";
}

class MouseAttach : public testing::TestWithParam<Meet> {};

CMarluneMouseDevice& MouseOf(Rig& rig) { return dynamic_cast<CMarluneMouseDevice&>(*rig.page()); }

DuiLib::CControlUI* Control(CMarluneMouseDevice& page, const std::wstring& name) {
  return page.GetManager()->FindSubControlByName(&page, name.c_str());
}

bool Selected(CMarluneMouseDevice& page, const std::wstring& name) {
  auto* option = static_cast<DuiLib::COptionUI*>(Control(page, name)->GetInterface(L"Option"));
  return option && option->IsSelected();
}

DuiLib::CSliderUI& Slider(CMarluneMouseDevice& page, int stage) {
  return *static_cast<DuiLib::CSliderUI*>(
      Control(page, L"DPI_slider_" + std::to_wstring(stage))->GetInterface(L"Slider"));
}

std::vector<std::uint8_t> StageBytes(const std::vector<DpiStage>& stages) {
  std::vector<std::uint8_t> b(kStageBytes, 0);
  for (std::size_t i = 0; i < stages.size() && i < kStageCount; ++i) {
    const DpiStage& s = stages[i];
    const std::uint8_t one[9] = {s.enabled,
                                 s.xy,
                                 static_cast<std::uint8_t>(s.dpiX & 0xFF),
                                 static_cast<std::uint8_t>(s.dpiX >> 8),
                                 static_cast<std::uint8_t>(s.dpiY & 0xFF),
                                 static_cast<std::uint8_t>(s.dpiY >> 8),
                                 s.red,
                                 s.green,
                                 s.blue};
    std::copy(one, one + 9, b.begin() + static_cast<std::ptrdiff_t>(9 * i));
  }
  return b;
}

std::vector<int> LightOf(const LightInfo& l) {
  return {l.mode, l.brightness, l.speed, l.multiColor, l.red, l.green, l.blue};
}

std::vector<std::uint8_t> Block(sim::SimDevice& device) {
  auto hold = device.Lock();
  const std::vector<std::uint8_t>& mem = device.Firmware().ProfileMemory();
  return {mem.begin(), mem.begin() + mouse::kProfileBlockSize};
}

// Out reports of a command in the device's log from entry `from` on, by position.
std::vector<std::size_t> Sent(sim::SimDevice& device, std::uint8_t command, std::size_t from) {
  std::vector<std::size_t> at;
  const std::vector<sim::LogEntry> log = device.Log();
  for (std::size_t i = from; i < log.size(); ++i)
    if (log[i].type == sim::LogEntry::kOut && log[i].bytes.size() > 3 && log[i].bytes[3] == command) at.push_back(i);
  return at;
}

void Differ(sim::SimFirmware& f) {
  std::vector<std::uint8_t>& mem = f.ProfileMemory();
  std::copy(kOtherLight, kOtherLight + 8, mem.begin() + 1);
  mem[11] = kOtherRate;
  mem[12] = kOtherStage;
  zelproto::WriteLe16(&mem[kStages + 9 * kStage + 2], kOtherDpi);
}

// Every value of the block the page shows, against the mouse's block and the file.
void ExpectAgreement(Rig& rig, sim::SimDevice& device, std::uint8_t rate, const std::vector<DpiStage>& stages) {
  CMarluneMouseDevice& page = MouseOf(rig);
  const std::vector<std::uint8_t> block = Block(device);
  EXPECT_EQ(block[0], 0) << "the mouse left its profile";
  CMouseProfiledata file;
  file.LoadSection(page.GetProfilePath().GetData());

  EXPECT_EQ(block[11], rate) << "the mouse's polling rate";
  EXPECT_EQ(page.GetSystemStages().reportRate, rate);
  EXPECT_TRUE(Selected(page, L"polling_rate_option_" + std::to_wstring(rate)));
  EXPECT_EQ(file.GetSystemSettings().reportRate, rate) << "the file's polling rate";

  const std::vector<std::uint8_t> held(block.begin() + kStages, block.begin() + kStages + kStageBytes);
  EXPECT_EQ(held, StageBytes(stages)) << "the mouse's DPI stages";
  EXPECT_EQ(StageBytes(page.GetDpiStages()), StageBytes(stages));
  for (std::size_t s = 0; s < kStageCount; ++s) EXPECT_EQ(Slider(page, static_cast<int>(s)).GetValue(), stages[s].dpiX);
  EXPECT_EQ(StageBytes(file.GetDpiStages()), StageBytes(stages)) << "the file's DPI stages";

  // Taken from the mouse into the page and the file (the direction aside:
  // the test checks it beside).
  std::vector<std::uint8_t> lightBytes(block.begin() + 1, block.begin() + 9);
  std::vector<std::uint8_t> otherBytes(kOtherLight, kOtherLight + 8);
  lightBytes.erase(lightBytes.begin() + 3);
  otherBytes.erase(otherBytes.begin() + 3);
  EXPECT_EQ(lightBytes, otherBytes);
  const std::vector<int> light = {3, 3, 3, 0, 0, 0, 0xFF};
  EXPECT_EQ(LightOf(page.GetLightSettings()), light);
  EXPECT_EQ(LightOf(file.GetLightInfo()), light);
  EXPECT_EQ(block[12], kOtherStage);
  EXPECT_TRUE(Selected(page, L"DPI_select_check_" + std::to_wstring(kOtherStage)));
  EXPECT_EQ(file.GetActiveStage(), kOtherStage);
}

TEST_P(MouseAttach, ThePageShowsWhatTheMouseHolds) {
  const Meet meet = GetParam();
  Rig rig(StartKind(meet, sim::Kind::Mouse, sim::Kind::MouseReceiver));
  rig.Attach();
  CMarluneMouseDevice& before = MouseOf(rig);
  ASSERT_TRUE(before.GetCommandChannel().IsOpen());
  // The user's light, polling rate and stage value, as the page's controls set them.
  rig.Bounded([&] {
    LightInfo l = before.GetLightSettings();
    l.mode = 2;
    l.red = 10;
    l.direction = 1;
    before.SetLightSettings(l);
    before.SaveProfileData();
    before.ApplyProfileLighting();
    rig.main().OnPollingRateSelected(kUserRate);
    Slider(before, kStage).SetValue(kUserDpi);
    rig.main().OnDpiSliderChanged(kStage);
    rig.RunCommands();
  });
  ASSERT_EQ(Block(rig.device())[11], kUserRate);

  const bool switched = meet == Meet::kToReceiver || meet == Meet::kToWired;
  const std::size_t from = switched ? 0 : rig.device().Log().size();
  std::shared_ptr<sim::SimDevice> holder = MeetAgain(rig, meet, sim::Kind::Mouse, sim::Kind::MouseReceiver, Differ);
  CMarluneMouseDevice& page = MouseOf(rig);
  ASSERT_TRUE(page.GetCommandChannel().IsOpen());

  // The user's profile goes to the mouse; one made afresh with the data
  // folder gone takes what the mouse holds, and nothing is written.
  const bool fresh = meet == Meet::kFreshFolder;
  std::vector<DpiStage> stages;
  std::uint8_t rate = 0;
  if (fresh) {
    mouse::ProfileBlock held{};
    const std::vector<std::uint8_t> block = Block(*holder);
    std::copy(block.begin(), block.end(), held.begin());
    stages = mouse::ReadBlockStages(held);
    rate = held[11];
    EXPECT_EQ(rate, kOtherRate);
    EXPECT_EQ(+stages[kStage].dpiX, kOtherDpi);
  } else {
    CMouseProfiledata want;
    want.LoadSection(page.GetProfilePath().GetData());
    stages = want.GetDpiStages();
    rate = static_cast<std::uint8_t>(want.GetSystemSettings().reportRate);
    EXPECT_EQ(rate, kUserRate);
    EXPECT_EQ(+stages[kStage].dpiX, kUserDpi);
  }
  ASSERT_EQ(stages.size(), kStageCount);
  ExpectAgreement(rig, *holder, rate, stages);
  // The light direction is the user's (the mouse's only in a profile made
  // afresh), on the page, in the file and on the mouse.
  const std::uint8_t direction = fresh ? kOtherLight[3] : 1;
  EXPECT_EQ(page.GetLightSettings().direction, direction) << "the page's direction";
  EXPECT_EQ(Block(*holder)[4], direction) << "the mouse's direction";
  {
    CMouseProfiledata file;
    file.LoadSection(page.GetProfilePath().GetData());
    EXPECT_EQ(file.GetLightInfo().direction, direction) << "the file's direction";
  }
  const std::vector<std::size_t> reads = Sent(*holder, zelproto::kCmdReadProfile, from);
  const std::vector<std::size_t> writes = Sent(*holder, zelproto::kCmdWriteProfile, from);
  ASSERT_FALSE(reads.empty());
  if (fresh) {
    EXPECT_EQ(writes, std::vector<std::size_t>{}) << "the attach wrote over the mouse";
    EXPECT_EQ(Sent(*holder, zelproto::kCmdWriteKeyTable, from), std::vector<std::size_t>{});
  } else {
    // The block went once the attach's reads were in.
    ASSERT_FALSE(writes.empty()) << "nothing went to the mouse";
    EXPECT_LT(reads.back(), writes.front()) << "the block went before the reads";
  }
  EXPECT_EQ(holder->Problems(), std::vector<std::string>{});

  // Met again while it holds what the page shows: nothing more is written.
  const std::size_t agreed = holder->Log().size();
  holder->Unplug();
  rig.Find();
  sim::PlugDevice(holder);
  rig.Find();
  EXPECT_EQ(Sent(*holder, zelproto::kCmdWriteProfile, agreed), std::vector<std::size_t>{});
  ExpectAgreement(rig, *holder, rate, stages);
  EXPECT_EQ(holder->Problems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Meets, MouseAttach, testing::ValuesIn(Meets()), MeetLabel);

}  // namespace
}  // namespace faults
