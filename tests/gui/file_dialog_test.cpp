// File dialogs through a double of the chooser: filters in both forms, the
// open and save results, the extension a save adds, and the replace question.
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <deque>
#include <filesystem>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "platform/gtk/file_dialog.h"
#include "platform/text.h"

// posix_spawnp takes the child's environment as an argument; passing environ hands the bus daemon
// this process's own.
extern char** environ;

namespace {

using platform::FileDialogAnswer;
using platform::FileDialogRequest;

// Stands in for the real chooser. A test queues answers before it calls the dialog function; every
// call records what it was asked and takes one answer from the front, so the order of pushes is
// the order of dialogs.
class ScriptedDialogs : public platform::FileDialogUi {
 public:
  std::deque<FileDialogAnswer> answers;
  std::deque<bool> replace_answers;
  std::vector<FileDialogRequest> requests;
  std::vector<std::wstring> asked_to_replace;
  FileDialogAnswer Choose(const FileDialogRequest& r) override {
    requests.push_back(r);
    // With nothing left in the script the call returns a default answer, the same value the tests
    // push for a cancel. It also keeps front() from being called on an empty deque, which is
    // undefined.
    if (answers.empty()) return {};
    FileDialogAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  bool ConfirmReplace(HWND, const std::wstring& path) override {
    asked_to_replace.push_back(path);
    // An empty script counts as "no". The answer is copied before pop_front() removes it.
    bool yes = !replace_answers.empty() && replace_answers.front();
    if (!replace_answers.empty()) replace_answers.pop_front();
    return yes;
  }
};

class FileDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder. Tests
    // within one process get the same name again, so TearDown removes the folder to give the next
    // one an empty start.
    dir_ = std::filesystem::temp_directory_path() / ("fd." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    platform::SetFileDialogUi(&ui_);
  }
  void TearDown() override {
    // The registered double is a member of this fixture, so the pointer is taken back before the
    // fixture is destroyed.
    platform::SetFileDialogUi(nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::wstring Path(const char* name) { return platform::FromUtf8((dir_ / name).string()); }
  ScriptedDialogs ui_;
  std::filesystem::path dir_;
};

// The array keeps its embedded zeros and ends with the list's final one.
const wchar_t kZeroFormText[] = L"Profile Files(*.json)\0*.json;\0";
// The length has to be given: built from the pointer alone, the string would stop at the first
// zero, after the 21 characters of the label. The array size counts the literal's implicit
// terminator too, which makes 31 characters with two zeros at the end.
const std::wstring kZeroForm(kZeroFormText, sizeof kZeroFormText / sizeof(wchar_t));

TEST_F(FileDialogTest, FiltersReadInBothForms) {
  struct Case {
    const char* what;
    std::wstring text;
    size_t count;
  } cases[] = {
      {"zero-separated", kZeroForm, 1},
      {"bar-separated", L"Profile Files(*.json)|*.json;|All(*.*)|*.*", 2},
      {"several patterns", L"Images|*.png; *.jpg", 1},
      {"label without patterns", L"Macro Files(*.mac)", 0},
      {"empty", L"", 0},
  };
  for (const Case& c : cases) {
    auto filters = platform::ParseFileFilters(c.text);
    // A wrong count ends the test here, so the f[0] and imgs[0] below index lists already known to
    // hold one filter.
    ASSERT_EQ(filters.size(), c.count) << c.what;
  }
  auto f = platform::ParseFileFilters(kZeroForm);
  EXPECT_EQ(f[0].label, L"Profile Files(*.json)");
  // The source text is "*.json;", so this also checks that the trailing semicolon does not produce
  // a second, empty pattern.
  ASSERT_EQ(f[0].patterns.size(), 1u);
  EXPECT_EQ(f[0].patterns[0], L"*.json");
  auto imgs = platform::ParseFileFilters(L"Images|*.png; *.jpg");
  EXPECT_EQ(imgs[0].patterns, (std::vector<std::wstring>{L"*.png", L"*.jpg"}));
  EXPECT_EQ(platform::FilterExtension(f[0]), L"json");
  // "*.*" names no particular extension, so the result is empty and a save has nothing to add.
  EXPECT_EQ(platform::FilterExtension(platform::FileFilter{L"All", {L"*.*"}}), L"");
}

// The chooser lists a file whatever the case of its extension.
TEST_F(FileDialogTest, PatternsMatchEitherCase) {
  struct Case {
    const char* name;
    bool listed;
  };
  GtkFileFilter* filter = gtk_file_filter_new();
  // A new GtkFileFilter has a floating reference. Sinking it makes the reference the test's own,
  // which the g_object_unref at the end then gives back.
  g_object_ref_sink(filter);
  gtk_file_filter_add_pattern(filter, platform::ToUtf8(platform::CaseFreePattern(L"*.shoot")).c_str());
  for (const Case& c : {Case{"ShootData_0.Shoot", true}, Case{"a.SHOOT", true}, Case{"b.shoot", true},
                        Case{"c.json", false}, Case{"shoot", false}}) {
    GtkFileFilterInfo info{};
    // GTK reads only the fields of the info named in contains, and a pattern rule needs just the
    // display name. The name "shoot" is not listed because the pattern asks for a dot before it.
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = c.name;
    EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, c.listed) << c.name;
  }
  g_object_unref(filter);
  // A pattern that already holds a bracket set comes back unchanged, although c and h are letters.
  EXPECT_EQ(platform::CaseFreePattern(L"*.[ch]"), L"*.[ch]");
}

TEST_F(FileDialogTest, OpenReturnsTheChosenPathOrLeavesItOnCancel) {
  std::wstring path = L"unchanged";
  ui_.answers.push_back({});  // cancelled
  EXPECT_FALSE(platform::ShowOpenFileDialog(nullptr, kZeroForm, &path));
  EXPECT_EQ(path, L"unchanged");
  ui_.answers.push_back({true, Path("a.json"), 0});
  EXPECT_TRUE(platform::ShowOpenFileDialog(nullptr, kZeroForm, &path));
  EXPECT_EQ(path, Path("a.json"));
  // The cancelled call was recorded as well, so requests[0] belongs to it and requests[1] to the
  // one that returned a.json.
  ASSERT_EQ(ui_.requests.size(), 2u);
  EXPECT_FALSE(ui_.requests[1].save);
  ASSERT_EQ(ui_.requests[1].filters.size(), 1u);
}

TEST_F(FileDialogTest, SaveAddsTheFilterExtensionAndAsksBeforeReplacing) {
  std::wstring path;
  // A name typed without an extension gets the filter's.
  ui_.answers.push_back({true, Path("mine"), 0});
  EXPECT_TRUE(platform::ShowSaveFileDialog(nullptr, kZeroForm, &path));
  EXPECT_EQ(path, Path("mine.json"));
  EXPECT_TRUE(ui_.requests.back().save);
  EXPECT_TRUE(ui_.asked_to_replace.empty());

  // That name exists: declining asks again, accepting takes it.
  std::fclose(std::fopen((dir_ / "mine.json").c_str(), "w"));
  // Two choices are queued because a declined replacement goes back to the chooser. Both times
  // "mine" becomes "mine.json", which now exists: the first question gets false, the second true,
  // hence two entries in asked_to_replace.
  ui_.answers.push_back({true, Path("mine"), 0});
  ui_.answers.push_back({true, Path("mine"), 0});
  ui_.replace_answers = {false, true};
  EXPECT_TRUE(platform::ShowSaveFileDialog(nullptr, kZeroForm, &path));
  EXPECT_EQ(ui_.asked_to_replace.size(), 2u);
  EXPECT_EQ(path, Path("mine.json"));

  // A name with an extension stays as typed (the chooser confirmed it).
  ui_.answers.push_back({true, Path("other.txt"), 0});
  EXPECT_TRUE(platform::ShowSaveFileDialog(nullptr, kZeroForm, &path));
  EXPECT_EQ(path, Path("other.txt"));
}

TEST_F(FileDialogTest, CommonDialogCallsFillTheirBuffer) {
  wchar_t buffer[260] = {0};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  // The field is a bare pointer without a length, so the list's end has to be found in the text
  // itself: the double zero marks it.
  ofn.lpstrFilter = L"Macro Files(*.mac)\0*.mac\0\0";
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = 260;
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_READONLY;
  ui_.answers.push_back({true, Path("rec"), 0});
  ASSERT_TRUE(GetSaveFileNameW(&ofn));
  EXPECT_EQ(std::wstring(buffer), Path("rec.mac"));

  // The same field also takes the bar form, whose only zero is the literal's terminator.
  ofn.lpstrFilter = L"Shoot Files(*.shoot)|*.shoot";
  ui_.answers.push_back({true, Path("gun.shoot"), 0});
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::wstring(buffer), Path("gun.shoot"));
  EXPECT_EQ(ui_.requests.back().filters.size(), 1u);

