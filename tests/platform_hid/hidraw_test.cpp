#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/debug.h"
#include "platform/hid/backend.h"
#include "platform/hid/hid.h"
#include "platform/hid/hidraw_backend.h"
#include "platform/text.h"
#include "tests/platform_hid/descriptors.h"
#include "tests/support/temp_dir.h"

using namespace platform::hid;
namespace d = test_descriptors;
namespace fs = std::filesystem;

namespace {

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A sysfs tree laid out as the kernel does it: the hidraw class entry links to
// the HID device, which sits in its USB interface, inside the USB device. Each
// node under dev/ is a FIFO the test holds open at the other end.
class FakeHidraw : public testing::Test {
 protected:
  void SetUp() override {
    sys_ = root_.file("sys/class/hidraw");
    dev_ = root_.file("dev");
    fs::create_directories(sys_);
    fs::create_directories(dev_);
    RegisterBackend(CreateHidrawBackend(sys_, dev_));
  }
  void TearDown() override {
    for (int fd : fds_) close(fd);
    RestoreDefaultBackends();
  }

  // Adds hidrawN for USB interface `interface` of a device with `interfaces`
  // interfaces; returns the test's end of the node.
  int AddNode(int n, int interface, int interfaces, const d::Bytes& descriptor, const std::string& hid_id,
              bool make_node = true) {
    std::string usb = root_.file("sys/devices/usb1/1-" + std::to_string(n));
    std::string intf = usb + "/1-" + std::to_string(n) + ":1." + std::to_string(interface);
    std::string hid = intf + "/0003:" + hid_id + "." + std::to_string(n);
    WriteText(usb + "/bNumInterfaces", " " + std::to_string(interfaces) + "\n");
    WriteText(usb + "/bcdDevice", "0105\n");
    char number[8];
    snprintf(number, sizeof number, "%02x\n", interface);
    WriteText(intf + "/bInterfaceNumber", number);
    WriteText(hid + "/uevent", "DRIVER=hid-generic\nHID_ID=0003:0000" + hid_id.substr(0, 4) + ":0000" +
                                   hid_id.substr(5, 4) + "\nHID_NAME=Test Board\n");
    WriteText(hid + "/report_descriptor", std::string(descriptor.begin(), descriptor.end()));
    std::string entry = sys_ + "/hidraw" + std::to_string(n);
    fs::create_directories(entry);
    fs::create_symlink(hid, entry + "/device");
    if (!make_node) return -1;
    std::string node = dev_ + "/hidraw" + std::to_string(n);
    EXPECT_EQ(mkfifo(node.c_str(), 0600), 0);
    int fd = open(node.c_str(), O_RDWR | O_NONBLOCK);
    EXPECT_GE(fd, 0);
    fds_.push_back(fd);
    return fd;
  }

  std::vector<std::wstring> HidrawPaths() {
    std::vector<std::wstring> all, mine;
    EnumeratePaths(&all);
    for (const std::wstring& p : all)
      if (p.find(L"#hidraw:") != std::wstring::npos) mine.push_back(p);
    return mine;
  }

  TempDir root_;
  std::string sys_, dev_;
  std::vector<int> fds_;
};

}  // namespace

TEST_F(FakeHidraw, ListsCollectionsWithInterfaceNumbers) {
  AddNode(0, 0, 1, d::kWheelMouse, "1209:0002");  // a single-interface device: no "&mi_"
  AddNode(2, 1, 2, d::kComposite, "1209:0001");
  AddNode(10, 3, 4, d::kConsumer, "1209:0007");
  AddNode(3, 0, 1, {0xA1, 0x01}, "1209:0003");                       // unusable descriptor: skipped
  AddNode(4, 0, 1, d::kConsumer, "1209:0004", /*make_node=*/false);  // no device node: not present
  std::vector<std::wstring> expected = {
      L"\\\\?\\hid#vid_1209&pid_0002#hidraw:hidraw0",
      L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col01#hidraw:hidraw2",
      L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col02#hidraw:hidraw2",
      L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col03#hidraw:hidraw2",
      L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col04#hidraw:hidraw2",
      L"\\\\?\\hid#vid_1209&pid_0007&mi_03#hidraw:hidraw10",
  };
  EXPECT_EQ(HidrawPaths(), expected);

  DevicePtr vendor = Open(expected[4], true, true, false);
  ASSERT_TRUE(vendor);
  EXPECT_EQ(GetAttributes(*vendor).vendor_id, 0x1209);
  EXPECT_EQ(GetAttributes(*vendor).version_number, 0x0105);
  EXPECT_EQ(GetCaps(*vendor).usage_page, 0xFF1C);
  EXPECT_EQ(GetCaps(*vendor).output_report_byte_length, 64);

  // A node that now holds another device no longer answers to the old path.
  EXPECT_FALSE(Open(L"\\\\?\\hid#vid_1209&pid_0009#hidraw:hidraw0", true, false, false));
  EXPECT_FALSE(IsPresent(L"\\\\?\\hid#vid_1209&pid_0004#hidraw:hidraw4"));
  EXPECT_FALSE(IsPresent(L"\\\\?\\hid#vid_1209&pid_0002#hidraw:../hidraw0"));
}

