/*
 * Wraps one HID interface: it lists paths, opens one, moves reports and unpacks them into items
 * built from the device's capabilities. Each transfer runs between BeginIo and EndIo, which count
 * it under m_ioLock without holding the lock meanwhile. Close and CancelIo use that count and the
 * stop event to wake running transfers and wait until the last has ended, so the device object
 * outlives its users. Opening builds the item lists and closing drops them.
 */
#include "core/HidDevice.h"

#include <algorithm>
#include <climits>

#include "platform/sync/sync.h"

namespace hid = platform::hid;

bool EnumerateHidDevicePaths(CHidDevice* device, ULONG* count) {
  std::vector<std::wstring> paths;
  bool ok = hid::EnumeratePaths(&paths);
  // A backend that failed to list leaves the others' paths usable.
  device->m_pathList = std::move(paths);
  if (count) *count = static_cast<ULONG>(device->m_pathList.size());
  // An empty list counts as success if the listing itself worked.
  return ok || !device->m_pathList.empty();
}

// The event is manual-reset: once set it stays set and wakes every transfer waiting on it, until
// the code that set it resets it.
CHidDevice::CHidDevice() : m_stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CHidDevice::~CHidDevice() {
  // Close may still need the stop event to end transfers, so the event's handle goes last.
  Close();
  FreeDevicePaths();
  if (m_stopEvent) CloseHandle(m_stopEvent);
}

bool CHidDevice::BeginEnumeration() {
  m_pathCursor = 0;
  ULONG count = 0;
  if (!EnumerateHidDevicePaths(this, &count)) {
    m_pathList.clear();
    return false;
  }
  return true;
}

const wchar_t* CHidDevice::NextDevicePath() {
  if (m_pathCursor >= m_pathList.size()) return nullptr;
  // The pointer leads into m_pathList and is good until the list is freed or enumerated anew.
  return m_pathList[m_pathCursor++].c_str();
}

void CHidDevice::FreeDevicePaths() {
  m_pathList.clear();
  m_pathList.shrink_to_fit();
  m_pathCursor = 0;
}

bool CHidDevice::Open(const wchar_t* path, bool read, bool write, bool overlapped, bool exclusive) {
  // Path and modes are stored before the attempt, so Reopen can repeat it later even if this one
  // fails.
  m_openForRead = read;
  m_openForWrite = write;
  m_overlapped = overlapped;
  m_exclusive = exclusive;
  m_devicePath = path ? path : L"";
  return Reopen();
}

bool CHidDevice::Reopen() {
  Close();
  // Reads and writes always honour their time-out, so the overlapped choice
  // changes nothing here.
  m_openError.clear();
  // The device is opened outside m_ioLock; meanwhile BeginIo finds no handle and refuses.
  hid::DevicePtr device = hid::Open(m_devicePath, m_openForRead, m_openForWrite, m_exclusive);
  if (!device) {
    m_openError = hid::LastOpenError();
    return false;
  }
  {
    std::lock_guard<std::mutex> hold(m_ioLock);
    m_handle = std::move(device);
    // A successful open also lifts an earlier CancelIo.
    m_cancelled = false;
  }
  // This fails when the handle is already gone again, which takes a Close from elsewhere since the
  // lock was released.
  if (!FillDeviceInfo()) {
    m_openError = "closed while it was opened";
    Close();
    return false;
  }
  return true;
}

bool CHidDevice::IsOpen() const {
  std::lock_guard<std::mutex> hold(m_ioLock);
  return m_handle != nullptr;
}

void CHidDevice::Close() {
  hid::DevicePtr device;
  {
    std::unique_lock<std::mutex> hold(m_ioLock);
    // Taking the handle away first makes BeginIo refuse new transfers, so the count can only fall.
    device = std::move(m_handle);
    if (m_ioCalls > 0) {
      SetEvent(m_stopEvent);
      // The wait releases m_ioLock, which EndIo needs to count down. A thread must not call Close
      // between its own BeginIo and EndIo, or it would wait for itself.
      m_ioIdle.wait(hold, [&] { return m_ioCalls == 0; });
      // Without the reset, the first transfer after a reopen would find the event still set.
      ResetEvent(m_stopEvent);
    }
  }
  FreeDeviceInfo();
  device.reset();
}

// Ends running transfers like Close but keeps the device open; new ones are refused until ResumeIo
// or a successful Reopen.
void CHidDevice::CancelIo() {
  std::unique_lock<std::mutex> hold(m_ioLock);
  m_cancelled = true;
  if (m_ioCalls > 0) {
    SetEvent(m_stopEvent);
    m_ioIdle.wait(hold, [&] { return m_ioCalls == 0; });
    ResetEvent(m_stopEvent);
  }
}

