// The Debian package as a user gets it: unpacked into a scratch folder with
// dpkg-deb, its files are where a desktop looks for them, its control fields
// name the libraries its binaries link, the validators accept it, and the
// program runs from there against the simulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../support/e2e.h"
#include "core/DeviceTables.h"
#include "packaging/UdevRule.h"
#include "platform/audio/ConfLibLoader.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

constexpr char kAppId[] = "example.zelmora.Zelmora";

struct Ran {
  int status = -1;  // the exit code; -1 when it could not run or was killed
  std::string out;  // standard output and error together
};

Ran Command(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  Ran ran;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) ran.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) ran.status = WEXITSTATUS(status);
  return ran;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The package scripts/package makes, built for this run by the CTest fixture.
std::string PackageFile() {
  const char* dir = std::getenv("ZEL_PACKAGE_DIR");
  std::vector<std::string> found;
  std::error_code ec;
  if (dir)
    for (const auto& e : fs::directory_iterator(dir, ec))
      if (e.path().extension() == ".deb") found.push_back(e.path().string());
  return found.size() == 1 ? found.front() : "";
}

// Width and height from a PNG's header.
std::pair<int, int> PngSize(const std::string& path) {
  const std::string b = ReadFile(path);
  if (b.size() < 24 || b.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be = [&](size_t at) {
    return static_cast<int>(static_cast<unsigned char>(b[at]) << 24 | static_cast<unsigned char>(b[at + 1]) << 16 |
                            static_cast<unsigned char>(b[at + 2]) << 8 | static_cast<unsigned char>(b[at + 3]));
  };
  return {be(16), be(20)};
}

bool IsElf(const std::string& path) {
  return ReadFile(path).compare(0, 4,
                                "\x7f"
                                "ELF") == 0;
}

class Package : public e2e::EndToEnd {
 protected:
  void SetUp() override {
    EndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A sanitizer tree makes no package: its programs are not the shipped ones.
    if (!std::getenv("ZEL_PACKAGE_DIR")) GTEST_SKIP() << "no package is made in this tree";
    deb_ = PackageFile();
    ASSERT_FALSE(deb_.empty()) << "no single package in $ZEL_PACKAGE_DIR (made by the package_build test)";
    root_ = file("root");
    const Ran x = Command({"dpkg-deb", "-x", deb_, root_});
    ASSERT_EQ(x.status, 0) << x.out;
  }
  std::string Field(const std::string& name) const { return Trimmed(Command({"dpkg-deb", "-f", deb_, name}).out); }
  // Paths in the package, relative to its root; links are listed, not followed.
  std::set<std::string> Files() const {
    std::set<std::string> files;
    for (auto it = fs::recursive_directory_iterator(root_); it != fs::recursive_directory_iterator(); ++it)
      if (!it->is_directory() || it->is_symlink()) files.insert(it->path().lexically_relative(root_).string());
    return files;
  }
  std::string At(const std::string& relative) const { return root_ + "/" + relative; }

  std::string deb_, root_;
};

TEST_F(Package, HoldsTheProgramItsResourcesAndTheDesktopFilesInTheirPlaces) {
  const std::set<std::string> files = Files();
  const std::string app = kAppId;
  const std::vector<std::string> required = {"usr/bin/zelmora",
                                             "usr/bin/zelmora-launch",
                                             "usr/bin/zelmora-udev-rule",
                                             "usr/share/man/man1/zelmora-launch.1.gz",
                                             "usr/share/man/man1/zelmora-udev-rule.1.gz",
                                             "usr/share/zelmora/version",
                                             "usr/share/zelmora/SDK",
                                             "usr/lib/zelmora/SDK/x86/vista/libosConfLib.so",
                                             "usr/lib/udev/rules.d/70-zelmora.rules",
                                             "usr/share/applications/" + app + ".desktop",
                                             "usr/share/metainfo/" + app + ".metainfo.xml",
                                             "usr/share/icons/hicolor/scalable/apps/zelmora.svg",
                                             "usr/share/man/man1/zelmora.1.gz",
                                             "usr/share/doc/zelmora/copyright",
                                             "usr/share/doc/zelmora/changelog.gz"};
  for (const std::string& f : required) EXPECT_TRUE(files.count(f)) << f << " is missing";

  // Every resource of the tree, in the same place under share/zelmora.
  const fs::path resources = fs::path(ZEL_SOURCE_DIR) / "resources";
  for (const auto& e : fs::recursive_directory_iterator(resources)) {
    if (!e.is_regular_file()) continue;
    EXPECT_TRUE(files.count("usr/share/zelmora/" + e.path().lexically_relative(resources).string()))
        << e.path() << " is not installed";
  }

  // The headset library is reached through the resource folder, as the program looks for it.
  platform::audio::ConfLibApi api;
  EXPECT_TRUE(platform::audio::LoadConfLib(platform::audio::ConfLibPath(At("usr/share/zelmora")), &api));

  // The icons have the sizes their folders name.
  for (int n : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    EXPECT_EQ(PngSize(At("usr/share/icons/hicolor/" + size + "/apps/zelmora.png")), std::make_pair(n, n)) << size;
  }

  // Only the programs a user runs: the stand-ins for devices, the update
  // service and updaters stay in the build. Nothing outside /usr.
  const std::set<std::string> programs = {"zelmora", "zelmora-audiorecord", "zelmora-launch", "zelmora-udev-rule"};
  for (const std::string& f : files) {
    EXPECT_EQ(f.rfind("usr/", 0), 0u) << f;
    if (f.rfind("usr/bin/", 0) == 0) {
      EXPECT_TRUE(programs.count(f.substr(8))) << f << " is not a user's program";
    }
  }
}

// One version in every form: the package's, what each program says, the
// changelog's and the AppStream data's newest entry, and the "V" form the
// About window and the update list's application row start with.
TEST_F(Package, EveryPlaceGivesThePackagesVersion) {
  const std::string version = Field("Version");
  ASSERT_FALSE(version.empty());
  for (const char* program : {"zelmora", "zelmora-udev-rule", "zelmora-audiorecord", "zelmora-launch"}) {
    EXPECT_EQ(Trimmed(Command({At(std::string("usr/bin/") + program), "--version"}).out),
              std::string(program) + " " + version);
  }
  const Ran changelog = Command({"sh", "-c", "gzip -dc \"$0\" | head -n 1", At("usr/share/doc/zelmora/changelog.gz")});
  EXPECT_EQ(Trimmed(changelog.out).rfind("zelmora (" + version + ") ", 0), 0u) << changelog.out;
  const std::string metainfo = ReadFile(At("usr/share/metainfo/example.zelmora.Zelmora.metainfo.xml"));
  EXPECT_NE(metainfo.find("<release version=\"" + version + "\""), std::string::npos);
  EXPECT_LT(metainfo.find("<release version=\"" + version + "\""), metainfo.find("<release version=\"1.0.0\""));
  // A release has its own entry: the one below the newest names an older version.
  const Ran entries = Command(
      {"sh", "-c", "gzip -dc \"$0\" | grep '^zelmora (' | head -n 2", At("usr/share/doc/zelmora/changelog.gz")});
  const std::size_t second = entries.out.find('\n');
  ASSERT_NE(second, std::string::npos) << entries.out;
  EXPECT_EQ(entries.out.find("zelmora (" + version + ") ", second), std::string::npos) << entries.out;
  // The manual pages carry the newest release's date.
  const std::size_t dateAt = metainfo.find("date=\"", metainfo.find("<release version=\"" + version + "\""));
  ASSERT_NE(dateAt, std::string::npos);
  const std::string date = metainfo.substr(dateAt + 6, 10);
  for (const char* page : {"zelmora", "zelmora-udev-rule", "zelmora-audiorecord", "zelmora-launch"}) {
    const Ran th =
        Command({"sh", "-c", "gzip -dc \"$0\" | head -n 1", At(std::string("usr/share/man/man1/") + page + ".1.gz")});
    EXPECT_NE(th.out.find("\"" + date + "\""), std::string::npos) << page << ": " << th.out;
  }
  EXPECT_EQ(std::string(ApplicationVersion()), version);
  EXPECT_EQ(UpdateTable().back().versionText.str(), VersionTextOf(version.c_str()));
}

TEST_F(Package, ControlFieldsNameItsVersionAndTheLibrariesItLinks) {
  EXPECT_EQ(Field("Package"), "zelmora");
  EXPECT_EQ(Field("Architecture"), Trimmed(Command({"dpkg", "--print-architecture"}).out));
  EXPECT_FALSE(Field("Maintainer").empty());
  EXPECT_FALSE(Field("Description").empty());
  // The version the update check reads is the package's own.
  EXPECT_EQ(Trimmed(ReadFile(At("usr/share/zelmora/version"))), Field("Version"));

  std::set<std::string> depends;
  std::istringstream list(Field("Depends"));
  for (std::string d; std::getline(list, d, ',');) {
    d.erase(0, d.find_first_not_of(' '));
    depends.insert(d.substr(0, d.find_first_of(" (")));
  }
  // Every library a packaged binary links comes from a package it depends on.
  std::set<std::string> needed;
  for (const std::string& f : Files()) {
    if (fs::is_symlink(At(f)) || !IsElf(At(f))) continue;
    std::istringstream dyn(Command({"objdump", "-p", At(f)}).out);
    for (std::string l; std::getline(dyn, l);) {
      std::istringstream words(l);
      std::string tag, soname;
      if (words >> tag >> soname && tag == "NEEDED") needed.insert(soname);
    }
  }
  ASSERT_FALSE(needed.empty());
  // And those the program opens when it first goes on the network and first
  // checks a signature.
  needed.insert("libcurl.so.4");
  needed.insert("libcrypto.so.3");
  std::vector<std::string> query = {"dpkg-query", "-S"};
  for (const std::string& n : needed) query.push_back("*/" + n);
  std::map<std::string, std::set<std::string>> owners;  // soname -> packages
  std::istringstream found(Command(query).out);
  for (std::string l; std::getline(found, l);) {
    const size_t colon = l.find(": ");
    if (colon == std::string::npos) continue;
    const std::string path = l.substr(colon + 2);
    std::istringstream packages(l.substr(0, colon));
    for (std::string p; std::getline(packages, p, ',');) {
      p.erase(0, p.find_first_not_of(' '));
      owners[fs::path(path).filename().string()].insert(p.substr(0, p.find(':')));
    }
  }
  for (const std::string& n : needed) {
    const std::set<std::string>& from = owners[n];
    EXPECT_TRUE(std::any_of(from.begin(), from.end(), [&](const std::string& p) { return depends.count(p); }))
        << n << " (from " << from.size() << " packages) is not covered by Depends: " << Field("Depends");
  }
}

TEST_F(Package, TheValidatorsAcceptItAndTheRuleCoversTheShippedIds) {
  const std::string app = kAppId;
  struct Check {
    std::vector<std::string> argv;
  } checks[] = {
      {{"desktop-file-validate", At("usr/share/applications/" + app + ".desktop")}},
      {{"appstreamcli", "validate", "--no-net", At("usr/share/metainfo/" + app + ".metainfo.xml")}},
      {{"lintian", "--fail-on", "error,warning", "--display-info", deb_}},
  };
  for (const Check& c : checks) {
    const Ran r = Command(c.argv);
    EXPECT_NE(r.status, 127) << c.argv[0] << " is not installed (scripts/setup installs it)";
    EXPECT_EQ(r.status, 0) << c.argv[0] << ":\n" << r.out;
    // Fortify, bind-now and the rest of Debian's hardening: lintian names
    // what a binary lacks only among its informational tags. The override of
    // a false finding in the chip library goes unused where the compiler
    // found a checked call to make there.
    std::istringstream lines(r.out);
    for (std::string l; std::getline(lines, l);)
      EXPECT_TRUE(l.find("hardening-") == std::string::npos || l.find("unused-override") != std::string::npos)
          << c.argv[0] << ": " << l;
  }

  std::string rule;
  std::vector<std::wstring> problems;
  ASSERT_TRUE(UdevRuleForFile(platform::FromUtf8(At("usr/share/zelmora/DefaultData/device_ids.json")), &rule, &problems,
                              IdFileOrigin("DefaultData/device_ids.json")))
      << (problems.empty() ? "" : platform::ToUtf8(problems.front()));
  EXPECT_EQ(ReadFile(At("usr/lib/udev/rules.d/70-zelmora.rules")), rule);
}

// The words between each <tag>...</tag> of a text, in order.
std::vector<std::string> Elements(const std::string& text, const std::string& tag) {
  std::vector<std::string> found;
  const std::string open = "<" + tag + ">", close = "</" + tag + ">";
  for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
    const size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    found.push_back(text.substr(at + open.size(), end - at - open.size()));
  }
  return found;
}

