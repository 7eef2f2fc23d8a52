// One HID interface (top-level collection) of an attached device: enumeration
// of the present interfaces, opening one path, its attributes and
// capabilities, single-report reads and writes bounded by a time-out, and the
// unpacking of an input report into button usages and values.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/DevicePath.h"
#include "platform/hid/hid.h"
#include "platform/win32.h"

using HidReportType = platform::hid::ReportType;
using HidStatus = platform::hid::Status;

// One button cap or one value usage of a report type, with what the last
// unpacked report held for it.
struct HidDataItem {
  BYTE IsButton = 0;
  BYTE Reserved = 0;
  USHORT UsagePage = 0;
  HidStatus Status = HidStatus::Success;  // result of the last accessor call
  ULONG ReportID = 0;
  BYTE IsDataSet = 0;  // a report of this id has been unpacked into the item
  struct {
    ULONG UsageMin = 0;
    ULONG UsageMax = 0;
    ULONG MaxUsageLength = 0;
    // Pressed usages of the last report, ended by 0 when fewer than the room.
    std::vector<USHORT> Usages;
  } ButtonData;
  struct {
    USHORT Usage = 0;
    USHORT Reserved = 0;
    ULONG Value = 0;
    LONG ScaledValue = 0;
  } ValueData;
};

class CHidDevice;
// Fills the device's path list; count gets the number of paths.
bool EnumerateHidDevicePaths(CHidDevice* device, ULONG* count);

class CHidDevice {
 public:
  CHidDevice();
  ~CHidDevice();
  CHidDevice(const CHidDevice&) = delete;
  CHidDevice& operator=(const CHidDevice&) = delete;

  // Enumeration: BeginEnumeration lists the present paths, NextDevicePath
  // hands them out in order (null at the end); the strings stay owned here.
  bool BeginEnumeration();
  const wchar_t* NextDevicePath();
  void FreeDevicePaths();

  // overlapped is kept for the callers' sake and does nothing: every read and
  // write honours its time-out whatever it says.
  bool Open(const wchar_t* path, bool read, bool write, bool overlapped, bool exclusive);
  bool Reopen();
  // Why the last Open or Reopen failed (platform::hid::LastOpenError); empty
  // after one that succeeded.
  const std::string& OpenError() const { return m_openError; }
  // Safe while another thread waits in Read or Write: that call returns false
  // and has left before anything it uses is released.
  void Close();
  // Makes the calls in progress return false, and every later one until
  // ResumeIo (or the next open), while the device stays open: a worker
  // blocked in a read is let go without its transport changing under it.
  void CancelIo();
  void ResumeIo();

  // One report; timeout_ms INFINITE (-1) waits without limit. transferred may
  // be null; else it is 0 unless the report moved.
  bool Read(void* buffer, DWORD length, DWORD* transferred, DWORD timeout_ms);
  bool Write(const void* buffer, DWORD length, DWORD* transferred, DWORD timeout_ms);
  // One output report over the control channel; with timeout_ms it is
  // given up after that long (see platform::hid::SetOutputReport).
  bool SetOutputReport(const void* buffer, DWORD length);
  bool SetOutputReport(const void* buffer, DWORD length, DWORD timeout_ms);
  // Several in order, each with that time-out; stops at the first that fails
  // (see platform::hid::SetOutputReports).
  bool SetOutputReports(const std::vector<std::vector<BYTE>>& reports, DWORD timeout_ms);
  // The same for a caller that ignores the outcome: where the transport can,
  // the run goes out without waiting for the device's answer, and is dropped
  // while the device has not taken the one before (see
  // platform::hid::PostOutputReports).
  bool PostOutputReports(const std::vector<std::vector<BYTE>>& reports, DWORD timeout_ms);

  // Unpacks a report into the items of its report id; items of other ids
  // stay as they were. False when a value could not be read.
  bool UnpackInputReport(const BYTE* report, USHORT length, HidReportType type, HidDataItem* items, ULONG item_count);

  bool IsOpen() const;
  const platform::hid::Caps& GetCaps() const { return m_caps; }
  const platform::hid::Attributes& GetAttributes() const { return m_attributes; }
  BYTE* GetInputReportBuffer() { return Report(HidReportType::Input).buffer.data(); }
  HidDataItem* GetInputDataItems() { return Report(HidReportType::Input).items.data(); }
  ULONG GetInputDataItemCount() const { return static_cast<ULONG>(Report(HidReportType::Input).items.size()); }
  const std::vector<platform::hid::ButtonCaps>& GetButtonCaps(HidReportType type) const {
    return Report(type).buttonCaps;
  }
  const std::vector<platform::hid::ValueCaps>& GetValueCaps(HidReportType type) const { return Report(type).valueCaps; }
  ULONG GetInterfaceNumber() const { return m_interfaceNumber; }
  ULONG GetCollectionNumber() const { return m_collectionNumber; }
  const std::wstring& GetDevicePath() const { return m_devicePath; }

 private:
  friend bool EnumerateHidDevicePaths(CHidDevice* device, ULONG* count);

  struct ReportTypeData {
    std::vector<BYTE> buffer;
    std::vector<HidDataItem> items;
    std::vector<platform::hid::ButtonCaps> buttonCaps;
    std::vector<platform::hid::ValueCaps> valueCaps;
  };
  ReportTypeData& Report(HidReportType type) { return m_reports[static_cast<int>(type)]; }
  const ReportTypeData& Report(HidReportType type) const { return m_reports[static_cast<int>(type)]; }

  bool FillDeviceInfo();
  void FreeDeviceInfo();
  // Marks one I/O call as running on the open device; null when closed.
  platform::hid::Device* BeginIo();
  void EndIo();

  std::vector<std::wstring> m_pathList;
  ULONG m_pathCursor = 0;

  bool m_openForRead = false;
  bool m_openForWrite = false;
  bool m_overlapped = false;
  bool m_exclusive = false;
  std::wstring m_devicePath;
  std::string m_openError;

  platform::hid::DevicePtr m_handle;
  platform::hid::Caps m_caps;
  platform::hid::Attributes m_attributes;
  ReportTypeData m_reports[platform::hid::kReportTypeCount];
  ULONG m_interfaceNumber = 0;
  ULONG m_collectionNumber = 0;

  // Manual-reset: Close sets it while calls run and clears it once they have
  // left, so a late signal never fails the next call.
  HANDLE m_stopEvent = nullptr;
  mutable std::mutex m_ioLock;
  std::condition_variable m_ioIdle;
  int m_ioCalls = 0;
  bool m_cancelled = false;
};
