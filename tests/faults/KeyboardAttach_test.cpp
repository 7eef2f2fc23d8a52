// The keyboard met again after it came to hold other light and switches than
// the user set through the page: once the attach's writes are done the page
// shows what the keyboard holds, the profile keeps what the user set (the
// light the keyboard's slot 0 brings in excepted), and the keyboard stays in
// the slot it chose.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/KeyboardProfiledata.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "dui/UILabel.h"
#include "platform/msg/window.h"
#include "sim/SimBus.h"
#include "tests/faults/AttachMeet.h"

namespace faults {
namespace {

// What the page, the file and the keyboard's block can disagree on. The
// simulated keyboard's effect codes are the effects' numbers.
struct Values {
  int mode, brightness, speed, red, green, blue;
  int winLock, sixKey, wFlag, polling;
  bool operator==(const Values&) const = default;
};

void PrintTo(const Values& v, std::ostream* os) {
  *os << "effect " << v.mode << " brightness " << v.brightness << " speed " << v.speed << " colour " << v.red << ","
      << v.green << "," << v.blue << " win lock " << v.winLock << " 6-key " << v.sixKey << " W " << v.wFlag
      << " polling " << v.polling;
}

// The user's choices, and what the keyboard is brought to hold instead.
constexpr Values kUser{3, 9, 1, 0x12, 0x34, 0x56, 1, 1, 1, 2};
constexpr Values kOther{6, 13, 2, 0x00, 0xFF, 0x00, 0, 0, 0, 3};

Values WithLight(const Values& light, const Values& options) {
  Values v = options;
  v.mode = light.mode;
  v.brightness = light.brightness;
  v.speed = light.speed;
  v.red = light.red;
  v.green = light.green;
  v.blue = light.blue;
  return v;
}

Values Of(const LightInfo& l, const KeyboardSystemSettings& o) {
  return {l.mode, l.brightness, l.speed, l.red, l.green, l.blue, o.winFlag, o.key6Flag, o.wFlag, o.pollingRate};
}

kbd::LightBlock BlockOf(sim::SimDevice& device, int slot) {
  auto hold = device.Lock();
  const std::vector<std::uint8_t>& m = device.Firmware().ProfileMemory();
  kbd::LightBlock b{};
  std::copy_n(m.begin() + slot * kbd::kLightBlockStride, kbd::kLightBlockBytes, b.begin());
  return b;
}

Values Of(const kbd::LightBlock& b) {
  return {b[kbd::kBlockEffect], b[kbd::kBlockBrightness], 4 - b[kbd::kBlockSpeed], b[kbd::kBlockRed],
          b[kbd::kBlockGreen],  b[kbd::kBlockBlue],       b[kbd::kBlockWinFlag],   b[kbd::kBlockKey6Flag],
          b[kbd::kBlockWFlag],  b[kbd::kBlockPollingRate]};
}

void Hold(sim::SimFirmware& f, int slot, const Values& v) {
  std::uint8_t* b = f.ProfileMemory().data() + slot * kbd::kLightBlockStride;
  b[kbd::kBlockEffect] = static_cast<std::uint8_t>(v.mode);
  b[kbd::kBlockBrightness] = static_cast<std::uint8_t>(v.brightness);
  b[kbd::kBlockSpeed] = static_cast<std::uint8_t>(4 - v.speed);
  b[kbd::kBlockRed] = static_cast<std::uint8_t>(v.red);
  b[kbd::kBlockGreen] = static_cast<std::uint8_t>(v.green);
  b[kbd::kBlockBlue] = static_cast<std::uint8_t>(v.blue);
  b[kbd::kBlockWinFlag] = static_cast<std::uint8_t>(v.winLock);
  b[kbd::kBlockKey6Flag] = static_cast<std::uint8_t>(v.sixKey);
  b[kbd::kBlockWFlag] = static_cast<std::uint8_t>(v.wFlag);
  b[kbd::kBlockPollingRate] = static_cast<std::uint8_t>(v.polling);
}

std::vector<std::uint8_t> Memory(sim::SimDevice& device) {
  auto hold = device.Lock();
  return device.Firmware().ProfileMemory();
}

std::uint8_t ActiveSlot(sim::SimDevice& device) {
  auto hold = device.Lock();
  return device.Firmware().ActiveProfile();
}

CMarluneKeyboardDevice& Keyboard(Rig& rig) { return dynamic_cast<CMarluneKeyboardDevice&>(*rig.page()); }

// The light the page holds, and the switches and rate its controls show.
Values Shown(Rig& rig) {
  CMarluneKeyboardDevice& page = Keyboard(rig);
  KeyboardSystemSettings o{};
  o.winFlag = page.IsWinLockOption() ? 1 : 0;
  o.key6Flag = page.IsSixKeyOption() ? 1 : 0;
  o.wFlag = page.IsWFlagOption() ? 1 : 0;
  o.pollingRate = 0xFF;
  for (int i = 0; i < 4; ++i) {
    const std::wstring name = L"polling_rate_option_" + std::to_wstring(i);
    auto* option = dynamic_cast<DuiLib::COptionUI*>(page.GetManager()->FindSubControlByName(&page, name.c_str()));
    if (option && option->IsSelected()) o.pollingRate = static_cast<std::uint16_t>(i);
  }
  return Of(page.GetLightSettings(), o);
}

Values InFile(Rig& rig) {
  CKeyboardProfiledata file;
  file.LoadSection(rig.page()->GetProfilePath().GetData());
  return Of(file.GetLightInfo(), file.GetSystemSettings());
}

// As the light panel's and the system tab's handlers make the changes;
// inside Bounded.
void Change(Rig& rig, const Values& v) {
  CMarluneKeyboardDevice& page = Keyboard(rig);
  {
    LightInfo light = page.GetLightSettings();
    light.mode = static_cast<std::uint8_t>(v.mode);
    light.brightness = static_cast<std::uint8_t>(v.brightness);
    light.speed = static_cast<std::uint8_t>(v.speed);
    light.red = static_cast<std::uint8_t>(v.red);
    light.green = static_cast<std::uint8_t>(v.green);
    light.blue = static_cast<std::uint8_t>(v.blue);
    ChooseLight(page, light);
    page.SetWinLockOption(v.winLock != 0);
    rig.main().OnWinLockChanged();
    page.SetSixKeyOption(v.sixKey != 0);
    rig.main().OnSixKeyChanged();
    page.SetWFlagOption(v.wFlag != 0);
    rig.main().OnWFlagChanged();
    rig.main().OnPollingRateSelected(v.polling);
  }
}

void Choose(Rig& rig, const Values& v) {
  rig.Bounded([&] {
    Change(rig, v);
    rig.RunCommands();
  });
}

class KeyboardAttach : public testing::TestWithParam<MeetName> {};

TEST_P(KeyboardAttach, ThePageShowsWhatTheKeyboardHoldsAndTheProfileKeepsTheUsers) {
  const Meet meet = GetParam().meet;
  Rig rig(StartKind(meet, sim::Kind::Keyboard, sim::Kind::KeyboardReceiver));
  rig.Attach();
  Choose(rig, kUser);
  ASSERT_EQ(Of(BlockOf(rig.device(), 0)), kUser);
  ASSERT_EQ(InFile(rig), kUser);

  // The slot row's keyboard chooses slot 2, which holds other values.
  const int slot = meet == Meet::kSlotThenRestart ? 2 : 0;
  std::shared_ptr<sim::SimDevice> device = MeetAgain(rig, meet, sim::Kind::Keyboard, sim::Kind::KeyboardReceiver,
                                                     [slot](sim::SimFirmware& f) { Hold(f, slot, kOther); });
  ASSERT_TRUE(rig.page()->GetCommandChannel().IsOpen());

  // Slot 0's light is the profile's, taken from the keyboard; the switches
  // too, unless the keyboard is met through the other transport or in
  // another slot: then it gets the user's. The polling rate is never read.
  // A profile made afresh (the data folder gone) takes slot 0 whole, its
  // polling rate too, and nothing is written.
  const bool usersSwitches = meet == Meet::kToReceiver || meet == Meet::kToWired || meet == Meet::kSlotThenRestart;
  Values options = usersSwitches ? kUser : kOther;
  options.polling = meet == Meet::kFreshFolder ? kOther.polling : kUser.polling;
  const Values shown = WithLight(kOther, options);
  EXPECT_EQ(Shown(rig), shown) << "the page";
  EXPECT_EQ(Of(BlockOf(*device, slot)), shown) << "the keyboard";
  EXPECT_EQ(InFile(rig), WithLight(slot == 0 ? kOther : kUser, options)) << "the profile file";
  EXPECT_EQ(ActiveSlot(*device), slot) << "the keyboard left its slot";
  if (slot != 0) {
    EXPECT_EQ(Of(BlockOf(*device, 0)), kUser) << "slot 0 of the keyboard";
  }
  EXPECT_EQ(device->Problems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Meetings, KeyboardAttach, testing::ValuesIn(kMeets),
                         [](const testing::TestParamInfo<MeetName>& info) { return std::string(info.param.name); });

// A slot the keyboard chose, with or without a restart after it: the page
// shows it, a change goes there and leaves the keyboard in it, slot 0 and
// the profile's light stay the user's; back in slot 0 the page shows those.
TEST(KeyboardSlot, AChangeGoesToTheSlotTheKeyboardIsIn) {
  for (bool restart : {false, true}) {
    SCOPED_TRACE(restart ? "after a restart" : "without a restart");
    Rig rig(sim::Kind::Keyboard);
    rig.Attach();
    Choose(rig, kUser);
    {
      auto hold = rig.device().Lock();
      Hold(rig.device().Firmware(), 2, kOther);
    }
    const std::vector<std::uint8_t> before = Memory(rig.device());
    rig.device().SendEvent(0x1002);
    rig.Settle(kSettleMs);
    if (restart) {
      rig.End();
      rig.Start();
      rig.Find();
    }
    EXPECT_EQ(Shown(rig), WithLight(kOther, kUser)) << "the page";

    Values changed = WithLight(kOther, kUser);
    changed.brightness = 4;
    changed.winLock = 0;
    Choose(rig, changed);
    EXPECT_EQ(Of(BlockOf(rig.device(), 2)), changed) << "slot 2 of the keyboard";
    // Byte 0 of slot 2's block is slot 1's last: only slot 2's own bytes
    // moved, and the byte of the active slot stayed.
    std::vector<std::uint8_t> outside = Memory(rig.device());
    const auto own = outside.begin() + 2 * kbd::kLightBlockStride + 1;
    std::copy_n(before.begin() + (own - outside.begin()), kbd::kLightBlockBytes - 1, own);
    std::copy_n(before.begin(), 1, outside.begin());
    EXPECT_EQ(ActiveSlot(rig.device()), 2) << "the keyboard left its slot";
    EXPECT_TRUE(outside == before) << "the change wrote outside slot 2";
    EXPECT_EQ(InFile(rig), WithLight(kUser, changed)) << "the profile file";

    rig.device().SendEvent(0x1000);
    rig.Settle(kSettleMs);
    EXPECT_EQ(Shown(rig), WithLight(kUser, changed)) << "the page back in slot 0";
    EXPECT_EQ(Of(BlockOf(rig.device(), 0)), WithLight(kUser, changed)) << "slot 0 of the keyboard";
    EXPECT_EQ(rig.device().Problems(), std::vector<std::string>{});
  }
}

// Writes of slot 0's block (their first chunk) since the log's entry from.
int BlockWrites(sim::SimDevice& device, std::size_t from) {
  int n = 0;
  const std::vector<sim::LogEntry> log = device.Log();
  for (std::size_t i = from; i < log.size(); ++i) {
    const std::vector<std::uint8_t>& b = log[i].bytes;
    n += log[i].type == sim::LogEntry::kOut && b.size() == 64 && b[0] == 4 && b[3] == 0x06 && b[5] == 0 && b[6] == 0;
  }
  return n;
}

// The keyboard says it changed by itself; until the page has read its block
// again and written what that leads to.
void Reload(Rig& rig) {
  const std::size_t from = rig.device().Log().size();
  auto reads = [&] {
    int n = 0;
    const std::vector<sim::LogEntry> log = rig.device().Log();
    for (std::size_t i = from; i < log.size(); ++i)
      n += log[i].type == sim::LogEntry::kOut && log[i].bytes.size() > 3 && log[i].bytes[3] == 0x05;
    return n;
  };
  rig.device().SendEvent(0x401);
  rig.Bounded([&] {
    while (reads() < 2 || !rig.page()->AreCommandsSettled()) platform::msg::DispatchPending();
  });
}

// With the keyboard holding what the page shows, the profile file read
// again and a reload of the keyboard write no block; a reload that finds
// another polling rate, which no read gives the page, writes the page's.
TEST(KeyboardBlock, GoesOnlyWhereTheKeyboardHoldsOtherwise) {
  Rig rig(sim::Kind::Keyboard);
  rig.Attach();
  Choose(rig, kUser);
  const std::size_t from = rig.device().Log().size();
  rig.Bounded([&] {
    rig.main().ApplySelectedProfile();
    rig.RunCommands();
  });
  EXPECT_EQ(BlockWrites(rig.device(), from), 0) << "the profile read again";
  Reload(rig);
  EXPECT_EQ(BlockWrites(rig.device(), from), 0) << "a reload";
  {
    auto hold = rig.device().Lock();
    rig.device().Firmware().ProfileMemory()[kbd::kBlockPollingRate] = 0;
  }
  Reload(rig);
  EXPECT_EQ(BlockWrites(rig.device(), from), 1) << "a reload that finds another polling rate";
  EXPECT_EQ(Of(BlockOf(rig.device(), 0)), kUser);
  EXPECT_EQ(rig.device().Problems(), std::vector<std::string>{});
}

// The command of each request the keyboard took since the log's entry from.
// The custom effect with key A painted, as the user makes it; what the
// keyboard then holds of its colours.
std::vector<std::uint8_t> PaintOneKey(Rig& rig, CMarluneKeyboardDevice& page) {
  LightInfo custom = page.GetLightSettings();
  custom.mode = 20;
  custom.red = 0x12;
  custom.green = 0xC0;
  custom.blue = 0x34;
  rig.Bounded([&] {
    ChooseLight(page, custom);
    page.SetCustomLightSlot(0);
    page.SetCustomKeyColor(64);
    rig.RunCommands();
  });
  auto hold = rig.device().Lock();
  return rig.device().Firmware().ColorPages();
}

std::vector<std::uint8_t> Commands(sim::SimDevice& device, std::size_t from) {
  std::vector<std::uint8_t> commands;
  const std::vector<sim::LogEntry> log = device.Log();
  for (std::size_t i = from; i < log.size(); ++i) {
    const std::vector<std::uint8_t>& b = log[i].bytes;
    if (log[i].type == sim::LogEntry::kOut && b.size() == 64 && b[0] == 4) commands.push_back(b[3]);
  }
  return commands;
}

// Found in use: a keyboard replug wrote the whole key colour table right
// after the open, before the greeting and any read (on a keyboard changed
// elsewhere it would go over its colours unread); and a data folder made
// afresh while the keyboard held a remapped key wrote the table at the
// start, the LEDs of keys the page could not place going black.
TEST(KeyboardColours, NoColourTableGoesBeforeTheReadsNorWhereTheKeyboardHoldsIt) {
  for (const Meet meet : {Meet::kReplug, Meet::kFreshFolder}) {
    SCOPED_TRACE(meet == Meet::kReplug ? "replug" : "fresh folder");
    Rig rig(sim::Kind::Keyboard);
    rig.Attach();
    CMarluneKeyboardDevice& page = dynamic_cast<CMarluneKeyboardDevice&>(*rig.page());
    const std::vector<std::uint8_t> colours = PaintOneKey(rig, page);
    const std::size_t from = rig.device().Log().size();
    std::shared_ptr<sim::SimDevice> device =
        MeetAgain(rig, meet, sim::Kind::Keyboard, sim::Kind::KeyboardReceiver, [&](sim::SimFirmware& f) {
          // A and S remapped to the left button: no layout of a fresh folder places them.
          if (meet != Meet::kFreshFolder) return;
          for (int h : {64, 65}) {
            f.KeyTable()[3 * h] = kKeyTypeMouseButton;
            f.KeyTable()[3 * h + 1] = 0x01;
            f.KeyTable()[3 * h + 2] = 0x00;
          }
        });
    rig.Settle(2 * static_cast<int>(CMarluneUSBDevice::kAttachRetryMs));
    const std::vector<std::uint8_t> sent = Commands(*device, from);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), zelproto::kCmdWritePaged), 0)
        << "a colour table went where the keyboard holds it";
    const auto write = std::find(sent.begin(), sent.end(), zelproto::kCmdWritePaged);
    EXPECT_TRUE(write == sent.end() || std::find(sent.begin(), write, zelproto::kCmdDeviceInfo) != write)
        << "a colour table went before the reads";
    {
      auto hold = device->Lock();
      EXPECT_EQ(device->Firmware().ColorPages(), colours) << "the keyboard's colours changed";
    }
    EXPECT_FALSE(device->SessionOpen());
    EXPECT_EQ(device->Problems(), std::vector<std::string>{});
  }
}