// What software centres show and match: a modalias per shipped id (the ids
// the udev rule holds), the screenshots of docs/screenshots, the project's
// address; and the desktop entry in both languages the program speaks.
TEST_F(Package, TheDesktopDataMatchTheDevicesAndSpeakBothLanguages) {
  const std::string metainfo = ReadFile(At(std::string("usr/share/metainfo/") + kAppId + ".metainfo.xml"));
  std::set<std::string> expected;
  const DeviceIdConfig ids =
      ReadDeviceIdConfig(platform::FromUtf8(At("usr/share/zelmora/DefaultData/device_ids.json")));
  for (const DeviceUsbIds& d :
       {ids.keyboard, ids.keyboardReceiver, ids.mouse, ids.mouseReceiver, ids.mousePad, ids.headset}) {
    char alias[40];
    std::snprintf(alias, sizeof alias, "usb:v%04Xp%04Xd*", d.vendorId, d.productId);
    expected.insert(alias);
  }
  const std::vector<std::string> aliases = Elements(metainfo, "modalias");
  EXPECT_EQ(std::set<std::string>(aliases.begin(), aliases.end()), expected) << metainfo;
  EXPECT_EQ(aliases.size(), expected.size());

  const std::vector<std::string> images = Elements(metainfo, "image");
  ASSERT_FALSE(images.empty()) << metainfo;
  for (const std::string& image : images) {
    EXPECT_EQ(image.rfind("https://", 0), 0u) << image;
    const std::string name = image.substr(image.find_last_of('/') + 1);
    EXPECT_TRUE(fs::exists(fs::path(ZEL_SOURCE_DIR) / "docs/screenshots" / name)) << image;
  }
  EXPECT_NE(metainfo.find("<url type=\"homepage\">https://"), std::string::npos) << metainfo;

  const std::string desktop = ReadFile(At(std::string("usr/share/applications/") + kAppId + ".desktop"));
  for (const char* key : {"Name[zh_CN]=", "Comment[zh_CN]="}) {
    EXPECT_NE(desktop.find(std::string("\n") + key), std::string::npos) << key << " is missing:\n" << desktop;
  }
}

