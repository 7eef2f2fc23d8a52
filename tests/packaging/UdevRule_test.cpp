// The udev rules: one line per distinct id, in the form sysfs compares; the
// package's made only from an id file the program reads whole, the
// administrator's holding only the entries of /etc/zelmora/device_ids.json
// under a name that hides none of the package's, so an upgrade's new ids
// reach udev. Everything runs in scratch folders standing in for / (the
// maintainer scripts take them as DPKG_ROOT); udev is never asked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "packaging/UdevRule.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> RuleLines(const std::string& rule) {
  std::vector<std::string> lines;
  std::istringstream in(rule);
  for (std::string l; std::getline(in, l);)
    if (!l.empty() && l[0] != '#') lines.push_back(l);
  return lines;
}

std::string Line(const char* vendor, const char* product) {
  return std::string("SUBSYSTEM==\"hidraw\", KERNEL==\"hidraw*\", ATTRS{idVendor}==\"") + vendor +
         "\", ATTRS{idProduct}==\"" + product + "\", TAG+=\"uaccess\"";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
}

std::string Joined(const std::vector<std::wstring>& problems) {
  std::string all;
  for (const std::wstring& p : problems) all += platform::ToUtf8(p) + "\n";
  return all;
}

// The shipped ids with the keyboard's product given.
std::string ShippedIds(const char* keyboardProduct) {
  return std::string(R"({"_comment": "placeholders", "keyboard": {"vendorId": "0x1209", "productId": ")") +
         keyboardProduct + R"("},
    "keyboard_receiver": {"vendorId": "0x1209", "productId": "0x0002"},
    "mouse": {"vendorId": "0x1209", "productId": "0x0003"}, "mouse_receiver": {"vendorId": "0x1209", "productId": "0x0004"},
    "mousepad": {"vendorId": "0x1209", "productId": "0x0005"}, "headset": {"vendorId": "0x1209", "productId": "0x0006"}})";
}

TEST(UdevRule, OneLowerCaseLinePerDistinctId) {
  DeviceIdConfig shared = PlaceholderDeviceIds();
  shared.mouse = shared.keyboard;  // one product for two kinds
  DeviceIdConfig odd = PlaceholderDeviceIds();
  odd.headset = {0xABCD, 0x00EF};
  struct Case {
    const char* name;
    DeviceIdConfig ids;
    std::vector<std::string> lines;
  } cases[] = {
      {"placeholders",
       PlaceholderDeviceIds(),
       {Line("1209", "0001"), Line("1209", "0002"), Line("1209", "0003"), Line("1209", "0004"), Line("1209", "0005"),
        Line("1209", "0006")}},
      {"shared id",
       shared,
       {Line("1209", "0001"), Line("1209", "0002"), Line("1209", "0004"), Line("1209", "0005"), Line("1209", "0006")}},
      {"hex digits",
       odd,
       {Line("1209", "0001"), Line("1209", "0002"), Line("1209", "0003"), Line("1209", "0004"), Line("1209", "0005"),
        Line("abcd", "00ef")}},
  };
  for (const Case& c : cases) EXPECT_EQ(RuleLines(UdevRuleText(c.ids, "origin")), c.lines) << c.name;
}

TEST(UdevRule, ThePackagesIsMadeOnlyFromAFileTheProgramReadsWhole) {
  const std::string good = R"({"keyboard": {"vendorId": "0x1A2B", "productId": 7},
    "keyboard_receiver": {"vendorId": "0x1a2b", "productId": "0x0008"},
    "mouse": {"vendorId": "4617", "productId": "0x0003"}, "mouse_receiver": {"vendorId": "0x1209", "productId": "0x0004"},
    "mousepad": {"vendorId": "0x1209", "productId": "0x0005"}, "headset": {"vendorId": "0x1209", "productId": "0x0006"}})";
  std::string misspelt = good;
  misspelt.replace(misspelt.find("\"mousepad\""), 10, "\"mousepda\"");
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    bool made;
    const char* complaint;  // a piece of the error
  } cases[] = {
      {"good", good.c_str(), true, ""},
      {"no file", nullptr, false, "missing"},
      {"not json", "{\"keyboard\": ", false, "is malformed or cut off"},
      {"bad digit", R"({"keyboard": {"vendorId": "0x12G9", "productId": "0x0001"}})", false, "\"keyboard\""},
      {"entry left out", R"({"keyboard": {"vendorId": "0x1209", "productId": "0x0001"}})", false, "\"headset\""},
      {"misspelt kind", misspelt.c_str(), false, "unknown entry \"mousepda\""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.text) WriteFile(dir.file("device_ids.json"), c.text);
    std::string rule;
    std::vector<std::wstring> problems;
    EXPECT_EQ(UdevRuleForFile(dir.wfile("device_ids.json"), &rule, &problems, "origin"), c.made) << c.name;
    EXPECT_NE(Joined(problems).find(c.complaint), std::string::npos) << c.name << ": " << Joined(problems);
    if (c.made) {
      const std::vector<std::string> lines = RuleLines(rule);
      ASSERT_EQ(lines.size(), 6u) << c.name;
      EXPECT_EQ(lines[0], Line("1a2b", "0007"));
      EXPECT_EQ(lines[1], Line("1a2b", "0008"));
      EXPECT_EQ(lines[2], Line("1209", "0003"));
    }
  }
}

