// The program's one writer on its own thread: each file takes its newest
// content in the order handed over, a read finds what waits, a write the
// disk refuses stays due until it lands, the end names what never landed;
// and a symbolic link to a file in the user's own folder is kept.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/folders.h"
#include "platform/shell/writer.h"
#include "tests/support/temp_dir.h"

namespace writertest {
namespace {

namespace fs = std::filesystem;

// What the writer told, and a rename held until the test lets it go.
struct Seen {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<std::string, int>> writes;
  bool hold = false;
  int held = 0;
  bool timedOut = false;
};
Seen g_seen;

void Record(const std::string& path, int error) {
  std::lock_guard<std::mutex> hold(g_seen.lock);
  g_seen.writes.emplace_back(path, error);
  g_seen.changed.notify_all();
}

// Tells that the rename is next, without holding it.
bool SeeRename(const std::string&) {
  std::lock_guard<std::mutex> hold(g_seen.lock);
  ++g_seen.held;
  g_seen.changed.notify_all();
  return true;
}

bool HoldRename(const std::string&) {
  std::unique_lock<std::mutex> hold(g_seen.lock);
  ++g_seen.held;
  g_seen.changed.notify_all();
  // A writer held for ever would hang the test: it fails instead.
  if (!g_seen.changed.wait_for(hold, std::chrono::seconds(20), [] { return !g_seen.hold; })) g_seen.timedOut = true;
  return true;
}

class Writer : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> hold(g_seen.lock);
      g_seen.writes.clear();
      g_seen.hold = false;
      g_seen.held = 0;
      g_seen.timedOut = false;
    }
    platform::SetWriteObserver(Record);
    platform::testing::SetWritesInline(false);
  }
  void TearDown() override {
    Release();
    platform::testing::SetWriteFault("", 0);
    platform::testing::SetWriteDelay("", 0);
    EXPECT_TRUE(platform::testing::WaitForWrites());
    platform::testing::SetBeforeRenameHook(nullptr);
    platform::testing::SetRetryPeriod(3000);
    platform::SetWriteObserver(nullptr);
    EXPECT_FALSE(g_seen.timedOut);
  }
  void Release() {
    std::lock_guard<std::mutex> hold(g_seen.lock);
    g_seen.hold = false;
    g_seen.changed.notify_all();
  }
  // Waits, on what the writer tells, until done holds; false after 10 s.
  bool Until(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> hold(g_seen.lock);
    return g_seen.changed.wait_for(hold, std::chrono::seconds(10), done);
  }
  int Landed(const std::string& path) {
    int n = 0;
    for (const auto& [p, error] : g_seen.writes) n += p == path && error == 0;
    return n;
  }
  TempDir dir;
  ScopedEnv data{"XDG_DATA_HOME", dir.path()};
  ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
  // The program's own data folder, where its saves go.
  std::string Own(const std::string& name) const { return dir.file("ZELMORA/" + name); }
  bool made = fs::create_directories(dir.file("ZELMORA"));
  std::string a = Own("a.Json"), b = Own("b.Json");
};

