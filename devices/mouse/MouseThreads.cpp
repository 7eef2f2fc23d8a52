/*
 * Runs the page's light thread and the two event threads. The light thread loops over LightPass,
 * which reads the device light state, looks up its frame and calls the page's method for it once
 * enough ticks have been counted. Each event thread reads one notification transport and hands its
 * values to OnEvent, which acts on them through the page. A transport is opened or closed only
 * after its thread has been told to stop.
 */
#include "devices/mouse/MouseThreads.h"

#include "devices/mouse/MarluneMouseDevice.h"
#include "devices/mouse/MouseEvents.h"
#include "devices/mouse/MouseTables.h"
#include "core/TextHelpers.h"

namespace {

// How long the light thread waits per pass, and while the mouse is away.
constexpr DWORD kPassMs = 1;
constexpr DWORD kDetachedMs = 100;

// How a stop went, on the debug output: the thread ended, or it did not in time.
void ReportStop(bool ended) {
  DebugOutput(ended ? L"线程退出：：对象处于激发状态\n" : L"线程退出：：对象处于非激发状态，超时\n");
}

}  // namespace

CMouseThreads::CMouseThreads(CMarluneMouseDevice& page) : page_(page) {}

CMouseThreads::~CMouseThreads() {
  StopLight();
  // StopSync runs even when the interface is not open, because a thread may be idling on a failed
  // open; only the closing depends on an open transport.
  for (int kind : {mouse::kWiredInterface, mouse::kReceiverInterface}) {
    StopSync(kind);
    if (ListenerOpen(kind)) CloseTransport(kind);
  }
}

void CMouseThreads::StartLight() {
  StopLight();
  light_.Start([this](HANDLE stop) { LightLoop(stop); }, L"MouseLight");
}

void CMouseThreads::StopLight() {
  if (light_.IsRunning()) ReportStop(light_.StopAndWait(kLightStopMs));
}

void CMouseThreads::LightLoop(HANDLE stop) {
  LightClock clock;
  clock.last = GetTickCount();
  // The wait on the stop handle also paces the loop, so a stop request cuts it short instead of
  // waiting out a sleep.
  while (!platform::StopRequested(stop, kPassMs)) {
    if (page_.WaitForLightPasses(stop)) break;
    // Without a mouse the longer wait keeps the thread from spinning, and a stop still ends it at
    // once.
    if (LightPass(page_, clock, GetTickCount()) == Pass::Detached && platform::StopRequested(stop, kDetachedMs)) break;
  }
  DebugOutput(L"MS灯光线程设定退出");
}

CMouseThreads::Pass CMouseThreads::LightPass(CMarluneMouseDevice& page, LightClock& clock, DWORD now) {
  CDeviceCommandChannel& channel = page.GetCommandChannel();
  if (!channel.IsOpen()) return Pass::Detached;
  // The main window drives the lights itself while it synchronises them.
  if (channel.IsLightSync()) return Pass::Synchronised;
  // The unsigned difference stays right when the tick count wraps to 0. A pass adds at most one
  // count, however long the gap was, so a stall is not made up by a burst of frames.
  if (now - clock.last > 1) {
    clock.last = now;
    ++clock.count;
  }
  const mouse::DeviceLight d = page.DeviceLightState();
  const mouse::LightModeEntry entry = mouse::LightModeFrame(d.effect);
  // Handled before the speed test because its speed row means nothing. The count is not reset
  // here, so the first timed frame after a sequence may run at once.
  if (entry.frame == mouse::Frame::Sequence) {
    page.PlayLightSequence();
    return Pass::Ran;
  }
  // With a speed of 3 ticks, the passes at counts 1 and 2 return Waited and the one at 3 draws and
  // starts again from 0.
  if (light::SpeedTicks(MouseLightSpeedTable, entry.speedRow, d.speed) > clock.count) return Pass::Waited;
  clock.count = 0;
  switch (entry.frame) {
    case mouse::Frame::Wave:
      page.LightFrameWave();
      break;
    case mouse::Frame::Spectrum:
      page.LightFrameSpectrum();
      break;
    case mouse::Frame::Breathing:
      page.LightFrameBreathing();
      break;
    case mouse::Frame::Static:
      page.LightFrameStatic();
      break;
    case mouse::Frame::Flash:
      page.LightFrameFlash();
      break;
    case mouse::Frame::ZoneMarquee:
      page.LightFrameZoneMarquee();
      break;
    case mouse::Frame::ReactiveFade:
      page.LightFrameReactiveFade();
      break;
    case mouse::Frame::BreathingCycle:
      page.LightFrameBreathingCycle();
      break;
    case mouse::Frame::FlashCycle:
      page.LightFrameFlashCycle();
      break;
    case mouse::Frame::Off:
      page.LightFrameOff();
      break;
    // Already returned above; the case keeps the switch complete over the frames.
    case mouse::Frame::Sequence:
      break;
  }
  return Pass::Ran;
}

