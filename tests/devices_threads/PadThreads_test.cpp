// The mouse pad's light thread and device-event thread: replaced on every
// attach, ended by their stop events, never left behind, and the reload a
// device asks for run on the UI thread.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>

#include "devices/pad/MarluneMousePadDevice.h"
#include "devices/page/PageMessages.h"
#include "platform/debug.h"
#include "platform/hid/hid.h"
#include "platform/msg/window.h"
#include "sim/SimBus.h"
#include "tests/support/page_commands.h"
#include "tests/support/sim_paths.h"
#include "tests/support/temp_dir.h"

namespace {

// Threads of this process whose name is name.
int ThreadsNamed(const std::string& name) {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    n += line == name;
  }
  return n;
}

// Runs the UI thread's messages and timers until done() or the limit.
bool PumpUntil(const std::function<bool()>& done, int limitMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    platform::msg::DispatchPending();
    pollfd p{platform::msg::WakeFd(), POLLIN, 0};
    poll(&p, 1, 5);
  }
  return true;
}

std::wstring PadPath(const sim::SimDevice& pad, int collection) { return simtest::CollectionPath(pad, collection); }

// The tab entry's part: runs the page's reload when its timer fires.
class ReloadEntry : public DuiLib::CControlUI {
 public:
  explicit ReloadEntry(CMarluneUSBDevice* page) : page_(page) {}
  void DoEvent(DuiLib::TEventUI& event) override {
    if (event.Type == DuiLib::UIEVENT_TIMER && event.wParam == kTimerReload) {
      m_pManager->KillTimer(this, kTimerReload);
      ++reloads;
      page_->ReloadFromDevice();
    }
  }
  int reloads = 0;

 private:
  CMarluneUSBDevice* page_;
};

class PadThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    pad = sim::PlugDevice(sim::Kind::MousePad);
    page = std::make_unique<CMarluneMousePadDevice>();
    page->SetLightCount(15);
    page->SetDeviceFolderName(L"MousePad");
    page->SetDefaultDataIndex(2);
    page->SetLightConfigName(L"drumo_light");
  }
  void TearDown() override {
    page.reset();
    sim::RemoveAllDevices();
  }

  TempDir dir;
  ScopedEnv data{"XDG_DATA_HOME", dir.path()};
  std::shared_ptr<sim::SimDevice> pad;
  std::unique_ptr<CMarluneMousePadDevice> page;
};

TEST_F(PadThreads, AHundredReattachesLeaveOneThreadOfEachKind) {
  const std::wstring command = PadPath(*pad, 4), events = PadPath(*pad, 3);
  ASSERT_FALSE(command.empty());
  ASSERT_FALSE(events.empty());
  for (int i = 0; i < 100; ++i) {
    page->GetLink().AttachWired(command.c_str());
    page->OnDeviceAttached();
    pagetest::Settle(*page);
    page->ReopenSyncListener(events.c_str(), kDeviceMousePad);
    if (i % 10 == 0) page->GetLink().Detach(true);
  }
  // A joined thread can stay in the system's task list for a moment after
  // the join returns, so the list is polled until it settles.
  EXPECT_TRUE(PumpUntil([] { return ThreadsNamed("pad light") == 1 && ThreadsNamed("pad events") == 1; }));
  page->CloseSyncListener(kDeviceMousePad);
  EXPECT_FALSE(page->IsSyncListenerRunning(kDeviceMousePad));
  EXPECT_TRUE(PumpUntil([] { return ThreadsNamed("pad events") == 0; }));
  page.reset();
  EXPECT_TRUE(PumpUntil([] { return ThreadsNamed("pad light") == 0; }));
  EXPECT_FALSE(pad->SessionOpen());
}

TEST_F(PadThreads, UnpluggingDuringABlockedReadLetsTheListenerClose) {
  page->OpenSyncListener(PadPath(*pad, 3).c_str(), kDeviceMousePad);
  ASSERT_TRUE(page->IsSyncListenerRunning(kDeviceMousePad));
  pad->Unplug();
  page->CloseSyncListener(kDeviceMousePad);
  EXPECT_FALSE(page->IsSyncListenerRunning(kDeviceMousePad));
  // Closing a listener that is not open does nothing.
  page->CloseSyncListener(kDeviceMousePad);
  EXPECT_FALSE(page->GetNotifyChannel().IsOpen());
}

TEST_F(PadThreads, TheReloadEventArmsTheTabEntrysTimerOnTheUiThread) {
  platform::msg::SetUiThread();
  DuiLib::CPaintManagerUI pm;
  // The window hands its messages (the timers among them) to the paint manager.
  HWND hwnd = platform::msg::CreateWindowObject(L"PadThreadsTest", L"", [&pm](HWND, UINT msg, WPARAM w, LPARAM l) {
    LRESULT result = 0;
    pm.MessageHandler(msg, w, l, result);
    return result;
  });
  pm.Init(hwnd, L"padthreads");
  auto* entry = new ReloadEntry(page.get());
  pm.AttachDialog(entry);
  page->SetDeviceOptionPanel(nullptr, entry);
  page->GetLink().AttachWired(PadPath(*pad, 4).c_str());
  page->GetCommandChannel().SetConnectionType(1);
  page->OpenSyncListener(PadPath(*pad, 3).c_str(), kDeviceMousePad);
  std::mutex lock;
  int heard = 0;
  platform::SetDebugSink([&](const std::wstring& text) {
    std::lock_guard<std::mutex> hold(lock);
    heard += text == L"接收到自动添加设备的同步信息要求  TEST";
  });
  auto Heard = [&] {
    std::lock_guard<std::mutex> hold(lock);
    return heard;
  };
  pad->ClearLog();
  // 0x402 and 0x404 arm nothing: once the thread has gone on to a third
  // report, whatever they handed over has reached the UI thread.
  pad->SendEvent(0x402);
  pad->SendEvent(0x404);
  pad->SendEvent(0x403);
  EXPECT_TRUE(PumpUntil([&] { return Heard() == 3; }));
  platform::msg::DispatchPending();
  EXPECT_EQ(platform::msg::NextTimerDelayMs(), -1) << "a report other than 0x401 armed the reload";
  EXPECT_EQ(entry->reloads, 0);
  // A burst of 0x401 gives one reload.
  pad->SendEvent(0x401);
  pad->SendEvent(0x401);
  EXPECT_TRUE(PumpUntil([&] { return entry->reloads > 0; }));
  EXPECT_EQ(entry->reloads, 1);
  pagetest::Settle(*page);
  platform::SetDebugSink({});
  int reads = 0;
  for (const sim::LogEntry& e : pad->Log())
    reads += e.type == sim::LogEntry::kOut && e.bytes.size() > 3 && e.bytes[0] == 0x04 && e.bytes[3] == 0x05;
  EXPECT_EQ(reads, 2);  // the profile number, then its record
  page->CloseSyncListener(kDeviceMousePad);
  page->SetDeviceOptionPanel(nullptr, nullptr);
  platform::msg::DestroyWindowObject(hwnd);
}

}  // namespace
