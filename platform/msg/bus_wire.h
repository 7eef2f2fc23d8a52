// The frames of the desktop bus. A frame is a header (magic "ZBUS" and the
// body length, two little-endian u32) and the body. A request body is a
// kind (u32): a find (class and caption, each a presence byte and a text),
// or a post or send (the target window id and an envelope). Answers: the
// found window id; a post's accepted byte; a send's delivered byte and result.
// Texts are UTF-8 with a u32 length; byte blocks likewise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/msg/bus.h"

namespace platform::bus::wire {

constexpr std::uint32_t kMagic = 0x5355425A;  // "ZBUS"
constexpr std::size_t kHeaderSize = 8;
constexpr std::uint32_t kMaxBody = kMaxCopyData + 4 * kMaxText + 64;

enum Kind : std::uint32_t { kFind = 1, kPost = 2, kSend = 3 };

struct Request {
  std::uint32_t kind = 0;
  // Find: a null-matches-any text is absent.
  bool has_class = false, has_caption = false;
  std::wstring class_name, caption;
  // Post and send.
  DWORD target = 0;  // 0: every announced window
  Envelope envelope;
};

// The body length a header announces; false for a foreign or oversized frame.
bool BodyLength(const unsigned char* header, std::uint32_t* length);
// The whole frame of a body.
std::vector<unsigned char> Frame(const std::vector<unsigned char>& body);

std::vector<unsigned char> EncodeFind(const wchar_t* class_name, const wchar_t* caption);
std::vector<unsigned char> EncodeMessage(Kind kind, DWORD target, const Envelope& envelope);
// False for a body that is cut short, too long in a part, or of another kind.
bool DecodeRequest(const std::vector<unsigned char>& body, Request* out);

std::vector<unsigned char> EncodeFindAnswer(DWORD window_id);
std::vector<unsigned char> EncodePostAnswer(bool accepted);
std::vector<unsigned char> EncodeSendAnswer(bool delivered, LRESULT result);
bool DecodeFindAnswer(const std::vector<unsigned char>& body, DWORD* window_id);
bool DecodePostAnswer(const std::vector<unsigned char>& body, bool* accepted);
bool DecodeSendAnswer(const std::vector<unsigned char>& body, bool* delivered, LRESULT* result);

}  // namespace platform::bus::wire
