// The macro image and the mouse's recoil image at each way the program meets
// a device again. Neither can be read back: what the device was last given
// whole is kept in the configuration folder, and an attach writes an image
// only where the page's differs from it (a profile the user already had),
// where the record is missing or damaged, or where the key table read shows
// the device was set up elsewhere. A profile made at this start writes none.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/page/MacroImage.h"
#include "platform/shell/folders.h"
#include "tests/faults/AttachMeet.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kMacroWrite = zelproto::kCmdMacroData;
constexpr std::uint8_t kRecoilWrite = zelproto::kCmdShootData;

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Two macros, the second's delays as given.
void WriteMacros(const std::string& folder, int delay) {
  WriteText(folder + "/macro.config",
            R"({"MacroInfo": [{"Guid": "m0", "MacroName": "One"}, {"Guid": "m1", "MacroName": "Two"}]})");
  WriteText(folder + "/m0.mac", R"({"Events": [{"Action": "down", "Button": 4, "Delay": 10, "Type": 10}]})");
  WriteText(folder + "/m1.mac", R"({"Events": [{"Action": "down", "Button": 5, "Delay": )" + std::to_string(delay) +
                                    R"(, "Type": 10}, {"Action": "up", "Button": 5, "Delay": 0, "Type": 10}]})");
}

void WriteRecoil(const std::string& folder, int delay) {
  const std::string events = R"({"Events": [{"Action": "down", "Button": 1, "Delay": )" + std::to_string(delay) +
                             R"(, "Type": 1}, {"Action": "up", "Button": 1, "Delay": 0, "Type": 1}]})";
  for (int g = 0; g < 4; ++g) WriteText(folder + "/ShootData_" + std::to_string(g) + ".Shoot", events);
}

std::string UserFolder(CMarluneUSBDevice& page) { return platform::NativePath(page.GetUserDataFolder().GetData()); }

std::string RecordPath(Rig& rig) {
  return rig.DataFolder() + "/config/ZELMORA/" + platform::NativePath(rig.page()->GetDeviceFolderName().GetData()) +
         ".images.json";
}

// Writes of a command (their first chunk) since the log's entry from.
int Writes(sim::SimDevice& device, std::uint8_t command, std::size_t from) {
  int n = 0;
  const std::vector<sim::LogEntry> log = device.Log();
  for (std::size_t i = from; i < log.size(); ++i) {
    const std::vector<std::uint8_t>& b = log[i].bytes;
    n += log[i].type == sim::LogEntry::kOut && b.size() == 64 && b[0] == 4 && b[3] == command && b[5] == 0 && b[6] == 0;
  }
  return n;
}

std::vector<std::uint8_t> Held(sim::SimDevice& device, std::vector<std::uint8_t>& (sim::SimFirmware::*memory)(),
                               std::size_t size) {
  auto hold = device.Lock();
  const std::vector<std::uint8_t>& m = (device.Firmware().*memory)();
  return {m.begin(), m.begin() + static_cast<std::ptrdiff_t>(std::min(size, m.size()))};
}

std::vector<std::uint8_t> PageMacros(CMarluneUSBDevice& page) {
  return macro::ImageToSend(page.GetUserDataFolder().GetData(), page.GetMacroList(), 0x10000);
}

enum class Way {
  kMeet,              // one of the ways to meet the device, nothing changed here
  kEditedAway,        // the macro edited while the device was away, then a restart
  kRecoilEditedAway,  // the recoil patterns so
  kOlderFolder,       // the data folder put back from a copy older than the last macro write
  kSetUpElsewhere,    // another program changed the device's key table, then a restart
  kDamagedRecord,     // the record damaged while the program was off
  kRefused,           // edited away; the device refuses the first write after the restart
  kFreshThenReplug,   // the data folder gone, then the device replugged
};

