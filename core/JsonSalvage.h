// Reading what is still whole in the text of a damaged JSON list file.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <string>
#include <vector>

namespace jsonsalvage {

// The text parsed when it is a JSON object; null for anything else (no JSON,
// another type, nested too deeply).
Json::Value ParseObject(const std::string& text);

// The objects still whole in text, however damaged the rest is, that hold the
// member key and not the member list (the list's own document), in the order
// of the text; an object longer than maxBytes is taken for something else.
std::vector<Json::Value> WholeObjects(const std::string& text, const char* key, const char* list, std::size_t maxBytes);

}  // namespace jsonsalvage