CDeviceEventListener* CMouseThreads::Listener(int kind) {
  if (kind == mouse::kWiredInterface) return &wired_;
  if (kind == mouse::kReceiverInterface) return &receiver_;
  return nullptr;
}

const CDeviceEventListener* CMouseThreads::Listener(int kind) const {
  // The cast only shares the lookup; the result goes back as const.
  return const_cast<CMouseThreads*>(this)->Listener(kind);
}

bool CMouseThreads::ListenerOpen(int kind) const {
  // An unknown kind must fail on the null listener first, since the flag passed on would take
  // every kind but the receiver for the wired one.
  return Listener(kind) && page_.GetNotifyChannel().IsListenerOpen(kind == mouse::kReceiverInterface);
}

void CMouseThreads::CloseTransport(int kind) {
  // Any kind but the receiver means the wired transport here, so callers pass only kinds they have
  // checked.
  page_.GetNotifyChannel().CloseListener(kind == mouse::kReceiverInterface);
}

void CMouseThreads::OpenListener(const std::wstring& path, int kind) {
  if (Listener(kind)) {
    // The transport is replaced only while no thread reads it.
    StopSync(kind);
    page_.GetNotifyChannel().OpenListener(kind == mouse::kReceiverInterface, path.c_str());
  }
  StartSync(kind);
}

void CMouseThreads::CloseListener(int kind) {
  // An idle thread whose open failed is left running by this return; OpenListener stops it itself
  // before opening again.
  if (!ListenerOpen(kind)) return;
  StopSync(kind);
  CloseTransport(kind);
}

void CMouseThreads::ReopenListener(const std::wstring& path, int kind) {
  CloseListener(kind);
  OpenListener(path, kind);
}

void CMouseThreads::StartSync(int kind) {
  CDeviceEventListener* listener = Listener(kind);
  if (!listener) return;
  CDeviceCommandChannel& ch = page_.GetNotifyChannel();
  CHidDevice& transport = kind == mouse::kReceiverInterface ? ch.ReceiverTransport() : ch.WiredTransport();
  // The callbacks keep kind by value because they run on the event thread after this method has
  // returned.
  listener->Start(
      transport, [this, kind] { return ListenerOpen(kind); },
      [this, kind](std::uint16_t value) { OnEvent(kind, value); },
      kind == mouse::kWiredInterface ? L"MouseEvents2" : L"MouseEvents6");
}

void CMouseThreads::StopSync(int kind) {
  CDeviceEventListener* listener = Listener(kind);
  if (!listener || !listener->IsRunning()) return;
  const bool ended = listener->Stop(kEventStopMs);
  if (ended) DebugOutput(L"MS 设备同步线程设定退出");
  ReportStop(ended);
}

bool CMouseThreads::SyncRunning(int kind) const {
  const CDeviceEventListener* listener = Listener(kind);
  return listener && listener->IsRunning();
}

// Runs on the event thread. Reload and profile switch are posted, so they happen after this
// returns, and value is captured by copy for that reason.
void CMouseThreads::OnEvent(int kind, std::uint16_t value) {
  DebugOutput(L"接收到自动添加设备的同步信息要求  TEST");
  if (value == 0x401 || value == 0x402) DebugOutput(L"接收到自动添加设备的同步信息要求");
  const mouse::EventActions a = mouse::ClassifyEvent(value, kind);
  if (a.reload) handOver_.Post([this] { page_.ArmReloadTimer(kReloadDelayMs); });
  if (a.reactive) page_.TriggerAllLeds(0, 1);
  if (a.profileSwitch) handOver_.Post([this, value] { page_.OnDeviceProfileSwitched(value); });
}
