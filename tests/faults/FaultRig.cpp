#include "tests/faults/FaultRig.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/DeviceTables.h"
#include "platform/msg/window.h"
#include "shell/DeviceOptionUI.h"
#include "shell/ShellMessages.h"
#include "shell/Startup.h"

namespace faults {
namespace {

// The fake library's own headset, as it starts without a script.
constexpr char kFakeHeadsetChip[] = "reset\nheadset\n";

int TabOf(sim::Kind kind) {
  switch (sim::DeviceBehind(kind)) {
    case sim::Kind::Keyboard:
      return kModelKeyboard;
    case sim::Kind::Mouse:
      return kModelMouse;
    case sim::Kind::MousePad:
      return kModelMousePad;
    default:
      return kModelHeadset;
  }
}

}  // namespace

Rig::Rig(sim::Kind kind) : kind_(kind) {
  // A chip with a headset and no values, whatever a rig before left it.
  EXPECT_EQ(FakeAudio(FakeAudioPath()).Run(kFakeHeadsetChip), 0) << FakeAudioPath();
  platform::SetClock(&clock_);
  clock_.SetSleeperThread(std::this_thread::get_id());
  InitSkinResources();
  RegisterSingleInstanceMessage();
  RegisterGuidMessages();
  Start();
}

void Rig::Start() {
  main_ = std::make_unique<CMainWnd>(MainWndOptions{false, false});
  EXPECT_NE(main_->CreateHeadless(), nullptr);
  main_->OnWindowInit();
  Pump();
  CDeviceOptionUI* entry = main_->GetTabEntry(TabOf(kind_));
  page_ = entry ? entry->GetDevice() : nullptr;
  EXPECT_NE(page_, nullptr);
}

void Rig::End() {
  page_ = nullptr;
  Bounded([&] {
    main_.reset();
    Pump();
  });
}

Rig::~Rig() {
  main_.reset();
  sim::RemoveAllDevices();
  platform::msg::DispatchPending();
  platform::SetClock(nullptr);
  // Every move the link made here is one its table has.
  EXPECT_EQ(CDeviceLink::RefusedMoves(), refused_moves_) << "the device link was asked for a move its table has not";
}

void Rig::Pump() {
  for (int i = 0; i < 4; ++i) platform::msg::DispatchPending();
}

void Rig::Bounded(const std::function<void()>& operation) {
  std::atomic<bool> done{false};
  const std::int64_t start = clock_.NowMicros();
  const auto real_start = std::chrono::steady_clock::now();
  // 25 ms of fake time for every 0.1 ms of real time while the UI thread
  // works; past the bounds the process ends with the reason.
  std::thread racer([&] {
    while (!done.load()) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      if (done.load()) break;
      if (!hold_.load()) clock_.Advance(25);
      if (std::chrono::steady_clock::now() - real_start > kRealLimit ||
          (clock_.NowMicros() - start) / 1000 > kFakeLimitMs) {
        std::fprintf(stderr, "an operation ran past %lld s of real or %lld s of fake time: it hangs\n",
                     static_cast<long long>(kRealLimit.count()), static_cast<long long>(kFakeLimitMs / 1000));
        std::fflush(stderr);
        std::_Exit(3);
      }
    }
  });
  operation();
  done.store(true);
  racer.join();
  last_fake_ms_ = (clock_.NowMicros() - start) / 1000;
}

void Rig::Settle(int ms) {
  Bounded([&] {
    const std::int64_t until = clock_.NowMicros() + static_cast<std::int64_t>(ms) * 1000;
    while (clock_.NowMicros() < until) Pump();
    RunCommands();
  });
}

bool Rig::AwaitReads(int ms) {
  bool read = false;
  Bounded([&] {
    const std::int64_t until = clock_.NowMicros() + static_cast<std::int64_t>(ms) * 1000;
    while (page_ && !(read = page_->GetLink().HasRead()) && clock_.NowMicros() < until) Pump();
    RunCommands();
  });
  return read;
}

void Rig::RunCommands() {
  if (!page_) return;
  while (!page_->AreCommandsSettled()) {
    page_->GetCommands().WaitIdle(1);
    Pump();
  }
}

int Rig::Await(const std::function<int(CMarluneUSBDevice::CommandDone)>& issue) {
  std::optional<int> result;
  issue([&result](int r) { result = r; });
  RunCommands();
  return result.value_or(-999);
}

void Rig::DuringHeldRead(int event, std::uint8_t read, const std::function<void()>& change) {
  const std::size_t from = device_->Log().size();
  auto readSent = [&] {
    const std::vector<sim::LogEntry> log = device_->Log();
    for (std::size_t i = from; i < log.size(); ++i)
      if (log[i].type == sim::LogEntry::kOut && log[i].bytes.size() > 3 && log[i].bytes[3] == read) return true;
    return false;
  };
  HoldTime(true);
  device_->HoldReplies(true);
  device_->SendEvent(event);
  Bounded([&] {
    while (!readSent()) {
      clock_.Advance(10);
      platform::msg::DispatchPending();
    }
    change();
  });
  device_->HoldReplies(false);
  device_->ReleaseReplies();
  HoldTime(false);
}

void ChooseLight(CMarluneUSBDevice& page, const LightInfo& light) {
  page.SetLightSettings(light);
  page.SaveProfileData();
  page.ApplyProfileLighting();
  page.SendProfileSettings(0, 0, 1, 1920, 1080);
}

void Rig::Plug() {
  if (device_) sim::PlugDevice(device_);
  else device_ = sim::PlugDevice(kind_);
}

void Rig::Find() {
  // Two passes, as the scan thread makes them 100 ms apart: an interface
  // that came back under a new name while its old one was still held is
  // claimed on the pass after the one that let the old one go.
  for (int pass = 0; pass < 2; ++pass) {
    Bounded([&] {
      main_->RunDeviceScanPass();
      Pump();
    });
    Settle(100);
  }
  Settle(kSettleMs);
}

void Rig::Attach() {
  Plug();
  Find();
}

}  // namespace faults
