/*
 * Recovers JSON objects from damaged text in one pass. WholeObjects pairs braces outside strings
 * and hands each promising slice to ParseObject, which alone decides whether it is valid JSON.
 * Nothing is kept between calls.
 */
#include "core/JsonSalvage.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace jsonsalvage {

Json::Value ParseObject(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value v;
  std::string errors;
  // Bad syntax makes parse return false, while nesting past the reader's stack limit throws; both
  // end as null.
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors)) return Json::Value();
  } catch (const std::exception&) {
    return Json::Value();
  }
  return v.isObject() ? v : Json::Value();
}

std::vector<Json::Value> WholeObjects(const std::string& text, const char* key, const char* list,
                                      std::size_t maxBytes) {
  const std::string quotedKey = std::string("\"") + key + "\"";
  std::vector<std::pair<std::size_t, Json::Value>> found;
  // Offsets of braces still open. One that never closes just stays here, so
  // {"list":[{"id":1},{"id":2 still yields the first inner object for key "id".
  std::vector<std::size_t> open;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{') {
      open.push_back(i);
    } else if (c == '}' && !open.empty()) {
      const std::size_t start = open.back();
      open.pop_back();
      if (i - start + 1 > maxBytes) continue;
      const std::string object = text.substr(start, i - start + 1);
      // A cheap test before parsing; the key may still sit in a nested object, so isMember decides
      // below.
      if (object.find(quotedKey) == std::string::npos) continue;
      Json::Value e = ParseObject(object);
      if (e.isMember(key) && !e.isMember(list)) found.emplace_back(start, std::move(e));
    }
  }
  // Inner objects close first: the order of their openings is the text's.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Json::Value> objects;
  objects.reserve(found.size());
  for (auto& [at, e] : found) objects.push_back(std::move(e));
  return objects;
}

}  // namespace jsonsalvage
