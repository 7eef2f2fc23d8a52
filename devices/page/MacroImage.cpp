/*
 * Turns macro files on disk into the byte image a device takes, and matches such an image back to
 * the macros it came from. Going out, the config gives file names, each file becomes a record, and
 * the records are laid out as one little-endian block. Going back, every configured macro is built
 * by the same code and compared byte for byte, so both directions follow any layout change made in
 * BuildImage. Failures come back as empty results, not as errors.
 */
#include "devices/page/MacroImage.h"

#include <algorithm>

#include "core/BasicProfiledata.h"
#include "core/JsonFileHelper.h"
#include "core/ProfiledataJson.h"
#include "core/TextHelpers.h"

namespace macro {
namespace {

constexpr std::size_t kMaxField = 0xFFFF;

// Keeps only the low 16 bits of v and does not check bounds, so callers must have sized the image
// and limited the value first.
void PutLe16(std::vector<std::uint8_t>& image, std::size_t at, std::size_t v) {
  image[at] = static_cast<std::uint8_t>(v & 0xFF);
  image[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

}  // namespace

std::size_t ImageSize(const std::vector<Record>& records) {
  std::size_t size = kHeaderBytes + 2 * records.size();
  for (const Record& r : records) size += 4 + 4 * r.size();
  return size;
}

std::vector<std::uint8_t> BuildImage(const std::vector<Record>& records) {
  const std::size_t size = ImageSize(records);
  // This one check covers every field: no offset or record count can exceed the total size.
  if (size > kMaxField) return {};
  std::vector<std::uint8_t> image(size, 0);
  PutLe16(image, 0, kImageMagic);
  PutLe16(image, 2, size);
  PutLe16(image, 4, records.size());
  // Records start right after the offset table. Two records of 1 and 2 events start at 20 and 28,
  // and the image ends at 40.
  std::size_t at = kHeaderBytes + 2 * records.size();
  for (std::size_t i = 0; i < records.size(); ++i) {
    PutLe16(image, kHeaderBytes + 2 * i, at);
    PutLe16(image, at, records[i].size());
    // Skips the event count and the two reserved bytes, which stay zero from the vector's fill.
    at += 4;
    for (const MacroStep& s : records[i]) {
      image[at] = s.delayLow;
      image[at + 1] = s.delayHigh;
      image[at + 2] = s.type;
      image[at + 3] = s.button;
      at += 4;
    }
  }
  return image;
}

int OverCapacity(std::size_t size, std::size_t capacity) {
  if (size <= capacity) return 0;
  // One byte over gives 1, six bytes over give 2. The cap leaves room for the added 1 within an
  // int.
  return static_cast<int>(std::min<std::size_t>((size - capacity) >> 2, 0x7FFFFFFE)) + 1;
}

Record ReadEventFile(const std::wstring& path) {
  CJsonFileHelper json;
  const Json::Value doc = json.LoadJsonFile(path);
  const Json::Value* events = profjson::Get(doc, "Events");
  Record record;
  const unsigned n = profjson::Size(events);
  record.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    MacroStep step;
    const Json::Value* e = profjson::At(*events, i);
    // A missing entry is parsed as an empty value, so the record keeps one step per entry.
    ParseMacroStep(e ? *e : Json::Value(), step);
    record.push_back(step);
  }
  return record;
}

MacroConfig ReadMacroConfig(const std::wstring& folder) {
  CJsonFileHelper json;
  const Json::Value doc = json.LoadJsonFile(folder + L"macro.config");
  MacroConfig config;
  config.present = doc.isObject();
  const Json::Value* info = profjson::Get(doc, "MacroInfo");
  const unsigned n = profjson::Size(info);
  for (unsigned i = 0; i < n; ++i) {
    const Json::Value* entry = profjson::At(*info, i);
    std::string guid = entry ? profjson::Text(profjson::Get(*entry, "Guid")) : std::string();
    // An unusable Guid is blanked, not skipped: guids and names must stay parallel, and macros are
    // referred to by index.
    if (!IsValidEffectGuid(guid)) guid.clear();
    config.guids.push_back(guid);
    config.names.push_back(entry ? profjson::Text(profjson::Get(*entry, "MacroName")) : std::string());
  }
  return config;
}

std::vector<Record> ReadMacroRecords(const std::wstring& folder, const MacroConfig& config,
                                     const std::vector<int>& list) {
  std::vector<Record> records;
  records.reserve(list.size());
  for (int index : list) {
    const bool known = index >= 0 && index < config.Count() && !config.guids[static_cast<std::size_t>(index)].empty();
    // The folder is joined as it stands, so it must end in a separator. An empty record holds the
    // place of an unknown macro, keeping later positions in step with the list.
    records.push_back(
        known ? ReadEventFile(folder + Utf8ToWide(config.guids[static_cast<std::size_t>(index)].c_str()) + L".mac")
              : Record{});
  }
  return records;
}

std::vector<std::uint8_t> ImageToSend(const std::wstring& folder, const std::vector<int>& list, std::size_t capacity) {
  const MacroConfig config = ReadMacroConfig(folder);
  if (!config.present || list.empty()) return {};
  std::vector<std::uint8_t> image = BuildImage(ReadMacroRecords(folder, config, list));
  // An image BuildImage refused has size 0, passes this test and is returned empty.
  if (OverCapacity(image.size(), capacity) != 0) return {};
  return image;
}

std::vector<int> MacrosOfImage(const std::wstring& folder, const MacroConfig& config,
                               const std::vector<std::uint8_t>& image) {
  auto le16 = [&image](std::size_t at) { return static_cast<std::size_t>(image[at] | image[at + 1] << 8); };
  // The size test must come first, since le16 reads without a bounds check.
  if (image.size() < kHeaderBytes || le16(0) != kImageMagic || le16(2) != image.size()) return {};
  const std::size_t count = le16(4);
  if (kHeaderBytes + 2 * count > image.size()) return {};
  // Each macro's record as an image of it alone lays it out.
  std::vector<std::vector<std::uint8_t>> own;
  for (int i = 0; i < config.Count(); ++i) {
    const std::vector<std::uint8_t> alone = BuildImage(ReadMacroRecords(folder, config, {i}));
    // Drops the header and the single offset, 18 bytes, leaving the bare record. A macro too large
    // to build leaves an empty entry, which matches nothing because a record has at least 4 bytes.
    own.emplace_back(alone.size() > kHeaderBytes + 2 ? alone.begin() + kHeaderBytes + 2 : alone.end(), alone.end());
  }
  std::vector<int> macros;
  for (std::size_t r = 0; r < count; ++r) {
    const std::size_t at = le16(kHeaderBytes + 2 * r);
    if (at + 4 > image.size()) return {};
    const std::size_t length = 4 + 4 * le16(at);
    if (at + length > image.size()) return {};
    const std::vector<std::uint8_t> record(image.begin() + static_cast<std::ptrdiff_t>(at),
                                           image.begin() + static_cast<std::ptrdiff_t>(at + length));
    // Macros with identical events cannot be told apart: the lowest index wins.
    const auto found = std::find(own.begin(), own.end(), record);
    macros.push_back(found == own.end() ? -1 : static_cast<int>(found - own.begin()));
  }
  return macros;
}

int PositionInList(std::vector<int>& list, int index) {
  const auto it = std::find(list.begin(), list.end(), index);
  if (it != list.end()) return static_cast<int>(it - list.begin());
  // With a list of 7 and 3, index 3 gives 1, while index 9 is added and gives 2.
  list.push_back(index);
  return static_cast<int>(list.size()) - 1;
}

}  // namespace macro
