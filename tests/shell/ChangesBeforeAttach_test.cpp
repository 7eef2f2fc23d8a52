// A device plugged in while the program runs: its tab is shown as soon as
// its channel opens, and its attach reads come with the link check half a
// second later. A change made in between waits for those reads and goes over
// what they bring, so what only the device holds is kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "platform/shell/folders.h"
#include "tests/core/ProfileTestFiles.h"
#include "tests/shell/ShellFixture.h"

namespace {

class ChangesBeforeAttach : public shelltest::MainWindow {};

TEST_F(ChangesBeforeAttach, ALightChangeBeforeTheAttachWaitsForItsReadsAndKeepsWhatTheDeviceHolds) {
  const struct {
    const char* what;
    sim::Kind kind;
    // Sets on the device what only it holds.
    std::function<void(sim::SimDevice&)> own;
    int ownByte;
    std::uint8_t ownValue;
    // Where the block the change goes to lies: the mouse's is that of the profile it is in.
    int block = 0;
  } cases[] = {
      // Profile 2, its 4th DPI stage active.
      {"mouse", sim::Kind::Mouse, [](sim::SimDevice& d) { d.SendEvent(0x1132); }, 12, 3, 2 * 128},
      {"keyboard", sim::Kind::Keyboard,
       [](sim::SimDevice& d) {
         auto hold = d.Lock();
         d.Firmware().ProfileMemory()[10] = 0x5A;
       },
       10, 0x5A},
  };
  constexpr int kRedByte = 6;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto device = sim::PlugDevice(c.kind);
    c.own(*device);
    Scan();
    CMarluneUSBDevice* page = main->GetCurrentDevice();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetDeviceKind(), c.kind == sim::Kind::Mouse ? kDeviceMouse : kDeviceKeyboard);

    // The tab is up, its attach not yet run: the red field, as the Lighting panel takes it.
    DuiLib::CControlUI* field = main->GetPaintManager().FindSubControlByName(page, L"deng_edit_R");
    ASSERT_NE(field, nullptr);
    field->SetText(L"77");
    main->GetPaintManager().SendNotify(field, L"killfocus");
    Pump();
    Advance(600);

    {
      auto hold = device->Lock();
      const std::vector<std::uint8_t>& mem = device->Firmware().ProfileMemory();
      EXPECT_EQ(mem[c.block + c.ownByte], c.ownValue) << "what only the device holds was replaced";
      EXPECT_EQ(mem[c.block + kRedByte], 77) << "the change did not reach the device";
      if (c.kind == sim::Kind::Mouse) {
        EXPECT_EQ(device->Firmware().ActiveProfile(), 2) << "the mouse was moved";
      }
    }
    EXPECT_EQ(page->GetLightSettings().red, 77);
    const Json::Value file = proftest::ReadJson(platform::NativePath(page->GetProfilePath().GetData()));
    EXPECT_EQ(file["Device"][0]["LightInfo"]["Red"].asInt(), 77);
    EXPECT_FALSE(device->SessionOpen());
    sim::RemoveAllDevices();
    Scan();
  }
}

}  // namespace
