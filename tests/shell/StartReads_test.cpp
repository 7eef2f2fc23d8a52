// What a start reads: each profile file and recoil pattern once, however
// often the pages save while they attach. The kernel tells every open of a
// file in a watched folder (inotify), so the count is the one the disk sees.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/text.h"
#include "tests/shell/ShellFixture.h"

namespace {

// Counts the opens for reading (closed without a write) of the files in
// some folders, by folder and file name.
class ReadCounter {
 public:
  ReadCounter() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~ReadCounter() {
    if (fd_ >= 0) close(fd_);
  }
  bool Watch(const std::string& folder) {
    // The kernel merges an event into the same one just before it; the opens
    // between the closes keep two reads in a row apart.
    const int wd = inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
    if (wd < 0) return false;
    folders_[wd] = folder;
    return true;
  }
  // Reads per "folder/name", for what happened so far.
  std::map<std::string, int> Reads() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(at);
        if (e->len > 0 && (e->mask & IN_CLOSE_NOWRITE)) ++reads_[folders_[e->wd] + "/" + e->name];
        at += sizeof(inotify_event) + e->len;
      }
    }
    return reads_;
  }

 private:
  int fd_;
  std::map<int, std::string> folders_;
  std::map<std::string, int> reads_;
};

class StartReads : public shelltest::MainWindow {
 protected:
  void Start() {
    main = std::make_unique<CMainWnd>(options);
    ASSERT_NE(main->CreateHeadless(), nullptr);
    main->OnWindowInit();
    Pump();
    Scan();
    Advance(600);  // the link checks, then the pages read their devices and save
  }
};

TEST_F(StartReads, ASecondStartReadsEachProfileAndPatternOnce) {
  auto keyboard = sim::PlugDevice(sim::Kind::Keyboard);
  auto mouse = sim::PlugDevice(sim::Kind::Mouse);
  Scan();
  Advance(600);  // the first start makes the files
  main.reset();

  const std::string folder = dir.file("data") + "/ZELMORA/";
  ReadCounter counter;
  ASSERT_TRUE(counter.Watch(folder + "keyboard"));
  ASSERT_TRUE(counter.Watch(folder + "mouse"));
  Start();
  std::map<std::string, int> reads = counter.Reads();
  int profiles = 0;
  for (const auto& [file, n] : reads) {
    if (!file.ends_with(".Json")) continue;
    ++profiles;
    EXPECT_EQ(n, 1) << file;
  }
  EXPECT_EQ(profiles, 2) << "the keyboard's and the mouse's profile";
  EXPECT_EQ(reads[folder + "mouse/ShootData_0.Shoot"], 1) << "the recoil pattern the page shows first";
}

}  // namespace

namespace {

// A file found unreadable at a start: kept aside, and the status line says
// so once, with what the program uses in its place.
TEST_F(StartReads, AFileFoundDamagedAtAStartIsToldWithWhatIsUsedInstead) {
  auto mouse = sim::PlugDevice(sim::Kind::Mouse);
  Scan();
  Advance(600);
  const std::string folder = dir.file("data") + "/ZELMORA/mouse/";
  std::string profile;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".Json") && name[0] >= '0' && name[0] <= '9') profile = name;
  }
  ASSERT_FALSE(profile.empty());
  main.reset();
  const struct {
    std::string file;
    const wchar_t* instead;
  } cases[] = {
      {"ShootData_1.Shoot", L"the default recoil pattern is used"},
      {profile, L"the settings the device holds are used"},
      {"KeyLayout.json", L"each device's keys are learnt again"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    { std::ofstream(folder + c.file) << "{ not json"; }
    ::testing::internal::CaptureStderr();
    Start();
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::wstring line = main->GetPaintManager().FindControl(L"status_text")->GetText().str();
    const std::wstring shown = L"mouse/" + platform::FromUtf8(c.file);
    std::wstring expected = shown;
    expected += L" could not be read; it was kept as " + shown;
    expected += std::wstring(L".bak and ") + c.instead + L".";
    EXPECT_EQ(line, expected) << platform::ToUtf8(line);
    const std::string told = folder + c.file + " could not be read";
    EXPECT_NE(err.find(told), std::string::npos) << err;
    EXPECT_EQ(err.find(told), err.rfind(told)) << "told once";
    EXPECT_TRUE(std::filesystem::exists(folder + c.file + ".bak"));
    // Still there once the devices were read and their files saved.
    Advance(2000);
    EXPECT_EQ(main->GetPaintManager().FindControl(L"status_text")->GetText().str(), expected);
    main.reset();
  }
  // Found together: each is named, with what is used in its place.
  for (const auto& c : {cases[0], cases[1]}) {
    std::filesystem::remove(folder + c.file + ".bak");
    std::ofstream(folder + c.file) << "{ not json";
  }
  Start();
  const std::wstring line = main->GetPaintManager().FindControl(L"status_text")->GetText().str();
  for (const auto& c : {cases[0], cases[1]}) {
    EXPECT_NE(line.find(L"mouse/" + platform::FromUtf8(c.file) + L" could not be read"), std::wstring::npos)
        << platform::ToUtf8(line);
    EXPECT_NE(line.find(c.instead), std::wstring::npos) << platform::ToUtf8(line);
  }
}

}  // namespace
