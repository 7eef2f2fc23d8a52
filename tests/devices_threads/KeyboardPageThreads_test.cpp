// The keyboard page's threads against the simulated keyboard: device events
// through both notification interfaces, the reload timer they arm on the UI
// thread, unplugging under a blocked read, and re-attaching again and again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "../support/keyboard_page.h"
#include "../support/page_commands.h"
#include "platform/debug.h"
#include "platform/shell/folders.h"
#include "platform/sync/clock.h"

namespace {

using kbdtest::KeyboardPage;
using namespace std::chrono_literals;

// Polls a condition on the UI thread (running what the workers hand over)
// until it holds; a bound, not a pause.
std::string ReadText(const DuiLib::CDuiString& path) {
  std::ifstream in(platform::NativePath(path.GetData()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    platform::msg::DispatchPending();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The page's tab entry as far as the page sees it: the control its reload
// timer is armed on; each firing runs the reload, as the tab entry does.
class FakeTabEntry : public DuiLib::CControlUI {
 public:
  explicit FakeTabEntry(CMarluneKeyboardDevice* page) : page_(page) {}
  void DoEvent(DuiLib::TEventUI& event) override {
    if (event.Type != DuiLib::UIEVENT_TIMER || event.wParam != 1002) return CControlUI::DoEvent(event);
    m_pManager->KillTimer(this, 1002);
    ++reloads;
    page_->ReloadFromDevice();
  }
  int reloads = 0;

 private:
  CMarluneKeyboardDevice* page_;
};

// Threads of this process by their system name.
std::map<std::string, int> ThreadsByName() {
  std::map<std::string, int> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    ++names[name];
  }
  return names;
}

}  // namespace

TEST(KeyboardPageThreads, AReloadBurstGivesOneReloadFiftyMsAfterTheLastRequest) {
  KeyboardPage rig;
  auto* entry = new FakeTabEntry(rig.page);
  rig.page->Add(entry);
  rig.page->SetDeviceOptionPanel(nullptr, entry);
  platform::FakeClock clock;
  platform::SetClock(&clock);
  for (int i = 0; i < 3; ++i) {
    rig.page->OnDeviceEvent(0x401, kbd::kReceiverInterface);
    platform::msg::DispatchPending();
    clock.Advance(20);
    platform::msg::DispatchPending();
  }
  // 20 ms since the last request.
  clock.Advance(20);
  platform::msg::DispatchPending();
  EXPECT_EQ(entry->reloads, 0);
  clock.Advance(16);
  platform::msg::DispatchPending();
  EXPECT_EQ(entry->reloads, 1);
  clock.Advance(200);
  platform::msg::DispatchPending();
  EXPECT_EQ(entry->reloads, 1);

  // 0x402 on either interface leaves the code for the reload, which takes it.
  rig.page->OnDeviceEvent(0x402, kbd::kReceiverInterface);
  EXPECT_EQ(CMarluneKeyboardDevice::PendingDeviceEvent().load(), 0x402);
  platform::msg::DispatchPending();
  clock.Advance(80);
  platform::msg::DispatchPending();
  EXPECT_EQ(entry->reloads, 2);
  EXPECT_EQ(CMarluneKeyboardDevice::PendingDeviceEvent().load(), 0);
  EXPECT_EQ(rig.Panel(L"DeviceProfileItem")->calls.back(), L"ResetProfile");
  platform::SetClock(nullptr);
}

TEST(KeyboardPageThreads, EventsOfBothInterfacesReachThePage) {
  for (bool receiver : {false, true}) {
    SCOPED_TRACE(receiver ? "receiver" : "wired");
    KeyboardPage rig;
    rig.Plug(receiver);
    rig.page->OnDeviceAttached();
    pagetest::Settle(*rig.page);
    const int kind = receiver ? kbd::kReceiverInterface : kbd::kWiredInterface;
    rig.page->StartInputThread(rig.NotifyPath().c_str(), kind);
    ASSERT_TRUE(rig.page->IsSyncListenerRunning(kind));

    // A slot switch on the keyboard: the page follows it and shows the slot's
    // light as the keyboard holds it (a 0x11nn report's nibble kept for the
    // next block written) with the user's options, which the slot gets; the
    // profile's light and options and its file stay as the user set them.
    LightInfo chosen = rig.page->GetLightSettings();
    chosen.mode = 2;
    chosen.red = 0x12;
    rig.page->SetLightSettings(chosen);
    KeyboardSystemSettings options = rig.page->GetKeyOptions();
    options.winFlag = 1;
    rig.page->SetKeyOptions(options);
    rig.page->SaveProfileData();
    const std::string profile = ReadText(rig.page->GetProfilePath());
    ASSERT_FALSE(profile.empty());
    auto shows = [&](std::uint8_t slot, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
      return Eventually([&] {
        const LightInfo l = rig.page->GetLightSettings();
        return rig.page->ActiveLightSlot() == slot && l.red == red && l.green == green && l.blue == blue;
      });
    };
    rig.device->SendEvent(0x1002);
    ASSERT_TRUE(shows(2, 0x00, 0xFF, 0x00));
    rig.device->SendEvent(0x1001);
    ASSERT_TRUE(shows(1, 0xFF, 0x00, 0x00));
    rig.device->SendEvent(0x1132);
    ASSERT_TRUE(shows(2, 0x00, 0xFF, 0x00));
    EXPECT_EQ(rig.page->LastLightBlock()[kbd::kBlockReportNibble], 3);
    rig.device->SendEvent(0x1005);
    ASSERT_TRUE(shows(5, 0x00, 0xFF, 0xFF));
    pagetest::Settle(*rig.page);
    EXPECT_EQ(rig.page->GetLightSettings().mode, 6);
    EXPECT_EQ(rig.page->GetKeyOptions().winFlag, 1);
    EXPECT_TRUE(rig.page->IsWinLockOption());
    {
      auto hold = rig.device->Lock();
      const std::vector<std::uint8_t>& memory = rig.device->Firmware().ProfileMemory();
      EXPECT_EQ(memory[0], 5) << "the keyboard left its slot";
      EXPECT_EQ(memory[5 * kbd::kLightBlockStride + kbd::kBlockWinFlag], 1) << "the slot lacks the user's Win lock";
    }
    EXPECT_TRUE(ReadText(rig.page->GetProfilePath()) == profile) << "the profile file was rewritten";

    // A key press lights the reactive effect on the wired keyboard only.
    LightInfo spark = rig.page->GetLightSettings();
    spark.mode = 7;
    rig.page->SetLightSettings(spark);
    rig.page->ApplyProfileLighting();
    rig.device->SendEvent(0x0523);
    rig.device->SendEvent(0x1203);  // another report: nothing changes
    // Events come in order: once 0x402 has left its code, the press is through.
    rig.device->SendEvent(0x0402);
    ASSERT_TRUE(Eventually([&] { return CMarluneKeyboardDevice::PendingDeviceEvent().load() == 0x402; }));
    CMarluneKeyboardDevice::PendingDeviceEvent().store(0);
    EXPECT_EQ(rig.page->Light().KeyPhase(35), receiver ? 0 : 1);
    EXPECT_EQ(rig.page->ActiveLightSlot(), 5);
    EXPECT_EQ(rig.page->GetLightSettings().mode, 7);

    rig.page->StopInputThread(kind);
    EXPECT_FALSE(rig.page->IsSyncListenerRunning(kind));
  }
}

TEST(KeyboardPageThreads, UnplugWhileBlockedInAReadEndsTheThreadPromptly) {
  std::vector<std::wstring> debug;
  platform::SetDebugSink([&](const std::wstring& text) { debug.push_back(text); });
  {
    KeyboardPage rig;
    rig.Plug(false);
    rig.page->StartInputThread(rig.NotifyPath().c_str(), kbd::kWiredInterface);
    ASSERT_TRUE(rig.page->IsInputThreadRunning(kbd::kWiredInterface));
    rig.device->Unplug();
    rig.page->StopInputThread(kbd::kWiredInterface);
    EXPECT_FALSE(rig.page->IsInputThreadRunning(kbd::kWiredInterface));
    // Blocked again, with the keyboard there: the stop still lets it go.
    rig.device->Plug();
    rig.page->StartInputThread(rig.NotifyPath().c_str(), kbd::kWiredInterface);
    ASSERT_TRUE(rig.page->IsInputThreadRunning(kbd::kWiredInterface));
    rig.page->StopInputThread(kbd::kWiredInterface);
    EXPECT_FALSE(rig.page->IsInputThreadRunning(kbd::kWiredInterface));
  }
  platform::SetDebugSink({});
  // Each stop is told on the debug output: the thread's own last words, then that it ended.
  EXPECT_EQ(std::count(debug.begin(), debug.end(), L"MS 设备同步线程设定退出"), 2);
  EXPECT_EQ(std::count(debug.begin(), debug.end(), L"线程退出：：对象处于激发状态\n"), 2);
  for (const std::wstring& line : debug) EXPECT_EQ(line.find(L"超时"), std::wstring::npos) << "timed out";
}

TEST(KeyboardPageThreads, EveryEventAndTheLightThreadsEndAreToldOnTheDebugOutput) {
  std::mutex lock;
  std::vector<std::wstring> debug;
  platform::SetDebugSink([&](const std::wstring& text) {
    std::lock_guard<std::mutex> hold(lock);
    debug.push_back(text);
  });
  auto count = [&](const std::wstring& text) {
    std::lock_guard<std::mutex> hold(lock);
    return std::count(debug.begin(), debug.end(), text);
  };
  const std::wstring report = L"接收到自动添加设备的同步信息要求";
  {
    KeyboardPage rig;
    rig.Plug(false);
    rig.page->StartLightThread();
    rig.page->StartInputThread(rig.NotifyPath().c_str(), kbd::kWiredInterface);
    ASSERT_TRUE(rig.page->IsInputThreadRunning(kbd::kWiredInterface));
    rig.device->SendEvent(0x1003);
    rig.device->SendEvent(0x401);
    rig.device->SendEvent(0x402);
    ASSERT_TRUE(Eventually([&] { return count(report + L"  TEST") == 3 && count(report) == 2; }));
    CMarluneKeyboardDevice::PendingDeviceEvent().store(0);
    rig.page->StopInputThread(kbd::kWiredInterface);
    rig.page->StopLightThread();
    EXPECT_EQ(count(L"KB灯光线程设定退出"), 1);
    EXPECT_EQ(count(L"线程退出：：对象处于激发状态\n"), 2);
  }
  platform::SetDebugSink({});
}

TEST(KeyboardPageThreads, ReattachingAHundredTimesLeavesOneThreadOfEachKind) {
  KeyboardPage rig;
  rig.Plug(false);
  auto receiver = sim::PlugDevice(sim::Kind::KeyboardReceiver);
  const std::wstring wired = rig.NotifyPath();
  const std::wstring viaReceiver = kbdtest::CollectionPath(*receiver, kbdtest::kNotifyCollection);
  for (int i = 0; i < 100; ++i) {
    rig.page->OnDeviceAttached();
    pagetest::Settle(*rig.page);
    rig.page->ReopenSyncListener(wired.c_str(), kbd::kWiredInterface);
    rig.page->OpenSyncListener(viaReceiver.c_str(), kbd::kReceiverInterface);
    if (i % 10 == 0) {
      rig.device->SendEvent(0x1001);
      receiver->SendEvent(0x401);
    }
  }
  EXPECT_TRUE(rig.page->IsLightThreadRunning());
  EXPECT_TRUE(rig.page->IsSyncListenerRunning(kbd::kWiredInterface));
  EXPECT_TRUE(rig.page->IsSyncListenerRunning(kbd::kReceiverInterface));
  // A joined thread can stay in the system's task list for a moment after
  // the join returns, so the list is polled until it settles.
  EXPECT_TRUE(Eventually([] {
    std::map<std::string, int> threads = ThreadsByName();
    return threads["KbLight"] == 1 && threads["KbEvents1"] == 1 && threads["KbEvents9"] == 1;
  }));

  rig.page->CloseSyncListener(kbd::kWiredInterface);
  rig.page->CloseSyncListener(kbd::kReceiverInterface);
  rig.page->StopLightThread();
  EXPECT_FALSE(rig.page->IsLightThreadRunning());
  EXPECT_FALSE(rig.page->IsSyncListenerRunning(kbd::kWiredInterface));
  EXPECT_FALSE(rig.page->IsSyncListenerRunning(kbd::kReceiverInterface));
  EXPECT_TRUE(Eventually([] {
    const std::map<std::string, int> threads = ThreadsByName();
    return threads.count("KbLight") + threads.count("KbEvents1") + threads.count("KbEvents9") == 0;
  }));
  // No thread is started on an interface that does not open.
  rig.page->StartInputThread(L"\\\\?\\hid#no_such_device", kbd::kWiredInterface);
  EXPECT_FALSE(rig.page->IsInputThreadRunning(kbd::kWiredInterface));
  // Stopping what is not running does nothing.
  rig.page->StopLightThread();
  rig.page->StopInputThread(kbd::kWiredInterface);
}
