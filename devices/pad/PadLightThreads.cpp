// The light thread and the device-event thread of the mouse pad and headset
// pages.
#include <cstdio>

#include "devices/pad/PadLightDevice.h"
#include "platform/debug.h"
#include "platform/sync/clock.h"

namespace {

constexpr std::uint16_t kEventReload = 0x401;
constexpr DWORD kClosedIdleMs = 100;

// A pass pauses twice for 1 ms, on the stop event and then before its frame;
// each pause lasts to the next tick of the system timer. One wait to where
// the second would end keeps the passes' pace and wakes the thread half as
// often. The stop still ends it at once.
bool WaitForPass(HANDLE stop) {
  const std::int64_t now = platform::CurrentClock().NowMicros();
  const std::int64_t first = (now + 1000 + platform::kTickMicros - 1) / platform::kTickMicros * platform::kTickMicros;
  // Half a millisecond short of the second tick, so the wait's own rounding lands on it.
  const std::int64_t ms = (first + platform::kTickMicros - now - 500) / 1000;
  return platform::StopRequested(stop, static_cast<DWORD>(ms));
}

}  // namespace

void CPadLightDevice::StartLightThread() {
  StopLightThread();
  m_LightThread.Start(
      [this](HANDLE stop) {
        int tick = 0;
        while (!WaitForPass(stop) && !WaitForLightPasses(stop)) LightThreadPass(stop, tick);
        OutputDebugStringW(L"MS灯光线程设定退出");
      },
      L"pad light");
}

void CPadLightDevice::StopLightThread() {
  if (!m_LightThread.IsRunning()) return;
  if (!m_LightThread.StopAndWait(kThreadStopMs)) OutputDebugStringW(L"线程退出：：对象处于非激发状态，超时\n");
}

bool CPadLightDevice::IsLightThreadRunning() const { return m_LightThread.IsRunning(); }

void CPadLightDevice::LightThreadPass(HANDLE stop, int& tick) {
  if (!m_CommandChannel.IsOpen()) {
    platform::StopRequested(stop, kClosedIdleMs);
    return;
  }
  if (m_CommandChannel.IsLightSync() || !m_CommandChannel.IsOpen()) return;
  ++tick;
  // The pass's 1 ms pause before its frame is part of the thread's one wait
  // a pass (WaitForPass); a pass run on its own (tests) runs at once.
  if (platform::StopRequested(stop, 0)) return;
  const std::uint16_t word = m_ThreadModeSpeed.load(std::memory_order_relaxed);
  const int mode = word & 0xFF;
  const int speed = word >> 8;
  if (mode <= 8 && mode != 5) {
    // Speeds past the table's five run a frame on every pass.
    const int ticks = speed <= light::kMaxSpeed ? light::SpeedTicks(LightSpeedTable, mode, speed) : 0;
    if (tick >= ticks) {
      tick = 0;
      RunLightFrame(mode);
    }
  } else {
    PlayLightSequence();
  }
  PaintKeyOverlays();
}

void CPadLightDevice::RunLightFrame(int mode) {
  switch (mode) {
    case 0:
      LightFrameWave();
      break;
    case 1:
      LightFrameSpectrum();
      break;
    case 2:
      LightFrameBreathing();
      break;
    case 3:
      LightFrameStatic();
      break;
    case 4:
      LightFrameFlash();
      break;
    case 6:
      LightFrameMarquee();
      break;
    case 7:
      LightFrameZoneMarquee();
      break;
    case 8:
      LightFrameOff();
      break;
    default:
      break;
  }
}

void CPadLightDevice::OpenSyncListener(const CDuiString& path, int) {
  if (!m_NotifyChannel.IsOpen()) m_NotifyChannel.AttachWired(path.GetData());
  StartSyncThread();
}

void CPadLightDevice::CloseSyncListener(int) {
  if (!m_NotifyChannel.IsOpen()) return;
  StopSyncThread();
  m_NotifyChannel.Detach();
}

void CPadLightDevice::ReopenSyncListener(const CDuiString& path, int kind) {
  CloseSyncListener(kind);
  OpenSyncListener(path, kind);
}

bool CPadLightDevice::IsSyncListenerRunning(int) { return m_SyncListener.IsRunning(); }

void CPadLightDevice::StartSyncThread() {
  if (!m_pHandOver) m_pHandOver = std::make_unique<CUiHandOver>();
  m_SyncListener.Start(
      m_NotifyChannel.WiredTransport(), [this] { return m_NotifyChannel.IsOpen(); },
      [this](std::uint16_t value) { OnDeviceEvent(value); }, L"pad events");
}

void CPadLightDevice::StopSyncThread() {
  if (m_SyncListener.IsRunning() && !m_SyncListener.Stop(kThreadStopMs))
    OutputDebugStringW(L"线程退出：：对象处于非激发状态，超时\n");
}

void CPadLightDevice::OnDeviceEvent(std::uint16_t value) {
  OutputDebugStringW(L"接收到自动添加设备的同步信息要求  TEST");
  if (value != kEventReload) return;
  OutputDebugStringW(L"接收到自动添加设备的同步信息要求");
  ArmReload();
}

void CPadLightDevice::ArmReload() {
  if (!m_pHandOver) return;
  m_pHandOver->Post([this] {
    DuiLib::CControlUI* entry = GetDeviceOptionControl();
    if (entry && entry->GetManager()) entry->GetManager()->SetTimer(entry, kTimerReload, kReloadDelayMs);
  });
}