  // A path longer than the buffer is refused, not cut.
  ofn.nMaxFile = 4;
  // Room for 4 means three characters and the terminator, far less than the path. Only the stated
  // size shrinks; the array behind it still has 260 elements.
  ui_.answers.push_back({true, Path("gun.shoot"), 0});
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
}

// A session bus of the test's own, without service files, on which the test
// may take the portal's name.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    dir_ = std::filesystem::temp_directory_path() / ("bus." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    const std::string socket = (dir_ / "bus").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // configuration is complete on disk before the daemon starts.
    std::ofstream(dir_ / "bus.conf") << "<busconfig><type>session</type><listen>unix:path=" << socket
                                     << "</listen><policy context=\"default\"><allow send_destination=\"*\" "
                                        "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow receive_sender=\"*\"/>"
                                        "<allow own=\"*\"/></policy></busconfig>";
    const std::string config = "--config-file=" + (dir_ / "bus.conf").string();
    // With --nofork the daemon stays the direct child, so pid_ is the process that the destructor
    // has to signal and reap.
    const char* argv[] = {"dbus-daemon", config.c_str(), "--nofork", "--nopidfile", nullptr};
    // posix_spawnp reports failure by a nonzero return and leaves the pid unspecified then, so
    // pid_ is put back to -1, which the later checks read as "no daemon".
    if (posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    address_ = "unix:path=" + socket;
    // The daemon creates its socket some time after the spawn. This waits up to 500 steps of 10
    // ms, about 5 seconds, and is skipped when the spawn failed.
    for (int i = 0; pid_ > 0 && i < 500 && !std::filesystem::exists(socket); ++i) g_usleep(10000);
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateSessionBus() {
    if (owner_) g_object_unref(owner_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waiting reaps the child and makes sure the daemon has ended before its folder is removed.
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }
  bool Up() const { return pid_ > 0 && std::filesystem::exists(dir_ / "bus"); }
  // Another program of the session takes the portal's name.
  bool TakePortalName() {
    // The message bus flag makes GLib perform the bus's opening handshake, needed before any other
    // call. A bus name lasts as long as the connection that owns it, so the connection is kept in
    // owner_ until the destructor.
    owner_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!owner_) return false;
    GVariant* reply =
        g_dbus_connection_call_sync(owner_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }

 private:
  std::filesystem::path dir_;
  std::string address_;
  pid_t pid_ = -1;
  GDBusConnection* owner_ = nullptr;
};

TEST(DesktopPortal, TheChooserIsThePortalsWhereTheSessionOffersIt) {
  PrivateSessionBus bus;
  if (!bus.Up()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
  // A value inherited from the environment could satisfy the last check by itself, so it is
  // cleared first. The portal is then asked about twice on the same bus, before and after its name
  // is taken, so the name is all that differs.
  unsetenv("GTK_USE_PORTAL");
  EXPECT_FALSE(platform::DesktopOffersPortal());
  ASSERT_TRUE(bus.TakePortalName());
  EXPECT_TRUE(platform::DesktopOffersPortal());
  platform::PreferDesktopPortal();
  ASSERT_NE(g_getenv("GTK_USE_PORTAL"), nullptr);
  EXPECT_STREQ(g_getenv("GTK_USE_PORTAL"), "1");
}

}  // namespace
