// The mouse page's workers: the light thread, which times the software
// preview for the page's whole life, and one device-event thread per open
// notification interface (kind 2 through the cable, kind 6 through the
// receiver). The event threads only post to the UI thread, apart from the
// reactive trigger, which writes single atomic bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "devices/page/DeviceEventListener.h"
#include "platform/sync/sync.h"

class CMarluneMouseDevice;

class CMouseThreads {
 public:
  // Stop time-outs of the light thread and of an event thread.
  static constexpr DWORD kLightStopMs = 1000;
  static constexpr DWORD kEventStopMs = 500;
  // Delay of the reload an event asks for.
  static constexpr UINT kReloadDelayMs = 50;

  explicit CMouseThreads(CMarluneMouseDevice& page);
  // Stops all three threads.
  ~CMouseThreads();
  CMouseThreads(const CMouseThreads&) = delete;
  CMouseThreads& operator=(const CMouseThreads&) = delete;

  // A running light thread is stopped before another starts.
  void StartLight();
  void StopLight();
  bool LightRunning() const { return light_.IsRunning(); }

  // The notification interface of a kind: opened on the path (the thread is
  // started even when the open fails, and then idles), closed, reopened.
  void OpenListener(const std::wstring& path, int kind);
  void CloseListener(int kind);
  void ReopenListener(const std::wstring& path, int kind);
  void StartSync(int kind);
  void StopSync(int kind);
  bool SyncRunning(int kind) const;
  bool ListenerOpen(int kind) const;

  // One pass of the light thread at the tick count now: counts system ticks
  // and runs the frame of the device light state's mode when its speed's
  // number of ticks has passed (the light steps play on every pass).
  struct LightClock {
    DWORD last = 0;
    int count = 0;
  };
  enum class Pass { Detached, Synchronised, Waited, Ran };
  static Pass LightPass(CMarluneMouseDevice& page, LightClock& clock, DWORD now);

  // Runs work on the UI thread, after whatever is queued.
  void PostToUi(std::function<void()> work) { handOver_.Post(std::move(work)); }

 private:
  void LightLoop(HANDLE stop);
  void OnEvent(int kind, std::uint16_t value);
  void CloseTransport(int kind);
  CDeviceEventListener* Listener(int kind);
  const CDeviceEventListener* Listener(int kind) const;

  CMarluneMouseDevice& page_;
  CUiHandOver handOver_;
  platform::WorkerThread light_;
  CDeviceEventListener wired_;
  CDeviceEventListener receiver_;
};