struct Case {
  const KeyKind* kind;
  Way way;
  Meet meet;
  const char* name;
  int macros;  // macro image writes the meeting makes
  int recoil;  // recoil image writes (the mouse's)
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const KeyKind& k : kKeyKinds) {
    const bool mouse = k.wired == sim::Kind::Mouse;
    const int once = mouse ? 1 : 0;
    for (const MeetName& m : kMeets)
      if (m.meet != Meet::kSlotThenRestart) cases.push_back({&k, Way::kMeet, m.meet, m.name, 0, 0});
    cases.push_back({&k, Way::kEditedAway, Meet::kRestart, "edited_away_then_restarted", 1, 0});
    if (mouse) cases.push_back({&k, Way::kRecoilEditedAway, Meet::kRestart, "recoil_edited_away_then_restarted", 0, 1});
    cases.push_back({&k, Way::kOlderFolder, Meet::kRestart, "an_older_data_folder_put_back", 1, 0});
    cases.push_back({&k, Way::kSetUpElsewhere, Meet::kRestart, "key_table_changed_elsewhere", 1, once});
    cases.push_back({&k, Way::kDamagedRecord, Meet::kRestart, "the_record_damaged", 1, once});
    cases.push_back({&k, Way::kRefused, Meet::kRestart, "refused_then_tried_again", 2, 0});
    cases.push_back({&k, Way::kFreshThenReplug, Meet::kFreshFolder, "data_folder_gone_then_replugged", 0, 0});
  }
  return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.kind->name << " " << c.name; }

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::string(info.param.kind->name) + "_" + info.param.name;
}

class AttachImages : public testing::TestWithParam<Case> {};

