#include "sim/SimKind.h"

namespace sim {
namespace {

struct KindRow {
  Kind kind;
  const char* name;
  std::uint16_t pid;
};

const KindRow kKinds[] = {
    {Kind::Keyboard, "keyboard", 0x0001}, {Kind::KeyboardReceiver, "keyboard-receiver", 0x0002},
    {Kind::Mouse, "mouse", 0x0003},       {Kind::MouseReceiver, "mouse-receiver", 0x0004},
    {Kind::MousePad, "mousepad", 0x0005}, {Kind::Headset, "headset", 0x0006},
};

const KindRow& RowOf(Kind kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return r;
  return kKinds[0];
}

}  // namespace

const char* KindName(Kind kind) { return RowOf(kind).name; }

bool ParseKind(const std::string& name, Kind* kind) {
  for (const KindRow& r : kKinds) {
    if (name == r.name) {
      *kind = r.kind;
      return true;
    }
  }
  return false;
}

std::uint16_t ProductId(Kind kind) { return RowOf(kind).pid; }

bool IsReceiver(Kind kind) { return kind == Kind::KeyboardReceiver || kind == Kind::MouseReceiver; }

Kind DeviceBehind(Kind kind) {
  if (kind == Kind::KeyboardReceiver) return Kind::Keyboard;
  if (kind == Kind::MouseReceiver) return Kind::Mouse;
  return kind;
}

}  // namespace sim
