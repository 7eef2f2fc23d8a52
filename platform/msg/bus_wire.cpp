/*
 * Turns bus requests and answers into byte bodies and back. The encoders append fields to a Writer
 * and hand out its buffer; the decoders pull the same fields in the same order from a Reader,
 * whose ok() stays false after the first bad part. The stream has no field tags, so a change of
 * order or width on one side must be made on the other too. Decoders fill their outputs only once
 * the whole parse has succeeded.
 */
#include "platform/msg/bus_wire.h"

#include <cstring>

#include "platform/text.h"

namespace platform::bus::wire {
namespace {

class Writer {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  // The value's bytes go out in memory order, so the frame is little-endian on a little-endian
  // host.
  void U32(std::uint32_t v) { Raw(&v, sizeof v); }
  void U64(std::uint64_t v) { Raw(&v, sizeof v); }
  void Bytes(const void* p, std::size_t n) {
    U32(static_cast<std::uint32_t>(n));
    Raw(p, n);
  }
  void Text(const std::wstring& s) {
    const std::string u = ToUtf8(s);
    Bytes(u.data(), u.size());
  }
  void OptText(const wchar_t* s) {
    U8(s != nullptr);
    // A null still writes an empty text after its 0 byte, five bytes in all, so the reader parses
    // both cases alike; the presence byte tells null from an empty string.
    Text(s ? std::wstring(s) : std::wstring());
  }
  void Env(const Envelope& e) {
    U32(e.message);
    U64(e.wparam);
    U64(static_cast<std::uint64_t>(e.lparam));
    U64(e.data_kind);
    Bytes(e.data.data(), e.data.size());
    U32(e.sender_window);
  }
  std::vector<unsigned char> Take() { return std::move(bytes_); }

 private:
  void Raw(const void* p, std::size_t n) {
    const auto* c = static_cast<const unsigned char*>(p);
    bytes_.insert(bytes_.end(), c, c + n);
  }
  std::vector<unsigned char> bytes_;
};

// Reads never run past the body; a short or oversized part clears ok().
class Reader {
 public:
  explicit Reader(const std::vector<unsigned char>& b) : b_(b) {}
  bool ok() const { return ok_; }
  std::uint8_t U8() {
    std::uint8_t v = 0;
    Raw(&v, 1);
    return v;
  }
  std::uint32_t U32() {
    std::uint32_t v = 0;
    Raw(&v, 4);
    return v;
  }
  std::uint64_t U64() {
    std::uint64_t v = 0;
    Raw(&v, 8);
    return v;
  }
  std::vector<unsigned char> Bytes(std::size_t max) {
    const std::uint32_t n = U32();
    // Checked before the copy is allocated, so a false length costs no memory. pos_ never passes
    // the body size, hence the subtraction cannot wrap.
    if (!ok_ || n > max || n > b_.size() - pos_) {
      ok_ = false;
      return {};
    }
    std::vector<unsigned char> out(b_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                   b_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return out;
  }
  std::wstring Text() {
    const auto b = Bytes(kMaxText);
    return FromUtf8(std::string(b.begin(), b.end()));
  }
  bool OptText(std::wstring* out) {
    const bool present = U8() != 0;
    *out = Text();
    return present;
  }
  Envelope Env() {
    Envelope e;
    e.message = U32();
    e.wparam = static_cast<WPARAM>(U64());
    e.lparam = static_cast<LPARAM>(U64());
    e.data_kind = static_cast<ULONG_PTR>(U64());
    e.data = Bytes(kMaxCopyData);
    e.sender_window = U32();
    return e;
  }

 private:
  void Raw(void* p, std::size_t n) {
    if (!ok_ || n > b_.size() - pos_) {
      ok_ = false;
      // Zeroed so that a caller reading on after a failure gets 0 and not stray bytes, and needs
      // to test ok() only at the end.
      std::memset(p, 0, n);
      return;
    }
    std::memcpy(p, b_.data() + pos_, n);
    pos_ += n;
  }
  // A reference, so the body must outlive the reader.
  const std::vector<unsigned char>& b_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace

bool BodyLength(const unsigned char* header, std::uint32_t* length) {
  std::uint32_t head[2];
  // The header must hold at least 8 bytes; memcpy reads them at any alignment.
  std::memcpy(head, header, sizeof head);
  if (head[0] != kMagic || head[1] > kMaxBody) return false;
  *length = head[1];
  return true;
}

std::vector<unsigned char> Frame(const std::vector<unsigned char>& body) {
  Writer w;
  w.U32(kMagic);
  w.U32(static_cast<std::uint32_t>(body.size()));
  std::vector<unsigned char> frame = w.Take();
  // Grown first, then copied: an insert at the end of the 8-byte head trips a
  // false -Warray-bounds in GCC 12's inlined copy.
  frame.resize(frame.size() + body.size());
  // With a body of 5 bytes the frame is 13 long and the copy starts at 13 - 5 = 8, just after the
  // head.
  if (!body.empty()) std::memcpy(frame.data() + frame.size() - body.size(), body.data(), body.size());
  return frame;
}

std::vector<unsigned char> EncodeFind(const wchar_t* class_name, const wchar_t* caption) {
  Writer w;
  w.U32(kFind);
  w.OptText(class_name);
  w.OptText(caption);
  return w.Take();
}

std::vector<unsigned char> EncodeMessage(Kind kind, DWORD target, const Envelope& envelope) {
  Writer w;
  w.U32(kind);
  w.U32(target);
  w.Env(envelope);
  return w.Take();
}

bool DecodeRequest(const std::vector<unsigned char>& body, Request* out) {
  Reader r(body);
  Request q;
  // A body too short for the kind reads as 0, which matches no kind and ends in the last branch.
  q.kind = r.U32();
  if (q.kind == kFind) {
    q.has_class = r.OptText(&q.class_name);
    q.has_caption = r.OptText(&q.caption);
  } else if (q.kind == kPost || q.kind == kSend) {
    q.target = r.U32();
    q.envelope = r.Env();
  } else {
    return false;
  }
  if (!r.ok()) return false;
  *out = std::move(q);
  return true;
}

std::vector<unsigned char> EncodeFindAnswer(DWORD window_id) {
  Writer w;
  w.U32(window_id);
  return w.Take();
}

std::vector<unsigned char> EncodePostAnswer(bool accepted) {
  Writer w;
  w.U8(accepted ? 1 : 0);
  return w.Take();
}

std::vector<unsigned char> EncodeSendAnswer(bool delivered, LRESULT result) {
  Writer w;
  w.U8(delivered ? 1 : 0);
  // A negative result survives the trip: -1 becomes eight FF bytes and casts back to -1.
  w.U64(static_cast<std::uint64_t>(result));
  return w.Take();
}

bool DecodeFindAnswer(const std::vector<unsigned char>& body, DWORD* window_id) {
  Reader r(body);
  const DWORD id = r.U32();
  if (!r.ok()) return false;
  *window_id = id;
  return true;
}

bool DecodePostAnswer(const std::vector<unsigned char>& body, bool* accepted) {
  Reader r(body);
  // Just 1 counts as yes; another value gives no without failing the decode.
  const bool yes = r.U8() == 1;
  if (!r.ok()) return false;
  *accepted = yes;
  return true;
}

bool DecodeSendAnswer(const std::vector<unsigned char>& body, bool* delivered, LRESULT* result) {
  Reader r(body);
  const bool yes = r.U8() == 1;
  const auto value = static_cast<LRESULT>(r.U64());
  if (!r.ok()) return false;
  *delivered = yes;
  *result = value;
  return true;
}

}  // namespace platform::bus::wire