// A change the keyboard did not take while it stayed plugged in (it
// refused it, or through the receiver it answered the write only in part)
// stands over what the next attach reads of the keyboard until it takes
// it: keyboard, page and file end with the user's change, not the light
// the keyboard held before.
// Found in use: the keyboard gone into slot 1 by itself and back into slot
// 0 had the whole colour table written again, byte-equal to what it held:
// its own slot change forgot what the page had read of its colours.
TEST(KeyboardColours, NoneGoesAtTheKeyboardsOwnSlotChangesWhereItHoldsThem) {
  Rig rig(sim::Kind::Keyboard);
  rig.Attach();
  CMarluneKeyboardDevice& page = dynamic_cast<CMarluneKeyboardDevice&>(*rig.page());
  const std::vector<std::uint8_t> colours = PaintOneKey(rig, page);
  const std::size_t from = rig.device().Log().size();
  for (const std::uint16_t slot : {0x1001, 0x1000}) {
    SCOPED_TRACE(slot);
    const std::size_t at = rig.device().Log().size();
    rig.device().SendEvent(slot);
    // Until the page has read the slot's block and written what that leads to.
    rig.Bounded([&] {
      auto reads = [&] {
        const std::vector<std::uint8_t> sent = Commands(rig.device(), at);
        return std::count(sent.begin(), sent.end(), zelproto::kCmdReadProfile);
      };
      while (reads() < 1 || !rig.page()->AreCommandsSettled()) platform::msg::DispatchPending();
    });
  }
  const std::vector<std::uint8_t> sent = Commands(rig.device(), from);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), zelproto::kCmdWritePaged), 0)
      << "a colour table went where the keyboard holds it";
  EXPECT_EQ(page.GetLightSettings().mode, 20) << "the page back in slot 0";
  {
    auto hold = rig.device().Lock();
    EXPECT_EQ(rig.device().Firmware().ColorPages(), colours) << "the keyboard's colours changed";
  }
  EXPECT_FALSE(rig.device().SessionOpen());
  EXPECT_EQ(rig.device().Problems(), std::vector<std::string>{});
}

