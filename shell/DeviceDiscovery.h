// The main window's device table and the scan that fills it: every pass lists
// the HID interfaces, claims the free entry an interface matches and reports
// it; a claimed interface that has gone is freed and reported.
//
// The scan thread is the only writer of the in-use flags and paths. The UI
// thread reads entries while it handles the scan's sent messages; the table
// lock makes every read and write whole even when a message is handled late.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/DeviceTables.h"

// What a scan pass needs of the HID layer.
class IHidScanSource {
 public:
  virtual ~IHidScanSource() = default;
  virtual bool BeginEnumeration() = 0;
  // Null at the end of the list.
  virtual const wchar_t* NextDevicePath() = 0;
  virtual void FreeDevicePaths() = 0;
  // Opens the path for reading (shared) and takes the interface's USB ids and
  // top-level usage; it stays open until CloseProbe. False when it cannot be
  // opened.
  virtual bool ProbeInterface(const wchar_t* path, WORD* vendorId, WORD* productId, WORD* usagePage, WORD* usage) = 0;
  virtual void CloseProbe() = 0;
  // Whether the path still names the same present interface.
  virtual bool IsPresent(const wchar_t* path) = 0;
};

// The scan source over the program's HID layer.
class CHidScanSource : public IHidScanSource {
 public:
  CHidScanSource();
  ~CHidScanSource() override;
  bool BeginEnumeration() override;
  const wchar_t* NextDevicePath() override;
  void FreeDevicePaths() override;
  bool ProbeInterface(const wchar_t* path, WORD* vendorId, WORD* productId, WORD* usagePage, WORD* usage) override;
  void CloseProbe() override;
  bool IsPresent(const wchar_t* path) override;

 private:
  struct Impl;
  Impl* m_pImpl;
};

class CDeviceTable {
 public:
  CDeviceTable() = default;
  // Copies every supported row, in order.
  void Assign(const std::vector<DeviceIdentity>& rows);
  void AssignSupported();

  int Count() const;
  bool IsValidIndex(int index) const { return index >= 0 && index < Count(); }
  // A copy of the entry; an empty identity for an index outside the table.
  DeviceIdentity Entry(int index) const;
  std::vector<DeviceIdentity> Snapshot() const;

  // Quick test before an interface is opened: a supported row has the
  // probe's ids, interface and collection, and an entry with them is free.
  bool HasFreeMatchingEntry(const DeviceIdentity& probe) const;
  // Full test with usage page and usage: claims the first free entry and
  // gives its index; the probe takes the row's kind and sub kind.
  bool ClaimMatchingEntry(DeviceIdentity& probe, int* index);
  bool AllEntriesInUse() const;
  // Clears the in-use flag and the path.
  void Free(int index);
  // Moves on whenever entries are assigned or freed.
  unsigned Changes() const;

  // The first row with these ids, kind and sub kind; -1 when none.
  int FindTableEntry(int vendorId, int productId, int kind, int subKind) const;
  // The identity the entry's page carries: a notification interface stands
  // for its command interface, and a receiver entry whose wired twin points
  // back stands for that twin.
  DeviceIdentity CanonicalIdentity(int index) const;
  // The entry has a partner that points back, is claimed and has a path.
  bool IsPartnerConnected(int index) const;

 private:
  static bool IsFree(const DeviceIdentity& e) { return e.inUse == 0 && e.devicePath.IsEmpty(); }
  mutable std::mutex m_Lock;
  unsigned m_nChanges = 0;
  std::vector<DeviceIdentity> m_Entries;
  std::vector<DeviceIdentity> m_Supported;
};

// The first DeviceOptionTable row with these values; -1 when none.
int FindPageRow(int vendorId, int productId, int kind, int subKind);

// What a pass reports. Added and Removed are called in order and must return
// only once the window has handled them (the scan waits, as for a sent
// message); FirstPass once after the first arrival scan. Unanswered when it
// changes whether a supported interface is attached that nothing could open
// (before FirstPass when the first scan finds one).
struct DeviceScanSink {
  std::function<void(int index)> added;
  std::function<void(int index)> removed;
  std::function<void()> firstPass;
  std::function<void(bool unanswered)> unanswered;
};

// One pass of the device scan. The first pass reports FirstPass even when the
// enumeration fails, so the window still comes up; a failed enumeration is
// simply tried again on the next pass.
class CDeviceScanner {
 public:
  CDeviceScanner(CDeviceTable& table, IHidScanSource& source, DeviceScanSink sink)
      : m_Table(table), m_Source(source), m_Sink(std::move(sink)) {}
  void RunPass();
  bool FirstPassDone() const { return m_bFirstPassDone; }

 private:
  void ScanArrivals();
  void CheckRemovals();
  CDeviceTable& m_Table;
  IHidScanSource& m_Source;
  DeviceScanSink m_Sink;
  bool m_bFirstPassDone = false;
  // What the last arrival scan went through: the same list, the same free
  // entries and no interface that failed to open leave nothing new to find.
  std::vector<std::wstring> m_LastPaths;
  unsigned m_nLastChanges = 0;
  bool m_bRetry = true;
  // A listing that keeps failing is said once, not on every pass.
  bool m_bListingFailed = false;
  // A supported interface is listed that could not be opened or attached.
  bool m_bUnanswered = false;
};
