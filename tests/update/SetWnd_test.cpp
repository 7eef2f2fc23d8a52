// The settings window without a screen: its three workers against the
// service stand-in, a launcher that records what it is asked to start, and
// the fake clock driving every pause.
#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/msg/window.h"
#include "platform/shell/folders.h"
#include "platform/sync/clock.h"
#include "tests/update/update_fixture.h"
#include "update/SetWnd.h"
#include "update/UpdateInfoListItemUI.h"
#include "update/UpdateLauncher.h"
#include "update/UpdateMessages.h"

namespace updatetest {
namespace {

using namespace DuiLib;
using updatesvc::Fault;

// The bytes of the keyboard's update file. FakeLauncher only reads them and never runs them, so
// tests compare what it was handed with this text.
const std::string kUpdater = "#!/bin/sh\nexit 0\n";

// A file that is missing gives "", which StoredDate relies on.
std::string ReadFile(const std::wstring& path) {
  std::ifstream in(platform::ToUtf8(path), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Records every start; an updater "runs" until released or stopped.
class FakeLauncher : public IUpdateLauncher {
 public:
  // A manual-reset event that starts unset: after one Release, each later Wait returns at once as
  // well.
  FakeLauncher() : release_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~FakeLauncher() override { CloseHandle(release_); }
  bool Start(const std::wstring& file) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Recorded even when startable is false, so Runs counts the attempts and not the successes.
      // The bytes are read now because the window removes its checked copy later.
      runs_.push_back(file);
      bytes_.push_back(ReadFile(file));
    }
    return startable;
  }
  // Blocks the calling thread until Release or the window's stop event. Tests watch running to
  // know that an updater is under way.
  UpdaterRun Wait(HANDLE stop) override {
    running = true;
    if (hold) {
      HANDLE waits[2] = {release_, stop};
      WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
    running = false;
    // The stop event is looked at last, so it wins when both events are set. With hold false and
    // no stop this gives kEnded immediately.
    return WaitForSingleObject(stop, 0) == WAIT_OBJECT_0 ? UpdaterRun::kStopped : UpdaterRun::kEnded;
  }
  bool OpenPackage(const std::wstring& file) override {
    std::lock_guard<std::mutex> lock(mu_);
    opened_.push_back(file);
    // Shares the list with Start, so Bytes follows the order of all calls of both kinds.
    bytes_.push_back(ReadFile(file));
    return true;
  }
  PackageOpen WaitOpened(HANDLE) override { return PackageOpen::kOpened; }
  void Release() { SetEvent(release_); }
  std::vector<std::wstring> Runs() {
    std::lock_guard<std::mutex> lock(mu_);
    return runs_;
  }
  std::vector<std::wstring> Opened() {
    std::lock_guard<std::mutex> lock(mu_);
    return opened_;
  }
  std::vector<std::string> Bytes() {
    std::lock_guard<std::mutex> lock(mu_);
    return bytes_;
  }

  // Atomic because the test's thread reads it while another thread sits in Wait. The two plain
  // switches below are set before the window is opened.
  std::atomic<bool> running{false};
  bool hold = true;
  bool startable = true;

 private:
  std::mutex mu_;
  std::vector<std::wstring> runs_, opened_;
  std::vector<std::string> bytes_;
  HANDLE release_;
};

// The offers' keys repeat these fields in order: brand DRUMO, category 1, model ZLM21B and type
// KB71 begin the key DRUMO_1_ZLM21B_KB71_1. The version is hexadecimal digits as shown, so 0x0102
// reads V0102 on the row.
UpdateTableEntry Firmware(const wchar_t* model, const wchar_t* type, int version) {
  UpdateTableEntry e;
  e.category = 1;
  e.version = version;
  e.brand = L"DRUMO";
  e.modelCode = model;
  e.typeWord = type;
  e.listName = type;
  return e;
}

// The program's own entry, category 0, matched by offers whose key begins with DRUMO_0_ALL_AP. Its
// version 100 is below the 101 that the tests offer.
UpdateTableEntry Application() {
  UpdateTableEntry e;
  e.category = 0;
  e.version = 100;
  e.brand = L"DRUMO";
  e.modelCode = L"ALL";
  e.typeWord = L"AP";
  e.listName = L"AP";
  e.versionText = L"V0100";
  return e;
}

// Drives one CSetWnd from the test's thread, which acts as its UI thread: messages are handled
// only when a helper dispatches them, and fake time moves only in PumpUntil. A usual test makes
// its offers, calls Open for the check, calls Start, and pumps until the row or the launcher
// reaches the state it wants. Owner messages and message boxes are recorded instead of shown.
class SetWndTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    LoadSkin();
    platform::SetClock(&clock);
    // 7 March 2025, 10:00. The third field is the day of the week (5, Friday), so the date a check
    // stores is 2025-3-7.
    clock.SetLocalTime(SYSTEMTIME{2025, 3, 5, 7, 10, 0, 0, 0});
    owner = platform::msg::CreateWindowObject(L"Owner", L"", [this](HWND, UINT m, WPARAM w, LPARAM) {
      ownerMessages.emplace_back(m, w);
      return LRESULT{0};
    });
    NewWindow();
    service.AddFile("kb71.bin", kUpdater);
    // The added line makes the mouse's file differ from the keyboard's.
    service.AddFile("ms.bin", kUpdater + "#ms\n");
    service.AddFile("ZELMORA-1.0.1.deb", "package");
  }
  void TearDown() override {
    // The window goes first, while its owner and the fake clock still exist. Then messages left in
    // the queue are dispatched, and only after that is the clock taken away.
    wnd.reset();
    platform::msg::DestroyWindowObject(owner);
    platform::msg::DispatchPending();
    platform::SetClock(nullptr);
    UpdateTest::TearDown();
  }
  // A new settings window with a new launcher (the old window goes first).
  void NewWindow() {
    wnd.reset();
    auto fake = std::make_unique<FakeLauncher>();
    // Borrowed: the window owns the launcher, so this pointer holds only until wnd is reset or
    // replaced. A window that has merely closed still keeps it.
    launcher = fake.get();
    wnd = std::make_unique<CSetWnd>(std::move(fake));
    ASSERT_NE(wnd->CreateHeadless(), nullptr);
    hwnd = wnd->GetHWND();
    wnd->SetOwner(owner, 0);
    // Texts land in boxes, so a test can count them and none waits for an answer.
    wnd->SetMessageBox([this](HWND, const wchar_t* text) { boxes.push_back(text); });
  }
  void Offer(const std::string& key, const std::string& name, const std::string& version, int device,
             const std::string& file) {
    // The shown version is the plain one with a V in front: "0103" is shown as "V0103".
    service.AddOffer(updatesvc::Offer{key, name, version, "V" + version, device, file});
  }
  void Open(const std::vector<UpdateTableEntry>& entries) {
    // The rows must be in place before OnWindowInit starts the check. Open returns once the status
    // has left kUpdateChecking, with whatever result.
    wnd->SetDeviceList(entries);
    wnd->OnWindowInit();
    ASSERT_TRUE(PumpUntil([&] { return wnd->GetUpdateStatus() != kUpdateChecking; })) << "the check never ended";
  }
  // Runs the UI thread and moves the fake time until done() holds.
  bool PumpUntil(const std::function<bool()>& done, int seconds = 30) {
    // The limit is real time, while the window's pauses run on the fake clock, so a long pause
    // passes in a few turns and a hang still ends.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      platform::msg::DispatchPending();
      // Tested after the messages and before the clock moves, so a state that a message brings is
      // seen before a further step of fake time can end it.
      if (done()) return true;
      clock.Advance(5);
      std::this_thread::yield();
    }
    return done();
  }
  // Waits for done() without serving the UI thread.
  static bool PollUntil(const std::function<bool()>& done) {
    // Other threads go on, but no message is dispatched and the fake clock stands still, so work
    // that needs the UI thread stays pending.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }
  CUpdateInfoListItemUI* Row(int i) { return wnd->GetRow(i); }
  // The private folders of checked copies in the temporary folder.
  int CopiesLeft() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(Tmp())) {
      // rfind with position 0 matches only at the start of the name, so this adds 1 for each entry
      // with the prefix.
      n += e.path().filename().string().rfind("zelmora-update-", 0) == 0;
    }
    return n;
  }
  // After a failure the window is ready to start again.
  void ExpectReadyToRetry(int row, const wchar_t* status) {
    // 8 is the state of a failed row. The tick stays, its box can be used again, and the header is
    // back to offering with the start button shown.
    EXPECT_EQ(Row(row)->GetState(), 8);
    EXPECT_EQ(RowStatus(row), status);
    EXPECT_TRUE(Row(row)->IsChecked());
    EXPECT_TRUE(wnd->GetPaintManager().FindSubControlByName(Row(row), L"check_name_select")->IsEnabled());
    EXPECT_EQ(wnd->GetUpdateStatus(), kUpdateOffered);
    EXPECT_EQ(StatusText().str(), L"Updates are available");
    CControlUI* start = Find(L"update_fw_and_ap");
    EXPECT_TRUE(start->IsVisible() && start->IsEnabled());
  }
  // The row's text once it leaves "Updating", and the header at that moment.
  std::pair<std::wstring, int> Outcome() {
    std::pair<std::wstring, int> seen{L"(still updating)", -1};
    PumpUntil([&] {
      // These are the states a row passes through between Start and its result. Text and header
      // are taken in the same turn, before the clock moves, so a header that lags behind the row
      // is caught. If 30 seconds pass first, the initial pair is returned.
      if (Row(0)->GetState() == 6 || Row(0)->GetState() == 5 || Row(0)->GetState() == 4 || Row(0)->GetState() == 3)
        return false;
      seen = {RowStatus(0), wnd->GetUpdateStatus()};
      return true;
    });
    return seen;
  }
  CControlUI* Find(const wchar_t* name) { return wnd->GetPaintManager().FindControl(name); }
  void Click(const wchar_t* name) { wnd->GetPaintManager().SendNotify(Find(name), DUI_MSGTYPE_CLICK); }
  CDuiString StatusText() { return Find(L"Update_Status_text")->GetText(); }
  std::wstring RowStatus(int i) {
    CControlUI* text = wnd->GetPaintManager().FindSubControlByName(Row(i), L"update_status_text");
    return text ? text->GetText().str() : L"(none)";
  }
  // Counts from SetUp on, across windows made by NewWindow, so a test of one step compares it with
  // an earlier count.
  int OwnerGot(UINT msg) {
    int n = 0;
    for (auto& [m, w] : ownerMessages) n += m == msg;
    return n;
  }
  // Speaks as the running updater and handles the message before returning. As the tests use the
  // codes, 4 carries the progress in value, 1 ends in success, 3 ends in failure, and 2 fails the
  // row only when the updater state is already -1.
  void Report(WPARAM code, LPARAM value = 0) {
    ::PostMessageW(hwnd, RegisterWindowMessageW(kFirmwareReportMessageName), code, value);
    platform::msg::DispatchPending();
  }
  std::string StoredDate() {
    const std::string text = ReadFile(W(root.file("data/ZELMORA/updatetime.config")));
    const size_t at = text.find("\"value\"");
    if (at == std::string::npos) return "";
    // Skips the 7 characters of "value" with its quotes, then takes what stands between the next
    // two quotes. In "value":"2024-1-2" the opening quote is at 8 and the closing one at 17, which
    // leaves 17 - 8 - 1 = 8 characters, the date.
    const size_t open = text.find('"', at + 7);
    return text.substr(open + 1, text.find('"', open + 1) - open - 1);
  }
  void StoreDate(const std::string& date) {
    // The folder may not exist yet, as this runs before the window has stored anything.
    std::filesystem::create_directories(root.file("data/ZELMORA"));
    ASSERT_TRUE(updatesvc::WriteTextFile(root.file("data/ZELMORA/updatetime.config"),
                                         "{\"updatelasttime\":{\"value\":\"" + date + "\"}}"));
  }
  // Ticks only the rows given, then presses the start button.
  void Start() {
    // Changes no tick: the rows start as they are ticked now, so a test that wants one left out
    // unticks it first. The second click confirms what the first one asks.
    Click(L"update_fw_and_ap");
    Click(L"update_OK_btn");
  }

  platform::FakeClock clock;
  HWND owner = nullptr;
  std::vector<std::pair<UINT, WPARAM>> ownerMessages;
  std::vector<std::wstring> boxes;
  FakeLauncher* launcher = nullptr;
  std::unique_ptr<CSetWnd> wnd;
  HWND hwnd = nullptr;
};

