// A device's "ProfileList.ini" (the profile panel's list) and a file offered
// for import, split by a separator line. The list is read and written back as
// the panel does: a list the program cannot take whole survives byte for byte
// as ".bak" (unless it held only blanks or a bare null), and one it can is
// written back with every member it had.
#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "panels/ProfileStore.h"
#include "platform/shell/folders.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
Json::Value* g_template = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Scratch();
  CJsonFileHelper json;
  g_template = new Json::Value(json.LoadJsonFile(platform::ProgramFolder() + L"/DefaultData/keyboard.Json"));
  if (!g_template->isObject()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const auto parts = fuzz::Split(input, size, 2);
  const std::string folder = fuzz::ScratchFile("profiles");
  fuzz::RemoveFolder(folder);
  const std::string file = folder + "/ProfileList.ini";
  fuzz::WriteFile(file, parts[0]);
  fuzz::WriteFile(folder + "/offered.Json", parts[1]);
  const std::wstring wfolder = platform::FromUtf8(folder + "/");

  CJsonFileHelper json;
  const Json::Value raw = json.LoadJsonFile(platform::FromUtf8(file));
  Json::Value list = profiles::ReadList(json, wfolder);
  const int count = profiles::Count(list);
  FUZZ_CHECK(count >= 0);
  std::vector<std::wstring> names;
  for (int i = 0; i < count; ++i) {
    FUZZ_CHECK(profiles::IsProfileId(profiles::IdAt(list, i)));
    names.push_back(platform::FromUtf8(profiles::NameAt(list, i)));
  }
  const int selected = profiles::SelectedIndex(list);
  FUZZ_CHECK(selected >= 0 && (count == 0 ? selected == 0 : selected < count));
  profiles::AddName(names);
  if (!names.empty()) {
    profiles::CopyName(names[0], names);
    profiles::ImportName(names.back(), names);
  }
  FUZZ_CHECK(profiles::IsProfileId(profiles::NewId(json, list, wfolder)));

  // Whole or not, nothing of the file is lost by writing the list back.
  const bool whole =
      raw.isObject() && (!raw.isMember("profilelist") || raw["profilelist"].isNull() ||
                         (raw["profilelist"].isArray() && raw["profilelist"].size() == list["profilelist"].size()));
  FUZZ_CHECK(profiles::WriteList(json, wfolder, list));
  if (fuzz::HoldsData(parts[0]) && !whole) FUZZ_CHECK(fuzz::ReadFile(file + ".bak") == parts[0]);
  const Json::Value written = json.LoadJsonFile(platform::FromUtf8(file));
  FUZZ_CHECK(written == list);

  const Json::Value offered = profiles::ReadImport(json, platform::FromUtf8(folder + "/offered.Json"), *g_template);
  if (!offered.isNull()) FUZZ_CHECK(profiles::IsProfileFor(offered, *g_template));
  return 0;
}