TEST(UdevRule, TheAdministratorsHoldsOnlyTheEntriesOfTheAdministratorsFile) {
  const std::string copy = ShippedIds("0x0001");
  struct Case {
    const char* name;
    const char* admin;  // nullptr: no file in /etc
    bool made;
    std::vector<std::string> lines;
    const char* complaint;
  } cases[] = {
      {"no file", nullptr, true, {}, ""},
      {"no entry", R"({"_comment": "nothing yet"})", true, {}, ""},
      {"mouse only", R"({"mouse": {"vendorId": "0x1A2B", "productId": "0x00C4"}})", true, {Line("1a2b", "00c4")}, ""},
      {"a copy of the shipped file", copy.c_str(), true, RuleLines(UdevRuleText(PlaceholderDeviceIds(), "origin")), ""},
      {"bad entry", R"({"mouse": {"vendorId": "0x1A2B"}})", false, {}, "entry \"mouse\" has no \"productId\""},
      {"misspelt kind", R"({"keybord": {"vendorId": 1, "productId": 1}})", false, {}, "unknown entry \"keybord\""},
      {"not json", "{ \"mouse\": ", false, {}, "is malformed or cut off"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.admin) WriteFile(dir.file("admin.json"), c.admin);
    std::string rule;
    std::vector<std::wstring> problems;
    EXPECT_EQ(AdminUdevRule(dir.wfile("admin.json"), &rule, &problems), c.made) << c.name;
    EXPECT_NE(Joined(problems).find(c.complaint), std::string::npos) << c.name << ": " << Joined(problems);
    EXPECT_EQ(RuleLines(rule), c.lines) << c.name << ":\n" << rule;
    if (c.made && !c.lines.empty()) {
      EXPECT_NE(rule.find(kRuleMarker), std::string::npos) << c.name;
      EXPECT_NE(rule.find(dir.file("admin.json")), std::string::npos) << c.name << ": the header names its source";
    }
  }
}

struct Ran {
  int status = -1;
  std::string out, err;
};

// How a run differs from the administrator's at a terminal.
struct How {
  const char* stdoutTo = nullptr;  // none: a file the test reads back
  bool asUser = false;             // without root's leave to write where it may not, or to make nodes
  bool append = false;             // stdoutTo is appended to, as a shell's >> does
  // A link at the name of the program's temporary for this file, made
  // before it starts, that leads to plantTo.
  const char* plantFor = nullptr;
  const char* plantTo = nullptr;
};

// Status of a run that could not drop root's file access: the test then skips.
constexpr int kCannotDrop = 125;

// A program or script with the environment given on top of the test's.
Ran Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, const TempDir& out,
        const How& how = {}) {
  int go[2];
  if (pipe(go) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(go[1]);
    char ready = 0;
    if (read(go[0], &ready, 1) < 0) _exit(126);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    const std::string to = how.stdoutTo ? how.stdoutTo : out.file("stdout");
    if (!freopen(to.c_str(), how.append ? "a" : "w", stdout) || !freopen(out.file("stderr").c_str(), "w", stderr))
      _exit(126);
    // Root passes every permission check; without these it meets them as a user does.
    if (how.asUser && getuid() == 0 &&
        (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE) != 0 || prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH) != 0 ||
         prctl(PR_CAPBSET_DROP, CAP_MKNOD) != 0))
      _exit(kCannotDrop);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(go[0]);
  if (how.plantFor) fs::create_symlink(how.plantTo, std::string(how.plantFor) + ".tmp-" + std::to_string(pid));
  close(go[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, !how.stdoutTo ? ReadFile(out.file("stdout")) : "",
          ReadFile(out.file("stderr"))};
}

std::string Bin() {
  const char* bin = std::getenv("ZELMORA_PROGRAM_DIR");
  return bin ? bin : ".";
}

