/*
 * Matches the HID interfaces present against a table of supported rows and tells a sink which rows
 * were claimed or freed. RunPass lists the paths, sifts them by the ids parsed from the path text,
 * opens only those with a free row, claims by usage too and calls the sink while the interface is
 * open; then it looks whether the claimed paths are still present. Scanner and sink refer to a row
 * by its index. The table's mutex is not recursive, so a method holding it must not call another
 * that locks.
 */
#include "shell/DeviceDiscovery.h"

#include "core/HidDevice.h"
#include "core/TextHelpers.h"
#include <string>
#include <vector>

#include "platform/hid/hid.h"

namespace {

// These four values can be parsed from the path, so this test works before the interface is
// opened; usage page and usage are known only afterwards.
bool SameInterface(const DeviceIdentity& a, const DeviceIdentity& b) {
  return a.vendorId == b.vendorId && a.productId == b.productId && a.collectionNumber == b.collectionNumber &&
         a.interfaceNumber == b.interfaceNumber;
}

bool SameInterfaceAndUsage(const DeviceIdentity& a, const DeviceIdentity& b) {
  return SameInterface(a, b) && a.usagePage == b.usagePage && a.usage == b.usage;
}

bool IsReceiverKind(int kind) {
  const DeviceModel* model = ModelOfKind(kind);
  return model && model->receiver.kind == kind;
}

}  // namespace

struct CHidScanSource::Impl {
  CHidDevice device;
  std::vector<std::wstring> paths;
  size_t cursor = 0;
};

CHidScanSource::CHidScanSource() : m_pImpl(new Impl) {}
CHidScanSource::~CHidScanSource() { delete m_pImpl; }
// One source of HID interfaces that cannot be listed (no hidraw class on
// this machine, say) must not hide the interfaces the others found.
bool CHidScanSource::BeginEnumeration() {
  m_pImpl->paths.clear();
  m_pImpl->cursor = 0;
  const bool complete = platform::hid::EnumeratePaths(&m_pImpl->paths);
  // An incomplete listing with two paths succeeds, and so does a complete one with none; only an
  // incomplete and empty one fails.
  return complete || !m_pImpl->paths.empty();
}

// The pointer leads into the stored list and is good only until FreeDevicePaths or the next
// BeginEnumeration.
const wchar_t* CHidScanSource::NextDevicePath() {
  if (m_pImpl->cursor >= m_pImpl->paths.size()) return nullptr;
  return m_pImpl->paths[m_pImpl->cursor++].c_str();
}

void CHidScanSource::FreeDevicePaths() {
  m_pImpl->paths.clear();
  m_pImpl->cursor = 0;
}

bool CHidScanSource::ProbeInterface(const wchar_t* path, WORD* vendorId, WORD* productId, WORD* usagePage,
                                    WORD* usage) {
  CHidDevice& d = m_pImpl->device;
  if (!d.Open(path, true, false, true, false)) return false;
  *vendorId = d.GetAttributes().vendor_id;
  *productId = d.GetAttributes().product_id;
  *usagePage = d.GetCaps().usage_page;
  *usage = d.GetCaps().usage;
  return true;
}

void CHidScanSource::CloseProbe() { m_pImpl->device.Close(); }

bool CHidScanSource::IsPresent(const wchar_t* path) { return platform::hid::IsPresent(path ? path : L""); }

void CDeviceTable::Assign(const std::vector<DeviceIdentity>& rows) {
  std::lock_guard<std::mutex> hold(m_Lock);
  // Both lists start equal, in the same order, so an index means the same row in either; only
  // m_Entries takes claims, and assigning again drops them.
  m_Supported = rows;
  m_Entries = rows;
  ++m_nChanges;
}

unsigned CDeviceTable::Changes() const {
  std::lock_guard<std::mutex> hold(m_Lock);
  return m_nChanges;
}

void CDeviceTable::AssignSupported() {
  const auto& table = SupportedDeviceTable();
  Assign(std::vector<DeviceIdentity>(table.begin(), table.end()));
}

int CDeviceTable::Count() const {
  std::lock_guard<std::mutex> hold(m_Lock);
  return static_cast<int>(m_Entries.size());
}

