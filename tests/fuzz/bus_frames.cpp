// What a process reads from another over the desktop bus: the input is one
// frame (header and body) as a request, and also each answer form. A request
// that decodes must encode back to the same body, and only the messages
// meant to cross processes may pass the transport check.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/msg/bus_wire.h"
#include "tests/fuzz/fuzz_support.h"

namespace bus = platform::bus;
namespace wire = platform::bus::wire;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < wire::kHeaderSize) return 0;
  std::uint32_t length = 0;
  if (!wire::BodyLength(data, &length)) return 0;
  FUZZ_CHECK(length <= wire::kMaxBody);
  const std::vector<unsigned char> body(
      data + wire::kHeaderSize, data + wire::kHeaderSize + std::min<std::size_t>(length, size - wire::kHeaderSize));

  wire::Request q;
  if (wire::DecodeRequest(body, &q)) {
    if (q.kind == wire::kFind) {
      const std::vector<unsigned char> again =
          wire::EncodeFind(q.has_class ? q.class_name.c_str() : nullptr, q.has_caption ? q.caption.c_str() : nullptr);
      wire::Request r;
      FUZZ_CHECK(wire::DecodeRequest(again, &r));
      // Names are looked up as C strings (they end at their first zero); an
      // absent one matches any.
      auto looked_up = [](bool present, const std::wstring& s) { return present ? std::wstring(s.c_str()) : L""; };
      FUZZ_CHECK(r.has_class == q.has_class && r.has_caption == q.has_caption);
      FUZZ_CHECK(r.class_name == looked_up(q.has_class, q.class_name) &&
                 r.caption == looked_up(q.has_caption, q.caption));
    } else {
      FUZZ_CHECK(q.envelope.data.size() <= bus::kMaxCopyData);
      const std::vector<unsigned char> again =
          wire::EncodeMessage(static_cast<wire::Kind>(q.kind), q.target, q.envelope);
      wire::Request r;
      FUZZ_CHECK(wire::DecodeRequest(again, &r));
      FUZZ_CHECK(r.target == q.target && r.envelope.message == q.envelope.message &&
                 r.envelope.data == q.envelope.data && r.envelope.wparam == q.envelope.wparam);
      if (bus::IsTransportable(q.envelope)) {
        const UINT m = q.envelope.message;
        FUZZ_CHECK(m == bus::kCopyDataMessage || (m >= 0xC000 && m <= 0xFFFF && q.envelope.data.empty()));
      }
    }
  }

  DWORD id = 0;
  bool yes = false;
  LRESULT result = 0;
  wire::DecodeFindAnswer(body, &id);
  wire::DecodePostAnswer(body, &yes);
  wire::DecodeSendAnswer(body, &yes, &result);
  return 0;
}