// With no device to ask about, the end of the check reads the same as an unreachable service.
TEST_F(SetWndTest, WithoutRowsTheStatusGoesStraightToNoService) {
  Open({});
  EXPECT_EQ(wnd->GetUpdateStatus(), kUpdateNoService);
  EXPECT_EQ(wnd->GetRowCount(), 0);
  EXPECT_EQ(StatusText().str(), L"The update service cannot be reached");
}

TEST_F(SetWndTest, UpToDateShowsTheDateReadOnOpeningAndFollowsTheLanguage) {
  // Stored before Open because the window shows the date of the check before this one, while it
  // writes the new date to the file.
  StoreDate("2024-1-2");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102), Application()});
  EXPECT_EQ(wnd->GetUpdateStatus(), kUpdateUpToDate);
  EXPECT_EQ(StatusText().str(), L"Everything is up to date. Last checked: 2024-1-2");
  EXPECT_EQ(OwnerGot(kMsgUpdateSeen), 1);
  EXPECT_EQ(StoredDate(), "2025-3-7");  // the check happened today
  ASSERT_EQ(wnd->GetRowCount(), 2);
  EXPECT_EQ(Row(0)->GetState(), 7);
  EXPECT_FALSE(Find(L"update_fw_and_ap")->IsVisible());
  EXPECT_EQ(RowStatus(0), L"Up to date");

  // The text is rebuilt from the date kept in the window, so it still says 2024-1-2 although the
  // file now holds 2025-3-7. The rebuild tells the owner a second time.
  CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml");
  ::SendMessageW(hwnd, kMsgLanguageChanged, 0, 0);
  EXPECT_EQ(StatusText().str(), L"已是最新版本。上次检查：2024-1-2");
  EXPECT_EQ(OwnerGot(kMsgUpdateSeen), 2);
  // The resource manager is shared by the whole process, so later tests would read Chinese texts
  // without this.
  CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
}

