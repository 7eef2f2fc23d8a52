/*
 * Presents simulated devices through the platform's HID backend interface. The plug and remove
 * functions at the end all go to one shared SimBackend, which keeps the list of devices. Enumerate
 * and Describe report the interfaces of plugged devices under generated node names, and Open
 * resolves such a name to a SimConnection that forwards reads and writes to the device's
 * SimHandle. One mutex guards the list and the id counter.
 */
#include "sim/SimBus.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/hid/backend.h"
#include "platform/sync/sync.h"

namespace sim {
namespace {

using platform::hid::Backend;
using platform::hid::Connection;
using platform::hid::InterfaceInfo;

class SimConnection : public Connection {
 public:
  explicit SimConnection(std::shared_ptr<SimHandle> handle) : handle_(std::move(handle)) {}
  // Closes explicitly, because the handle is shared and dropping this reference need not destroy
  // it.
  ~SimConnection() override { handle_->Close(); }
  int PollFd() const override { return platform::EventPollFd(handle_->ReadableEvent()); }
  int ReadReport(std::uint8_t* buffer, std::size_t length) override { return handle_->TryRead(buffer, length); }
  int WriteReport(const std::uint8_t* data, std::size_t length) override {
    // A write counts as whole or failed: the full length or -1, never a part.
    return handle_->Write(data, length) ? static_cast<int>(length) : -1;
  }
  bool SetOutputReport(const std::uint8_t* data, std::size_t length) override { return handle_->Write(data, length); }

 private:
  std::shared_ptr<SimHandle> handle_;
};

// The id stays with a device as long as it is listed; the generation counts how often it was
// plugged again since.
struct Entry {
  std::shared_ptr<SimDevice> device;
  int id;
  int generation;
};

// Nodes read "d<id>g<generation>i<interface>".
std::string NodeName(const Entry& e, int interface) {
  // The first device plugged in a process has id 1 and generation 0, so its interface 2 is
  // "d1g0i2".
  std::string node = "d";
  node += std::to_string(e.id);
  node += "g";
  node += std::to_string(e.generation);
  node += "i";
  node += std::to_string(interface);
  return node;
}

class SimBackend : public Backend {
 public:
  std::string Name() const override { return "sim"; }

  bool Enumerate(std::vector<InterfaceInfo>* out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& e : entries_) {
      // A device that was unplugged but not removed keeps its entry and is only hidden here.
      if (!e.device->Plugged()) continue;
      for (const SimInterface& i : e.device->Interfaces()) out->push_back(Info(e, i));
    }
    return true;
  }

  bool Describe(const std::string& node, InterfaceInfo* out) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const Entry* e = nullptr;
    const SimInterface* i = nullptr;
    if (!Find(node, &e, &i)) return false;
    *out = Info(*e, *i);
    return true;
  }

  std::unique_ptr<Connection> Open(const std::string& node, bool read, bool write) override {
    std::shared_ptr<SimDevice> device;
    int interface = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const Entry* e = nullptr;
      const SimInterface* i = nullptr;
      if (!Find(node, &e, &i)) {
        platform::hid::SetOpenError("gone: no simulated device has " + node);
        return nullptr;
      }
      // The shared pointer is copied because the entry may be erased once the lock is released;
      // the copy keeps the device alive for the calls below.
      device = e->device;
      interface = i->number;
    }
    auto handle = device->Open(interface, "sim:" + node);
    // The device can be unplugged between the lookup and this point, so a node that was found may
    // still fail to open.
    if (!handle) {
      platform::hid::SetOpenError("gone: simulated " + std::string(device->Name()) + " is unplugged");
      return nullptr;
    }
    return std::make_unique<SimConnection>(std::move(handle));
  }

  void Plug(const std::shared_ptr<SimDevice>& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.device == device; });
    if (it == entries_.end()) entries_.push_back({device, next_id_++, 0});
    else ++it->generation;
    device->Plug();
  }

  void Remove(const std::shared_ptr<SimDevice>& device) {
    // Unplugged before the lock is taken, so the mutex is not held during the device's own work.
    // Until the entry is erased, the Plugged checks keep it out of listings.
    device->Unplug();
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.device == device; }),
                   entries_.end());
  }

  void RemoveAll() {
    std::vector<Entry> entries;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Swapping empties the list in one step under the lock; the devices are then unplugged from
      // the local copy with the mutex free.
      entries.swap(entries_);
    }
    for (Entry& e : entries) e.device->Unplug();
  }

 private:
  static InterfaceInfo Info(const Entry& e, const SimInterface& i) {
    InterfaceInfo info;
    info.node = NodeName(e, i.number);
    info.vendor_id = e.device->VendorId();
    info.product_id = e.device->ProductId();
    info.version = e.device->Version();
    info.interface_number = i.number;
    info.report_descriptor = i.descriptor;
    info.name = std::string("ZELMORA simulated ") + e.device->Name();
    return info;
  }

  // The caller must hold the mutex and finish with both pointers before releasing it, as they
  // point into the list and the device. On false they are left unchanged.
  bool Find(const std::string& node, const Entry** entry, const SimInterface** interface) const {
    for (const Entry& e : entries_) {
      if (!e.device->Plugged()) continue;
      for (const SimInterface& i : e.device->Interfaces()) {
        if (NodeName(e, i.number) == node) {
          *entry = &e;
          *interface = &i;
          return true;
        }
      }
    }
    return false;
  }

  std::mutex mutex_;
  std::vector<Entry> entries_;
  // Never reset or reused, so a device that is removed and plugged again gets a new id and old
  // node names cannot match it.
  int next_id_ = 1;
};

std::shared_ptr<SimBackend> Instance() {
  // Made once, so the devices and the id counter outlast a repeated registration.
  static std::shared_ptr<SimBackend> backend = std::make_shared<SimBackend>();
  // Tests may restore the default backends between cases; plugging brings it back.
  platform::hid::RegisterBackend(backend);
  return backend;
}

}  // namespace

std::shared_ptr<SimDevice> PlugDevice(Kind kind) {
  auto device = SimDevice::Create(kind);
  PlugDevice(device);
  return device;
}

void PlugDevice(const std::shared_ptr<SimDevice>& device) { Instance()->Plug(device); }

void RemoveDevice(const std::shared_ptr<SimDevice>& device) { Instance()->Remove(device); }

void RemoveAllDevices() { Instance()->RemoveAll(); }

}  // namespace sim
