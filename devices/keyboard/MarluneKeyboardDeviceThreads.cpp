// The keyboard page's worker threads: the light thread that times the light
// effects, and one device-event thread per notification interface (kind 1
// wired, kind 9 through the receiver) with the keyboard's event table.
#include "core/TextHelpers.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "devices/page/PageMessages.h"

namespace {

// The light thread idles this long per pass while the keyboard is away.
constexpr DWORD kLightIdleMs = 100;
constexpr DWORD kLightStopMs = 1000;
constexpr DWORD kInputStopMs = 500;
constexpr UINT kReloadDelayMs = 50;

// How a stop went, on the debug output: the thread ended, or it did not in time.
void ReportStop(bool ended) {
  DebugOutput(ended ? L"线程退出：：对象处于激发状态\n" : L"线程退出：：对象处于非激发状态，超时\n");
}

int ListenerIndex(int kind) {
  if (kind == kbd::kWiredInterface) return 0;
  if (kind == kbd::kReceiverInterface) return 1;
  return -1;
}

}  // namespace

void CMarluneKeyboardDevice::StartLightThread() {
  StopLightThread();
  m_LightThread.Start(
      [this](HANDLE stop) {
        m_Light.BeginLightPasses();
        while (!platform::StopRequested(stop, 1)) {
          if (WaitForLightPasses(stop)) break;
          // While the keyboard is away the thread idles, still ready to stop.
          if (!m_CommandChannel.IsOpen()) {
            if (platform::StopRequested(stop, kLightIdleMs)) break;
            continue;
          }
          if (m_CommandChannel.IsLightSync()) continue;
          m_Light.RunLightPass();
        }
        DebugOutput(L"KB灯光线程设定退出");
      },
      L"KbLight");
}

void CMarluneKeyboardDevice::StopLightThread() {
  if (m_LightThread.IsRunning()) ReportStop(m_LightThread.StopAndWait(kLightStopMs));
}

bool CMarluneKeyboardDevice::IsLightThreadRunning() const { return m_LightThread.IsRunning(); }

CHidDevice& CMarluneKeyboardDevice::ListenerTransport(int kind) {
  return kind == kbd::kReceiverInterface ? m_NotifyChannel.ReceiverTransport() : m_NotifyChannel.WiredTransport();
}

bool CMarluneKeyboardDevice::IsListenerOpen(int kind) {
  return ListenerIndex(kind) >= 0 && m_NotifyChannel.IsListenerOpen(kind == kbd::kReceiverInterface);
}

void CMarluneKeyboardDevice::StartInputThread(const CDuiString& path, int kind) {
  if (ListenerIndex(kind) < 0) return;
  // The transport is replaced only while no thread reads it.
  EndInputThread(kind);
  // A thread is started only on an open transport.
  if (m_NotifyChannel.OpenListener(kind == kbd::kReceiverInterface, path.GetData())) CreateInputThread(kind);
}

void CMarluneKeyboardDevice::StopInputThread(int kind) {
  if (!IsListenerOpen(kind)) return;
  EndInputThread(kind);
  m_NotifyChannel.CloseListener(kind == kbd::kReceiverInterface);
}

void CMarluneKeyboardDevice::RestartInputThread(const CDuiString& path, int kind) {
  StopInputThread(kind);
  StartInputThread(path, kind);
}

void CMarluneKeyboardDevice::CreateInputThread(int kind) {
  const int index = ListenerIndex(kind);
  if (index < 0) return;
  m_Listeners[index].Start(
      ListenerTransport(kind), [this, kind] { return IsListenerOpen(kind); },
      [this, kind](std::uint16_t value) { OnDeviceEvent(value, kind); },
      kind == kbd::kWiredInterface ? L"KbEvents1" : L"KbEvents9");
}

void CMarluneKeyboardDevice::EndInputThread(int kind) {
  const int index = ListenerIndex(kind);
  if (index < 0 || !m_Listeners[index].IsRunning()) return;
  const bool ended = m_Listeners[index].Stop(kInputStopMs);
  if (ended) DebugOutput(L"MS 设备同步线程设定退出");
  ReportStop(ended);
}

bool CMarluneKeyboardDevice::IsInputThreadRunning(int kind) const {
  const int index = ListenerIndex(kind);
  return index >= 0 && m_Listeners[index].IsRunning();
}

void CMarluneKeyboardDevice::OpenSyncListener(const CDuiString& path, int kind) { StartInputThread(path, kind); }
void CMarluneKeyboardDevice::CloseSyncListener(int kind) { StopInputThread(kind); }
void CMarluneKeyboardDevice::ReopenSyncListener(const CDuiString& path, int kind) { RestartInputThread(path, kind); }
bool CMarluneKeyboardDevice::IsSyncListenerRunning(int kind) { return IsInputThreadRunning(kind); }

void CMarluneKeyboardDevice::OnDeviceEvent(std::uint16_t value, int kind) {
  DebugOutput(L"接收到自动添加设备的同步信息要求  TEST");
  if (value == 0x401 || value == 0x402) DebugOutput(L"接收到自动添加设备的同步信息要求");
  const kbd::EventActions a = kbd::ClassifyEvent(value, kind);
  if (a.reloadProfile) PendingDeviceEvent().store(kbd::kEventReloadProfile);
  if (a.reload) m_pHandOver->Post([this] { ArmReloadTimer(kReloadDelayMs); });
  if (a.counted) m_nCountedEvents.store((m_nCountedEvents.load() + 1) % 4);
  if (a.keyAction) OnDeviceKeyEvent(a.key, a.keyAction);
  if (a.slotReport) OnSlotChangeReport(value);
}

void CMarluneKeyboardDevice::ArmReloadTimer(UINT delayMs) {
  DuiLib::CControlUI* entry = GetDeviceOptionControl();
  if (entry && entry->GetManager()) entry->GetManager()->SetTimer(entry, kTimerReload, delayMs);
}