TEST_F(Writer, EachFileTakesItsNewestContentInTheOrderHandedOverAndReadsFindWhatWaits) {
  {
    std::lock_guard<std::mutex> hold(g_seen.lock);
    g_seen.hold = true;
  }
  platform::testing::SetBeforeRenameHook(HoldRename);
  platform::WriteFileLater(a, "a1");
  ASSERT_TRUE(Until([] { return g_seen.held == 1; }));
  platform::WriteFileLater(b, "b1");
  platform::WriteFileLater(a, "a2");
  platform::WriteFileLater(a, "a3");
  std::string out;
  EXPECT_EQ(platform::ReadRegularFile(a, 100, out), platform::FileRead::kOk);
  EXPECT_EQ(out, "a3");
  EXPECT_EQ(platform::ReadRegularFile(a, 1, out), platform::FileRead::kTooLarge);
  EXPECT_TRUE(platform::FileExists(platform::FromUtf8(b)));
  EXPECT_FALSE(fs::exists(a)) << "nothing landed yet";
  EXPECT_EQ(platform::DueFiles(), (std::vector<std::string>{a, b}));
  // A removal goes after what waits for the file, and reads find it gone.
  platform::WriteFileLater(dir.file("c.Json"), "c");
  EXPECT_TRUE(DeleteFileW(platform::FromUtf8(dir.file("c.Json")).c_str()));
  EXPECT_FALSE(platform::FileExists(platform::FromUtf8(dir.file("c.Json"))));

  Release();
  ASSERT_TRUE(platform::testing::WaitForWrites());
  EXPECT_EQ(ReadWhole(a), "a3");
  EXPECT_EQ(ReadWhole(b), "b1");
  EXPECT_FALSE(fs::exists(dir.file("c.Json")));
  std::lock_guard<std::mutex> hold(g_seen.lock);
  EXPECT_EQ(Landed(a), 2) << "a2 gave way to a3 while it waited";
  ASSERT_GE(g_seen.writes.size(), 3u);
  EXPECT_EQ(g_seen.writes[0].first, a);
  EXPECT_EQ(g_seen.writes[1].first, a) << "one file's writes keep its turn";
  EXPECT_EQ(g_seen.writes[2].first, b);
}

TEST_F(Writer, AWriteTheDiskRefusedIsDueUntilItLandsAndTheEndNamesWhatNeverDid) {
  platform::testing::SetWriteFault(dir.path(), ENOSPC);
  const platform::WriteTicket ticket = platform::WriteFileLater(a, "new");
  ASSERT_TRUE(Until([&] { return !g_seen.writes.empty(); }));
  // Told from inside the write; marked failed just after it.
  for (int i = 0; i < 1000 && !platform::AnyFailed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(platform::AnyFailed());
  EXPECT_EQ(platform::DueFiles(), std::vector<std::string>{a});
  EXPECT_TRUE(platform::IsStillOurs(a, ticket));
  // Space is back: the writer's own next try lands it.
  platform::testing::SetRetryPeriod(20);
  platform::testing::SetWriteFault("", 0);
  ASSERT_TRUE(Until([&] { return Landed(a) == 1; }));
  EXPECT_EQ(ReadWhole(a), "new");
  EXPECT_TRUE(platform::IsStillOurs(a, ticket));
  { std::ofstream(a) << "theirs"; }
  EXPECT_FALSE(platform::IsStillOurs(a, ticket)) << "another program changed it since";

  // A file the user chose, outside the program's folders, is tried once.
  TempDir elsewhere;
  platform::testing::SetWriteFault(elsewhere.path(), EACCES);
  platform::WriteFileLater(elsewhere.file("export.Json"), "x");
  ASSERT_TRUE(Until([&] { return g_seen.writes.back().second == platform::kWriteAbandoned; }));
  EXPECT_TRUE(platform::DueFiles().empty());

  platform::testing::SetWriteFault(dir.path(), EROFS);
  platform::WriteFileLater(b, "lost");
  EXPECT_EQ(platform::FlushWrites(200), std::vector<std::string>{b});
  platform::testing::SetWriteFault("", 0);
  EXPECT_TRUE(platform::FlushWrites(5000).empty());
  EXPECT_EQ(ReadWhole(b), "lost");
}

// On a slow disk the end's bound runs out while a write is under way: the
// end returns only once it landed, so the writer's thread never outlives
// the program's statics; what waits behind it is named.
TEST_F(Writer, TheEndLandsTheWriteUnderWayBeforeItStopsTheWriter) {
  platform::testing::SetBeforeRenameHook(SeeRename);
  platform::testing::SetWriteDelay(dir.path(), 300);
  platform::WriteFileLater(a, "a1");
  ASSERT_TRUE(Until([] { return g_seen.held == 1; }));
  platform::WriteFileLater(b, "b1");
  EXPECT_EQ(platform::EndWrites(0), std::vector<std::string>{b});
  EXPECT_EQ(ReadWhole(a), "a1");
  // A save after the end starts the writer again.
  platform::testing::SetWriteDelay("", 0);
  platform::WriteFileLater(b, "b2");
  ASSERT_TRUE(platform::testing::WaitForWrites());
  EXPECT_EQ(ReadWhole(b), "b2");
}

TEST_F(Writer, ALinkToAFileInTheUsersOwnFolderIsKeptAndOneElsewhereIsReplaced) {
  platform::testing::SetWritesInline(true);
  const fs::path dotfiles = dir.file("dotfiles");
  fs::create_directories(dotfiles);
  chmod(dotfiles.c_str(), 0755);
  { std::ofstream(dotfiles / "a.Json") << "old"; }
  fs::create_symlink(dotfiles / "a.Json", a);
  ASSERT_TRUE(platform::WriteFileAtomic(a, "new"));
  EXPECT_TRUE(fs::is_symlink(a));
  EXPECT_EQ(ReadWhole((dotfiles / "a.Json").string()), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), {}), 1) << "no temporary left beside the target";

  // A folder others may write in is no user's own: the link gives way to the file.
  const fs::path shared = dir.file("shared");
  fs::create_directories(shared);
  chmod(shared.c_str(), 0777);
  { std::ofstream(shared / "b.Json") << "theirs"; }
  fs::create_symlink(shared / "b.Json", b);
  ASSERT_TRUE(platform::WriteFileAtomic(b, "ours"));
  EXPECT_FALSE(fs::is_symlink(b));
  EXPECT_EQ(ReadWhole(b), "ours");
  EXPECT_EQ(ReadWhole((shared / "b.Json").string()), "theirs");
}

