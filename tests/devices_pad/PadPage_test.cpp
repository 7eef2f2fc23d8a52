// The mouse pad page and the light record both pages keep in step with
// their device, against the simulated pad and headset.
#include <gtest/gtest.h>

#include "core/CommandReport.h"
#include "tests/support/HeadsetPageFixture.h"

namespace {

using hstest::PageRig;

// Commands the device took, in order.
std::vector<int> Commands(const sim::SimDevice& device) {
  // Only output reports starting with 0x04 count, and their byte 3 is the command; the size check
  // keeps that index in range.
  std::vector<int> out;
  for (const sim::LogEntry& e : device.Log()) {
    if (e.type == sim::LogEntry::kOut && e.bytes.size() > 3 && e.bytes[0] == 0x04) out.push_back(e.bytes[3]);
  }
  return out;
}

// The data of the last write of a command.
std::vector<std::uint8_t> LastWrite(const sim::SimDevice& device, int command) {
  // Each match replaces the data, so the last write wins, and the result stays empty if there was
  // none. Byte 4 is the data length and the data starts at byte 8, so a matching report must hold
  // at least 8 + length bytes.
  std::vector<std::uint8_t> data;
  for (const sim::LogEntry& e : device.Log()) {
    if (e.type == sim::LogEntry::kOut && e.bytes.size() > 8 && e.bytes[0] == 0x04 && e.bytes[3] == command)
      data.assign(e.bytes.begin() + 8, e.bytes.begin() + 8 + e.bytes[4]);
  }
  return data;
}

class PadPage : public ::testing::Test {
 protected:
  PageRig<CMarluneMousePadDevice> rig{L"XML\\DeviceXml\\mousepaddevice.xml", L"MousePad", 15, 2};
};

// Commands 0x01 and 0x02 open and close the session. The record is read with 0x05 after the close,
// which is why the session is no longer open at the end.
TEST_F(PadPage, BindsItsFifteenLedsAndAttachesWithItsDeviceInformationAndLightRecord) {
  ASSERT_NE(rig.page, nullptr);
  for (int i = 0; i < 15; ++i) EXPECT_NE(rig.page->GetLedButton(i), nullptr) << i;
  EXPECT_EQ(rig.page->GetLedButton(15), nullptr);
  auto pad = rig.Plug(sim::Kind::MousePad, 4);
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  // The probe (the information block's first chunk) before the begin; the
  // record matches the profile, so nothing is written.
  EXPECT_EQ(Commands(*pad), (std::vector<int>{0x03, 0x01, 0x03, 0x02, 0x05}));
  EXPECT_TRUE(rig.page->IsLightThreadRunning());
  EXPECT_FALSE(pad->SessionOpen());
}

// The pad is plugged into the simulation without going through the rig, so the page has no open
// channel to it. Loading the profile and starting the light thread must not depend on that
// channel.
TEST_F(PadPage, AttachingWithAClosedChannelSendsNothingButLoadsAndLights) {
  auto pad = sim::PlugDevice(sim::Kind::MousePad);
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  EXPECT_TRUE(Commands(*pad).empty());
  EXPECT_TRUE(rig.page->IsLightThreadRunning());
  EXPECT_NE(rig.ProfileText().find("\"LightInfo\""), std::string::npos);
  EXPECT_EQ(rig.page->GetLightBlock()[1], rig.page->GetLightSettings().mode);
}

// Follows one change from the light settings through the page's block to the bytes on the wire.
// The page and the device hold speed in opposite directions, so the test looks at both forms.
TEST_F(PadPage, TheLightRecordGoesOutInDeviceFormWithinASession) {
  auto pad = rig.Plug(sim::Kind::MousePad, 4);
  rig.page->LoadProfileData();
  LightInfo info = rig.page->GetLightSettings();
  info.mode = 2;
  info.speed = 1;
  info.brightness = 3;
  info.red = 10;
  rig.page->SetLightSettings(info);
  rig.page->ApplyProfileLighting();
  // Clearing here limits the command list below to what the send itself produces: the single write
  // 0x06 within its session.
  pad->ClearLog();
  EXPECT_EQ(
      pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendProfileSettings(0, 0, 1, 1920, 1080, done); }),
      1);
  EXPECT_EQ(Commands(*pad), (std::vector<int>{0x03, 0x01, 0x06, 0x02}));
  const std::vector<std::uint8_t> sent = LastWrite(*pad, 0x06);
  ASSERT_EQ(sent.size(), 21u);
  EXPECT_EQ(sent[1], 2);  // breathing's code in the default light data
  EXPECT_EQ(sent[2], 3);
  EXPECT_EQ(sent[3], 3);  // 4 - speed
  EXPECT_EQ(sent[6], 10);
  // Were the inverted speed stored back in the block, the next send would turn 3 into 1 again.
  // Speed 1 must stay on the page so that the repeated send gives the same bytes.
  EXPECT_EQ(rig.page->GetLightBlock()[3], 1);  // the page keeps its own form
  EXPECT_EQ(
      pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendProfileSettings(0, 0, 1, 1920, 1080, done); }),
      1);
  EXPECT_EQ(LastWrite(*pad, 0x06), sent);

  // A mode with no device code sends nothing at all.
  PadLightBlock block = rig.page->GetLightBlock();
  // Position 40 has no entry in the code list. The conversion has to fail before the session is
  // opened, so the result is 0 and not even a begin reaches the pad.
  block[1] = 40;
  rig.page->SetLightBlock(block);
  pad->ClearLog();
  EXPECT_EQ(
      pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendProfileSettings(0, 0, 1, 1920, 1080, done); }),
      0);
  EXPECT_TRUE(Commands(*pad).empty());
}

