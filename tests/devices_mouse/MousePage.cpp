/*
 * Builds the mouse page from its skin with no main window, opens a simulated mouse on it and reads
 * back what that mouse was sent. The constructor points the user folders at scratch space, then
 * makes the window, the paint manager and the page. Plug has to come before the request readers,
 * which go through the log of the device it stores.
 */
#include "MousePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "controls/DeviceKeyButtonUI.h"
#include "platform/hid/hid.h"
#include "platform/msg/window.h"
#include "tests/support/sim_paths.h"

namespace mousetest {
namespace {

// Makes the page and the own controls of its skin, as the main window does.
class PageClasses : public DuiLib::IDialogBuilderCallback {
 public:
  // Feature panel classes such as DeviceProfileUI get nullptr here, so these tests see the page
  // without its panels.
  DuiLib::CControlUI* CreateControl(LPCTSTR cls) override {
    const std::wstring c = cls;
    if (c == L"MarluneMouseDevice") return CreateMarluneMouseDevice();
    if (c == L"SelectPanel") return DuiLib::CreateSelectPanelUI();
    if (c == L"DeviceKeyButton") return DuiLib::CreateDeviceKeyButtonUI();
    return nullptr;
  }
};

}  // namespace

// The casts to int matter: a uint8_t would be streamed as a character. Command 9, length 33 at
// address 0 prints as {cmd 0x9, len 33, addr 0}.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
  return os << "{cmd 0x" << std::hex << int(s.command) << std::dec << ", len " << int(s.length) << ", addr "
            << s.address << "}";
}

MousePage::MousePage() : env_("XDG_DATA_HOME", data_.path()), config_("XDG_CONFIG_HOME", data_.file("config")) {
  DuiLib::CPaintManagerUI::SetResourcePath((DuiLib::CPaintManagerUI::GetInstancePath() + L"skin\\").GetData());
  hwnd_ = platform::msg::CreateWindowObject(L"MousePageTest", L"", [this](HWND, UINT msg, WPARAM w, LPARAM l) {
    // Control timers reach the paint manager.
    LRESULT result = 0;
    pm_.MessageHandler(msg, w, l, result);
    return result;
  });
  pm_.Init(hwnd_, L"mousepagetest");
  pm_.SetClientSize(1000, 468);
  PageClasses classes;
  DuiLib::CDialogBuilder builder;
  DuiLib::CControlUI* root = builder.Create(L"XML\\DeviceXml\\mousedevice.xml", nullptr, &classes, &pm_);
  page_ = dynamic_cast<CMarluneMouseDevice*>(root);
  // ASSERT_NE cannot be used in a constructor, so the failure is recorded and the plain return
  // follows; page_ then stays null.
  EXPECT_NE(page_, nullptr) << builder.GetLastErrorMessage().GetData();
  if (!page_) return;
  pm_.AttachDialog(page_);
  // What the main window sets before it builds a mouse page.
  page_->SetPageXmlPath(L"XML\\DeviceXml\\mousedevice.xml");
  page_->SetKeyCount(11);
  page_->SetLightCount(15);
  page_->SetModelIndex(0);
  page_->SetPowerDisplay(1);
  page_->SetLogoLedIndex(-1);
  page_->SetProfileFileName(L"profile");
  page_->SetDeviceFolderName(L"mouse");
  page_->SetDefaultDataIndex(1);
  page_->SetLightConfigName(L"drumo_light");
  page_->InitDevicePage();
}

// The light thread stops first, while the page, the device and the window still exist. The window
// goes before pm_, which its message handler uses through this.
MousePage::~MousePage() {
  if (page_) page_->StopLightThread();
  sim::RemoveAllDevices();
  Pump();
  platform::msg::DestroyWindowObject(hwnd_);
}

void MousePage::KeepUsersProfile() {
  std::wstring from = page_->GetDefaultProfilePath().GetData();
  // Outside Windows std::filesystem takes a backslash as part of a name, not as a separator.
  std::replace(from.begin(), from.end(), L'\\', L'/');
  std::filesystem::create_directories(UserFile(""));
  std::filesystem::copy_file(from, UserFile("profile.Json"), std::filesystem::copy_options::overwrite_existing);
}

std::wstring DevicePath(const sim::SimDevice& device, int collection) {
  return simtest::CollectionPath(device, collection);
}

std::shared_ptr<sim::SimDevice> MousePage::Plug(sim::Kind kind) {
  device_ = sim::PlugDevice(kind);
  const std::wstring path = DevicePath(*device_, 4);
  EXPECT_FALSE(path.empty());
  // Through the link, as the program opens it.
  CDeviceLink& link = page_->GetLink();
  if (sim::IsReceiver(kind)) {
    EXPECT_TRUE(link.AttachReceiver(path.c_str()));
  } else {
    EXPECT_TRUE(link.AttachWired(path.c_str()));
    link.Channel().SetConnectionType(1);
  }
  // Drops what opening the device logged, so a test counts only its own requests.
  device_->ClearLog();
  return device_;
}

// device_ is kept, so its log can still be read after the detach.
void MousePage::Unplug() { page_->GetLink().Detach(false); }

std::vector<std::vector<std::uint8_t>> MousePage::RawRequests() const {
  std::vector<std::vector<std::uint8_t>> out;
  for (const sim::LogEntry& e : device_->Log())
    if (e.type == sim::LogEntry::kOut && e.bytes.size() == 64 && e.bytes[0] == 0x04) out.push_back(e.bytes);
  return out;
}

std::vector<Sent> MousePage::Requests() const {
  std::vector<Sent> out;
  // The address is little endian: bytes 0x38, 0x01 give 0x0138.
  for (const auto& b : RawRequests()) out.push_back({b[3], b[4], static_cast<std::uint16_t>(b[5] | b[6] << 8)});
  return out;
}

void MousePage::ExpectSessionsEnded() const {
  EXPECT_FALSE(device_->SessionOpen());
  EXPECT_TRUE(device_->Problems().empty()) << device_->Problems().front();
}

void MousePage::Pump() {
  for (int i = 0; i < 4; ++i) platform::msg::DispatchPending();
}

}  // namespace mousetest
