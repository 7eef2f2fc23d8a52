// A device's "macro.config" and a ".mac" macro file, as the pages read them
// to build the macro image a keyboard or mouse receives and as the macro
// panel reads, imports and writes them back. The input holds the list and
// the macro file, split by a separator line; the macro file is stored under
// every name the list gives, and the list is also read as at start. Each image built must be one the simulated
// firmware accepts, with every macro's events in their record, and a list
// the panel cannot read whole survives its rewriting as ".bak" (unless it
// held only blanks or a bare null).
#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "devices/page/MacroImage.h"
#include "panels/MacroStore.h"
#include "platform/text.h"
#include "sim/SimFirmware.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
constexpr int kMaxListed = 64;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Scratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  const auto parts = fuzz::Split(input, size, 2);
  const std::string folder = fuzz::ScratchFile("macro");
  fuzz::RemoveFolder(folder);
  fuzz::WriteFile(folder + "/macro.config", parts[0]);
  const std::wstring wfolder = platform::FromUtf8(folder + "/");

  const macro::MacroConfig config = macro::ReadMacroConfig(wfolder);
  FUZZ_CHECK(config.guids.size() == config.names.size());
  std::vector<int> list = {-1};
  for (int i = 0; i < config.Count() && i < kMaxListed; ++i) {
    if (!config.guids[i].empty()) fuzz::WriteFile(folder + "/" + config.guids[i] + ".mac", parts[1]);
    list.push_back(i);
  }
  list.push_back(config.Count());

  // The panel's view: the list, its entries, an import of the macro file,
  // and the list written back.
  CJsonFileHelper json;
  bool present = false;
  const Json::Value panel_list = macros::ReadList(json, wfolder, &present);
  FUZZ_CHECK(panel_list["MacroInfo"].isArray());
  for (const macros::Entry& e : macros::Entries(panel_list))
    FUZZ_CHECK(e.guid.empty() || !macros::MacroPath(wfolder, e.guid).empty());
  // The list at start, whole or rebuilt from what is left of it and the
  // folder's macro files: entries that name no file outside the folder.
  const macros::LoadedList loaded = macros::LoadList(json, wfolder);
  FUZZ_CHECK(loaded.list["MacroInfo"].isArray());
  for (const macros::Entry& e : macros::Entries(loaded.list))
    FUZZ_CHECK(e.guid.empty() || !macros::MacroPath(wfolder, e.guid).empty());
  const std::string imported = folder + "/imported.mac";
  fuzz::WriteFile(imported, parts[1]);
  const Json::Value doc = macros::ReadImport(json, platform::FromUtf8(imported));
  if (!doc.isNull()) {
    FUZZ_CHECK(doc.isObject());
    const Json::Value& events = doc["Events"];
    if (!events.isNull()) {
      FUZZ_CHECK(events.isArray());
      for (const Json::Value& e : events) FUZZ_CHECK(macros::IsEvent(e));
    }
  }
  const Json::Value raw = json.LoadJsonFile(platform::FromUtf8(folder + "/macro.config"));
  const bool whole = raw.isObject() && (!raw.isMember("MacroInfo") || raw["MacroInfo"].isArray());
  FUZZ_CHECK(macros::WriteList(json, wfolder, panel_list));
  if (fuzz::HoldsData(parts[0]) && !whole) FUZZ_CHECK(fuzz::ReadFile(folder + "/macro.config.bak") == parts[0]);

  const std::vector<macro::Record> records = macro::ReadMacroRecords(wfolder, config, list);
  FUZZ_CHECK(records.size() == list.size());
  const std::vector<std::uint8_t> image = macro::BuildImage(records);
  if (image.empty()) return 0;
  FUZZ_CHECK(image.size() == macro::ImageSize(records));
  const sim::ImageCheck check = sim::CheckImage(image, image.size(), static_cast<int>(records.size()));
  if (!check.valid) std::fprintf(stderr, "image refused: %s\n", check.error.c_str());
  FUZZ_CHECK(check.valid);
  for (std::size_t i = 0; i < records.size(); ++i)
    FUZZ_CHECK(check.event_counts[i] == static_cast<int>(records[i].size()));
  return 0;
}
