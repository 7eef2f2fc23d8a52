#include "devices/page/DeviceEventListener.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/TextHelpers.h"
#include "platform/msg/window.h"

namespace {

constexpr UINT kMsgRunQueued = WM_APP + 0x51;

}  // namespace

std::uint16_t EventValueOf(CHidDevice& transport, const BYTE* report, DWORD length) {
  if (transport.GetInputDataItemCount() == 0 || length == 0 || length > 0xFFFF) return 0;
  HidDataItem* items = transport.GetInputDataItems();
  if (!transport.UnpackInputReport(report, static_cast<USHORT>(length), HidReportType::Input, items,
                                   transport.GetInputDataItemCount()))
    return 0;
  const HidDataItem& first = items[0];
  // A report of another id leaves the item as the last report had it.
  if (first.ReportID != report[0]) return 0;
  const std::vector<USHORT>& usages = first.ButtonData.Usages;
  return usages.empty() ? 0 : usages[0];
}

void CDeviceEventListener::Start(CHidDevice& transport, std::function<bool()> isOpen, Handler onEvent,
                                 const std::wstring& name) {
  Stop(kStopMs);
  transport_ = &transport;
  worker_.Start(
      [&transport, isOpen = std::move(isOpen), onEvent = std::move(onEvent)](HANDLE stop) {
        std::vector<BYTE> report;
        while (!platform::StopRequested(stop, 1)) {
          if (!isOpen() || !transport.IsOpen()) continue;
          report.assign(transport.GetCaps().input_report_byte_length, 0);
          DWORD read = 0;
          // The read waits for the device; Stop lets it go.
          if (report.empty() || !transport.Read(report.data(), static_cast<DWORD>(report.size()), &read, INFINITE) ||
              read == 0)
            continue;
          onEvent(EventValueOf(transport, report.data(), read));
        }
      },
      name);
}

bool CDeviceEventListener::Stop(DWORD timeoutMs) {
  if (!transport_) return true;
  worker_.RequestStop();
  transport_->CancelIo();
  // The thread reads the page's transport and calls the page: it is waited
  // for however long its last event takes, never left behind.
  const bool ended = worker_.StopAndWait(timeoutMs);
  transport_->ResumeIo();
  return ended;
}

namespace {

// UI thread only: whether a closure of any hand-over runs, and the
// hand-overs that were asked to run meanwhile, to run once it returns.
bool gHandOverRunning = false;
std::vector<CUiHandOver*> gHandOversHeld;

}  // namespace

CUiHandOver::CUiHandOver() {
  window_ = platform::msg::CreateWindowObject(L"ZelmoraHandOver", L"", [this](HWND, UINT msg, WPARAM, LPARAM) {
    if (msg == kMsgRunQueued) RunQueued();
    return LRESULT{0};
  });
}

CUiHandOver::~CUiHandOver() {
  std::erase(gHandOversHeld, this);
  platform::msg::DestroyWindowObject(window_);
  std::lock_guard<std::mutex> hold(lock_);
  queue_.clear();
}

void CUiHandOver::Post(std::function<void()> work) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    queue_.push_back(std::move(work));
  }
  PostMessageW(window_, kMsgRunQueued, 0, 0);
}

bool CUiHandOver::HasQueued() {
  std::lock_guard<std::mutex> hold(lock_);
  return !queue_.empty();
}

void CUiHandOver::RunQueued() {
  // Reached from a loop that a closure (of this or another hand-over) runs:
  // the closure's own loop goes on, and this one's wait for it to return.
  if (gHandOverRunning) {
    if (std::find(gHandOversHeld.begin(), gHandOversHeld.end(), this) == gHandOversHeld.end())
      gHandOversHeld.push_back(this);
    return;
  }
  gHandOverRunning = true;
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (queue_.empty()) break;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      work();
    } catch (const std::exception& e) {
      DebugOutput(L"a follow-up failed: " + std::wstring(e.what(), e.what() + std::strlen(e.what())) + L"\n");
    } catch (...) {
      DebugOutput(L"a follow-up failed\n");
    }
  }
  gHandOverRunning = false;
  // The ones held back run now, each from its own message.
  std::vector<CUiHandOver*> held;
  held.swap(gHandOversHeld);
  for (CUiHandOver* other : held) PostMessageW(other->window_, kMsgRunQueued, 0, 0);
}
