// zelmora-devsim as the program meets it: the real binary on a temporary
// socket, reached through the socket backend that ZELMORA_HID_SOCKET selects.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "core/DeviceCommandChannel.h"
#include "platform/hid/backend.h"
#include "platform/hid/hid.h"

namespace {

using namespace zelproto;

std::string ProgramPath() {
  const char* dir = std::getenv("ZELMORA_PROGRAM_DIR");
  return std::string(dir ? dir : ".") + "/zelmora-devsim";
}

// The simulator as a child process: commands go to its standard input, its
// answers are read line by line from its standard output.
class DevSim {
 public:
  bool Start(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::vector<char*> argv;
      std::string program = ProgramPath();
      argv.push_back(program.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = fdopen(out[0], "r");
    return pid_ > 0 && from_;
  }

  std::string Line() {
    char buf[512];
    if (!from_ || !std::fgets(buf, sizeof buf, from_)) return "";
    std::string line = buf;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }

  // Sends one command and returns the simulator's answer.
  std::string Command(const std::string& command) {
    std::string line = command + "\n";
    if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    return Line();
  }

  // Ends standard input and returns the exit status.
  int Finish() {
    if (to_ >= 0) close(to_);
    to_ = -1;
    int status = -1;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    if (from_) std::fclose(from_);
    from_ = nullptr;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ~DevSim() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    Finish();
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  std::FILE* from_ = nullptr;
};

std::wstring FindPath(std::uint16_t pid, int collection) {
  std::vector<std::wstring> paths;
  platform::hid::EnumeratePaths(&paths);
  for (const std::wstring& p : paths) {
    platform::hid::PathParts parts;
    if (platform::hid::ParseDevicePath(p, &parts) && parts.backend == "socket" && parts.product_id == pid &&
        parts.collection == collection)
      return p;
  }
  return L"";
}

// Whether the interface is gone from the list within a few seconds: the
// simulator unplugs a device after taking the request that asked for it,
// which the host may see fail before the simulator is done.
bool GoneSoon(std::uint16_t pid, int collection) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!FindPath(pid, collection).empty()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class DevSimTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zelmora-devsim-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    dir_ = pattern;
    socket_ = dir_ + "/devsim.sock";
    log_ = dir_ + "/devsim.log";
  }
  void TearDown() override {
    unsetenv("ZELMORA_HID_SOCKET");
    platform::hid::RestoreDefaultBackends();
    std::remove(log_.c_str());
    std::remove(socket_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, socket_, log_;
};

TEST_F(DevSimTest, ServesDevicesOverTheSocketAndLogsTheirTraffic) {
  DevSim sim;
  ASSERT_TRUE(sim.Start({"--socket", socket_, "--log", log_, "keyboard", "mouse-receiver"}));
  ASSERT_EQ(sim.Line(), "ready " + socket_ + " keyboard mouse-receiver");
  setenv("ZELMORA_HID_SOCKET", socket_.c_str(), 1);
  platform::hid::RestoreDefaultBackends();

  // The wired keyboard: information, a profile write in a session, read back.
  CDeviceCommandChannel keyboard;
  const std::wstring kb_path = FindPath(0x0001, 4);
  ASSERT_FALSE(kb_path.empty());
  ASSERT_TRUE(keyboard.AttachWired(kb_path.c_str()));
  keyboard.SetConnectionType(1);
  DeviceInfoBlock info;
  ASSERT_EQ(keyboard.ReadDeviceInfo(&info), kResultOk);
  EXPECT_EQ(info.KeyCount(), 126);
  std::uint8_t block[100];
  for (int i = 0; i < 100; ++i) block[i] = static_cast<std::uint8_t>(200 - i);
  EXPECT_EQ(keyboard.BeginSession(), kResultOk);
  EXPECT_EQ(keyboard.WriteProfileBlock(block, 100, 33), kResultOk);
  EXPECT_EQ(keyboard.EndSession(), kResultOk);
  std::uint8_t back[100] = {};
  EXPECT_EQ(keyboard.ReadProfileBlock(back, 100, 33), kResultOk);
  EXPECT_EQ(0, std::memcmp(back, block, 100));

  // The mouse through its receiver, linked and then out of reach.
  CDeviceCommandChannel mouse;
  const std::wstring rx_path = FindPath(0x0004, 4);
  ASSERT_FALSE(rx_path.empty());
  ASSERT_TRUE(mouse.AttachReceiver(rx_path.c_str()));
  EXPECT_TRUE(mouse.CheckLink());
  std::uint8_t profile[71] = {};
  EXPECT_EQ(mouse.ReadProfileBlock(profile, 71, 128), kResultOk);
  EXPECT_EQ(profile[11], 3);
  EXPECT_EQ(sim.Command("link mouse-receiver off"), "ok link mouse-receiver off");
  EXPECT_FALSE(mouse.CheckLink());
  EXPECT_EQ(mouse.ReadProfileBlock(profile, 71, 128), kResultReceiverAnswered);
  EXPECT_EQ(sim.Command("link mouse-receiver on"), "ok link mouse-receiver on");
  EXPECT_TRUE(mouse.CheckLink());

  // A device event on the keyboard's notification collection.
  CHidDevice events;
  const std::wstring ev_path = FindPath(0x0001, 3);
  ASSERT_TRUE(events.Open(ev_path.c_str(), true, true, true, false));
  EXPECT_EQ(sim.Command("event keyboard 0x1002"), "ok event keyboard 0x1002");
  DWORD got = 0;
  ASSERT_TRUE(events.Read(events.GetInputReportBuffer(), events.GetCaps().input_report_byte_length, &got, 5000));
  EXPECT_EQ(events.GetInputReportBuffer()[0], 0x03);
  EXPECT_EQ(events.GetInputReportBuffer()[1], 0x02);
  EXPECT_EQ(events.GetInputReportBuffer()[2], 0x10);

  // Unplugged: a blocked read returns and the channel's writes fail.
  auto blocked = std::async(std::launch::async, [&] {
    DWORD n = 0;
    return events.Read(events.GetInputReportBuffer(), events.GetCaps().input_report_byte_length, &n, INFINITE);
  });
  EXPECT_EQ(sim.Command("unplug keyboard"), "ok unplug keyboard");
  EXPECT_FALSE(blocked.get());
  EXPECT_EQ(keyboard.BeginSession(), kResultWriteFailed);
  EXPECT_TRUE(FindPath(0x0001, 4).empty());
  EXPECT_EQ(sim.Command("plug keyboard"), "ok plug keyboard");
  EXPECT_FALSE(FindPath(0x0001, 4).empty());
  EXPECT_NE(FindPath(0x0001, 4), kb_path);
  EXPECT_EQ(sim.Command("event nothing 1").rfind("error", 0), 0u);

  events.Close();
  keyboard.Detach();
  mouse.Detach();
  EXPECT_EQ(sim.Finish(), 0);

  std::ifstream in(log_);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  EXPECT_NE(log.find(" keyboard open \\\\?\\hid#vid_1209&pid_0001&mi_01#socket:keyboard.g0.i1\n"), std::string::npos)
      << log.substr(0, 400);
  EXPECT_NE(log.find(" keyboard close \\\\?\\hid#vid_1209&pid_0001&mi_01#socket:keyboard.g0.i1\n"), std::string::npos);
  // The bare begin of a session, whole, as the keyboard received it.
  std::string begin = " keyboard out 04 01 00 01";
  for (int i = 4; i < 64; ++i) begin += " 00";
  EXPECT_NE(log.find(begin + "\n"), std::string::npos);
  EXPECT_NE(log.find(" keyboard in 03 02 10\n"), std::string::npos);
  EXPECT_NE(log.find(" mouse-receiver in 04 "), std::string::npos);
  // Each line starts with the date and time.
  EXPECT_EQ(log.find_first_not_of("0123456789"), 4u);
}

// The faults and the stall, armed from standard input, as the program meets them.
TEST_F(DevSimTest, FaultAndStallCommandsReachTheDevice) {
  DevSim sim;
  ASSERT_TRUE(sim.Start({"--socket", socket_, "--frame-us", "0", "keyboard"}));
  ASSERT_EQ(sim.Line(), "ready " + socket_ + " keyboard");
  setenv("ZELMORA_HID_SOCKET", socket_.c_str(), 1);
  platform::hid::RestoreDefaultBackends();
  CDeviceCommandChannel keyboard;
  ASSERT_TRUE(keyboard.AttachWired(FindPath(0x0001, 4).c_str()));
  keyboard.SetConnectionType(1);
  DeviceInfoBlock info;
  std::uint8_t slot = 0;

  // A fault on one command leaves the others alone, until it is cleared.
  struct Case {
    const char* mode;
    int want;
  };
  for (const Case& c : {Case{"status-ff", kResultStatusFF}, Case{"status-fe", kResultStatusFE},
                        Case{"write-fail", kResultWriteFailed}, Case{"no-reply", kResultNoReply}}) {
    SCOPED_TRACE(c.mode);
    const std::string command = std::string("fault keyboard ") + c.mode + " 0x03";
    EXPECT_EQ(sim.Command(command), "ok " + command);
    EXPECT_EQ(keyboard.ReadDeviceInfo(&info), c.want);
    EXPECT_EQ(keyboard.ReadProfileBlock(&slot, 1, 0), kResultOk);
    EXPECT_EQ(sim.Command("fault keyboard none"), "ok fault keyboard none");
    EXPECT_EQ(keyboard.ReadDeviceInfo(&info), kResultOk);
  }
  // Without a command byte a fault applies to every command.
  EXPECT_EQ(sim.Command("fault keyboard status-ff"), "ok fault keyboard status-ff");
  EXPECT_EQ(keyboard.ReadProfileBlock(&slot, 1, 0), kResultStatusFF);
  EXPECT_EQ(keyboard.BeginSession(), kResultStatusFF);
  EXPECT_EQ(sim.Command("fault keyboard none"), "ok fault keyboard none");

  // Non-echo reports come first, then the true reply; a bad checksum is on the reply.
  EXPECT_EQ(sim.Command("fault keyboard non-echo 3"), "ok fault keyboard non-echo 3");
  EXPECT_EQ(keyboard.ReadDeviceInfo(&info), kResultOk);
  EXPECT_EQ(sim.Command("fault keyboard bad-checksum 0x03"), "ok fault keyboard bad-checksum 0x03");
  CommandReport request, reply;
  request.bytes[0] = kReportId;
  request.SetCommand(0x03);
  request.bytes[4] = 34;
  request.UpdateChecksum();
  DWORD got = 0;
  ASSERT_EQ(keyboard.Transact(request.bytes, kReportSize, reply.bytes, kReportSize, &got), kResultOk);
  EXPECT_FALSE(reply.ChecksumValid());
  EXPECT_EQ(sim.Command("fault keyboard none"), "ok fault keyboard none");
  ASSERT_EQ(keyboard.Transact(request.bytes, kReportSize, reply.bytes, kReportSize, &got), kResultOk);
  EXPECT_TRUE(reply.ChecksumValid());

  // Stalled: nothing is taken or answered and no event comes; then it resumes.
  CHidDevice events;
  ASSERT_TRUE(events.Open(FindPath(0x0001, 3).c_str(), true, true, true, false));
  std::uint8_t before = 0xEE;
  ASSERT_EQ(keyboard.ReadProfileBlock(&before, 1, 0), kResultOk);
  ASSERT_NE(before, 3);
  EXPECT_EQ(sim.Command("stall keyboard on"), "ok stall keyboard on");
  EXPECT_EQ(keyboard.ReadDeviceInfo(&info), kResultNoReply);
  EXPECT_EQ(sim.Command("event keyboard 0x1003"), "ok event keyboard 0x1003");
  EXPECT_EQ(sim.Command("stall keyboard off"), "ok stall keyboard off");
  EXPECT_EQ(keyboard.ReadProfileBlock(&slot, 1, 0), kResultOk);
  EXPECT_EQ(slot, before) << "a stalled keyboard took the event's slot";
  EXPECT_EQ(sim.Command("event keyboard 0x1002"), "ok event keyboard 0x1002");
  ASSERT_TRUE(events.Read(events.GetInputReportBuffer(), events.GetCaps().input_report_byte_length, &got, 5000));
  EXPECT_EQ(events.GetInputReportBuffer()[1], 0x02);
  events.Close();

  // Refused: the keyboard stays listed but opens no more, until allowed again.
  keyboard.Detach();
  EXPECT_EQ(sim.Command("refuse keyboard on"), "ok refuse keyboard on");
  EXPECT_FALSE(FindPath(0x0001, 4).empty());
  EXPECT_FALSE(keyboard.AttachWired(FindPath(0x0001, 4).c_str()));
  EXPECT_EQ(sim.Command("refuse keyboard off"), "ok refuse keyboard off");
  ASSERT_TRUE(keyboard.AttachWired(FindPath(0x0001, 4).c_str()));

  // The request the fault names unplugs the device.
  EXPECT_EQ(sim.Command("fault keyboard unplug 0x03"), "ok fault keyboard unplug 0x03");
  EXPECT_NE(keyboard.ReadDeviceInfo(&info), kResultOk);
  EXPECT_TRUE(GoneSoon(0x0001, 4));
  EXPECT_EQ(sim.Command("fault keyboard none"), "ok fault keyboard none");
  EXPECT_EQ(sim.Command("plug keyboard"), "ok plug keyboard");
  EXPECT_FALSE(FindPath(0x0001, 4).empty());

  for (const char* bad :
       {"fault keyboard", "fault keyboard loud", "fault keyboard status-ff 0x100", "fault keyboard status-ff -1",
        "fault keyboard status-ff x", "fault keyboard none 0x03", "fault keyboard no-reply 1 2", "fault toaster none",
        "stall keyboard", "stall keyboard 1", "refuse keyboard", "refuse keyboard yes"}) {
    EXPECT_EQ(sim.Command(bad).rfind("error ", 0), 0u) << bad;
  }
  keyboard.Detach();
  EXPECT_EQ(sim.Finish(), 0);
}

TEST_F(DevSimTest, RefusesBadArguments) {
  const std::vector<std::vector<std::string>> cases = {{"toaster"}, {}, {"--socket"}, {"--frame-us", "-5", "mouse"}};
  for (const auto& args : cases) {
    DevSim sim;
    ASSERT_TRUE(sim.Start(args));
    EXPECT_EQ(sim.Finish(), 2);
  }
}

}  // namespace