void CHidDevice::ResumeIo() {
  std::lock_guard<std::mutex> hold(m_ioLock);
  m_cancelled = false;
}

// Every non-null result must be matched by one EndIo, otherwise Close and CancelIo wait forever.
// The pointer may be used up to that call.
hid::Device* CHidDevice::BeginIo() {
  std::lock_guard<std::mutex> hold(m_ioLock);
  if (!m_handle || m_cancelled) return nullptr;
  ++m_ioCalls;
  return m_handle.get();
}

void CHidDevice::EndIo() {
  std::lock_guard<std::mutex> hold(m_ioLock);
  if (--m_ioCalls == 0) m_ioIdle.notify_all();
}

namespace {

int TimeoutMs(DWORD timeout_ms) {
  if (timeout_ms == INFINITE) return -1;
  // Longer waits are capped, as a cast of 3000000000 would turn negative and could read as the
  // endless wait of -1.
  return static_cast<int>(std::min<DWORD>(timeout_ms, INT_MAX));
}

// Last usage of a value cap on its own usage page. A range of 32-bit usages
// may run on into the next page; its usages there are not the cap's.
ULONG LastUsage(const hid::ValueCaps& v) {
  if (!v.is_range) return v.usage_min;
  // A range from 0xFFF0 whose end has wrapped to 0x000F stops at 0xFFFF, which gives 16 usages.
  return v.usage_max >= v.usage_min ? v.usage_max : 0xFFFF;
}

}  // namespace

bool CHidDevice::Read(void* buffer, DWORD length, DWORD* transferred, DWORD timeout_ms) {
  if (transferred) *transferred = 0;
  hid::Device* device = BeginIo();
  if (!device) return false;
  std::size_t moved = 0;
  bool ok = hid::Read(*device, buffer, length, &moved, TimeoutMs(timeout_ms), m_stopEvent);
  EndIo();
  // The count is handed over on failure too, so a caller can see what a broken-off transfer moved.
  if (transferred) *transferred = static_cast<DWORD>(moved);
  return ok;
}

bool CHidDevice::Write(const void* buffer, DWORD length, DWORD* transferred, DWORD timeout_ms) {
  if (transferred) *transferred = 0;
  hid::Device* device = BeginIo();
  if (!device) return false;
  std::size_t moved = 0;
  bool ok = hid::Write(*device, buffer, length, &moved, TimeoutMs(timeout_ms), m_stopEvent);
  EndIo();
  if (transferred) *transferred = static_cast<DWORD>(moved);
  return ok;
}

bool CHidDevice::SetOutputReport(const void* buffer, DWORD length) { return SetOutputReport(buffer, length, INFINITE); }

bool CHidDevice::SetOutputReport(const void* buffer, DWORD length, DWORD timeout_ms) {
  hid::Device* device = BeginIo();
  if (!device) return false;
  // The stop event is not passed on here, so Close and CancelIo wait for this call to end by
  // itself or by its time-out.
  bool ok = hid::SetOutputReport(*device, buffer, length, TimeoutMs(timeout_ms));
  EndIo();
  return ok;
}

bool CHidDevice::SetOutputReports(const std::vector<std::vector<BYTE>>& reports, DWORD timeout_ms) {
  hid::Device* device = BeginIo();
  if (!device) return false;
  // The whole batch counts as one transfer, so a Close from another thread waits for all of it.
  bool ok = hid::SetOutputReports(*device, reports, TimeoutMs(timeout_ms));
  EndIo();
  return ok;
}

bool CHidDevice::PostOutputReports(const std::vector<std::vector<BYTE>>& reports, DWORD timeout_ms) {
  hid::Device* device = BeginIo();
  if (!device) return false;
  bool ok = hid::PostOutputReports(*device, reports, TimeoutMs(timeout_ms));
  EndIo();
  return ok;
}