TEST_F(SetWndTest, AFailedCheckKeepsTheLastCheckDate) {
  StoreDate("2024-1-2");
  // Stopped before Open, so the check itself fails; the stored date must then stay as it was.
  service.Stop();
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  EXPECT_EQ(wnd->GetUpdateStatus(), kUpdateNoService);
  EXPECT_EQ(StoredDate(), "2024-1-2");
  EXPECT_EQ(Row(0)->GetState(), 7);
  // Nothing was checked: the row does not claim to be up to date.
  EXPECT_EQ(RowStatus(0), L"Not checked");
  EXPECT_EQ(wnd->GetRecord(0)->localVersion.str(), L"V0102");
}

TEST_F(SetWndTest, AnOfferedRowIsTickedAndTheStartButtonFollowsTheTicks) {
  Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102), Application()});
  EXPECT_EQ(wnd->GetUpdateStatus(), kUpdateOffered);
  EXPECT_EQ(Row(0)->GetState(), 1);
  EXPECT_TRUE(Row(0)->IsChecked());
  EXPECT_EQ(Row(0)->GetNewRevision().str(), L"V0103");
  // The application has no offer, so its row is up to date (7) and unticked. The only tick is on
  // row 0, and the button comes and goes with it.
  EXPECT_EQ(Row(1)->GetState(), 7);
  EXPECT_FALSE(Row(1)->IsChecked());
  CControlUI* start = Find(L"update_fw_and_ap");
  EXPECT_TRUE(start->IsVisible() && start->IsEnabled());
  Row(0)->SetChecked(false);
  EXPECT_FALSE(start->IsVisible() || start->IsEnabled());
  Row(0)->SetChecked(true);
  EXPECT_TRUE(start->IsVisible() && start->IsEnabled());
}

