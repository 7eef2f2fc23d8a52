// Every program the build makes (the list the build writes, so a new one is
// never left out) answers --help and -h with its usage on standard output
// and status 0, and a word it does not take with that word and one line
// that points to --help on standard error and status 2. The programs a user
// runs also tell their version.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerTree = true;
#else
constexpr bool kSanitizerTree = false;
#endif

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ProgramRun RunProgram(const std::string& program, const std::string& args, const TempDir& dir) {
  const std::string out = dir.file("out"), err = dir.file("err");
  const std::string command = "'" + program + "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
  ProgramRun r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  return r;
}

std::vector<std::string> BuiltPrograms() {
  std::vector<std::string> names;
  std::istringstream list(ReadAll(ZEL_PROGRAM_LIST));
  for (std::string name; std::getline(list, name);)
    if (!name.empty()) names.push_back(name);
  return names;
}

TEST(Programs, AnswerHelpAndVersionAndNameTheWordTheyDoNotTake) {
  const char* bin = std::getenv("ZELMORA_PROGRAM_DIR");
  ASSERT_NE(bin, nullptr);
  const std::vector<std::string> names = BuiltPrograms();
  // The build lists at least the programs a user runs and the stand-ins.
  for (const char* expected : {"zelmora", "zelmora-audiorecord", "zelmora-launch", "zelmora-udev-rule",
                               "zelmora-devsim", "zelmora-updatesvc", "zelmora-fakeupdater", "bench_headset"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected << " is not listed";
  }
  // A sanitizer tree makes only what its tests run: not every program is there.
  if (kSanitizerTree || !std::filesystem::exists(std::string(bin) + "/zelmora"))
    GTEST_SKIP() << "not every program was built in " << bin;
  const std::set<std::string> installed = {"zelmora", "zelmora-audiorecord", "zelmora-launch", "zelmora-udev-rule"};
  TempDir scratch;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string program = std::string(bin) + "/" + name;
    if (!std::filesystem::exists(program)) {
      ADD_FAILURE() << "not built: " << program;
      continue;
    }
    for (const char* help : {"--help", "-h"}) {
      const ProgramRun r = RunProgram(program, help, scratch);
      EXPECT_EQ(r.status, 0) << help;
      EXPECT_EQ(r.out.rfind("usage: " + name, 0), 0u) << help << ": " << r.out;
      EXPECT_EQ(r.err, "") << help;
    }
    std::string says = name + ": unknown option '--no-such-option'\n";
    says += "Try '" + name + " --help' for more information.\n";
    struct Wrong {
      std::string args, says;
    } wrongs[] = {{"--no-such-option", says}};
    for (const Wrong& w : wrongs) {
      const ProgramRun r = RunProgram(program, w.args, scratch);
      EXPECT_EQ(r.status, 2) << w.args;
      EXPECT_EQ(r.out, "") << w.args;
      EXPECT_EQ(r.err, w.says) << w.args;
    }
    if (installed.count(name)) {
      const ProgramRun r = RunProgram(program, "--version", scratch);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, name + " " ZEL_VERSION "\n");
      EXPECT_EQ(r.err, "");
    }
  }
}

// The programs a user runs, given more than they take: the first word they
// cannot take is named, and the usage is left to --help.
TEST(Programs, AWrongCommandLineOfTheUsersProgramsNamesTheWord) {
  const char* dir = std::getenv("ZELMORA_PROGRAM_DIR");
  ASSERT_NE(dir, nullptr);
  const std::string bin = dir;
  if (kSanitizerTree || !std::filesystem::exists(bin + "/zelmora"))
    GTEST_SKIP() << "not every program was built in " << bin;
  struct Case {
    std::string program, args, says;
  } cases[] = {
      {"zelmora", "--help extra", "unexpected argument 'extra'"},
      {"zelmora", "profile.json", "unexpected argument 'profile.json'"},
      {"zelmora-audiorecord", "--tone", "--tone needs a value"},
      {"zelmora-audiorecord", "--tone 100 --wav a.wav", "give one of --tone and --wav"},
      // The launcher answers for itself, not with the recorder's words.
      {"zelmora-launch", "--bogus", "unknown option '--bogus'"},
      {"zelmora-launch", "--wav", "--wav needs a value"},
      {"zelmora-launch", "--tone 100 --wav a.wav", "give one of --tone and --wav"},
      {"zelmora-launch", "extra", "unexpected argument 'extra'"},
      {"zelmora-udev-rule", "--print --output x.rules", "give one of --print and --output"},
      {"zelmora-udev-rule", "--ids", "--ids needs a value"},
  };
  TempDir scratch;
  for (const Case& c : cases) {
    const ProgramRun r = RunProgram(bin + "/" + c.program, c.args, scratch);
    EXPECT_EQ(r.status, 2) << c.program << " " << c.args;
    EXPECT_EQ(r.out, "") << c.program << " " << c.args;
    EXPECT_EQ(r.err, c.program + ": " + c.says + "\nTry '" + c.program + " --help' for more information.\n")
        << c.program << " " << c.args;
  }
}

}  // namespace
