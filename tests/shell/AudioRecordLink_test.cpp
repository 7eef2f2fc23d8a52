// The music light's link with zelmora-audiorecord running as a real process
// on the desktop bus: its spectra of a 1 kHz tone move the keyboard's band
// of 1 kHz alone, the style colour comes back as the external colour, and
// other processes of the same user can neither inject spectra or colours
// nor stop the program. A recorder started after the program is heard too,
// and any program of the user may have the device list sent to the WorkTool.
// The other processes are this test binary started again in a role.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audiorecord/AudioRecordProtocol.h"
#include "devices/keyboard/MarluneKeyboardDevice.h"
#include "platform/msg/bus.h"
#include "platform/msg/window.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"
#include "shell/Startup.h"
#include "sim/SimBus.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::int32_t kForgedValue = 7777777;

HWND FindMain() { return FindWindowW(L"MainWnd", nullptr); }

// Sends what only the audio-record program may send, and orders the real one
// to stop, all from a window made to look like the audio-record window.
int Forge() {
  platform::bus::Start();
  const HWND main = FindMain();
  const HWND record = FindWindowW(audiorecord::kWindowClass, audiorecord::kWindowCaption);
  if (!main || !record) return 10;
  const HWND fake = platform::msg::CreateWindowObject(audiorecord::kWindowClass, audiorecord::kWindowCaption,
                                                      [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
  platform::bus::Announce(fake, audiorecord::kWindowClass, audiorecord::kWindowCaption);
  std::vector<std::int32_t> spectrum(audiorecord::kSpectrumValues, kForgedValue);
  std::int32_t color[6] = {1, 2, 3, 4, 5, 6};
  COPYDATASTRUCT blocks[] = {{audiorecord::kSpectrumKind, 2000, spectrum.data()},
                             {audiorecord::kExternalColorKind, 24, color}};
  for (COPYDATASTRUCT& block : blocks) {
    SendMessageW(main, WM_COPYDATA, reinterpret_cast<WPARAM>(fake), reinterpret_cast<LPARAM>(&block));
  }
  SendMessageW(main, RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}"), 0, 0);
  const UINT command = RegisterWindowMessageW(audiorecord::kCommandMessage);
  SendMessageW(record, command, audiorecord::kCommandStop, 0);
  SendMessageW(record, command, audiorecord::kCommandGoodbye, 0);
  platform::bus::Stop();
  return 0;
}

constexpr std::int32_t kLateValue = 4444;

// Sends one spectrum to the main window, from an audio-record window of its
// own when asked to own one.
int SendSpectrum(bool ownWindow) {
  platform::bus::Start();
  const HWND main = FindMain();
  if (!main) return 10;
  HWND own = nullptr;
  if (ownWindow) {
    own = platform::msg::CreateWindowObject(audiorecord::kWindowClass, audiorecord::kWindowCaption,
                                            [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
    platform::bus::Announce(own, audiorecord::kWindowClass, audiorecord::kWindowCaption);
  }
  std::vector<std::int32_t> spectrum(audiorecord::kSpectrumValues, kLateValue);
  COPYDATASTRUCT block{audiorecord::kSpectrumKind, 2000, spectrum.data()};
  SendMessageW(main, WM_COPYDATA, reinterpret_cast<WPARAM>(own), reinterpret_cast<LPARAM>(&block));
  platform::bus::Stop();
  return 0;
}

// Stands in for the WorkTool: asks for the device list and checks what comes.
int WorkTool() {
  platform::bus::Start();
  platform::bus::SetDispatchThread();
  bool got = false;
  const HWND tool =
      platform::msg::CreateWindowObject(L"WorkToolClass", L"WorkTool", [&](HWND, UINT m, WPARAM, LPARAM l) {
        const auto* block = reinterpret_cast<const COPYDATASTRUCT*>(l);
        if (m == WM_COPYDATA && block && block->dwData == 5 && block->cbData == 1024) {
          const auto* v = static_cast<const std::int32_t*>(block->lpData);
          got = v[0] == 2 && v[1] == 3 && v[2] == 0 && v[3] == 2 && v[4] == 4;
        }
        return LRESULT{0};
      });
  platform::bus::SetDeliver([](HWND target, const platform::bus::Envelope& e) {
    std::vector<unsigned char> copy = e.data;
    COPYDATASTRUCT cds{e.data_kind, static_cast<DWORD>(copy.size()), copy.data()};
    return platform::msg::SendExternal(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  });
  platform::bus::Announce(tool, L"WorkToolClass", L"WorkTool");
  const HWND main = FindMain();
  if (!main) return 10;
  // The list comes while the main window handles the question, so this
  // process serves the bus while it waits for the answer.
  SendMessageW(main, RegisterWindowMessageW(L"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}"), 0, 0);
  platform::bus::DispatchIncoming();
  platform::bus::Stop();
  return got ? 0 : 3;
}

TEST(AudioRecordRole, Run) {
  const char* role = std::getenv("ZEL_AUDIO_ROLE");
  if (!role) GTEST_SKIP() << "runs only as the other process";
  const std::string r = role;
  if (r == "forger") ::_exit(Forge());
  if (r == "latecomer") ::_exit(SendSpectrum(true));
  if (r == "stranger") ::_exit(SendSpectrum(false));
  ::_exit(WorkTool());
}

class AudioRecordLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    runtime = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", root.file("run"));
    ::mkdir(root.file("run").c_str(), 0700);
    InitSkinResources();
    RegisterSingleInstanceMessage();
    RegisterGuidMessages();
    main = std::make_unique<CMainWnd>(MainWndOptions{false, false});
    ASSERT_NE(main->CreateHeadless(), nullptr);
    main->OnWindowInit();
    platform::bus::AttachToUiThread();
    platform::bus::Announce(main->GetHWND(), L"MainWnd", L"ZELMORA");
    keyboard = sim::PlugDevice(sim::Kind::Keyboard);
    main->RunDeviceScanPass();
    Serve([] { return false; }, 50);
    ASSERT_EQ(main->GetCurrentDevice(), main->KeyboardPages().at(0));
  }
  void TearDown() override {
    if (record > 0) {
      ::kill(record, SIGTERM);
      int status = 0;
      ::waitpid(record, &status, 0);
    }
    platform::bus::Withdraw(main->GetHWND());
    main.reset();
    platform::bus::Stop();
    sim::RemoveAllDevices();
    platform::msg::DispatchPending();
  }
  // Serves the bus and the window until pred holds or the time is up.
  bool Serve(const std::function<bool()>& pred, int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end) {
      platform::bus::DispatchIncoming();
      platform::msg::DispatchPending();
      if (pred()) return true;
      ::usleep(1000);
    }
    return pred();
  }
  // zelmora-audiorecord with a tone, once it says it is ready.
  bool StartAudioRecord() {
    int out[2];
    if (::pipe(out) != 0) return false;
    const char* dir = std::getenv("ZELMORA_PROGRAM_DIR");
    const std::string program = std::string(dir ? dir : ".") + "/zelmora-audiorecord";
    record = ::fork();
    if (record == 0) {
      ::dup2(out[1], 1);
      ::execl(program.c_str(), program.c_str(), "--tone", "1000", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    pollfd fd{out[0], POLLIN, 0};
    while (said.find("ready") == std::string::npos && ::poll(&fd, 1, 20000) > 0) {
      char buf[64];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      said.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    return said.find("ready") != std::string::npos;
  }
  int RunRole(const char* role) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("ZEL_AUDIO_ROLE", role, 1);
      const char* argv[] = {"role", "--gtest_filter=AudioRecordRole.Run", nullptr};
      ::execv("/proc/self/exe", const_cast<char**>(argv));
      ::_exit(127);
    }
    int status = -1;
    Serve([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The highest levels seen of band 4 and of the others, in the main window
  // and as the keyboard page was given them.
  void WatchLevels(std::int32_t* band4, std::int32_t* others) {
    const std::int32_t* levels = main->KeyboardBandLevels();
    auto* page = static_cast<CMarluneKeyboardDevice*>(main->KeyboardPages().at(0));
    for (int b = 0; b < 25; ++b) {
      const int fed = page->Light().BandLevel(b);
      if (b == 4) {
        *band4 = std::max(*band4, levels[b]);
        pageBand4 = std::max(pageBand4, fed);
      } else {
        *others = std::max(*others, levels[b]);
        pageOthers = std::max(pageOthers, fed);
      }
    }
  }
  // Serves until the tone's band swells to full height.
  bool WaitForTone(std::int32_t* band4, std::int32_t* others) {
    return Serve([&] {
      WatchLevels(band4, others);
      return *band4 >= 1000;
    });
  }
  int pageBand4 = 0, pageOthers = 0;

  TempDir root;
  std::unique_ptr<ScopedEnv> runtime;
  std::unique_ptr<CMainWnd> main;
  std::shared_ptr<sim::SimDevice> keyboard;
  pid_t record = -1;
};

TEST_F(AudioRecordLinkTest, AToneMovesItsBandAndOnlyTheProgramFoundIsHeard) {
  ASSERT_TRUE(StartAudioRecord());
  main->StartAudioHelper();
  ASSERT_NE(main->GetAudioRecordWindow(), nullptr);

  std::int32_t band4 = 0, others = 0;
  ASSERT_TRUE(WaitForTone(&band4, &others)) << "band 4 reached only " << band4;
  // Half a second more of the steady tone: the other bands stay low. The
  // onset is left out: its first spectrum against silence lifts every band,
  // and the page holds the last levels it was given until the next frame, so
  // the watch begins once the page was given a steady one.
  auto* page = static_cast<CMarluneKeyboardDevice*>(main->KeyboardPages().at(0));
  ASSERT_TRUE(Serve([&] {
    int pageOthersNow = 0;
    for (int b = 0; b < 25; ++b) {
      if (b != 4) pageOthersNow = std::max(pageOthersNow, page->Light().BandLevel(b));
    }
    return page->Light().BandLevel(4) >= 1000 && pageOthersNow < page->Light().BandLevel(4) / 8;
  })) << "the keyboard page never held a steady frame of the tone";
  others = 0;
  pageBand4 = pageOthers = 0;
  Serve(
      [&] {
        WatchLevels(&band4, &others);
        return false;
      },
      500);
  EXPECT_LT(others, band4 / 8);
  EXPECT_GT(pageBand4, 500) << "the keyboard page was not given the levels";
  // The page is given every third of the window's frames, which rise and
  // fall from frame to frame: its other bands are held to the tone's height.
  EXPECT_LT(pageOthers, band4 / 8) << "the page's band 4 reached " << pageBand4;

  // The selected style's colour comes back as the external colour.
  AudioLightInfo style;
  style.colors[0][0] = 9;
  main->SendAudioLightInfo(style);
  ASSERT_TRUE(Serve([&] { return main->ExternalColorBuffer()[0] == 255; }));
  const std::int32_t expected[6] = {255, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(expected, expected + 6, main->ExternalColorBuffer()));

  // Another process: nothing of it arrives, and the program goes on.
  std::int32_t highest = 0;
  ASSERT_EQ(RunRole("forger"), 0);
  band4 = 0;
  ASSERT_TRUE(Serve([&] {
    highest = std::max(highest, *std::max_element(main->KeyboardBandLevels(), main->KeyboardBandLevels() + 25));
    WatchLevels(&band4, &others);
    return band4 >= 1000;
  })) << "the tone stopped after another process told it to";
  EXPECT_LT(highest, kForgedValue / 4) << "a forged spectrum was taken";
  EXPECT_TRUE(std::equal(expected, expected + 6, main->ExternalColorBuffer())) << "a forged colour was taken";
}

TEST_F(AudioRecordLinkTest, ARecorderStartedLaterIsHeardAndOnlyIt) {
  main->StartAudioHelper();
  ASSERT_EQ(main->GetAudioRecordWindow(), nullptr);
  ASSERT_EQ(RunRole("stranger"), 0);
  EXPECT_EQ(main->KeyboardBandLevels()[0], 0) << "a process without the audio-record window was heard";
  ASSERT_EQ(RunRole("latecomer"), 0);
  EXPECT_GE(main->KeyboardBandLevels()[0], kLateValue);
}

TEST_F(AudioRecordLinkTest, AnyProgramOfTheUserGetsTheDeviceListSentToTheWorkTool) {
  EXPECT_EQ(RunRole("worktool"), 0);
  // A WorkTool window here, and another process asks for the list.
  int lists = 0;
  const HWND tool = platform::msg::CreateWindowObject(L"WorkToolClass", L"WorkTool", [&](HWND, UINT m, WPARAM, LPARAM) {
    lists += m == WM_COPYDATA ? 1 : 0;
    return LRESULT{0};
  });
  ASSERT_TRUE(StartAudioRecord());
  EXPECT_EQ(RunRole("forger"), 0);
  EXPECT_EQ(lists, 1);
  platform::msg::DestroyWindowObject(tool);
}

}  // namespace

TEST_F(AudioRecordLinkTest, TheRealRecorderStartedAfterTheProgramJoinsIt) {
  // The program's one look, done now instead of by its start-up timer.
  ::KillTimer(main->GetHWND(), kTimerFitWindow);
  main->StartAudioHelper();
  ASSERT_EQ(main->GetAudioRecordWindow(), nullptr);
  ASSERT_TRUE(StartAudioRecord());

  std::int32_t band4 = 0, others = 0;
  ASSERT_TRUE(WaitForTone(&band4, &others)) << "band 4 reached only " << band4;

  AudioLightInfo style;
  style.colors[0][1] = 9;
  main->SendAudioLightInfo(style);
  ASSERT_TRUE(Serve([&] { return main->ExternalColorBuffer()[1] == 255; })) << "the style colour never came back";
}