TEST_F(PadPage, AFailedWriteIsReportedAndTheSessionEnded) {
  auto pad = rig.Plug(sim::Kind::MousePad, 4);
  rig.page->LoadProfileData();
  // Only the light write is refused, so the session is already open when the error arrives. The
  // end command must still follow it, or the device would be left in an open session, and the
  // caller gets the error and not the result of the end.
  sim::Fault status;
  status.type = sim::Fault::kStatus;
  status.command = 0x06;
  status.status = 0xFE;
  pad->AddFault(status);
  EXPECT_EQ(pagetest::Await(*rig.page, [&](auto done) { return rig.page->SendProfileSettings(0, 0, 1, 0, 0, done); }),
            -103);
  EXPECT_EQ(Commands(*pad).back(), 0x02);
  EXPECT_FALSE(pad->SessionOpen());
}

TEST_F(PadPage, ReloadReadsTheActiveProfilesRecordAndTellsTheWindow) {
  auto pad = rig.Plug(sim::Kind::MousePad, 4);
  rig.page->LoadProfileData();
  {
    // The lock covers the direct change to the simulated firmware, and the scope releases it
    // before the page starts talking to the device.
    auto hold = pad->Lock();
    std::vector<std::uint8_t>& mem = pad->Firmware().ProfileMemory();
    pad->Firmware().SetActiveProfile(2);
    // The leading 9 differs from the active profile on purpose: the block must carry the profile
    // number 2 and not this stored byte. Device speed 0 becomes 4 - 0 = 4 on the page.
    const std::uint8_t rec[9] = {9, 4, 2, 0, 7, 1, 1, 2, 3};  // code 4, brightness 2, device speed 0
    std::copy(rec, rec + 9, mem.begin() + 66);
  }
  pad->ClearLog();
  rig.page->ReloadFromDevice();
  pagetest::Settle(*rig.page);
  const PadLightBlock block = rig.page->GetLightBlock();
  EXPECT_EQ(block[0], 2);
  EXPECT_EQ(block[1], 4);  // flash: list position 4 carries code 4
  EXPECT_EQ(block[3], 4);
  EXPECT_EQ(block[4], 7);
  ASSERT_FALSE(rig.notes.seen.empty());
  EXPECT_EQ(rig.notes.seen.back(), (std::pair<UINT, WPARAM>{kMsgDeviceProfileSwitched, 2}));
  // Writes go to profile 0 whatever is active.
  rig.page->SendProfileSettings(0, 0, 1, 0, 0);
  pagetest::Settle(*rig.page);
  // Each light write sets this again, so the last one decides, and without a write it stays false.
  // Both address bytes must be 0 although profile 2 is active.
  bool atZero = false;
  for (const sim::LogEntry& e : pad->Log())
    if (e.bytes.size() > 6 && e.bytes[0] == 0x04 && e.bytes[3] == 0x06) atZero = e.bytes[5] == 0 && e.bytes[6] == 0;
  EXPECT_TRUE(atZero);
}