TEST_P(AttachImages, AnImageIsWrittenOnlyWhereTheDeviceWasLastGivenAnother) {
  const Case& c = GetParam();
  const KeyKind& kind = *c.kind;
  const bool mouse = kind.wired == sim::Kind::Mouse;
  Rig rig(StartKind(c.meet, kind.wired, kind.receiver));
  WriteMacros(UserFolder(*rig.page()), 10);
  if (mouse) WriteRecoil(UserFolder(*rig.page()), 20);
  rig.Attach();
  std::size_t from = rig.device().Log().size();
  // The key plays macro two, saved to the device as the key panel does.
  rig.main().SelectFeatureTab(kFeatureKeys);
  rig.main().OnDeviceKeyClick(kind.key);
  {
    CMarluneUSBDevice& page = *rig.page();
    auto* m = dynamic_cast<CMarluneMouseDevice*>(&page);
    auto* k = dynamic_cast<CMarluneKeyboardDevice*>(&page);
    KeyAssignPair pair = (m ? m->GetKeyAssignments() : k->GetKeyTable()).at(static_cast<std::size_t>(kind.key));
    pair.assignment.type = kKeyTypeMacro;
    pair.assignment.code1 = 1;
    pair.assignment.code2 = 0;
    if (m) m->SetSelectedKeyAssignment(pair);
    else k->SetSelectedKeyAssignment(pair);
  }
  rig.Bounded([&] {
    rig.main().SaveKeysToDevice();
    rig.RunCommands();
  });
  ASSERT_EQ(Writes(rig.device(), kMacroWrite, from), 1) << "the key's macro did not go with it";
  ASSERT_FALSE(PageMacros(*rig.page()).empty());
  ASSERT_EQ(Held(rig.device(), &sim::SimFirmware::MacroMemory, PageMacros(*rig.page()).size()),
            PageMacros(*rig.page()));
  const std::string folder = UserFolder(*rig.page());

  std::shared_ptr<sim::SimDevice> device = rig.device_ptr();
  const bool switched = c.meet == Meet::kToReceiver || c.meet == Meet::kToWired;
  from = switched ? 0 : device->Log().size();
  auto restart = [&](const std::function<void()>& meanwhile) {
    rig.End();
    if (meanwhile) meanwhile();
    rig.Start();
    rig.Find();
  };
  switch (c.way) {
    case Way::kMeet: {
      // A switch meets the same device through its other link: it holds what this one does.
      std::vector<std::uint8_t> keys, macros, recoil;
      {
        auto hold = device->Lock();
        keys = device->Firmware().KeyTable();
        macros = device->Firmware().MacroMemory();
        recoil = device->Firmware().ShootMemory();
      }
      device = MeetAgain(rig, c.meet, kind.wired, kind.receiver, [&](sim::SimFirmware& f) {
        f.KeyTable() = keys;
        f.MacroMemory() = macros;
        f.ShootMemory() = recoil;
      });
      break;
    }
    case Way::kEditedAway:
    case Way::kRefused:
    case Way::kRecoilEditedAway:
      device->Unplug();
      rig.Find();
      rig.Bounded([&] {
        if (c.way == Way::kRecoilEditedAway) {
          WriteRecoil(folder, 80);
          dynamic_cast<CMarluneMouseDevice&>(*rig.page()).SendShootData();
        } else {
          WriteMacros(folder, 80);
          rig.page()->SendMacros(rig.page()->GetMacroList());
        }
        rig.RunCommands();
      });
      rig.End();
      if (c.way == Way::kRefused) {
        sim::Fault refuse;
        refuse.type = sim::Fault::kStatus;
        refuse.status = 0xFF;
        refuse.command = kMacroWrite;
        refuse.times = 1;
        device->AddFault(refuse);
      }
      rig.Start();
      from = device->Log().size();
      rig.Attach();
      if (c.way == Way::kRefused) rig.Settle(2 * static_cast<int>(CMarluneUSBDevice::kAttachRetryMs) + kSettleMs);
      break;
    case Way::kOlderFolder: {
      // The copy holds the macro as the device got it; the device then gets another.
      const std::string data = rig.DataFolder() + "/data", copy = rig.DataFolder() + "/older";
      rig.End();
      fs::copy(data, copy, fs::copy_options::recursive);
      rig.Start();
      rig.Find();
      WriteMacros(folder, 80);
      rig.Bounded([&] {
        rig.page()->SendMacros(rig.page()->GetMacroList());
        rig.RunCommands();
      });
      from = device->Log().size();
      restart([&] {
        fs::remove_all(data);
        fs::rename(copy, data);
      });
      break;
    }
    case Way::kFreshThenReplug:
      // The profile made then took the device: its images stay after the attach too.
      device = MeetAgain(rig, Meet::kFreshFolder, kind.wired, kind.receiver, [](sim::SimFirmware&) {});
      device->Unplug();
      rig.Find();
      rig.Attach();
      break;
    case Way::kSetUpElsewhere:
      restart([&] {
        auto hold = device->Lock();
        device->Firmware().KeyTable().at(3 * static_cast<std::size_t>(kind.key) + 1) ^= 0x01;
      });
      break;
    case Way::kDamagedRecord: {
      const std::string record = RecordPath(rig);
      ASSERT_TRUE(fs::exists(record));
      restart([&] { WriteText(record, "{\"keys\": 12, \"macros\": \"zz\""); });
      break;
    }
  }

  CMarluneUSBDevice& page = *rig.page();
  ASSERT_TRUE(page.GetCommandChannel().IsOpen());
  EXPECT_EQ(Writes(*device, kMacroWrite, from), c.macros) << "macro image writes";
  EXPECT_EQ(Writes(*device, kRecoilWrite, from), c.recoil) << "recoil image writes";
  // Where the device got the page's images, it holds them; a profile made
  // at this start left the device's own.
  if (c.meet != Meet::kFreshFolder) {
    const std::vector<std::uint8_t> macros = PageMacros(page);
    EXPECT_EQ(Held(*device, &sim::SimFirmware::MacroMemory, macros.size()), macros) << "the device's macros";
  }
  if (mouse && c.recoil) {
    const std::vector<std::uint8_t> recoil = dynamic_cast<CMarluneMouseDevice&>(page).BuildShootImage();
    EXPECT_EQ(Held(*device, &sim::SimFirmware::ShootMemory, recoil.size()), recoil) << "the device's recoil patterns";
  }
  EXPECT_TRUE(page.AreChangesTaken());
  EXPECT_FALSE(device->SessionOpen());
  EXPECT_EQ(device->Problems(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Meetings, AttachImages, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace faults