TEST_F(SetWndTest, AFirmwareUpdateRunsTheCheckedCopyAndFollowsItsReports) {
  Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
  Offer("DRUMO_1_ZLM22B_MS_1", "MS", "0200", 2, "ms.bin");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102), Firmware(L"ZLM22B", L"MS", 0x0100)});
  // Leaves the mouse's offer open on purpose: it must stay untouched during the update and keep
  // the header at offered afterwards.
  Row(1)->SetChecked(false);
  Start();
  // Checked before anything is pumped: the press itself moves the ticked row to 3 and locks the
  // other row's box.
  EXPECT_EQ(Row(0)->GetState(), 3);
  EXPECT_EQ(Row(1)->GetState(), 1);
  EXPECT_FALSE(wnd->GetPaintManager().FindSubControlByName(Row(1), L"check_name_select")->IsEnabled());
  ASSERT_TRUE(PumpUntil([&] { return launcher->running.load(); }));
  EXPECT_EQ(Row(0)->GetState(), 6);
  EXPECT_EQ(Row(1)->GetState(), 1);
  EXPECT_EQ(wnd->GetUpdateStatus(), kUpdateRunning);
  // What runs is the checked copy in a private folder, not the download.
  const std::wstring ran = launcher->Runs().at(0);
  EXPECT_EQ(ran.rfind(W(Tmp()) + L"/zelmora-update-", 0), 0u);
  EXPECT_NE(ran, wnd->GetRecord(0)->localFile.str());
  EXPECT_EQ(launcher->Bytes().at(0), kUpdater);

  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(hwnd)) << "a close while updating is refused";
  Report(4, 57);
  EXPECT_EQ(Row(0)->GetProgress(), 57);
  // A 2 while the updater runs leaves the row updating; only the updater's end or a final code
  // settles it.
  Report(2);
  EXPECT_EQ(Row(0)->GetState(), 6);
  launcher->Release();  // the updater ends, then its last report comes
  ASSERT_TRUE(PumpUntil([&] { return !launcher->running.load(); }));
  // The updater has already ended here, and its success report still counts when it comes just
  // after.
  Report(1);
  EXPECT_EQ(Row(0)->GetState(), 7);
  EXPECT_FALSE(Row(0)->IsChecked());
  EXPECT_EQ(wnd->GetPaintManager().FindSubControlByName(Row(0), L"OldRev")->GetText().str(), L"V0103");
  EXPECT_EQ(wnd->GetUpdateStatus(), kUpdateOffered);  // the other row still has its update
  EXPECT_EQ(GetFirmwareUpdaterState(), 0);
  // The close waits on a pause, so it needs the pump to move the fake time.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); })) << "the window closes once nothing is busy";
  EXPECT_EQ(CopiesLeft(), 0) << "the checked copy goes once its updater has ended";
}

TEST_F(SetWndTest, TheLastReportShowsUpToDateAndClosesTheWindow) {
  Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  Start();
  ASSERT_TRUE(PumpUntil([&] { return launcher->running.load(); }));
  // Opening may already have told the owner, so only the one further message from the last report
  // is counted.
  const int seen = OwnerGot(kMsgUpdateSeen);
  Report(1);
  EXPECT_EQ(wnd->GetUpdateStatus(), kUpdateUpToDate);
  EXPECT_EQ(OwnerGot(kMsgUpdateSeen), seen + 1);
  // The updater is never released in this test, so its Wait can return only through the stop
  // event.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
}

TEST_F(SetWndTest, ReportsFromOutsideOrWithoutARunningUpdaterAreIgnored) {
  Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  Report(3);  // nothing runs yet
  EXPECT_EQ(Row(0)->GetState(), 1);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return launcher->running.load(); }));
  // The same success code that Report sends, but delivered as from another process. The row must
  // stay at 6.
  platform::msg::SendExternal(hwnd, RegisterWindowMessageW(kFirmwareReportMessageName), 1, 0);
  EXPECT_EQ(Row(0)->GetState(), 6);
  Report(3);
  EXPECT_EQ(Row(0)->GetState(), 8);
  EXPECT_EQ(GetFirmwareUpdaterState(), -1);
}

