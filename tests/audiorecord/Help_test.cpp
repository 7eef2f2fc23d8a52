// Every companion program the build makes answers --help and -h with its
// usage on standard output and status 0, and a wrong option with the usage
// on standard error and status 2.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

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

ProgramRun RunProgram(const std::string& program, const std::string& option, const TempDir& dir) {
  const std::string out = dir.file("out"), err = dir.file("err");
  const std::string command = "'" + program + "' " + option + " >'" + out + "' 2>'" + err + "' </dev/null";
  ProgramRun r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadAll(out);
  r.err = ReadAll(err);
  return r;
}

TEST(CompanionPrograms, AnswerHelpAndRefuseAWrongOption) {
  const char* bin = std::getenv("ZELMORA_PROGRAM_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string dir = bin;
  const std::string programs[] = {
      dir + "/zelmora-devsim",      dir + "/zelmora-updatesvc",    dir + "/zelmora-fakeupdater",
      dir + "/zelmora-audiorecord", dir + "/bench_dui_repaint",    dir + "/bench_exchange",
      dir + "/bench_idle",          dir + "/bench_keyboard_light", dir + "/bench_soak",
      dir + "/bench_startup",       dir + "/zelmora-udev-rule"};
  // A sanitizer build makes only the test binaries: there is nothing to run.
  if (std::none_of(std::begin(programs), std::end(programs),
                   [](const std::string& p) { return std::filesystem::exists(p); })) {
    GTEST_SKIP() << "no companion program was built in " << dir;
  }
  TempDir scratch;
  for (const std::string& program : programs) {
    if (!std::filesystem::exists(program)) {
      ADD_FAILURE() << "not built: " << program;
      continue;
    }
    for (const char* help : {"--help", "-h"}) {
      const ProgramRun r = RunProgram(program, help, scratch);
      EXPECT_EQ(r.status, 0) << program << " " << help;
      EXPECT_NE(r.out.find("usage: "), std::string::npos) << program << " " << help;
      EXPECT_EQ(r.err, "") << program << " " << help;
    }
    const ProgramRun wrong = RunProgram(program, "--no-such-option", scratch);
    EXPECT_EQ(wrong.status, 2) << program;
    EXPECT_EQ(wrong.out, "") << program;
    EXPECT_NE(wrong.err.find("usage: "), std::string::npos) << program;
  }
}

}  // namespace