// A machine's / in a scratch folder: what zelmora-udev-rule and the
// maintainer scripts read and write there.
class Root {
 public:
  std::string At(const std::string& path) const { return dir_.path() + path; }
  // zelmora-udev-rule as the administrator runs it; with udevadm given,
  // that one is asked to apply the rule.
  Ran Tool(const std::vector<std::string>& args = {}, const std::string& udevadm = "", const How& how = {}) const {
    std::vector<std::string> argv = {Bin() + "/zelmora-udev-rule"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::map<std::string, std::string> env = {{"ZELMORA_SYSCONF_DIR", At("/etc/zelmora")},
                                              {"ZELMORA_UDEV_RULES_DIR", At("/etc/udev/rules.d")}};
    if (!udevadm.empty()) env["ZELMORA_UDEVADM"] = udevadm;
    return Run(argv, env, out_, how);
  }
  // A maintainer script of the package, as dpkg runs it for this root.
  Ran Script(const char* name, const char* action) const {
    return Run({"sh", std::string(ZEL_SOURCE_DIR) + "/packaging/debian/" + name, action},
               {{"DPKG_ROOT", dir_.path()}, {"PATH", Bin() + ":" + std::getenv("PATH")}}, out_);
  }
  // The package's rule made by the build from these shipped ids.
  void InstallPackageRule(const std::string& shipped) const {
    WriteFile(At("/usr/share/zelmora/DefaultData/device_ids.json"), shipped);
    fs::create_directories(At("/usr/lib/udev/rules.d"));
    const Ran made = Tool({"--ids", At("/usr/share/zelmora/DefaultData/device_ids.json"), "--output",
                           At("/usr/lib/udev/rules.d/70-zelmora.rules")});
    EXPECT_EQ(made.status, 0) << made.err;
  }
  // The lines udev applies: a file in /etc/udev/rules.d hides the one of the
  // same name in /usr/lib/udev/rules.d.
  std::vector<std::string> Applied() const {
    std::map<std::string, std::string> files;
    for (const char* folder : {"/usr/lib/udev/rules.d", "/etc/udev/rules.d"}) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(At(folder), ec)) files[e.path().filename()] = e.path();
    }
    std::vector<std::string> lines;
    for (const auto& [name, path] : files) {
      for (const std::string& l : RuleLines(ReadFile(path))) lines.push_back(l);
    }
    return lines;
  }
  bool Applies(const std::string& line) const {
    const std::vector<std::string> lines = Applied();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

 private:
  TempDir dir_, out_;
};

// The administrator's mouse, set up under one version; the next version
// ships another keyboard id. Both the new keyboard and the administrator's
// mouse keep their access, whether the administrator's rule came from this
// tool or an earlier version's full copy under the package rule's name.
TEST(UdevRule, AnUpgradeWhoseShippedIdsChangeReachesUdevAndKeepsTheAdministratorsIds) {
  for (const bool earlierCopy : {false, true}) {
    SCOPED_TRACE(earlierCopy ? "an earlier version's full copy" : "the tool's rule");
    Root root;
    root.InstallPackageRule(ShippedIds("0x0001"));
    WriteFile(root.At("/etc/zelmora/device_ids.json"), R"({"mouse": {"vendorId": "0x1A2B", "productId": "0x00C4"}})");
    fs::create_directories(root.At("/etc/udev/rules.d"));
    if (earlierCopy) {
      DeviceIdConfig all = PlaceholderDeviceIds();
      all.mouse = {0x1A2B, 0x00C4};
      WriteFile(root.At("/etc/udev/rules.d/70-zelmora.rules"),
                UdevRuleText(all,
                             "Made by zelmora-udev-rule from /usr/share/zelmora/DefaultData/device_ids.json and "
                             "/etc/zelmora/device_ids.json."));
    } else {
      const Ran set = root.Tool();
      ASSERT_EQ(set.status, 0) << set.err;
    }
    ASSERT_TRUE(root.Applies(Line("1a2b", "00c4")));

    root.InstallPackageRule(ShippedIds("0x0011"));
    const Ran configured = root.Script("postinst", "configure");
    EXPECT_EQ(configured.status, 0) << configured.err;
    EXPECT_TRUE(root.Applies(Line("1209", "0011"))) << "the upgrade's keyboard id is hidden";
    EXPECT_FALSE(root.Applies(Line("1209", "0001"))) << "the old keyboard id still applies";
    EXPECT_TRUE(root.Applies(Line("1a2b", "00c4"))) << "the administrator's mouse lost its access";
    EXPECT_FALSE(fs::exists(root.At("/etc/udev/rules.d/70-zelmora.rules")));

    // Purging the package takes the administrator's rule with it.
    const Ran purged = root.Script("postrm", "purge");
    EXPECT_EQ(purged.status, 0) << purged.err;
    EXPECT_TRUE(fs::is_empty(root.At("/etc/udev/rules.d")));
  }
}

