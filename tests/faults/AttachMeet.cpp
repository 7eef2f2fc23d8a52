/*
 * Takes a rig that has attached a device through one chosen way of losing that device and meeting
 * it again. MeetAgain drives this: it ends the program, unplugs the device or plugs in another,
 * brings the device to other values through the caller's callbacks, and has the rig find it. The
 * file meetings also alter the data folder between the rig's End and Start, while nothing is
 * attached. An older folder can only be put back if KeepFolder ran earlier on the same rig, since
 * both use the "older" folder beside "data".
 */
#include "tests/faults/AttachMeet.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/shell/folders.h"
#include "sim/SimBus.h"

namespace faults {

// AllCases picks from these by the meetings a row lists. The names end up in the parameterised
// test names, so they must stay unique and hold only letters, digits and underscores.
const MeetName kMeets[6] = {
    {Meet::kRestart, "the_program_restarted"},
    {Meet::kReplug, "replugged"},
    {Meet::kToReceiver, "switched_to_the_receiver"},
    {Meet::kToWired, "switched_to_the_cable"},
    {Meet::kFreshFolder, "restarted_with_the_data_folder_gone"},
    {Meet::kSlotThenRestart, "a_slot_switched_on_the_device_then_a_restart"},
};

// Every row with fileMeets set runs all of these, so a new entry adds a case to each such row and
// needs its own branch in MeetAgain.
const MeetName kFileMeets[4] = {
    {Meet::kProfileDeleted, "the_profile_deleted_while_off"},
    {Meet::kProfileDamaged, "the_profile_damaged_while_off"},
    {Meet::kOlderFolder, "an_older_data_folder_put_back"},
    {Meet::kChosenElsewhere, "another_program_chose_the_profile"},
};

bool MakesProfile(Meet meet) {
  return meet == Meet::kFreshFolder || meet == Meet::kProfileDeleted || meet == Meet::kProfileDamaged;
}

namespace {

namespace fs = std::filesystem;

fs::path Data(Rig& rig) { return fs::path(rig.DataFolder()) / "data"; }
fs::path Older(Rig& rig) { return fs::path(rig.DataFolder()) / "older"; }

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A failed ASSERT_TRUE leaves only this function; the caller carries on with the failure recorded.
void Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// Another program copies the profile as a new one and chooses it in the
// list; the profile it was copied from holds the defaults again, so the
// page shows the user's values only if it took the chosen one.
void ChooseCopyElsewhere(const fs::path& profile, const fs::path& defaults) {
  const fs::path folder = profile.parent_path();
  const std::string id = profile.stem().string(), copy = "2031_01_01_00_00_00_001";
  std::string text = Text(profile);
  // The search resumes behind the inserted id, so replaced text is never scanned again.
  for (std::size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + copy.size()))
    text.replace(at, id.size(), copy);
  Write(folder / (copy + ".Json"), text);
  Json::Value doc;
  std::istringstream in(Text(defaults));
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &doc, nullptr)) << defaults;
  // The defaults take the old file's id, so the file's name and its profileUUID still agree.
  doc["profilename"] = "Profile1";
  doc["profileUUID"] = id;
  Write(profile, Json::writeString(Json::StreamWriterBuilder(), doc));

  const fs::path listPath = folder / "ProfileList.ini";
  Json::Value list;
  std::istringstream listText(Text(listPath));
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), listText, &list, nullptr)) << listPath;
  Json::Value entry(Json::objectValue);
  entry["profilename"] = "Copied";
  entry["profileUUID"] = copy;
  entry["profileislink"] = 0;
  entry["profilelinkmame"] = "";
  list["profilelist"].append(entry);
  // The index counts from zero and is taken after the append: a list of one entry grows to two and
  // selects 1.
  list["profileselect"] = static_cast<int>(list["profilelist"].size()) - 1;
  Write(listPath, Json::writeString(Json::StreamWriterBuilder(), list));
}

}  // namespace

void KeepFolder(Rig& rig) {
  std::error_code error;
  // A copy left from an earlier call would make fs::copy fail on files that already exist. A
  // missing folder is no error here.
  fs::remove_all(Older(rig), error);
  fs::copy(Data(rig), Older(rig), fs::copy_options::recursive, error);
  ASSERT_FALSE(error) << error.message();
}

sim::Kind StartKind(Meet meet, sim::Kind wired, sim::Kind receiver) {
  return meet == Meet::kToWired ? receiver : wired;
}

std::shared_ptr<sim::SimDevice> MeetAgain(Rig& rig, Meet meet, sim::Kind wired, sim::Kind receiver,
                                          const std::function<void(sim::SimFirmware&)>& differ,
                                          const std::function<void(sim::SimDevice&)>& watch) {
  // The lock ends with the lambda, so the device is free again before the rig goes on.
  auto change = [&](sim::SimDevice& device) {
    if (watch) watch(device);
    auto hold = device.Lock();
    differ(device.Firmware());
  };
  std::shared_ptr<sim::SimDevice> holder = rig.device_ptr();
  switch (meet) {
    case Meet::kRestart:
    case Meet::kFreshFolder:
      rig.End();
      change(*holder);
      if (meet == Meet::kFreshFolder) std::filesystem::remove_all(rig.DataFolder() + "/data");
      rig.Start();
      rig.Find();
      break;
    case Meet::kReplug:
      holder->Unplug();
      rig.Find();
      change(*holder);
      rig.Attach();
      break;
    case Meet::kToReceiver:
      // The cable's device stays in reach until it is pulled: then the page
      // goes over to the receiver.
      holder = sim::PlugDevice(receiver);
      change(*holder);
      rig.Find();
      // The rig's own device is still the cable's; holder already points to the receiver.
      rig.device().Unplug();
      rig.Find();
      break;
    case Meet::kToWired:
      // A cable plugged in while the receiver serves the device takes over.
      holder = sim::PlugDevice(wired);
      change(*holder);
      rig.Find();
      break;
    case Meet::kProfileDeleted:
    case Meet::kProfileDamaged:
    case Meet::kOlderFolder:
    case Meet::kChosenElsewhere: {
      // Both paths are asked of the page before End, while it is still there to answer.
      const fs::path profile = platform::NativePath(rig.page()->GetProfilePath().GetData());
      const fs::path defaults = platform::NativePath(rig.page()->GetDefaultProfilePath().GetData());
      rig.End();
      change(*holder);
      if (meet == Meet::kProfileDeleted) {
        fs::remove(profile);
      } else if (meet == Meet::kProfileDamaged) {
        // A restore cut off: the file's first half.
        const std::string text = Text(profile);
        // Half of 1001 bytes keeps the first 500, which leaves the JSON object without its closing
        // brace.
        Write(profile, text.substr(0, text.size() / 2));
      } else if (meet == Meet::kOlderFolder) {
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(fs::exists(Older(rig))) << "no older data folder was kept";
        // Removed first, so that no file made after KeepFolder outlives the older folder's return.
        fs::remove_all(Data(rig));
        fs::copy(Older(rig), Data(rig), fs::copy_options::recursive);
      } else {
        ChooseCopyElsewhere(profile, defaults);
      }
      rig.Start();
      rig.Find();
      break;
    }
    case Meet::kSlotThenRestart:
      // Here the values change while the program is still running, and before the event, so
      // anything read in answer to it is already new. Settle leaves time for that before End.
      change(*holder);
      holder->SendEvent(0x1002);
      rig.Settle(kSettleMs);
      rig.End();
      rig.Start();
      rig.Find();
      break;
  }
  EXPECT_TRUE(rig.AwaitReads()) << "the page never read the device it met";
  return holder;
}

}  // namespace faults
