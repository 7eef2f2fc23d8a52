/*
 * Converts the held images to a JSON object and back, two hex digits a byte. Each image is read by
 * itself, so an unreadable one stays unset while the others still load. An empty image becomes an
 * empty string and comes back as empty bytes, not as unknown.
 */
#include "devices/page/HeldImages.h"

namespace heldimages {
namespace {

constexpr const char* kDigits = "0123456789abcdef";

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Upper-case digits end here too: only the digits ToHex writes are read back.
  return -1;
}

std::optional<Content> FromHex(const std::string& text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Content bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = Nibble(text[i]), low = Nibble(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "2f" gives 2 << 4 | 15 = 47.
    bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
  }
  return bytes;
}

std::string ToHex(const Content& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

void Read(const Json::Value& doc, const char* name, std::optional<Content>& out, std::string* problem) {
  const Json::Value* member = doc.find(name, name + std::char_traits<char>::length(name));
  // An absent member is no problem, but one present as null is reported below.
  if (!member) return;
  if (member->isString()) out = FromHex(member->asString());
  // out must come in empty, since it alone tells here that the read failed.
  if (!out && problem) *problem += std::string(problem->empty() ? "" : ", ") + "\"" + name + "\" is no hex text";
}

}  // namespace

HeldImages FromJson(const Json::Value& doc, std::string* problem) {
  if (problem) problem->clear();
  HeldImages held;
  if (!doc.isObject()) {
    // A null document passes silently as an empty record.
    if (problem && !doc.isNull()) *problem = "the record is no object";
    return held;
  }
  Read(doc, "keys", held.keys, problem);
  Read(doc, "macros", held.macros, problem);
  Read(doc, "recoil", held.recoil, problem);
  return held;
}

Json::Value ToJson(const HeldImages& held) {
  Json::Value doc(Json::objectValue);
  if (held.keys) doc["keys"] = ToHex(*held.keys);
  if (held.macros) doc["macros"] = ToHex(*held.macros);
  if (held.recoil) doc["recoil"] = ToHex(*held.recoil);
  return doc;
}

}  // namespace heldimages