TEST_F(Package, TheUnpackedProgramFindsItsResourcesAndTheDevices) {
  program_file_ = At("usr/bin/zelmora");
  ASSERT_TRUE(StartDevsim({"keyboard", "headset"}));
  ASSERT_TRUE(StartProgram());
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << Output();
  // The skin came from share/zelmora: its logo (the accent Z) is in the caption.
  const e2e::Image shot = Screenshot("unpacked");
  ASSERT_FALSE(shot.empty());
  int accent = 0;
  for (int y = 0; y < std::min(shot.height(), 60); ++y)
    for (int x = 0; x < std::min(shot.width(), 80); ++x)
      if (shot.Pixel(x, y) == 0xFF2E63) ++accent;
  EXPECT_GT(accent, 20) << "no logo in " << file("unpacked.png");
}

// Keys lit by the music light over the keyboard picture: bright colours that
// are not the pure blue of its background.
int MusicLitKeys(const e2e::Image& shot) {
  if (shot.empty()) return 0;
  const double scale = shot.width() / 1000.0;
  int lit = 0;
  for (int y = static_cast<int>(205 * scale); y < static_cast<int>(435 * scale) && y < shot.height(); y += 2)
    for (int x = static_cast<int>(90 * scale); x < static_cast<int>(910 * scale) && x < shot.width(); x += 2) {
      const uint32_t p = shot.Pixel(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
      if (hi >= 120 && hi - lo >= 90 && std::max(r, g) >= 150 && !(b == hi && r < 60 && g < 60)) ++lit;
    }
  return lit;
}

// The command line of the menu entry, split at spaces (it has no quoting).
std::vector<std::string> ExecLine(const std::string& desktop_file) {
  std::istringstream in(ReadFile(desktop_file));
  std::vector<std::string> words;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("Exec=", 0) != 0) continue;
    std::istringstream w(l.substr(5));
    for (std::string word; w >> word;)
      if (word.size() != 2 || word[0] != '%') words.push_back(word);
    break;
  }
  return words;
}