TEST_F(SetWndTest, AFileThatFailsItsCheckIsNeverRun) {
  struct Case {
    Fault fault;
    // Each case spoils one thing: the signature in the first three, the public key's file in the
    // last.
    bool keyMissing;
  } cases[] = {{Fault::kBadSignature, false},
               {Fault::kNoSignature, false},
               {Fault::kSignedForOlder, false},
               {Fault::kNone, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    NewWindow();
    // Nothing in the loop sets the key back, so this case has to stay last; a case after it would
    // be refused for the missing key instead of its own fault.
    if (c.keyMissing) SetRegistryText(L"SOFTWARE\\ZELMORA", L"UpdatePublicKey", W(root.file("no-key.pem")));
    service.SetFileFault("kb71.bin", c.fault);
    Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
    Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
    Start();
    // Waits for the header as well as the row, since ExpectReadyToRetry looks at both.
    ASSERT_TRUE(PumpUntil([&] { return Row(0)->GetState() == 8 && wnd->GetUpdateStatus() != kUpdateRunning; }));
    EXPECT_TRUE(launcher->Runs().empty());
    ExpectReadyToRetry(0, L"Failed: signature refused");
    EXPECT_EQ(CopiesLeft(), 0);
  }
}

TEST_F(SetWndTest, AFileSignedForAnotherOfferIsNeverRun) {
  // The keyboard's signed file, offered to the mouse's row: with another
  // version, and with the same file, version and device id, only the row
  // (its app key) differing.
  for (const char* keyboardVersion : {"0103", "0200"}) {
    SCOPED_TRACE(keyboardVersion);
    NewWindow();
    // The second round offers the same keys with another version, so the first round's offers are
    // removed.
    service.ClearOffers();
    Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", keyboardVersion, 2, "kb71.bin");
    Offer("DRUMO_1_ZLM22B_MS_1", "MS", "0200", 2, "kb71.bin");
    Open({Firmware(L"ZLM22B", L"MS", 0x0100)});
    Start();
    ASSERT_TRUE(PumpUntil([&] { return Row(0)->GetState() == 8 && wnd->GetUpdateStatus() != kUpdateRunning; }));
    EXPECT_TRUE(launcher->Runs().empty());
    ExpectReadyToRetry(0, L"Failed: signature refused");
  }
}

TEST_F(SetWndTest, ClosingDuringTheSignatureCheckStartsNothing) {
  Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  Start();
  // 6 means that the download is done and the install step has begun.
  ASSERT_TRUE(PumpUntil([&] { return Row(0)->GetState() == 6; }));
  // From here the UI thread is not served: the install worker fetches the
  // signature, makes and checks its copy, then needs the UI thread to start it.
  ASSERT_TRUE(PollUntil([&] { return CopiesLeft() == 1; }));
  ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  // Checked without pumping: when the close returns, the worker must have given up and its copy
  // must be gone.
  EXPECT_TRUE(launcher->Runs().empty());
  EXPECT_TRUE(launcher->Opened().empty());
  EXPECT_EQ(CopiesLeft(), 0);
}

TEST_F(SetWndTest, EveryFailedQueryShowsAsAFailure) {
  // A complete, newer offer. The last case sends it followed by 200000 spaces, so its length is
  // the only thing that can make the check fail.
  const std::string offer = R"({"name":"KB71","version":"0103","path":"","device_id":2})";
  struct Case {
    Fault fault;
    std::string answer;
  } cases[] = {{Fault::kEarlyClose, ""}, {Fault::kNotFound, ""}, {Fault::kNone, offer + std::string(200000, ' ')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    NewWindow();
    service.SetQueryFault(c.fault);
    // Set only by the last case, so the fixed answer cannot reach the cases before it.
    if (!c.answer.empty()) service.SetQueryAnswer(c.answer);
    Open({Firmware(L"ZLM21B", L"KB71", 0x0102), Application()});
    EXPECT_EQ(wnd->GetUpdateStatus(), kUpdateNoService);
    EXPECT_EQ(RowStatus(0), L"Not checked");
    EXPECT_EQ(Row(0)->GetState(), 7);
  }
}

TEST_F(SetWndTest, APlainHttpServiceIsRefusedWithAMessage) {
  // Set before the new window is made, so it applies however early the window reads it. The test's
  // service is not involved: the address is refused for its scheme.
  SetRegistryText(L"SOFTWARE\\ZELMORA", L"UpdateServiceBase", L"http://update.zelmora.example/api/");
  NewWindow();
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  EXPECT_EQ(wnd->GetUpdateStatus(), kUpdateNoService);
  EXPECT_EQ(StatusText().str(), L"The update service address is refused: it must begin with https://");
}

TEST_F(SetWndTest, AFailureReportAfterAFailureMarksTheRow) {
  Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  Start();
  ASSERT_TRUE(PumpUntil([&] { return launcher->running.load(); }));
  Report(2);  // while the updater runs: nothing
  EXPECT_EQ(Row(0)->GetState(), 6);
  // Sets the state that an earlier failure leaves. The same code 2 that was ignored above now
  // fails the row.
  SetFirmwareUpdaterState(-1);
  Report(2);
  EXPECT_EQ(Row(0)->GetState(), 8);
  EXPECT_TRUE(IsWindow(hwnd)) << "a failure stays in view";
}

TEST_F(SetWndTest, TheDownloadFolderIsUsedOnlyWhenPrivate) {
  const std::string folder = Tmp() + "/UpdateData";
  // Open to others: made private.
  std::filesystem::create_directories(folder);
  ::chmod(folder.c_str(), 0777);
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The window must have taken the folder from 0777 to 0700 while opening, and then placed its
  // downloads in it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(wnd->GetRecord(0)->localFile.str().rfind(W(folder) + L"\\", 0), 0u);
  // A link to somewhere else: no downloads at all.
  std::filesystem::remove_all(folder);
  // The link leads to a real, empty folder, so a download that followed it would leave a file
  // there to be found.
  std::filesystem::create_directories(root.file("elsewhere"));
  std::filesystem::create_directory_symlink(root.file("elsewhere"), folder);
  NewWindow();
  Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  // Without a usable folder the row has no download path, so Start ends in a failed row and no
  // updater runs.
  EXPECT_TRUE(wnd->GetRecord(0)->localFile.IsEmpty());
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Row(0)->GetState() == 8 && wnd->GetUpdateStatus() != kUpdateRunning; }));
  EXPECT_TRUE(std::filesystem::is_empty(root.file("elsewhere")));
  EXPECT_TRUE(launcher->Runs().empty());
}

TEST_F(SetWndTest, AnUpdaterThatNeverReportsIsStartedUpToTheBound) {
  // Each Wait now returns at once and no report is ever sent. The window tries three times and
  // then fails the row, with no message box, as each start itself worked.
  launcher->hold = false;
  Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Row(0)->GetState() == 8; }));
  EXPECT_EQ(launcher->Runs().size(), 3u);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(GetFirmwareUpdaterState(), -1);
}