// The end keeps what the disk did not take in a journal; the next start
// hands it over before anything reads the files, and the journal goes once
// it all landed. Each case: what the end finds, then the next start.
TEST_F(Writer, WhatTheEndCouldNotLandIsKeptAndTheNextStartLandsItFirst) {
  struct Save {
    const char* name;
    const char* data;  // null: a removal
  };
  struct Case {
    const char* what;
    std::vector<Save> saves;
    int fault;                      // the disk's answer to every write at the end
    bool journalLands;              // the journal is on another disk, which takes it
    std::vector<const char*> kept;  // what the journal holds
  };
  TempDir other;
  const std::string journal = other.file("pending");
  const std::vector<Case> cases = {
      {"everything landed: no journal", {{"a.Json", "a1"}}, 0, true, {}},
      {"a full disk: each file kept once, with its newest content",
       {{"a.Json", "a1"}, {"b.Json", "b1"}, {"a.Json", "a2"}},
       ENOSPC,
       true,
       {"a.Json", "b.Json"}},
      {"a removal is kept as one", {{"c.Json", nullptr}}, EROFS, true, {"c.Json"}},
      {"the journal's disk is full too: nothing kept", {{"a.Json", "a3"}}, ENOSPC, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::ForgetWrites();
    { std::ofstream(Own("c.Json")) << "old"; }
    platform::testing::SetWriteFault(c.journalLands ? dir.path() : "/", c.fault);
    std::map<std::string, const char*> newest;
    for (const Save& save : c.saves) {
      newest[save.name] = save.data;
      if (save.data) platform::WriteFileLater(Own(save.name), save.data);
      else platform::RemoveFileLater(Own(save.name));
    }
    EXPECT_EQ(platform::FlushWrites(5000).empty(), c.fault == 0);
    std::vector<std::string> kept;
    EXPECT_EQ(platform::KeepDueWrites(journal, &kept), c.journalLands);
    std::vector<std::string> expected;
    for (const char* name : c.kept) expected.push_back(Own(name));
    if (c.journalLands) {
      EXPECT_EQ(kept, expected);
    }
    EXPECT_EQ(fs::exists(journal), c.journalLands && !expected.empty());

    // The next start: this run's writer is gone; the disk takes writes again.
    platform::testing::ForgetWrites();
    platform::testing::SetWriteFault("", 0);
    const platform::KeptSavesTaken adopted = platform::HandOverKeptWrites(journal);
    EXPECT_EQ(adopted.taken, c.journalLands ? expected : std::vector<std::string>{});
    EXPECT_EQ(adopted.problem, "");
    ASSERT_TRUE(platform::testing::WaitForWrites());
    EXPECT_FALSE(fs::exists(journal)) << "all it held landed";
    if (!c.journalLands) continue;
    for (const auto& [name, data] : newest) {
      if (data) {
        EXPECT_EQ(ReadWhole(Own(name)), data) << name;
      } else {
        EXPECT_FALSE(fs::exists(Own(name))) << name;
      }
    }
  }
}

// A damaged file is kept by the writer, never on the caller's thread: the
// move takes the file as it stands between the saves handed over before and
// after it; one the disk refuses holds the saves after it, also across a
// journal and the next start.
TEST_F(Writer, AKeepingMovesTheFileAsItStandsBetweenTheSavesBeforeAndAfterIt) {
  { std::ofstream(a) << "damaged"; }
  {
    std::lock_guard<std::mutex> hold(g_seen.lock);
    g_seen.hold = true;
  }
  platform::testing::SetBeforeRenameHook(HoldRename);
  platform::WriteFileLater(b, "b1");
  ASSERT_TRUE(Until([] { return g_seen.held == 1; }));
  std::mutex lock;
  std::vector<std::string> kept;
  const auto note = [&](const std::string& where) {
    std::lock_guard<std::mutex> hold(lock);
    kept.push_back(where);
  };
  EXPECT_TRUE(platform::KeepAside(platform::FromUtf8(a), nullptr, note));
  std::string out;
  EXPECT_EQ(platform::ReadRegularFile(a, 100, out), platform::FileRead::kMissing) << "as good as moved";
  platform::WriteFileLater(a, "ours");
  EXPECT_EQ(ReadWhole(a), "damaged") << "nothing moved on the caller's thread";
  EXPECT_FALSE(fs::exists(a + ".bak"));
  EXPECT_EQ(platform::ReadRegularFile(a, 100, out), platform::FileRead::kOk);
  EXPECT_EQ(out, "ours");
  Release();
  ASSERT_TRUE(platform::testing::WaitForWrites());
  EXPECT_EQ(ReadWhole(a + ".bak"), "damaged");
  EXPECT_EQ(ReadWhole(a), "ours") << "the save after the keeping landed after it";

  // A save handed over before the keeping is what it moves.
  platform::WriteFileLater(a, "before");
  platform::KeepAside(platform::FromUtf8(a), nullptr, note);
  ASSERT_TRUE(platform::testing::WaitForWrites());
  EXPECT_EQ(ReadWhole(a + ".bak2"), "before");
  EXPECT_FALSE(fs::exists(a));
  {
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(kept, (std::vector<std::string>{a + ".bak", a + ".bak2"}));
  }

  // Refused: the save after it waits, into the journal, and lands at the next start after the move.
  { std::ofstream(a) << "damaged again"; }
  platform::testing::SetWriteFault(dir.path(), EACCES);
  platform::KeepAside(platform::FromUtf8(a));
  platform::WriteFileLater(a, "newest");
  EXPECT_EQ(platform::FlushWrites(200), std::vector<std::string>{a});
  EXPECT_EQ(ReadWhole(a), "damaged again");
  TempDir other;
  const std::string journal = other.file("pending");
  ASSERT_TRUE(platform::KeepDueWrites(journal, nullptr));
  platform::testing::ForgetWrites();
  platform::testing::SetWriteFault("", 0);
  EXPECT_EQ(platform::HandOverKeptWrites(journal).taken, std::vector<std::string>{a});
  ASSERT_TRUE(platform::testing::WaitForWrites());
  EXPECT_EQ(ReadWhole(a + ".bak3"), "damaged again");
  EXPECT_EQ(ReadWhole(a), "newest");
  EXPECT_FALSE(fs::exists(journal));
}

std::string Entry(char kind, const std::string& path, const std::string& data = {}) {
  std::string text = std::string(1, kind) + " " + std::to_string(path.size());
  if (kind == 'w') text += " " + std::to_string(data.size());
  return text + "\n" + path + data + "\n";
}
const std::string kHead = "zelmora pending saves 1\n";

// Anyone who can put one file into a folder of the user's (a sync tool, a
// backup put back) can write a journal: a start takes from it only the
// files the program saves itself below its own folders, with ".." and each
// link resolved, and sets aside and names every other entry.
TEST_F(Writer, AJournalLandsOnlyTheProgramsOwnSavesAndSetsTheRestAside) {
  TempDir home;
  const std::string bashrc = home.file(".bashrc");
  { std::ofstream(bashrc) << "mine"; }
  fs::create_directories(home.file("dotfiles"));
  fs::create_directories(dir.file("config/autostart"));
  fs::create_directories(Own("mouse/folder.Json"));
  // The user keeps one profile with their other settings.
  { std::ofstream(home.file("dotfiles/linked.Json")) << "old"; }
  fs::create_symlink(home.file("dotfiles/linked.Json"), Own("mouse/linked.Json"));
  // A folder of the data folder that leads out of it.
  fs::create_symlink(home.path(), Own("out"));
  fs::create_symlink(bashrc, Own("mouse/rc.Json.link"));
  const std::string journal = dir.file("state/pending-saves");
  fs::create_directories(dir.file("state"));
  struct Case {
    const char* what;
    std::string entries;
    std::string lands;      // the file the entry lands in, or empty
    std::string untouched;  // a file that stays as it was
  };
  const std::vector<Case> cases = {
      {"through ..", Entry('w', Own("../../" + fs::path(home.path()).filename().string() + "/x.Json"), "x"), "", ""},
      {"a .. out of the data folder", Entry('w', Own("mouse/../../..") + bashrc, "x"), "", bashrc},
      {"a link out", Entry('w', Own("out/.bashrc"), "x") + Entry('w', Own("out/evil.Json"), "x"), "", bashrc},
      {"another folder of the roots", Entry('w', dir.file("config/autostart/helper.desktop"), "[Desktop Entry]"), "",
       ""},
      {"the configuration root's own file outside ZELMORA", Entry('w', dir.file("config/a.Json"), "x"), "", ""},
      {"a removal outside", Entry('r', bashrc), "", bashrc},
      {"a keep-aside outside", Entry('k', bashrc), "", bashrc},
      {"a kind the program never saves", Entry('w', Own("mouse/rc.sh"), "x"), "", ""},
      {"a folder where the file would be", Entry('w', Own("mouse/folder.Json"), "x"), "", ""},
      {"a profile the user linked", Entry('w', Own("mouse/linked.Json"), "new"), home.file("dotfiles/linked.Json"), ""},
      {"a file of the program's own", Entry('w', Own("mouse/own.Json"), "new"), Own("mouse/own.Json"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::testing::ForgetWrites();
    for (int n = 1; n <= 9; ++n) fs::remove(journal + (n == 1 ? ".bak" : ".bak" + std::to_string(n)));
    { std::ofstream(journal, std::ios::binary) << kHead << c.entries; }
    const platform::KeptSavesTaken adopted = platform::HandOverKeptWrites(journal);
    ASSERT_TRUE(platform::testing::WaitForWrites());
    if (c.lands.empty()) {
      EXPECT_TRUE(adopted.taken.empty());
      EXPECT_FALSE(adopted.refused.empty());
      EXPECT_NE(adopted.problem, "");
      EXPECT_EQ(adopted.kept, journal + ".bak") << "set aside once, not met again at every start";
      EXPECT_EQ(ReadWhole(journal + ".bak"), kHead + c.entries);
    } else {
      EXPECT_EQ(adopted.refused, std::vector<std::string>{});
      EXPECT_EQ(adopted.problem, "");
      EXPECT_EQ(ReadWhole(c.lands), "new");
    }
    EXPECT_FALSE(fs::exists(journal)) << "taken or set aside";
    if (!c.untouched.empty()) {
      EXPECT_EQ(ReadWhole(c.untouched), "mine");
    }
    EXPECT_FALSE(fs::exists(home.file("x.Json")));
    EXPECT_FALSE(fs::exists(home.file("evil.Json")));
    EXPECT_FALSE(fs::exists(dir.file("config/autostart/helper.desktop")));
    EXPECT_FALSE(fs::exists(dir.file("config/a.Json")));
    EXPECT_FALSE(fs::exists(bashrc + ".bak"));
  }
  EXPECT_TRUE(fs::is_symlink(Own("mouse/linked.Json"))) << "followed as the program's own save follows it";
}

// A journal that is no journal is set aside once and told; it is never met
// again at the next start, nor read when it never ends.
TEST_F(Writer, AJournalThatCannotBeTakenIsSetAsideOnceAndTold) {
  const std::string journal = dir.file("pending-saves");
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"another header", [&] { std::ofstream(journal) << "something else\n"; }},
      {"cut short",
       [&] { std::ofstream(journal, std::ios::binary) << kHead << "w " << a.size() << " 9\n"
                                                      << a << "abc"; }},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(journal.c_str(), 0600), 0); }},
      {"a folder", [&] { fs::create_directories(journal + "/x"); }},
      {"a link to a device that never ends", [&] { fs::create_symlink("/dev/zero", journal); }},
      {"larger than any journal",
       [&] {
         std::ofstream(journal) << kHead;
         fs::resize_file(journal, (std::uintmax_t{256} << 20) + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(journal + ".bak");
    c.make();
    const platform::KeptSavesTaken adopted = platform::HandOverKeptWrites(journal);
    EXPECT_TRUE(adopted.taken.empty());
    EXPECT_NE(adopted.problem, "");
    EXPECT_EQ(adopted.kept, journal + ".bak");
    EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
    const platform::KeptSavesTaken again = platform::HandOverKeptWrites(journal);
    EXPECT_EQ(again.problem, "") << "told once";
    ASSERT_TRUE(platform::testing::WaitForWrites());
    EXPECT_FALSE(fs::exists(a));
  }
  fs::remove_all(journal + ".bak");
}

// A temporary is made afresh: whatever another program put at its name
// beforehand, a link above all, never takes the save elsewhere.
TEST_F(Writer, ATemporaryIsMadeAfreshAndNeverFollowsWhatWasPlantedAtItsName) {
  TempDir elsewhere;
  const std::string target = elsewhere.file("target");
  const std::string journal = dir.file("state/pending-saves");
  fs::create_directories(dir.file("state"));
  struct Planted {
    const char* what;
    std::function<void(const std::string& temp)> plant;
  };
  const std::vector<Planted> planted = {
      {"a link to a file elsewhere", [&](const std::string& temp) { fs::create_symlink(target, temp); }},
      {"a link to nothing yet", [&](const std::string& temp) { fs::create_symlink(elsewhere.file("new"), temp); }},
      {"a file", [&](const std::string& temp) { std::ofstream(temp) << "planted"; }},
  };
  struct Writes {
    const char* what;
    std::string path;
    std::function<bool(const std::string& data)> write;
  };
  const std::vector<Writes> writes = {
      {"a save", a, [&](const std::string& data) { return platform::WriteFileAtomic(a, data); }},
      {"the journal", journal, [&](const std::string& data) { return platform::WriteStateFile(journal, data, true); }},
  };
  int round = 0;
  for (const Writes& w : writes) {
    for (const Planted& p : planted) {
      SCOPED_TRACE(std::string(w.what) + ", " + p.what);
      { std::ofstream(target) << "theirs"; }
      const std::string temp = w.path + ".tmp-" + std::to_string(getpid());
      fs::remove(temp);
      p.plant(temp);
      const std::string data = "ours " + std::to_string(++round);
      ASSERT_TRUE(w.write(data));
      EXPECT_EQ(ReadWhole(w.path), data);
      EXPECT_FALSE(fs::is_symlink(w.path));
      EXPECT_EQ(ReadWhole(target), "theirs");
      EXPECT_FALSE(fs::exists(elsewhere.file("new")));
      EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
    }
  }
}

// While a save waits, from the moment it is handed over, the running copy
// holds it: a kill at any moment leaves it landed or there, and the next
// start lands it from there.
TEST_F(Writer, TheRunningCopyHoldsEachSaveFromItsHandingOverUntilItLands) {
  TempDir run;
  const std::string copy = run.file("ZELMORA/pending-saves");
  platform::KeepRunningCopy(copy);
  EXPECT_FALSE(fs::exists(copy)) << "nothing due";
  {
    std::lock_guard<std::mutex> hold(g_seen.lock);
    g_seen.hold = true;
  }
  platform::testing::SetBeforeRenameHook(HoldRename);
  platform::WriteFileLater(a, "a1");
  EXPECT_EQ(ReadWhole(copy), kHead + Entry('w', a, "a1")) << "there before the writer's thread took it";
  ASSERT_TRUE(Until([] { return g_seen.held == 1; }));
  EXPECT_EQ(ReadWhole(copy), kHead + Entry('w', a, "a1")) << "under way is not landed";
  platform::WriteFileLater(b, "b1");
  platform::WriteFileLater(a, "a2");
  EXPECT_EQ(ReadWhole(copy), kHead + Entry('w', a, "a2") + Entry('w', b, "b1"));
  EXPECT_EQ(fs::status(run.file("ZELMORA")).permissions() & fs::perms::all, fs::perms::owner_all);
  Release();
  ASSERT_TRUE(platform::testing::WaitForWrites());
  EXPECT_FALSE(fs::exists(copy)) << "all landed";

  // Refused by the disk: kept there, and the next start lands it.
  platform::testing::SetWriteFault(dir.path(), ENOSPC);
  platform::WriteFileLater(b, "b2");
  platform::RemoveFileLater(a);
  EXPECT_EQ(platform::FlushWrites(200).size(), 2u);
  EXPECT_EQ(ReadWhole(copy), kHead + Entry('w', b, "b2") + Entry('r', a));
  platform::testing::ForgetWrites();  // the kill
  platform::testing::SetWriteFault("", 0);
  const platform::KeptSavesTaken adopted = platform::HandOverKeptWrites(copy, false);
  EXPECT_EQ(adopted.taken, (std::vector<std::string>{b, a}));
  platform::KeepRunningCopy(copy);
  ASSERT_TRUE(platform::testing::WaitForWrites());
  EXPECT_EQ(ReadWhole(b), "b2");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_FALSE(fs::exists(copy));
  platform::KeepRunningCopy("");
}

// A large file on a slow disk does not hold a small one past the end's bound.
TEST_F(Writer, TheEndsFlushWritesTheSmallerFilesFirst) {
  platform::testing::SetWriteFault(dir.path(), ENOSPC);
  platform::WriteFileLater(a, std::string(100000, 'a'));
  platform::WriteFileLater(b, "b");
  // Both refused and waiting for the next try, nothing under way.
  ASSERT_TRUE(Until([&] {
    for (const auto& [path, error] : g_seen.writes)
      if (path == b && error == ENOSPC) return true;
    return false;
  }));
  ASSERT_TRUE(platform::testing::WaitForWrites());
  platform::testing::SetWriteFault("", 0);
  {
    std::lock_guard<std::mutex> hold(g_seen.lock);
    g_seen.writes.clear();
  }
  EXPECT_TRUE(platform::FlushWrites(10000).empty());
  std::lock_guard<std::mutex> hold(g_seen.lock);
  ASSERT_EQ(g_seen.writes.size(), 2u);
  EXPECT_EQ(g_seen.writes[0].first, b);
  EXPECT_EQ(g_seen.writes[1].first, a);
}

}  // namespace
}  // namespace writertest