TEST_F(PadPage, AFailedReadKeepsTheRecordAndTellsNobody) {
  struct Case {
    const char* what;
    // Reading takes two requests with the same command: number 0 asks for the active profile and
    // number 1 for its record. Failing either one must leave the block untouched.
    int occurrence;  // which 0x05 request fails
  };
  for (const Case& c : {Case{"profile number", 0}, Case{"record", 1}}) {
    auto pad = rig.Plug(sim::Kind::MousePad, 4);
    rig.page->LoadProfileData();
    const PadLightBlock before = rig.page->GetLightBlock();
    sim::Fault lost;
    lost.type = sim::Fault::kStatus;
    lost.command = 0x05;
    lost.occurrence = c.occurrence;
    pad->AddFault(lost);
    // Messages from loading the profile are dropped, so only those caused by the failed reload are
    // examined.
    rig.notes.seen.clear();
    rig.page->ReloadFromDevice();
    pagetest::Settle(*rig.page);
    // The fault is set up afresh, so the direct read below fails at the same request as the reload
    // did.
    pad->ClearFaults();
    pad->AddFault(lost);
    EXPECT_EQ(pagetest::Await(*rig.page, [&](auto done) { rig.page->ReadActiveProfile(done); }), 0) << c.what;
    EXPECT_EQ(rig.page->GetLightBlock(), before) << c.what;
    for (const auto& m : rig.notes.seen) EXPECT_NE(m.first, kMsgDeviceProfileSwitched) << c.what;
    // The link lets go of this pad before it is removed, so the next case starts with a device of
    // its own.
    rig.page->GetLink().Detach(true);
    sim::RemoveAllDevices();
  }
}

// The profile number chooses which record is read, so 200 has to be refused before it is used. The
// single 0x05 in the log is the request for the number; no request for a record follows.
TEST_F(PadPage, AnImplausibleActiveProfileIsNotRead) {
  auto pad = rig.Plug(sim::Kind::MousePad, 4);
  {
    auto hold = pad->Lock();
    pad->Firmware().SetActiveProfile(200);
  }
  EXPECT_EQ(pagetest::Await(*rig.page, [&](auto done) { rig.page->ReadActiveProfile(done); }), 0);
  EXPECT_EQ(Commands(*pad), (std::vector<int>{0x05}));
}

TEST_F(PadPage, ZoneMarqueeOnThePadLeavesLedZeroAsItWas) {
  auto pad = rig.Plug(sim::Kind::MousePad, 4);
  rig.page->LoadProfileData();
  LightInfo info = rig.page->GetLightSettings();
  info.mode = 7;
  info.brightness = 13;
  info.multiColor = 0;
  info.red = 255;
  rig.page->SetLightSettings(info);
  rig.page->ApplyProfileLighting();
  // The marker is set after the profile lighting is applied, so only the frames below could change
  // it.
  rig.page->SetLedColor(0, light::PackLed(1, 2, 3, 255));
  for (int i = 0; i < 9; ++i) rig.page->LightFrameZoneMarquee();
  EXPECT_EQ(rig.page->GetLedColor(0), light::PackLed(1, 2, 3, 255)) << "LED 0 is in no zone";
  // One zone lights two LEDs, such as 1 and 14, hence at least two lit. LED 0 is left out of the
  // count because its marker has a level of its own.
  int lit = 0;
  for (int i = 1; i < 15; ++i) lit += light::LedLevel(rig.page->GetLedColor(i)) > 0;
  EXPECT_GE(lit, 2);  // the seeded ring runs
  EXPECT_EQ(rig.page->GetLedColor(1), rig.page->GetLedColor(14));
}

// The packed LED value is split on its way to the button: its colour becomes the tint and its
// level, 200, the light value. Painting is for the screen only, so the device log must stay empty.
TEST_F(PadPage, PaintingTintsTheButtonsAndSendsThePadNothing) {
  auto pad = rig.Plug(sim::Kind::MousePad, 4);
  for (int i = 0; i < 15; ++i) rig.page->SetLedColor(i, light::PackLed(0, 255, 0, 200));
  pad->ClearLog();
  rig.page->PaintLightFrame();
  EXPECT_EQ(rig.page->GetLedButton(3)->GetLightColor(), light::TintOf(light::PackLed(0, 255, 0, 200)));
  EXPECT_EQ(rig.page->GetLedButton(3)->GetLightValue(), 200);
  EXPECT_TRUE(pad->Log().empty());
}

TEST_F(PadPage, RestoringTheDefaultsBringsBackTheDefaultLightAndSendsNothing) {
  auto pad = rig.Plug(sim::Kind::MousePad, 4);
  // Attaching and settling first means the restore starts from a page already in step with its
  // pad.
  rig.page->OnDeviceAttached();
  pagetest::Settle(*rig.page);
  hstest::ExpectDefaultsRestored(rig, *pad);
}

}  // namespace
