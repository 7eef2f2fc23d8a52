/*
 * Translates between simulated kinds, their names and the USB identity each shows. Every lookup
 * goes through one constant table: RowOf finds the kind's row, LinkOf picks the cable or receiver
 * side of that row's device model, and ids and interface numbers are read from that link. A
 * compile-time check rejects a table row whose model lacks the link.
 */
#include "sim/SimKind.h"

#include "core/DeviceTables.h"

namespace sim {
namespace {

// Each kind is one link of a device model: its ids and interfaces are the
// model row's, with the ids the program ships with.
struct KindRow {
  Kind kind;
  const char* name;
  const DeviceModel* model;
  bool receiver;
};

constexpr KindRow kKinds[] = {
    {Kind::Keyboard, "keyboard", &kKeyboardModel, false},
    {Kind::KeyboardReceiver, "keyboard-receiver", &kKeyboardModel, true},
    {Kind::Mouse, "mouse", &kMouseModel, false},
    {Kind::MouseReceiver, "mouse-receiver", &kMouseModel, true},
    {Kind::MousePad, "mousepad", &kMousePadModel, false},
    {Kind::Headset, "headset", &kHeadsetModel, false},
};

// A kind without a row falls back to the keyboard's, so a new Kind needs its own row or it will
// pass for a keyboard.
constexpr const KindRow& RowOf(Kind kind) {
  for (const KindRow& r : kKinds)
    if (r.kind == kind) return r;
  return kKinds[0];
}

constexpr const DeviceLink& LinkOf(const KindRow& row) { return row.receiver ? row.model->receiver : row.model->wired; }

// The link's ids field is a pointer to member that selects this link's entry in the id set.
constexpr DeviceUsbIds IdsOf(Kind kind) { return PlaceholderDeviceIds().*(LinkOf(RowOf(kind)).ids); }

// Every kind plays a link its model has.
constexpr bool EachKindIsALink() {
  for (const KindRow& r : kKinds)
    if (LinkOf(r).kind == 0) return false;
  return true;
}
static_assert(EachKindIsALink(), "a simulated kind names a link its device model lacks");

}  // namespace

const char* KindName(Kind kind) { return RowOf(kind).name; }

// Matches the whole name, case included; on failure *kind keeps its old value.
bool ParseKind(const std::string& name, Kind* kind) {
  for (const KindRow& r : kKinds) {
    if (name == r.name) {
      *kind = r.kind;
      return true;
    }
  }
  return false;
}

std::uint16_t VendorId(Kind kind) { return IdsOf(kind).vendorId; }

std::uint16_t ProductId(Kind kind) { return IdsOf(kind).productId; }

bool IsReceiver(Kind kind) { return RowOf(kind).receiver; }

// Finds the cabled row of the same model, so KeyboardReceiver gives Keyboard. A kind that is no
// receiver comes back unchanged.
Kind DeviceBehind(Kind kind) {
  const KindRow& row = RowOf(kind);
  if (!row.receiver) return kind;
  for (const KindRow& r : kKinds)
    if (!r.receiver && SameModel(*r.model, *row.model)) return r.kind;
  return kind;
}

int CommandInterface(Kind kind) { return LinkOf(RowOf(kind)).command.interfaceNumber; }

}  // namespace sim
