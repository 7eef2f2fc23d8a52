// The program as a menu or a terminal starts it: its help, a wrong option and
// a start without a usable display each end with their own status and say so
// on the stream a caller reads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Ended {
  int status = -1;
  std::string out, err;
};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The build's program with these arguments, DISPLAY and WAYLAND_DISPLAY as
// given (empty: unset), in scratch runtime and config folders.
Ended RunProgram(const std::vector<std::string>& args, const std::string& x11, const std::string& wayland) {
  const char* bin = std::getenv("ZELMORA_PROGRAM_DIR");
  const fs::path scratch = fs::temp_directory_path() / ("zel_cmdline_" + std::to_string(getpid()));
  fs::create_directories(scratch / "run");
  fs::create_directories(scratch / "config");
  fs::permissions(scratch / "run", fs::perms::owner_all);
  const pid_t pid = fork();
  if (pid == 0) {
    if (x11.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", x11.c_str(), 1);
    if (wayland.empty()) unsetenv("WAYLAND_DISPLAY");
    else setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (scratch / "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch / "config").c_str(), 1);
    if (!freopen((scratch / "out").c_str(), "w", stdout) || !freopen((scratch / "err").c_str(), "w", stderr))
      _exit(126);
    const std::string program = std::string(bin ? bin : ".") + "/zelmora";
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Ended e;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) e.status = WEXITSTATUS(status);
  e.out = Slurp(scratch / "out");
  e.err = Slurp(scratch / "err");
  fs::remove_all(scratch);
  return e;
}

TEST(CommandLine, HelpGoesToStandardOutputAndAWrongOptionToStandardError) {
  for (const char* help : {"--help", "-h"}) {
    const Ended e = RunProgram({help}, "", "");
    EXPECT_EQ(e.status, 0) << help << e.err;
    EXPECT_EQ(e.out.rfind("usage: zelmora", 0), 0u) << help << ": " << e.out;
    EXPECT_EQ(e.err, "") << help;
  }
  struct Wrong {
    std::vector<std::string> args;
    std::string word;
  } wrongs[] = {{{"--bogus"}, "'--bogus'"}, {{"--help", "extra"}, "'extra'"}, {{"profile.json"}, "'profile.json'"}};
  for (const Wrong& w : wrongs) {
    const Ended e = RunProgram(w.args, "", "");
    EXPECT_EQ(e.status, 2) << w.word;
    EXPECT_EQ(e.out, "") << w.word;
    // The word that is wrong and where to read more, not the whole usage.
    EXPECT_NE(e.err.find(w.word), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("Try 'zelmora --help'"), std::string::npos) << e.err;
    EXPECT_EQ(e.err.find("usage:"), std::string::npos) << e.err;
  }
}

TEST(CommandLine, AStartWithoutAUsableDisplayFailsAndSaysWhy) {
  struct Case {
    const char* name;
    std::string x11, wayland;
    std::string says;
  } cases[] = {
      {"no session", "", "", "neither DISPLAY nor WAYLAND_DISPLAY is set"},
      // A display number nothing listens on.
      // Built piece by piece: ":" + a temporary trips a false -Wrestrict in GCC 12.
      {"X server gone", std::string(":").append(std::to_string(900 + getpid() % 90)), "",
       "cannot be reached: no X server runs there"},
      {"compositor gone", "", "zel-no-compositor-" + std::to_string(getpid()),
       "cannot be reached: no compositor runs there"},
      {"a name that is none", "no-display-here", "", "DISPLAY=no-display-here is no display name"},
  };
  for (const Case& c : cases) {
    const Ended e = RunProgram({}, c.x11, c.wayland);
    EXPECT_EQ(e.status, 1) << c.name << ": " << e.err;
    EXPECT_NE(e.err.find("zelmora: cannot open a window"), std::string::npos) << c.name << ": " << e.err;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << c.name << ": " << e.err;
  }
}

}  // namespace