TEST(KeyboardUntakenChange, StandsOverWhatTheNextAttachReads) {
  enum class Way { kRefusedThenSwitch, kStalledThenSwitchPartlyAnswered, kRefusedThenReplug };
  struct Row {
    const char* name;
    Way way;
  };
  const Row rows[] = {
      {"refused on the cable, then the cable pulled", Way::kRefusedThenSwitch},
      {"stalled on the cable, then the cable pulled and the receiver's first writes answered in part",
       Way::kStalledThenSwitchPartlyAnswered},
      {"refused, then unplugged and plugged in again", Way::kRefusedThenReplug},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Rig rig(sim::Kind::Keyboard);
    rig.Attach();
    Choose(rig, kOther);
    std::shared_ptr<sim::SimDevice> holder = rig.device_ptr();
    const bool switches = row.way != Way::kRefusedThenReplug;
    if (switches) {
      holder = sim::PlugDevice(sim::Kind::KeyboardReceiver);
      {
        auto hold = holder->Lock();
        Hold(holder->Firmware(), 0, kOther);
      }
      rig.Find();
    }
    sim::Fault fault;
    fault.command = 0x06;
    if (row.way == Way::kStalledThenSwitchPartlyAnswered) {
      rig.device().SetStalled(true);
      // Each run of the write through the receiver loses its block, past its
      // session's begin.
      fault.type = sim::Fault::kWriteFail;
      fault.times = 3;
      holder->AddFault(fault);
      rig.Bounded([&] {
        Change(rig, kUser);
        while (rig.page()->IsDeviceAnswering()) platform::msg::DispatchPending();
        // Past the exchange that met the silence, into the pause before the
        // write runs again.
        const std::int64_t until = rig.clock().NowMicros() + 1500 * 1000;
        while (rig.clock().NowMicros() < until) platform::msg::DispatchPending();
      });
    } else {
      fault.type = sim::Fault::kStatus;
      rig.device().AddFault(fault);
      Choose(rig, kUser);
      ASSERT_FALSE(rig.page()->AreChangesTaken());
    }
    rig.device().Unplug();
    if (row.way == Way::kStalledThenSwitchPartlyAnswered) {
      // The scan finds the cable gone while the write waits out the
      // silence: the switch takes the write on to the receiver.
      rig.HoldTime(true);
      rig.Bounded([&] {
        rig.main().RunDeviceScanPass();
        platform::msg::DispatchPending();
      });
      rig.HoldTime(false);
    }
    rig.Find();
    if (!switches) {
      rig.device().ClearFaults();
      rig.Attach();
    }
    rig.Settle(2 * static_cast<int>(CMarluneUSBDevice::kAttachRetryMs) + kSettleMs);

    EXPECT_EQ(Of(BlockOf(*holder, 0)), kUser) << "the keyboard";
    EXPECT_EQ(Shown(rig), kUser) << "the page";
    EXPECT_EQ(InFile(rig), kUser) << "the profile file";
    EXPECT_TRUE(rig.page()->AreChangesTaken()) << "the tab says a change was not applied";
    EXPECT_FALSE(holder->SessionOpen());
    EXPECT_EQ(holder->Problems(), std::vector<std::string>{});
  }
}

// A light change made while a read of the block is under way (here a
// reload the keyboard asked for) is handed over after the read and reaches
// the keyboard after it: the read does not take the page and the file back
// to what the keyboard held, nor does the write the read leads to.
TEST(KeyboardUntakenChange, AChangeMadeDuringAReadStandsOverIt) {
  Rig rig(sim::Kind::Keyboard);
  rig.Attach();
  Choose(rig, kOther);
  rig.DuringHeldRead(0x401, 0x05, [&] { Change(rig, kUser); });
  rig.Settle(kSettleMs);

  EXPECT_EQ(Of(BlockOf(rig.device(), 0)), kUser) << "the keyboard";
  EXPECT_EQ(Shown(rig), kUser) << "the page";
  EXPECT_EQ(InFile(rig), kUser) << "the profile file";
  EXPECT_TRUE(rig.page()->AreChangesTaken());
  EXPECT_EQ(rig.device().Problems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace faults