bool CHidDevice::FillDeviceInfo() {
  if (!m_handle) return false;
  const hid::Preparsed& preparsed = hid::GetPreparsed(*m_handle);
  m_caps = preparsed.GetCaps();
  m_attributes = hid::GetAttributes(*m_handle);
  // The order must follow the values of HidReportType, since the loop uses its counter both as
  // index and as type.
  const USHORT lengths[] = {m_caps.input_report_byte_length, m_caps.output_report_byte_length,
                            m_caps.feature_report_byte_length};
  for (int t = 0; t < hid::kReportTypeCount; ++t) {
    auto type = static_cast<HidReportType>(t);
    ReportTypeData& data = Report(type);
    data.buffer.assign(lengths[t], 0);
    data.buttonCaps = preparsed.GetButtonCaps(type);
    data.valueCaps = preparsed.GetValueCaps(type);

    std::size_t values = 0;
    // There is one item per button cap but one per usage of a value cap: two button caps, a range
    // 0x30 to 0x31 and a single value make 2 + 2 + 1 = 5 items.
    for (const hid::ValueCaps& v : data.valueCaps) values += LastUsage(v) - v.usage_min + 1;
    data.items.assign(data.buttonCaps.size() + values, HidDataItem{});
    std::size_t next = 0;
    for (const hid::ButtonCaps& b : data.buttonCaps) {
      HidDataItem& item = data.items[next++];
      item.IsButton = 1;
      item.UsagePage = b.usage_page;
      item.ReportID = b.report_id;
      item.ButtonData.UsageMin = b.usage_min;
      item.ButtonData.UsageMax = b.usage_max;
      item.ButtonData.MaxUsageLength = preparsed.MaxUsageListLength(type, b.usage_page);
      item.ButtonData.Usages.assign(item.ButtonData.MaxUsageLength, 0);
    }
    for (const hid::ValueCaps& v : data.valueCaps) {
      // The counter is wider than 16 bits so that a range ending at 0xFFFF ends the loop instead
      // of wrapping to 0.
      for (ULONG usage = v.usage_min; usage <= LastUsage(v) && next < data.items.size(); ++usage) {
        HidDataItem& item = data.items[next++];
        item.UsagePage = v.usage_page;
        item.ReportID = v.report_id;
        item.ValueData.Usage = static_cast<USHORT>(usage);
      }
    }
  }
  m_interfaceNumber = ParseInterfaceNumber(m_devicePath.c_str());
  m_collectionNumber = ParseCollectionNumber(m_devicePath.c_str());
  return true;
}

// The path and the open modes stay, as Reopen needs them after Close has run this.
void CHidDevice::FreeDeviceInfo() {
  for (ReportTypeData& data : m_reports) data = ReportTypeData{};
  m_caps = hid::Caps{};
  m_attributes = hid::Attributes{};
}

bool CHidDevice::UnpackInputReport(const BYTE* report, USHORT length, HidReportType type, HidDataItem* items,
                                   ULONG item_count) {
  if (!report || length == 0 || (!items && item_count > 0)) return false;
  // Nothing is transferred here, but the count keeps the device and its preparsed data alive while
  // they are read.
  hid::Device* device = BeginIo();
  if (!device) return false;
  const hid::Preparsed& preparsed = hid::GetPreparsed(*device);
  bool ok = true;
  for (ULONG i = 0; i < item_count && ok; ++i) {
    HidDataItem& item = items[i];
    // Items of other reports keep their last values and flags.
    if (item.ReportID != report[0]) continue;
    if (item.IsButton) {
      std::vector<USHORT>& list = item.ButtonData.Usages;
      ULONG found = static_cast<ULONG>(list.size());
      item.Status = preparsed.GetUsages(type, item.UsagePage, 0, list.data(), &found, report, length);
      // A report that could not be read presses nothing; the last report's
      // usages must not be taken for this one's.
      if (item.Status != HidStatus::Success && item.Status != HidStatus::BufferTooSmall) found = 0;
      // With BufferTooSmall the count may exceed the list, so it is cut to what the list holds.
      found = std::min<ULONG>(found, static_cast<ULONG>(list.size()));
      // Keep only the usages of this item's own range, in order.
      ULONG kept = 0;
      for (ULONG k = 0; k < found; ++k) {
        if (list[k] >= item.ButtonData.UsageMin && list[k] <= item.ButtonData.UsageMax) list[kept++] = list[k];
      }
      // A zero ends the kept usages: 1, 4, 9 with the range 1 to 5 becomes 1, 4, 0. What lies
      // behind the zero is left over and has no meaning.
      if (kept < list.size()) list[kept] = 0;
    } else {
      std::uint32_t value = 0;
      item.Status = preparsed.GetUsageValue(type, item.UsagePage, 0, item.ValueData.Usage, &value, report, length);
      // An unreadable value stops the unpacking and fails the call; items before it are already
      // updated. An unreadable button item merely counts as nothing pressed.
      if (item.Status != HidStatus::Success) {
        ok = false;
        break;
      }
      item.ValueData.Value = value;
      std::int32_t scaled = 0;
      item.Status =
          preparsed.GetScaledUsageValue(type, item.UsagePage, 0, item.ValueData.Usage, &scaled, report, length);
      // Failed scaling does not fail the call: the raw value stands, ScaledValue keeps its former
      // content and Status tells why.
      if (item.Status == HidStatus::Success) item.ValueData.ScaledValue = scaled;
    }
    item.IsDataSet = 1;
  }
  EndIo();
  return ok;
}