DeviceIdentity CDeviceTable::Entry(int index) const {
  std::lock_guard<std::mutex> hold(m_Lock);
  if (index < 0 || index >= static_cast<int>(m_Entries.size())) return DeviceIdentity();
  return m_Entries[index];
}

std::vector<DeviceIdentity> CDeviceTable::Snapshot() const {
  std::lock_guard<std::mutex> hold(m_Lock);
  return m_Entries;
}

bool CDeviceTable::HasFreeMatchingEntry(const DeviceIdentity& probe) const {
  std::lock_guard<std::mutex> hold(m_Lock);
  bool supported = false;
  for (const auto& row : m_Supported) {
    if (SameInterface(row, probe)) {
      supported = true;
      break;
    }
  }
  if (!supported) return false;
  for (const auto& e : m_Entries) {
    if (SameInterface(e, probe) && IsFree(e)) return true;
  }
  return false;
}

// Where rows are identical the first free one wins: with rows 3 and 7 alike and 3 in use, 7 is
// claimed. The probe gets its kinds even when no row is free. The change count stays as it is,
// since a claim opens no new chance for a listed path.
bool CDeviceTable::ClaimMatchingEntry(DeviceIdentity& probe, int* index) {
  std::lock_guard<std::mutex> hold(m_Lock);
  const DeviceIdentity* row = nullptr;
  for (const auto& r : m_Supported) {
    if (SameInterfaceAndUsage(r, probe)) {
      row = &r;
      break;
    }
  }
  if (!row) return false;
  probe.deviceKind = row->deviceKind;
  probe.subKind = row->subKind;
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    DeviceIdentity& e = m_Entries[i];
    if (SameInterfaceAndUsage(e, probe) && IsFree(e)) {
      e.inUse = 1;
      e.devicePath = probe.devicePath;
      if (index) *index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

bool CDeviceTable::AllEntriesInUse() const {
  std::lock_guard<std::mutex> hold(m_Lock);
  for (const auto& e : m_Entries) {
    if (IsFree(e)) return false;
  }
  return true;
}

void CDeviceTable::Free(int index) {
  std::lock_guard<std::mutex> hold(m_Lock);
  if (index < 0 || index >= static_cast<int>(m_Entries.size())) return;
  m_Entries[index].inUse = 0;
  m_Entries[index].devicePath.Empty();
  // Makes the next scan walk the paths again even if the list is unchanged, as one of them may now
  // fit the freed row.
  ++m_nChanges;
}

int CDeviceTable::FindTableEntry(int vendorId, int productId, int kind, int subKind) const {
  std::lock_guard<std::mutex> hold(m_Lock);
  for (size_t i = 0; i < m_Supported.size(); ++i) {
    const auto& r = m_Supported[i];
    // The ids are cut to 16 bits here, so 0x12345 finds a row with 0x2345; FindPageRow compares
    // them uncut and would not.
    if (r.vendorId == static_cast<WORD>(vendorId) && r.productId == static_cast<WORD>(productId) &&
        r.deviceKind == kind && r.subKind == subKind) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// With notification entry 5, its command entry 4 and 4 being a receiver with partner 2, asking for
// 5 gives entry 2. Without a command entry the notification entry stands for itself.
DeviceIdentity CDeviceTable::CanonicalIdentity(int index) const {
  std::lock_guard<std::mutex> hold(m_Lock);
  const int n = static_cast<int>(m_Entries.size());
  if (index < 0 || index >= n) return DeviceIdentity();
  DeviceIdentity id = m_Entries[index];
  if (id.subKind == kSubKindNotification) {
    for (const auto& e : m_Entries) {
      if (e.productId == id.productId && e.vendorId == id.vendorId && e.deviceKind == id.deviceKind &&
          e.subKind == kSubKindCommand) {
        if (IsReceiverKind(e.deviceKind) && e.hasPartner && e.partner < n) return m_Entries[e.partner];
        return e;
      }
    }
    return id;
  }
  if (id.subKind == kSubKindCommand && IsReceiverKind(id.deviceKind) && id.hasPartner && id.partner < n) {
    const DeviceIdentity& twin = m_Entries[id.partner];
    if (twin.partner == index) return twin;
  }
  return id;
}

bool CDeviceTable::IsPartnerConnected(int index) const {
  std::lock_guard<std::mutex> hold(m_Lock);
  const int n = static_cast<int>(m_Entries.size());
  if (index < 0 || index >= n) return false;
  const DeviceIdentity& e = m_Entries[index];
  if (!e.hasPartner || e.partner >= n) return false;
  const DeviceIdentity& p = m_Entries[e.partner];
  // The link must hold both ways: if 2 names 6 but 6 names 9, entry 2 has no connected partner.
  return p.partner == index && p.inUse && !p.devicePath.IsEmpty();
}

int FindPageRow(int vendorId, int productId, int kind, int subKind) {
  const auto& rows = DeviceOptionTable();
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    if (r.vendorId == vendorId && r.productId == productId && r.deviceKind == kind && r.subKind == subKind) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// With no row free nothing could be claimed, so listing is skipped. A row freed by the removal
// check is open to arrivals from the next pass on.
void CDeviceScanner::RunPass() {
  if (!m_Table.AllEntriesInUse()) ScanArrivals();
  CheckRemovals();
}

void CDeviceScanner::ScanArrivals() {
  if (!m_Source.BeginEnumeration()) {
    if (!m_bListingFailed)
      DebugOutput(L"device scan: listing the HID interfaces failed; trying again on the next pass");
    m_bListingFailed = true;
  } else {
    m_bListingFailed = false;
    // Copied because the source's pointers end with FreeDevicePaths.
    std::vector<std::wstring> paths;
    while (const wchar_t* path = m_Source.NextDevicePath()) paths.emplace_back(path);
    m_Source.FreeDevicePaths();
    const unsigned changes = m_Table.Changes();
    // The order of the paths counts too. m_bRetry starts true, so the first successful listing is
    // always walked.
    const bool same = !m_bRetry && changes == m_nLastChanges && paths == m_LastPaths;
    m_bRetry = false;
    bool unanswered = false;
    for (size_t i = 0; !same && i < paths.size(); ++i) {
      const wchar_t* path = paths[i].c_str();
      DeviceIdentity probe;
      probe.vendorId = ParseVid(path);
      probe.productId = ParsePid(path);
      probe.interfaceNumber = ParseInterfaceNumber(path);
      probe.collectionNumber = ParseCollectionNumber(path);
      probe.devicePath = path;
      if (!m_Table.HasFreeMatchingEntry(probe)) continue;
      // Ids and usage now come from the opened interface; interface and collection number stay as
      // parsed.
      if (!m_Source.ProbeInterface(path, &probe.vendorId, &probe.productId, &probe.usagePage, &probe.usage)) {
        m_bRetry = true;
        unanswered = true;
        continue;
      }
      // The probe stays open while the window attaches the claimed interface.
      int index = -1;
      if (m_Table.ClaimMatchingEntry(probe, &index) && m_Sink.added) {
        m_Sink.added(index);
        // The window could not open it and gave the entry back: the next
        // pass claims it again, though the list has not changed.
        if (!m_Table.Entry(index).inUse) m_bRetry = unanswered = true;
      }
      m_Source.CloseProbe();
    }
    m_LastPaths = std::move(paths);
    // Read after the walk, so a later removal shows: if 3 is kept here and CheckRemovals frees a
    // row, the next pass sees 4 and walks again.
    m_nLastChanges = m_Table.Changes();
    // What the window tells the user while no device shows: plugged in but
    // silent is not the same as nothing plugged in.
    if (!same && unanswered != m_bUnanswered) {
      m_bUnanswered = unanswered;
      if (m_Sink.unanswered) m_Sink.unanswered(unanswered);
    }
  }
  if (!m_bFirstPassDone) {
    m_bFirstPassDone = true;
    if (m_Sink.firstPass) m_Sink.firstPass();
  }
}

void CDeviceScanner::CheckRemovals() {
  const int n = m_Table.Count();
  for (int i = 0; i < n; ++i) {
    // Works on a copy, so the table is not locked during the presence check or the sink call, and
    // the sink may read the table.
    const DeviceIdentity e = m_Table.Entry(i);
    if (!e.inUse) continue;
    if (m_Source.IsPresent(e.devicePath.GetData())) continue;
    // Freed before the sink hears of it: the handler finds the entry without its path and has to
    // go by the index.
    m_Table.Free(i);
    if (m_Sink.removed) m_Sink.removed(i);
  }
}