// The package's scripts and the tool take every rule the tool wrote, 1.0.2's
// unmarked one too, and leave a hand-made rule at the tool's name alone: the
// upgrade then keeps the earlier full copy rather than drop its ids unmoved.
TEST(UdevRule, APurgeOrUpgradeTakesTheToolsRulesAndLeavesAHandMadeOne) {
  const std::string hand = "# by hand\n" + Line("0001", "0001") + "\n";
  DeviceIdConfig all = PlaceholderDeviceIds();
  all.mouse = {0x1A2B, 0x00C4};
  const std::string copy = UdevRuleText(all, IdFileOrigin("/etc/zelmora/device_ids.json"));
  {
    SCOPED_TRACE("a hand-made rule at the tool's name");
    Root root;
    root.InstallPackageRule(ShippedIds("0x0001"));
    WriteFile(root.At("/etc/zelmora/device_ids.json"), R"({"mouse": {"vendorId": "0x1A2B", "productId": "0x00C4"}})");
    WriteFile(root.At("/etc/udev/rules.d/70-zelmora-local.rules"), hand);
    WriteFile(root.At("/etc/udev/rules.d/70-zelmora.rules"), copy);
    const Ran configured = root.Script("postinst", "configure");
    EXPECT_EQ(configured.status, 0) << configured.err;
    EXPECT_NE(configured.err.find("70-zelmora.rules stays"), std::string::npos) << configured.err;
    EXPECT_EQ(ReadFile(root.At("/etc/udev/rules.d/70-zelmora-local.rules")), hand);
    EXPECT_TRUE(root.Applies(Line("1a2b", "00c4"))) << "the administrator's mouse lost its access";
    const Ran purged = root.Script("postrm", "purge");
    EXPECT_EQ(purged.status, 0) << purged.err;
    EXPECT_EQ(ReadFile(root.At("/etc/udev/rules.d/70-zelmora-local.rules")), hand);
    EXPECT_FALSE(fs::exists(root.At("/etc/udev/rules.d/70-zelmora.rules")));
  }
  for (const bool byTool : {false, true}) {
    SCOPED_TRACE(byTool ? "1.0.2's rule, the tool run without entries" : "1.0.2's rule, the purge");
    Root root;
    WriteFile(root.At("/etc/udev/rules.d/70-zelmora-local.rules"), UdevRuleText(all, kBuildOrigin));
    const Ran r = byTool ? root.Tool() : root.Script("postrm", "purge");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(root.At("/etc/udev/rules.d/70-zelmora-local.rules"))) << r.err;
  }
}

// Every line of what --print gives, redirected to a file, is a udev rule:
// comments, or comma-separated KEY[{attr}] OP "value" pairs.
void ExpectRuleFile(const std::string& text) {
  std::istringstream in(text);
  int rules = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t at = 0;
    bool matches = false, assigns = false;
    while (at < line.size()) {
      std::size_t key = at;
      while (at < line.size() && (std::isupper(static_cast<unsigned char>(line[at])) || line[at] == '_')) ++at;
      ASSERT_GT(at, key) << "no key at " << at << ": " << line;
      if (line[at] == '{') {
        const std::size_t close = line.find('}', at);
        ASSERT_NE(close, std::string::npos) << line;
        at = close + 1;
      }
      const std::string op = line.substr(at, 2);
      if (op == "==" || op == "!=") {
        matches = true;
        at += 2;
      } else if (op == "+=" || op == "-=" || op == ":=") {
        assigns = true;
        at += 2;
      } else {
        ASSERT_EQ(line[at], '=') << "no operator at " << at << ": " << line;
        assigns = true;
        ++at;
      }
      ASSERT_EQ(line[at], '"') << line;
      const std::size_t end = line.find('"', at + 1);
      ASSERT_NE(end, std::string::npos) << line;
      at = end + 1;
      if (at == line.size()) break;
      ASSERT_EQ(line.compare(at, 2, ", "), 0) << "no separator at " << at << ": " << line;
      at += 2;
    }
    EXPECT_TRUE(matches && assigns) << line;
    ++rules;
  }
  EXPECT_GT(rules, 0) << text;
}

