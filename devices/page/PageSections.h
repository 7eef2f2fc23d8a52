// The sections of one kind of device, as its page declares them once, in a
// table: where each lives on the device, how a read of it goes into what the
// page holds, how its bytes are built from what the page holds, and which
// bytes of a write the device ignores. The page base decides from it at
// every attach which side wins (CMarluneUSBDevice::DecideAttach).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/DeviceLink.h"

namespace pagesections {

// Where a section lives on the device.
enum class Where : int {
  kProfileBlock,  // a profile's block, by profile or light slot
  kKeyTable,
  kAltKeyTable,
  kMacroImage,
  kRecoilImage,
  kKeyColors,
  kLightRecord,
  kEqualiser,
};
const wchar_t* NameOf(Where where);

// Every byte of a write but the ones the device ignores, in their order:
// what the device is known to hold of the section, and what a write carries.
CDeviceLink::Content Counted(const std::uint8_t* bytes, std::size_t size, std::span<const int> ignored);

// One row of a kind's table, over the page P that holds the section.
template <class P>
struct Row {
  int slot;  // the link's section, before its index
  Where where;
  // The bytes of the write the device ignores (named once, here).
  std::span<const int> ignored;
  // Which of the slot's sections the attach met (a profile, a colour slot); null: the one.
  int (P::*index)() const;
  // A profile made at this start takes what the device holds of it: true
  // when the page changed. Null: the read takes it as it comes in (it also
  // follows the device's own profile or slot).
  bool (P::*take)(const std::optional<CDeviceLink::Content>& held);
  // The bytes a write of it lays, built from what the page holds now
  // (none: nothing to send).
  std::optional<CDeviceLink::Content> (P::*built)();
  // Writes the section from what the page holds when it runs.
  int (P::*write)(CCommandWorker::Done done);
};

// A row bound to its page, as the page base walks it.
struct Bound {
  int section;
  Where where;
  std::span<const int> ignored;
  std::function<bool(const std::optional<CDeviceLink::Content>&)> take;
  std::function<std::optional<CDeviceLink::Content>()> built;
  CDeviceLink::Writer writer;
};

template <class P, std::size_t N>
std::vector<Bound> Bind(P* page, const Row<P> (&rows)[N]) {
  std::vector<Bound> out;
  out.reserve(N);
  for (const Row<P>& r : rows) {
    Bound b;
    b.ignored = r.ignored;
    b.section = r.slot + (r.index ? (page->*r.index)() * kCommandSlotStride : 0);
    b.where = r.where;
    if (r.take)
      b.take = [page, take = r.take](const std::optional<CDeviceLink::Content>& held) { return (page->*take)(held); };
    b.built = [page, built = r.built]() { return (page->*built)(); };
    b.writer = [page, write = r.write](CCommandWorker::Done done) { (page->*write)(std::move(done)); };
    out.push_back(std::move(b));
  }
  return out;
}

}  // namespace pagesections
