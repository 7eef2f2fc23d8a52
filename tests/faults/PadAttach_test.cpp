// After each way the program meets the mouse pad again, the pad holds the
// light its page shows, and the profile file keeps the user's (a profile
// made afresh takes the pad's, and nothing is written). The user sets
// a light through the page; then the pad is brought to hold another (set up
// elsewhere) or the one the page is about to show, and the program meets it.
// The headset keeps the same light record and is met the same way.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/BasicProfiledata.h"
#include "panels/LightControlUI.h"
#include "platform/shell/writer.h"
#include "platform/text.h"
#include "sim/SimFirmware.h"
#include "tests/faults/AttachMeet.h"

namespace faults {
namespace {

constexpr int kWriteRecord = 0x06;

// The pad's and the headset's modes carry their positions in their mode
// lists as device codes ("default_light.json"), so a record's byte 1 is the
// page's mode.
struct Light {
  int mode, brightness, speed, multiColor, red, green, blue;
  bool operator==(const Light&) const = default;
};

void PrintTo(const Light& l, std::ostream* os) {
  *os << "mode " << l.mode << " brightness " << l.brightness << " speed " << l.speed << " colourful " << l.multiColor
      << " rgb " << l.red << "," << l.green << "," << l.blue;
}

const Light kUsers{3, 2, 3, 0, 0, 0, 255};      // static, blue
const Light kElsewhere{2, 1, 4, 1, 0, 255, 0};  // breathing, green, set up elsewhere
const Light kDefaults{1, 4, 2, 1, 255, 0, 0};   // spectrum, red: "DefaultData/MousePad.Json", "HD.Json"

// Bytes of the record only the pad knows: the page leaves them as they are.
constexpr std::uint8_t kOwnByte4 = 1;
constexpr std::uint8_t kOwnTail = 0x5A;

Light Of(const LightInfo& l) { return {l.mode, l.brightness, l.speed, l.multiColor, l.red, l.green, l.blue}; }

// What the light panel shows.
Light Shown(CMarluneUSBDevice& page) {
  auto* panel = dynamic_cast<CLightControlUI*>(page.GetLightPanel());
  EXPECT_NE(panel, nullptr);
  if (!panel) return {};
  auto number = [](const DuiLib::CDuiString& text) { return std::stoi(platform::ToUtf8(text.GetData())); };
  return {panel->GetSelectedMode(),           panel->GetBrightness(),      panel->GetSpeed(),
          panel->IsColorfulChecked() ? 1 : 0, number(panel->GetRedText()), number(panel->GetGreenText()),
          number(panel->GetBlueText())};
}

// Profile 0's record, which the pad runs while profile 0 is active.
Light Held(sim::SimDevice& pad) {
  auto hold = pad.Lock();
  const std::vector<std::uint8_t>& m = pad.Firmware().ProfileMemory();
  return {m[1], m[2], 4 - m[3], m[5], m[6], m[7], m[8]};
}

void Hold(sim::SimFirmware& firmware, const Light& l) {
  std::vector<std::uint8_t>& m = firmware.ProfileMemory();
  const int bytes[] = {l.mode, l.brightness, 4 - l.speed, kOwnByte4, l.multiColor, l.red, l.green, l.blue};
  for (int i = 0; i < 8; ++i) m[1 + i] = static_cast<std::uint8_t>(bytes[i]);
  std::fill(m.begin() + 9, m.begin() + 21, kOwnTail);
}

Light InFile(CMarluneUSBDevice& page) {
  EXPECT_TRUE(platform::testing::WaitForWrites());
  CBasicProfiledata file;
  file.LoadSection(page.GetProfilePath().GetData());
  return Of(file.GetLightInfo());
}

int RecordWrites(sim::SimDevice& pad) {
  int n = 0;
  for (const sim::LogEntry& e : pad.Log())
    n += e.type == sim::LogEntry::kOut && e.bytes.size() > 3 && e.bytes[0] == 0x04 && e.bytes[3] == kWriteRecord;
  return n;
}

struct Case {
  sim::Kind kind;
  Meet meet;
  const char* meetName;
  bool elsewhere;  // the pad holds another light; else the one the page shows
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (sim::Kind kind : {sim::Kind::MousePad, sim::Kind::Headset}) {
    for (const MeetName& m : kMeets) {
      if (m.meet != Meet::kRestart && m.meet != Meet::kReplug && m.meet != Meet::kFreshFolder) continue;
      for (bool elsewhere : {true, false}) cases.push_back({kind, m.meet, m.name, elsewhere});
    }
  }
  return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::string(sim::KindName(info.param.kind)) + "_" + info.param.meetName +
         (info.param.elsewhere ? "_set_up_elsewhere" : "_holding_the_pages_light");
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << sim::KindName(c.kind) << " " << c.meetName << (c.elsewhere ? ", set up elsewhere" : "");
}

class PadAttach : public testing::TestWithParam<Case> {};

TEST_P(PadAttach, ThePadHoldsWhatThePageShowsAndTheFileKeepsTheUsersLight) {
  const Case& c = GetParam();
  Rig rig(c.kind);
  rig.Attach();
  {
    CMarluneUSBDevice& page = *rig.page();
    LightInfo l = page.GetLightSettings();
    l.mode = kUsers.mode;
    l.brightness = kUsers.brightness;
    l.speed = kUsers.speed;
    l.multiColor = kUsers.multiColor;
    l.red = kUsers.red;
    l.green = kUsers.green;
    l.blue = kUsers.blue;
    rig.Bounded([&] {
      ChooseLight(page, l);
      rig.RunCommands();
    });
  }
  ASSERT_EQ(Held(rig.device()), kUsers);

  // The user's light goes to a pad that holds another; a profile made afresh
  // (the data folder gone) takes the pad's.
  const bool fresh = c.meet == Meet::kFreshFolder;
  const Light held = c.elsewhere ? kElsewhere : fresh ? kDefaults : kUsers;
  const Light shows = fresh ? held : kUsers;
  rig.device().ClearLog();
  std::shared_ptr<sim::SimDevice> pad =
      MeetAgain(rig, c.meet, c.kind, c.kind, [&](sim::SimFirmware& f) { Hold(f, held); });
  CMarluneUSBDevice& page = *rig.page();
  ASSERT_TRUE(page.GetCommandChannel().IsOpen());

  EXPECT_EQ(Shown(page), shows) << "the page";
  EXPECT_EQ(Held(*pad), shows) << "the pad";
  EXPECT_EQ(InFile(page), shows) << "the profile file";
  // A pad that holds the page's light is written nothing; another gets it once.
  EXPECT_EQ(RecordWrites(*pad), c.elsewhere && !fresh ? 1 : 0);
  {
    auto hold = pad->Lock();
    const std::vector<std::uint8_t>& m = pad->Firmware().ProfileMemory();
    EXPECT_EQ(m[0], 0) << "the active profile";
    EXPECT_EQ(m[4], kOwnByte4) << "the pad's own byte";
    EXPECT_EQ(std::vector<std::uint8_t>(m.begin() + 9, m.begin() + 21), std::vector<std::uint8_t>(12, kOwnTail))
        << "the pad's own bytes";
  }
  EXPECT_FALSE(pad->SessionOpen());
  EXPECT_EQ(pad->Problems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Meetings, PadAttach, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace faults