// What it says and its exit status agree, and a faulty file names its entry.
TEST(UdevRule, TheCommandSaysWhatIsWrongAndItsStatusAgrees) {
  struct Case {
    const char* name;
    const char* admin;  // nullptr: no file
    int status;
    std::vector<std::string> lines;  // of the administrator's rule; none: no file
    const char* says;                // on standard error
    const char* saysNot = "no device in";
  } cases[] = {
      {"headset", R"({"headset": {"vendorId": "0xBEEF", "productId": "0x0042"}})", 0, {Line("beef", "0042")}, "wrote "},
      {"no file", nullptr, 0, {}, "there is no /"},
      {"no entry", R"({"_comment": "none yet"})", 0, {}, "no device in /", "there is no"},
      {"malformed entry", R"({"headset": {"vendorId": "beef"}})", 1, {}, "entry \"headset\""},
      {"misspelt kind",
       R"({"keybord": {"vendorId": "0x1A2B", "productId": "0x0001"}})",
       1,
       {},
       "unknown entry \"keybord\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Root root;
    fs::create_directories(root.At("/etc/udev/rules.d"));
    // A rule an earlier run wrote: replaced, or removed with the file.
    WriteFile(root.At("/etc/udev/rules.d/70-zelmora-local.rules"),
              "# ZELMORA devices\n" + std::string(kRuleMarker) + "from before.\n" + Line("0001", "0001") + "\n");
    if (c.admin) WriteFile(root.At("/etc/zelmora/device_ids.json"), c.admin);
    const Ran r = root.Tool();
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out, "") << "what it says goes to standard error";
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find(c.saysNot), std::string::npos) << r.out << r.err;
    const std::string rule = ReadFile(root.At("/etc/udev/rules.d/70-zelmora-local.rules"));
    if (c.status != 0) {
      EXPECT_NE(r.err.find("no rule written"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find("keeping"), std::string::npos) << r.err;
      EXPECT_EQ(RuleLines(rule), std::vector<std::string>{Line("0001", "0001")}) << "the rule was changed";
      continue;
    }
    if (c.lines.empty()) {
      EXPECT_NE(r.err.find("the package's rule covers the shipped ids"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("removed "), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(root.At("/etc/udev/rules.d/70-zelmora-local.rules")));
      continue;
    }
    EXPECT_EQ(RuleLines(rule), c.lines);
    EXPECT_EQ(rule.find('\\'), std::string::npos) << rule;
    EXPECT_NE(rule.find(root.At("/etc/zelmora/device_ids.json")), std::string::npos) << rule;
    // --print shows the same rule and writes nothing.
    const Ran printed = root.Tool({"--print"});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.out, rule);
    ExpectRuleFile(printed.out);
  }
}