// An updater that reported and then ended without its final code has
// failed, and is not started again over what it left; in both languages.
TEST_F(SetWndTest, AnUpdaterThatEndsWithoutItsFinalCodeHasFailed) {
  const struct {
    const char* what;
    std::vector<std::pair<WPARAM, LPARAM>> reports;
  } cases[] = {
      {"a failure (2) at half way", {{4, 50}, {2, 0}}},
      {"only its progress", {{4, 30}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewWindow();
    Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
    Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
    Start();
    ASSERT_TRUE(PumpUntil([&] { return launcher->running.load(); }));
    for (const auto& [code, value] : c.reports) Report(code, value);
    EXPECT_EQ(Row(0)->GetState(), 6) << "a report while it runs is not its end";
    launcher->Release();
    // No final code follows the release, so the row must leave 6 through the updater's end alone.
    ASSERT_TRUE(PumpUntil([&] { return Row(0)->GetState() != 6; }));
    ExpectReadyToRetry(0, L"Failed: the updater ended unfinished");
    EXPECT_EQ(launcher->Runs().size(), 1u) << "started again over what it left";
    EXPECT_EQ(GetFirmwareUpdaterState(), -1);
    EXPECT_TRUE(IsWindow(hwnd)) << "a failure stays in view";
    CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml");
    // Rows and header keep their texts until this rebuilds them in the language just loaded.
    CResourceManager::GetInstance()->ReloadText();
    EXPECT_EQ(RowStatus(0), L"失败：更新程序未完成即结束");
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    CResourceManager::GetInstance()->ReloadText();
  }
}

TEST_F(SetWndTest, AnUpdaterThatCannotStartIsToldEachTime) {
  launcher->startable = false;
  Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Row(0)->GetState() == 8; }));
  EXPECT_EQ(launcher->Runs().size(), 3u);
  // One box for each refused start, against none when the updater starts and merely stays silent.
  EXPECT_EQ(boxes, std::vector<std::wstring>(3, L"Update failed!"));
}

TEST_F(SetWndTest, AFailedDownloadStaysTickedAndIsTriedAgain) {
  service.SetFileFault("kb71.bin", Fault::kEarlyClose);
  Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Row(0)->GetState() == 8; }));
  EXPECT_TRUE(Row(0)->IsChecked());
  // The row may show its failure before the download worker and the header are done, and the
  // second Start below needs both to be over.
  ASSERT_TRUE(PumpUntil([&] { return !GetDownloadStartFlag() && wnd->GetUpdateStatus() != kUpdateRunning; }));
  ExpectReadyToRetry(0, L"Failed: download cut off");
  // The part that did arrive must not be left under the download's name.
  EXPECT_FALSE(std::filesystem::exists(platform::NativePath(wnd->GetRecord(0)->localFile.str())));
  // The retry uses the same window and the tick that the failure left, and must bring the whole
  // file.
  service.SetFileFault("kb71.bin", Fault::kNone);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return launcher->running.load(); }));
  EXPECT_EQ(launcher->Bytes().at(0), kUpdater);
}

TEST_F(SetWndTest, TheSystemCloseEndsTheWindowEvenWhileBusy) {
  // The service stops answering, which holds the row in its download (4) while both kinds of close
  // are tried.
  service.SetFileFault("kb71.bin", Fault::kSilence);
  Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Row(0)->GetState() == 4; }));
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  // WM_CLOSE is refused while the row is busy; SC_CLOSE ends the window before SendMessageW
  // returns.
  EXPECT_TRUE(IsWindow(hwnd));
  ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(platform::msg::QuitPosted()) << "only this window closes";
}

// The row says the installer was opened and the header, at that moment, no
// longer says an update runs (the opener here answers at once).
TEST_F(SetWndTest, TheHeaderLeavesUpdatingAsTheRowSaysTheInstallerOpened) {
  Offer("DRUMO_0_ALL_AP_1", "AP", "101", 1, "ZELMORA-1.0.1.deb");
  Open({Application()});
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Row(0)->GetState() == 6; }));
  // From here the time stands still: whatever pause began with the download
  // has not ended when the opener answers.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Not PumpUntil, because that would advance the clock and could hide a header that leaves the
  // updating state only after a pause.
  while (Row(0)->GetState() == 6 && std::chrono::steady_clock::now() < end) {
    platform::msg::DispatchPending();
    std::this_thread::yield();
  }
  EXPECT_EQ(RowStatus(0), L"Installer opened");
  EXPECT_EQ(wnd->GetUpdateStatus(), kUpdateOffered) << "the header still says an update runs";
  // The application's package goes through OpenPackage, not through Start as firmware does.
  EXPECT_EQ(launcher->Opened().size(), 1u);
}

// A window whose launcher is the real one, with a stand-in xdg-open on PATH
// that runs the given shell lines with the package as $1.
class OpenerTest : public SetWndTest {
 protected:
  // Replaces the window that SetUp made, so launcher no longer points to anything here and these
  // tests must not use it. A test may call this repeatedly: the script is overwritten and a new
  // window is opened on the same offer.
  void UseOpener(const std::string& body, DWORD limitMs = CProcessLauncher::kOpenerLimitMs) {
    const std::string bin = root.file("bin");
    std::filesystem::create_directories(bin);
    ASSERT_TRUE(updatesvc::WriteTextFile(bin + "/xdg-open", "#!/bin/sh\n" + body));
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    path.emplace("PATH", bin + ":" + std::getenv("PATH"));
    wnd.reset();
    wnd = std::make_unique<CSetWnd>(std::make_unique<CProcessLauncher>(limitMs));
    ASSERT_NE(wnd->CreateHeadless(), nullptr);
    hwnd = wnd->GetHWND();
    wnd->SetOwner(owner, 0);
    wnd->SetMessageBox([this](HWND, const wchar_t* text) { boxes.push_back(text); });
    Offer("DRUMO_0_ALL_AP_1", "AP", "101", 1, "ZELMORA-1.0.1.deb");
    Open({Application()});
    ASSERT_EQ(Row(0)->GetState(), 1);
  }
  // A member rather than a local, so the changed PATH lasts beyond UseOpener for as long as the
  // window may start the opener.
  std::optional<ScopedEnv> path;
};

