// A profile folder survives the program being killed in the middle of a burst
// of profile saves: the test runs itself again as a real process that saves
// without pause, kills it with SIGKILL at a random point, and reads every file.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "core/KeyboardProfiledata.h"
#include "core/ProfiledataJson.h"
#include "tests/panels_profile/ProfileFixture.h"

extern char** environ;

namespace proftest {
namespace {

constexpr const char* kBurstFolder = "ZEL_PROFILE_BURST_FOLDER";
constexpr const char* kBurstTemplate = "ZEL_PROFILE_BURST_TEMPLATE";

// The child: panel operations and page saves, one progress line each round.
class ProfileBurst : public ProfilePanel {};

TEST_F(ProfileBurst, Child) {
  const char* target = std::getenv(kBurstFolder);
  const char* templ = std::getenv(kBurstTemplate);
  if (!target || !templ) GTEST_SKIP() << "runs only as the child of KillDuringSaves";
  folder = platform::FromUtf8(target);
  templatePath = platform::FromUtf8(templ);
  CDeviceProfileUI* panel = Open();
  ASSERT_NE(panel, nullptr);
  CKeyboardProfiledata data;
  data.SetDefaultProfilePath(templatePath);
  for (unsigned round = 0;; ++round) {
    panel->RenameProfile((L"name " + std::to_wstring(round)).c_str());
    if (panel->ProfileCount() < 8) {
      panel->AddProfile();
      panel->CopyProfile();
    } else {
      panel->SelectProfile(static_cast<int>(round % 8), false);
      panel->DeleteProfile();
    }
    panel->SelectProfile(static_cast<int>(round % static_cast<unsigned>(panel->ProfileCount())), false);
    data.SetProfilePath(folder + panel->GetCurrentProfileId().str() + L".Json");
    data.LoadSection(data.GetProfilePath());
    LightInfo light = data.GetLightInfo();
    light.mode = static_cast<BYTE>(round);
    data.SetLightInfo(light);
    data.Save();
    std::printf("round %u\n", round);
    std::fflush(stdout);
  }
}

TEST_F(ProfilePanel, KillDuringSavesLeavesEveryFileWhole) {
  std::mt19937 random(20240611u);
  constexpr int kRuns = 25;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    fs::remove_all(users);
    fs::create_directories(users);
    // The real keyboard template: writes as long as the program's own.
    templatePath = platform::ProgramFolder() + L"/DefaultData/keyboard.Json";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=ProfileBurst.Child";
    char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back(std::string(kBurstFolder) + "=" + users.string() + "/");
    env.push_back(std::string(kBurstTemplate) + "=" + platform::ToUtf8(templatePath));
    // The killed child cannot remove its own scratch folder: it lies in ours.
    const fs::path childTemp = fs::path(scratch.path()) / "child-tmp";
    fs::create_directories(childTemp);
    env.push_back("TMPDIR=" + childTemp.string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    // Kill it after a random number of rounds, at the moment a file of the
    // folder is being written: a write cut off there must leave no trace.
    const int rounds = std::uniform_int_distribution<int>(1, 12)(random);
    const int writes = std::uniform_int_distribution<int>(1, 60)(random);
    FILE* progress = fdopen(out[0], "r");
    char line[128];
    int seen = 0;
    while (seen < rounds && std::fgets(line, sizeof line, progress)) {
      if (std::string(line).rfind("round ", 0) == 0) ++seen;
    }
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    inotify_add_watch(watch, users.c_str(), IN_MODIFY);
    alignas(inotify_event) char events[4096];
    for (int modified = 0; modified < writes;) {
      pollfd p{watch, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      const ssize_t n = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        modified += (e->mask & IN_MODIFY) ? 1 : 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    kill(child, SIGKILL);
    close(watch);
    int status = 0;
    waitpid(child, &status, 0);
    std::fclose(progress);
    ASSERT_EQ(seen, rounds) << "the child stopped saving on its own";
    ASSERT_TRUE(WIFSIGNALED(status));

    const Json::Value list = ReadJson(users / "ProfileList.ini");
    ASSERT_TRUE(list.isObject());
    ASSERT_TRUE(list["profilelist"].isArray());
    EXPECT_GE(list["profilelist"].size(), 1u);
    for (const auto& e : fs::directory_iterator(users)) {
      const std::string name = e.path().filename().string();
      if (e.path().extension() != ".Json") continue;
      const Json::Value doc = ReadJson(e.path());
      ASSERT_TRUE(doc.isObject()) << name;
      EXPECT_EQ(doc["profileUUID"].asString() + ".Json", name);
      EXPECT_TRUE(doc["Device"].isArray()) << name;
    }
    // Every listed profile loads: its file is whole, or not yet written.
    for (const Json::Value& entry : list["profilelist"]) {
      const fs::path file = users / (entry["profileUUID"].asString() + ".Json");
      if (fs::exists(file)) {
        EXPECT_TRUE(ReadJson(file).isObject()) << file;
      }
    }
  }
}

}  // namespace
}  // namespace proftest