// An executable script in the folder.
std::string Script(const TempDir& dir, const std::string& name, const std::string& body) {
  std::string path = dir.file(name);
  WriteFile(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Each case says what was done and, when a step failed, why, a line each and
// in that order, all on standard error; the shell never speaks for udevadm.
TEST(UdevRule, TheCommandSaysWhatItDidAndWhyAStepFailedInOrder) {
  TempDir tools;
  const std::string calls = tools.file("calls");
  const std::string udevadm = Script(tools, "udevadm", "echo \"$*\" >> " + calls + "\n");
  const std::string failing = Script(tools, "udevadm-failing", "exit 3\n");
  const std::string absent = tools.file("none/udevadm");
  const std::string mouse = R"({"mouse": {"vendorId": "0x1A2B", "productId": "0x00C4"}})";
  const std::string P = "zelmora-udev-rule: ";
  struct Case {
    const char* name;
    const char* admin;  // the administrator's ids; nullptr: no file
    bool before;        // the tool's rule from an earlier run is there
    bool folder;        // the rules folder is there
    std::string udevadm;
    int status;
    std::vector<std::string> says;  // {T} the rule, {E} the ids, {F} the rules folder
  } cases[] = {
      {"written and applied", mouse.c_str(), false, true, udevadm, 0, {"wrote {T}"}},
      {"written, no udevadm",
       mouse.c_str(),
       false,
       true,
       absent,
       1,
       {"wrote {T}", "udev did not take it now: there is no " + absent +
                         " (udev is not installed?); it applies once the devices are plugged in again"}},
      {"written, udevadm fails",
       mouse.c_str(),
       true,
       true,
       failing,
       1,
       {"wrote {T}",
        "udev did not take it now: " + failing +
            " control --reload-rules failed with status 3; it applies once the devices are plugged in again"}},
      {"removed, no udevadm",
       nullptr,
       true,
       true,
       absent,
       1,
       {"there is no {E}: the package's rule covers the shipped ids", "removed {T}",
        "udev did not take it now: there is no " + absent +
            " (udev is not installed?); the devices keep their access until they are plugged in again"}},
      {"nothing to do",
       nullptr,
       false,
       true,
       absent,
       0,
       {"there is no {E}: the package's rule covers the shipped ids", "nothing to do: there is no {T}"}},
      {"no rules folder", mouse.c_str(), false, false, udevadm, 1, {"cannot write {T}: there is no folder {F}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Root root;
    const std::string folder = root.At("/etc/udev/rules.d"), target = folder + "/70-zelmora-local.rules";
    if (c.folder) fs::create_directories(folder);
    if (c.before)
      WriteFile(target,
                "# ZELMORA devices\n" + std::string(kRuleMarker) + "from before.\n" + Line("0001", "0001") + "\n");
    if (c.admin) WriteFile(root.At("/etc/zelmora/device_ids.json"), c.admin);
    fs::remove(calls);
    const Ran r = root.Tool({}, c.udevadm);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<std::string> says;
    for (std::string line : c.says) {
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"{T}", target},
                                     {"{E}", root.At("/etc/zelmora/device_ids.json")},
                                     {"{F}", folder}}) {
        for (std::size_t at; (at = line.find(from)) != std::string::npos;) line.replace(at, from.size(), to);
      }
      says.push_back(P + line);
    }
    EXPECT_EQ(Lines(r.err), says);
    EXPECT_EQ(r.err.find("sh:"), std::string::npos) << r.err;
    if (c.udevadm == udevadm && c.status == 0) {
      EXPECT_EQ(Lines(ReadFile(calls)), (std::vector<std::string>{"control --reload-rules",
                                                                  "trigger --subsystem-match=hidraw --action=change"}));
    }
  }
}

// Every failure ends with a non-zero status and says what was not done; a
// rule of someone else's is left alone without a failure.
TEST(UdevRule, EveryFailureEndsNonZeroAndSaysWhatWasNotDone) {
  const std::string mine =
      "# ZELMORA devices\n" + std::string(kRuleMarker) + "from before.\n" + Line("0001", "0001") + "\n";
  const char* mouse = R"({"mouse": {"vendorId": "0x1A2B", "productId": "0x00C4"}})";
  struct Case {
    const char* name;
    const char* admin;   // nullptr: no file
    std::string before;  // the rule file there before; "": none
    std::vector<std::string> args;
    How how;
    bool locked;  // the rules folder takes no change
    int status;
    std::vector<const char*> says, saysNot;
  } cases[] = {
      {"cut-off file",
       R"({"mouse": {"vendorId": "0x1A2B", "prod)",
       mine,
       {},
       {},
       false,
       1,
       {"is malformed or cut off", "no rule written"},
       {"not a JSON object"}},
      {"a list, no object", "[1, 2]", mine, {}, {}, false, 1, {"is not a JSON object", "no rule written"}, {}},
      {"empty file", "", mine, {}, {}, false, 1, {"is empty", "no rule written"}, {"not a JSON object"}},
      {"--print to a full disk",
       mouse,
       "",
       {"--print"},
       {"/dev/full"},
       false,
       1,
       {"cannot write the rule to standard output: No space left on device"},
       {}},
      {"cannot remove the own rule",
       nullptr,
       mine,
       {},
       {nullptr, true},
       true,
       1,
       {"cannot remove ", "Permission denied; it stays", "the devices keep their access"},
       {"is not one zelmora-udev-rule wrote", "removed "}},
      {"cannot write the rule",
       mouse,
       mine,
       {},
       {nullptr, true},
       true,
       1,
       {"cannot write ", "Permission denied"},
       {"wrote "}},
      {"someone else's rule",
       nullptr,
       "# by hand\n" + Line("0001", "0001") + "\n",
       {},
       {},
       false,
       0,
       {"is not one zelmora-udev-rule wrote; it stays"},
       {"cannot", "removed "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Root root;
    const std::string folder = root.At("/etc/udev/rules.d"), target = folder + "/70-zelmora-local.rules";
    fs::create_directories(folder);
    if (!c.before.empty()) WriteFile(target, c.before);
    if (c.admin) WriteFile(root.At("/etc/zelmora/device_ids.json"), c.admin);
    if (c.locked) fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    const Ran r = root.Tool(c.args, "", c.how);
    fs::permissions(folder, fs::perms::owner_all);
    if (r.status == kCannotDrop) {
      GTEST_SKIP() << "cannot run without root's file access here";
    }
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const char* s : c.says) EXPECT_NE(r.err.find(s), std::string::npos) << s << " in\n" << r.err;
    for (const char* s : c.saysNot) EXPECT_EQ(r.err.find(s), std::string::npos) << s << " in\n" << r.err;
    if (c.status != 0 && !c.before.empty()) {
      EXPECT_EQ(ReadFile(target), c.before) << "the rule was changed";
    }
  }
}

// --output makes a new file and replaces only a rule file the tool wrote;
// whatever else stands there stays what it is: a descriptor, a pipe or a
// terminal is written into where it stands, a hand-made rule, a folder or a
// socket is left alone with a word and status 1. The same for root and for
// a user who may not make device nodes.
TEST(UdevRule, TheOutputReplacesOnlyItsOwnRuleAndNeverWhatElseStandsThere) {
  const std::string ids = std::string(ZEL_SOURCE_DIR) + "/resources/DefaultData/device_ids.json";
  const std::string own = UdevRuleText(PlaceholderDeviceIds(), IdFileOrigin("before"));
  const std::string earlier = UdevRuleText(PlaceholderDeviceIds(), kBuildOrigin);  // 1.0.2's --ids, unmarked
  const std::string hand = "# by hand\n" + Line("0001", "0001") + "\n";
  for (const bool asUser : {false, true}) {
    SCOPED_TRACE(asUser ? "as a user" : "as root");
    TempDir dir;
    Root root;
    WriteFile(dir.file("own.rules"), own);
    WriteFile(dir.file("earlier.rules"), earlier);
    WriteFile(dir.file("hand.rules"), hand);
    WriteFile(dir.file("notes.txt"), "my notes\n");
    WriteFile(dir.file("log"), "first line\n");
    WriteFile(dir.file("kept.rules"), own);
    fs::permissions(dir.file("kept.rules"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A user replaces a file of its own; root keeps another's owner.
    const bool root_ = getuid() == 0 && !asUser;
    if (root_) {
      ASSERT_EQ(chown(dir.file("kept.rules").c_str(), 1234, 4321), 0);
    }
    fs::create_symlink(dir.file("own.rules"), dir.file("link-own.rules"));
    fs::create_symlink(dir.file("notes.txt"), dir.file("link-notes.rules"));
    fs::create_symlink(dir.file("gone"), dir.file("dangling.rules"));
    fs::create_symlink(dir.file("loop-b"), dir.file("loop-a"));
    fs::create_symlink(dir.file("loop-a"), dir.file("loop-b"));
    fs::create_directories(dir.file("folder"));
    ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.file("unread").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir.file("sock");
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::copy(sockPath.begin(), sockPath.end(), addr.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The pipe held open at both ends, so the tool's open does not wait for a reader.
    const int pipeFd = open(dir.file("pipe").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipeFd, 0);
    // A link planted where the tool makes its temporary leads to a file it must not write.
    const std::string planted = dir.file("new-planted.rules"), notes = dir.file("notes.txt");
    const std::string logPath = dir.file("log");
    struct Case {
      const char* name;
      std::string output;
      How how;
      int status;
      const char* says;    // on standard error; "" for nothing
      std::string file;    // what then holds the rule, or stays as it was
      std::string before;  // "": the rule replaced it
    } cases[] = {
        {"a new file", dir.file("new.rules"), {}, 0, "", dir.file("new.rules"), ""},
        {"its own rule", dir.file("own.rules"), {}, 0, "", dir.file("own.rules"), ""},
        {"1.0.2's rule", dir.file("earlier.rules"), {}, 0, "", dir.file("earlier.rules"), ""},
        {"a link to its own rule", dir.file("link-own.rules"), {}, 0, "", dir.file("own.rules"), ""},
        {"a hand-made rule",
         dir.file("hand.rules"),
         {},
         1,
         "is not a rule zelmora-udev-rule wrote; it stays",
         dir.file("hand.rules"),
         hand},
        {"a link to a file that is no rule",
         dir.file("link-notes.rules"),
         {},
         1,
         "where it leads, is not a rule",
         dir.file("notes.txt"),
         "my notes\n"},
        {"/dev/stdout appended to a file", "/dev/stdout", {logPath.c_str(), false, true}, 0, "", logPath, ""},
        {"a planted temporary",
         dir.file("new-planted.rules"),
         {nullptr, false, false, planted.c_str(), notes.c_str()},
         0,
         "",
         dir.file("notes.txt"),
         "my notes\n"},
        {"a link to nothing", dir.file("dangling.rules"), {}, 1, "is a link to nothing", dir.file("gone"), ""},
        {"a loop of links", dir.file("loop-a"), {}, 1, "loop of links", "", ""},
        {"a pipe nobody reads", dir.file("unread"), {}, 1, "nobody read the pipe", "", ""},
        {"a folder", dir.file("folder"), {}, 1, "it is a folder; it stays", "", ""},
        {"a socket", sockPath, {}, 1, "it is a socket; it stays", "", ""},
        {"a file with its own owner and mode", dir.file("kept.rules"), {}, 0, "", dir.file("kept.rules"), ""},
    };
    for (Case& c : cases) {
      SCOPED_TRACE(c.name);
      c.how.asUser = asUser;
      const std::string hold = c.file.empty() || !fs::exists(c.file) ? "" : ReadFile(c.file);
      const Ran r = root.Tool({"--ids", ids, "--output", c.output}, "", c.how);
      if (r.status == kCannotDrop) GTEST_SKIP() << "cannot run without root's file access here";
      EXPECT_EQ(r.status, c.status) << r.err;
      if (*c.says) {
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      }
      if (c.file.empty()) continue;
      if (c.status != 0 || !c.before.empty()) {
        EXPECT_EQ(fs::exists(c.file) ? ReadFile(c.file) : "", c.before.empty() ? hold : c.before) << "it changed";
        continue;
      }
      const std::string now = ReadFile(c.file);
      EXPECT_EQ(RuleLines(now.substr(std::min(now.find("# ZELMORA"), now.size()))).size(), 6u) << now;
      EXPECT_EQ(RuleOwner(c.file), RuleFile::kOurs) << now;
    }
    // Written into where they stand: the log keeps its first line, the pipe is still one.
    EXPECT_EQ(ReadFile(logPath).rfind("first line\n# ZELMORA devices", 0), 0u) << ReadFile(logPath);
    EXPECT_TRUE(fs::exists(dir.file("new-planted.rules"))) << "the planted link stopped the write";
    EXPECT_TRUE(fs::is_symlink(dir.file("link-own.rules")));
    const fs::file_status kept = fs::status(dir.file("kept.rules"));
    EXPECT_EQ(kept.permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    struct stat st {};
    ASSERT_EQ(stat(dir.file("kept.rules").c_str(), &st), 0);
    if (root_) {
      EXPECT_TRUE(st.st_uid == 1234 && st.st_gid == 4321) << st.st_uid << ":" << st.st_gid;
    }
    const Ran intoPipe = root.Tool({"--ids", ids, "--output", dir.file("pipe")}, "", {nullptr, asUser});
    EXPECT_EQ(intoPipe.status, 0) << intoPipe.err;
    std::string piped(65536, '\0');
    const ssize_t got = read(pipeFd, piped.data(), piped.size());
    piped.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    close(pipeFd);
    EXPECT_EQ(RuleLines(piped).size(), 6u) << piped;
    EXPECT_TRUE(fs::is_fifo(dir.file("pipe")));
    // --replace takes a hand-made rule too.
    const Ran replaced =
        root.Tool({"--ids", ids, "--output", dir.file("hand.rules"), "--replace"}, "", {nullptr, asUser});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(RuleLines(ReadFile(dir.file("hand.rules"))).size(), 6u);
    close(sock);
  }
}

// A device node is written into; a block device, or a node that takes
// nothing, is not a place for a rule. Only where the test may make nodes.
TEST(UdevRule, TheOutputWritesIntoACharacterNodeAndNeverReplacesANode) {
  Root root;
  TempDir dir;
  // Nodes of its own, so that a tool that replaced nodes would harm none of the machine's.
  const std::string full = dir.file("full"), block = dir.file("block");
  if (mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0 ||
      mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 200)) != 0)
    GTEST_SKIP() << "cannot make a device node here";
  const std::string ids = std::string(ZEL_SOURCE_DIR) + "/resources/DefaultData/device_ids.json";
  const Ran intoFull = root.Tool({"--ids", ids, "--output", full});
  EXPECT_EQ(intoFull.status, 1);
  EXPECT_NE(intoFull.err.find("No space left on device"), std::string::npos) << intoFull.err;
  EXPECT_EQ(fs::symlink_status(full).type(), fs::file_type::character);
  const Ran intoBlock = root.Tool({"--ids", ids, "--output", block});
  EXPECT_EQ(intoBlock.status, 1);
  EXPECT_NE(intoBlock.err.find("it is a block device; it stays"), std::string::npos) << intoBlock.err;
  EXPECT_EQ(fs::symlink_status(block).type(), fs::file_type::block);
}

// An empty --output is a mistake, not a wish for the system's rule.
TEST(UdevRule, AnEmptyOutputIsRefusedAndWritesNothing) {
  Root root;
  fs::create_directories(root.At("/etc/udev/rules.d"));
  WriteFile(root.At("/etc/zelmora/device_ids.json"), R"({"mouse": {"vendorId": "0x1A2B", "productId": "0x00C4"}})");
  const Ran r = root.Tool({"--output", ""});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--output needs a file name"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(root.At("/etc/udev/rules.d")));
}

// The rule --ids writes where udev reads it carries the tool's mark: the
// next run without an administrator's file removes it, as the purge does.
TEST(UdevRule, TheRuleOfAnIdFileIsTheToolsOwn) {
  Root root;
  fs::create_directories(root.At("/etc/udev/rules.d"));
  const std::string target = root.At("/etc/udev/rules.d/70-zelmora-local.rules");
  const Ran wrote = root.Tool({"--ids", std::string(ZEL_SOURCE_DIR) + "/resources/DefaultData/device_ids.json"});
  ASSERT_EQ(wrote.status, 0) << wrote.err;
  EXPECT_EQ(RuleOwner(target), RuleFile::kOurs) << ReadFile(target);
  const Ran removed = root.Tool();
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_NE(removed.err.find("removed "), std::string::npos) << removed.err;
  EXPECT_FALSE(fs::exists(target));
}

// A reader that goes away is a failed write, said, with status 1.
TEST(UdevRule, AReaderThatGoesAwayEndsItWithAMessage) {
  Root root;
  WriteFile(root.At("/etc/zelmora/device_ids.json"), R"({"mouse": {"vendorId": "0x1A2B", "productId": "0x00C4"}})");
  TempDir out;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("ZELMORA_SYSCONF_DIR", root.At("/etc/zelmora").c_str(), 1);
    if (dup2(fds[1], 1) < 0 || !freopen(out.file("stderr").c_str(), "w", stderr)) _exit(126);
    const std::string tool = Bin() + "/zelmora-udev-rule";
    execl(tool.c_str(), tool.c_str(), "--print", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(ReadFile(out.file("stderr")).find("cannot write the rule to standard output: Broken pipe"),
            std::string::npos)
      << ReadFile(out.file("stderr"));
}

}  // namespace