// The package goes to the desktop's opener, and the program runs on: the row
// says the installer was opened once the opener says so, the header says at
// once that nothing runs, and the row can be started again.
TEST_F(OpenerTest, TheApplicationsPackageGoesToTheDesktopsOpenerAndNothingClaimsAnUpdateRuns) {
  const std::string seen = root.file("opened");
  // The script writes the path it was given, a newline and the package's content. A good run
  // therefore contains "/ZELMORA-1.0.1.deb", a newline and "package", which shows that the file
  // was readable when opened.
  UseOpener("printf '%s\\n' \"$1\" >> '" + seen + "'\ncat \"$1\" >> '" + seen + "'\n");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Start();
    const auto [row, header] = Outcome();
    EXPECT_EQ(row, L"Installer opened");
    EXPECT_NE(header, kUpdateRunning) << "the header still says an update runs";
    const std::string opened = ReadFile(W(seen));
    EXPECT_NE(opened.find("/ZELMORA-1.0.1.deb\npackage"), std::string::npos) << opened;
    EXPECT_EQ(Row(0)->GetState(), 1);
    EXPECT_FALSE(wnd->IsBusy());
    EXPECT_EQ(StatusText().str(), L"Updates are available");
    CControlUI* start = Find(L"update_fw_and_ap");
    EXPECT_TRUE(start->IsVisible() && start->IsEnabled()) << "\"Update now\" did not come back";
    // Without this the second round could pass on what the first one wrote.
    std::filesystem::remove(seen);
  }
  EXPECT_TRUE(boxes.empty());
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
}

// While the opener runs, the row and the header say the installer is being
// opened, with no progress bar, in both languages; its end says how it went.
TEST_F(OpenerTest, WhileTheOpenerRunsTheRowAndTheHeaderSayItOpensTheInstaller) {
  const std::string release = root.file("release");
  // Loops until the test writes the release file. The second condition ends the script when the
  // test's folder is removed, so a failed test leaves no process behind.
  UseOpener("while [ ! -e '" + release + "' ] && [ -d '" + root.path() + "' ]; do sleep 0.05; done\n");
  Start();
  ASSERT_TRUE(PumpUntil([&] { return Row(0)->GetState() == 6; }));
  CPaintManagerUI& pm = wnd->GetPaintManager();
  for (const auto& [language, text] :
       {std::pair{L"lan_en.xml", L"Opening the installer…"}, std::pair{L"lan_cn.xml", L"正在打开安装程序…"}}) {
    // Loading and reloading while the row is busy checks that a change of language keeps the
    // opening text in both places.
    CResourceManager::GetInstance()->LoadLanguage(language);
    CResourceManager::GetInstance()->ReloadText();
    EXPECT_EQ(RowStatus(0), text);
    EXPECT_EQ(StatusText().str(), text);
  }
  CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
  CResourceManager::GetInstance()->ReloadText();
  EXPECT_FALSE(pm.FindSubControlByName(Row(0), L"update_status_ing")->IsVisible());
  EXPECT_FALSE(pm.FindSubControlByName(Row(0), L"update_progress_value")->IsVisible());
  ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(hwnd)) << "a close while it opens is refused";
  // Lets the script end with status 0, which the row reports as an opened installer.
  ASSERT_TRUE(updatesvc::WriteTextFile(release, ""));
  const auto [row, header] = Outcome();
  EXPECT_EQ(row, L"Installer opened");
  EXPECT_NE(header, kUpdateRunning);
}