// Why a node was not listed, or not opened, names the interface's path.
TEST_F(FakeHidraw, AnUnusableNodeSaysWhy) {
  std::wstring debug;
  platform::SetDebugSink([&](const std::wstring& text) { debug += text; });
  AddNode(17, 0, 1, {0x05, 0x01, 0xA1, 0x01}, "1209:0017");  // the collection is never closed
  AddNode(18, 0, 1, d::kWheelMouse, "1209:0018", /*make_node=*/false);
  fs::create_directories(dev_ + "/hidraw18");  // a node that cannot be opened as one
  HidrawPaths();
  platform::SetDebugSink({});
  const std::wstring unusable = L"\\\\?\\hid#vid_1209&pid_0017#hidraw:hidraw17";
  EXPECT_NE(debug.find(L"hid: unusable report descriptor of " + unusable + L": collection not closed at byte 4"),
            std::wstring::npos)
      << debug;

  const struct {
    std::wstring path;
    std::string why;
  } cases[] = {
      {unusable, "unusable report descriptor of " + platform::ToUtf8(unusable) + ": collection not closed at byte 4"},
      {L"\\\\?\\hid#vid_1209&pid_0018#hidraw:hidraw18", "refused: " + dev_ + "/hidraw18: Is a directory"},
      {L"\\\\?\\hid#vid_1209&pid_0019#hidraw:hidraw18",
       "another device: hidraw:hidraw18 is now \\\\?\\hid#vid_1209&pid_0018#hidraw:hidraw18"},
      {L"\\\\?\\hid#vid_1209&pid_0018#hidraw:hidraw19", "gone: hidraw:hidraw19 is no longer there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(Open(c.path, true, true, false));
    EXPECT_EQ(LastOpenError(), c.why);
  }
}

TEST_F(FakeHidraw, ReadsAndWritesTheNode) {
  int mouse_end = AddNode(0, 0, 1, d::kWheelMouse, "1209:0002");
  int vendor_end = AddNode(1, 1, 2, d::kComposite, "1209:0001");

  // Unnumbered reports come without an id from the node and get 0 in front.
  DevicePtr mouse = Open(L"\\\\?\\hid#vid_1209&pid_0002#hidraw:hidraw0", true, false, false);
  ASSERT_TRUE(mouse);
  const std::uint8_t move[] = {0x01, 0x05, 0xFB, 0x00};
  ASSERT_EQ(write(mouse_end, move, sizeof move), 4);
  std::uint8_t report[5];
  std::size_t n = 0;
  ASSERT_TRUE(Read(*mouse, report, sizeof report, &n, 1000, nullptr));
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(report[0], 0x00);
  EXPECT_EQ(report[1], 0x01);
  EXPECT_EQ(report[3], 0xFB);

  // The node going away ends a read that would wait forever.
  std::erase(fds_, mouse_end);
  close(mouse_end);
  EXPECT_FALSE(Read(*mouse, report, sizeof report, &n, -1, nullptr));
  EXPECT_EQ(n, 0u);

  // Output reports reach the node whole, report id first.
  DevicePtr vendor = Open(L"\\\\?\\hid#vid_1209&pid_0001&mi_01&col04#hidraw:hidraw1", false, true, false);
  ASSERT_TRUE(vendor);
  const std::uint8_t command[] = {0x04, 0x03, 0x00};
  ASSERT_TRUE(Write(*vendor, command, sizeof command, &n, 1000, nullptr));
  ASSERT_TRUE(SetOutputReport(*vendor, command, sizeof command));
  std::uint8_t sent[128] = {};
  ASSERT_EQ(read(vendor_end, sent, sizeof sent), 128);
  EXPECT_EQ(sent[0], 0x04);
  EXPECT_EQ(sent[1], 0x03);
  EXPECT_EQ(sent[64], 0x04);
}