TEST_F(Package, StartedFromTheMenuEntryTheMusicLightFollowsATone) {
  const std::vector<std::string> exec = ExecLine(At(std::string("usr/share/applications/") + kAppId + ".desktop"));
  ASSERT_FALSE(exec.empty());
  // The desktop finds the command on the PATH: the package's bin folder.
  program_file_ = At("usr/bin/" + exec[0]);
  ASSERT_TRUE(fs::exists(program_file_)) << exec[0] << " is not in usr/bin";
  std::vector<std::string> args(exec.begin() + 1, exec.end());
  // The recorder hears a tone in place of a sound server the test does not have.
  args.insert(args.end(), {"--tone", "1000"});
  ASSERT_TRUE(StartDevsim({"keyboard"}));
  ASSERT_TRUE(StartProgram(args));
  ASSERT_TRUE(WaitFor([&] { return HandleHeld(); })) << Output();
  // Slot 8 of the keyboard holds the music light.
  ASSERT_EQ(Devsim("event keyboard 0x1008").rfind("ok", 0), 0u);
  int least = 1 << 30, most = 0;
  EXPECT_TRUE(WaitFor([&] {
    const int lit = MusicLitKeys(Screenshot("menu_music"));
    least = std::min(least, lit);
    most = std::max(most, lit);
    return most > 100 && least < most / 2;
  })) << "the keys did not move with the tone: "
      << least << " to " << most << " lit; " << Output();
}

}  // namespace