// An opener that fails, or is still running when the row stops waiting for
// it, never reads as an opened installer: the row says why and can be tried
// again, in both languages.
TEST_F(OpenerTest, AnOpenerThatFailsOrDoesNotFinishSaysWhy) {
  const std::string release = root.file("release");
  struct Case {
    std::string body;
    DWORD limitMs;
    const wchar_t* says;
    const wchar_t* saysCn;
    // The message boxes expected: one when the opener reports a failure, none when the wait for it
    // runs out.
    size_t boxes;
  } cases[] = {
      {"exit 3\n", CProcessLauncher::kOpenerLimitMs, L"Failed: nothing opens the package",
       L"失败：没有程序可打开安装包", 1},
      {"exit 4\n", CProcessLauncher::kOpenerLimitMs, L"Failed: no installer opened", L"失败：无法打开安装程序", 1},
      // Runs until the test lets it go, long past the row's wait; the test's
      // folder gone lets it go too, or it would outlive the test.
      {"while [ ! -e '" + release + "' ] && [ -d '" + root.path() + "' ]; do sleep 0.05; done\n", 300,
       L"Failed: the opener did not finish", L"失败：打开程序未结束", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // boxes gathers over the whole test, so each case starts its count from 0.
    boxes.clear();
    UseOpener(c.body, c.limitMs);
    Start();
    const auto [row, header] = Outcome();
    EXPECT_EQ(row, c.says);
    EXPECT_NE(header, kUpdateRunning) << "the header still says an update runs";
    ExpectReadyToRetry(0, c.says);
    EXPECT_EQ(boxes.size(), c.boxes);
    CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml");
    CResourceManager::GetInstance()->ReloadText();
    EXPECT_EQ(RowStatus(0), c.saysCn);
    CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
    CResourceManager::GetInstance()->ReloadText();
  }
  // Ends the script of the last case, which is still looping after its 300 ms limit has passed.
  ASSERT_TRUE(updatesvc::WriteTextFile(release, ""));
}

// A failed download says why on its row.
TEST_F(SetWndTest, AFailedDownloadNamesItsReason) {
  struct Case {
    Fault fault;
    const wchar_t* says;
  } cases[] = {{Fault::kNotFound, L"Failed: no such file"},
               {Fault::kEarlyClose, L"Failed: download cut off"},
               {Fault::kNoContentLength, L"Failed: service error"},
               {Fault::kHugeLength, L"Failed: file too large"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.says));
    NewWindow();
    service.SetFileFault("kb71.bin", c.fault);
    Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
    Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
    Start();
    // Waits for the end of the download worker too, so the next case's window does not begin while
    // this one's download runs.
    ASSERT_TRUE(PumpUntil([&] { return !GetDownloadStartFlag() && wnd->GetUpdateStatus() != kUpdateRunning; }));
    ExpectReadyToRetry(0, c.says);
  }
  // The service gone between the check and the download.
  NewWindow();
  // Clears the last case's fault; the failure seen below must come from the stopped service alone.
  service.SetFileFault("kb71.bin", Fault::kNone);
  Offer("DRUMO_1_ZLM21B_KB71_1", "KB71", "0103", 2, "kb71.bin");
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  // Stopped after the check, so the row has its offer and only the download meets the missing
  // service.
  service.Stop();
  Start();
  ASSERT_TRUE(PumpUntil([&] { return !GetDownloadStartFlag() && wnd->GetUpdateStatus() != kUpdateRunning; }));
  ExpectReadyToRetry(0, L"Failed: no connection");
}

// Every text a row gives shows whole within the row, in both languages: one
// too long for a line wraps, and no reason is cut short.
TEST_F(SetWndTest, EveryRowTextShowsWholeWithinItsRow) {
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102)});
  CPaintManagerUI& pm = wnd->GetPaintManager();
  const SIZE size = pm.GetInitSize();
  ASSERT_GT(size.cx, 0);
  pm.SetClientSize(size.cx, size.cy);
  // Painting onto a surface in memory makes the window lay out its controls, so GetPos is current
  // for the text just set.
  auto layout = [&] {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
    cairo_t* cr = cairo_create(surface);
    pm.Paint(cr, RECT{0, 0, size.cx, size.cy});
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  };
  auto* label = static_cast<CLabelUI*>(pm.FindSubControlByName(Row(0), L"update_status_text"));
  ASSERT_NE(label, nullptr);
  // An ellipsis would let a text that is cut short pass the size checks below.
  EXPECT_EQ(label->GetTextStyle() & DT_END_ELLIPSIS, 0u);
  for (const wchar_t* language : {L"lan_en.xml", L"lan_cn.xml"}) {
    // No ReloadText is needed here, as each text is looked up anew when SetStatusText sets its
    // key.
    CResourceManager::GetInstance()->LoadLanguage(language);
    for (const wchar_t* key :
         {L"LessUpdateText",         L"NeedUpdateText",       L"DownloadWaitText",       L"DownloadIngText",
          L"DownloadOkText",         L"UpdateIngText",        L"UpdateOkText",           L"UpdateFailText",
          L"InstallerOpenedText",    L"UpdateFailNoLinkText", L"UpdateFailNoFileText",   L"UpdateFailAnswerText",
          L"UpdateFailTooLargeText", L"UpdateFailCutText",    L"UpdateFailSaveText",     L"UpdateFailSignatureText",
          L"UpdateFailNotNewerText", L"UpdateFailOpenText",   L"UpdateFailNoOpenerText", L"UpdateFailOpenerSilentText",
          L"UpdateUncheckedText",    L"InstallerOpeningText", L"UpdateFailEndedText"}) {
      Row(0)->SetStatusText(key);
      layout();
      const RECT at = label->GetPos();
      // Measures the text at the label's present width, starting from height 0. After the call,
      // right and bottom hold what the text takes, wrapped lines included, and neither may exceed
      // the label.
      RECT needs{0, 0, at.right - at.left, 0};
      CRenderEngine::DrawTextW(nullptr, &pm, needs, label->GetText(), 0, label->GetFont(), label->GetTextStyle());
      EXPECT_LE(needs.right, at.right - at.left) << platform::ToUtf8(label->GetText().str());
      EXPECT_LE(needs.bottom, at.bottom - at.top) << platform::ToUtf8(label->GetText().str());
    }
  }
  CResourceManager::GetInstance()->LoadLanguage(L"lan_en.xml");
}

TEST_F(SetWndTest, RowsOfOneNameKeepTheirOwnFiles) {
  // The two rows share brand, type, list name and version and differ only in the model code, so
  // that alone must keep one download from overwriting the other.
  Open({Firmware(L"ZLM21B", L"KB71", 0x0102), Firmware(L"ZLM21C", L"KB71", 0x0102)});
  ASSERT_EQ(wnd->GetRowCount(), 2);
  EXPECT_NE(wnd->GetRecord(0)->localFile, wnd->GetRecord(1)->localFile);
}

}  // namespace
}  // namespace updatetest
