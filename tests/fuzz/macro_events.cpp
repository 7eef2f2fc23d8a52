// A macro file as the macro panel reads its rows: the events split out of the
// text without the full reader. Whatever the split takes, the full reader
// reads too, and its "Events" objects are the split's texts, read one by one.
#include <json/json.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "panels/MacroEventText.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool Read(std::string_view text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  std::string errors;
  std::istringstream in{std::string(text)};
  try {
    return Json::parseFromStream(builder, in, out, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  // A zero byte ends the text, as the file reader has it.
  const std::string bytes(reinterpret_cast<const char*>(input), size);
  const std::string text = bytes.substr(0, bytes.find('\0'));
  std::vector<std::string_view> events;
  if (!macros::SplitEventTexts(text, &events)) {
    FUZZ_CHECK(events.empty());
    return 0;
  }
  Json::Value doc;
  FUZZ_CHECK(Read(text, &doc));
  FUZZ_CHECK(doc.isObject());
  std::vector<Json::Value> objects;
  static constexpr char kEvents[] = "Events";
  const Json::Value* list = doc.find(kEvents, kEvents + sizeof kEvents - 1);
  if (list && list->isArray()) {
    for (const Json::Value& e : *list)
      if (e.isObject()) objects.push_back(e);
  }
  FUZZ_CHECK(objects.size() == events.size());
  for (std::size_t i = 0; i < events.size() && i < objects.size(); ++i) {
    Json::Value one;
    FUZZ_CHECK(Read(events[i], &one));
    FUZZ_CHECK(one == objects[i]);
  }
  return 0;
}
